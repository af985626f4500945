#include "FakeBleTransport.h"

#include <QMutexLocker>

#include <algorithm>

namespace KelvarinTest {

const QString FakeBleTransport::ClientConfigurationUuid =
    QStringLiteral("{00002902-0000-1000-8000-00805f9b34fb}");

namespace {

// Forwards every call to a transport it does not own.
class BorrowedBleTransport : public BleTransport
{
public:
    explicit BorrowedBleTransport(BleTransport *target) : m_target(target) {}
    void setWaitTimeout(int ms) override { m_target->setWaitTimeout(ms); }
    int waitTimeout() const override { return m_target->waitTimeout(); }
    bool hasAdapter() override { return m_target->hasAdapter(); }
    QVector<BleDeviceInfo> knownDevices() override { return m_target->knownDevices(); }
    BleHandle openDevice(const QString &id) override { return m_target->openDevice(id); }
    quint64 address(BleHandle device) override { return m_target->address(device); }
    bool isConnected(BleHandle device) override { return m_target->isConnected(device); }
    void closeDevice(BleHandle device) override { m_target->closeDevice(device); }
    QVector<BleGattItem> services(BleHandle device) override { return m_target->services(device); }
    QVector<BleGattItem> characteristics(BleHandle service) override
    {
        return m_target->characteristics(service);
    }
    QVector<BleGattItem> descriptors(BleHandle c) override { return m_target->descriptors(c); }
    bool writeDescriptor(BleHandle d, const QByteArray &value) override
    {
        return m_target->writeDescriptor(d, value);
    }
    bool writeCharacteristic(BleHandle c, const QByteArray &value, WriteMode mode) override
    {
        return m_target->writeCharacteristic(c, value, mode);
    }
    BleHandle subscribe(BleHandle c, DataHandler handler) override
    {
        return m_target->subscribe(c, std::move(handler));
    }
    BleHandle watchStatus(BleHandle device, StatusHandler handler) override
    {
        return m_target->watchStatus(device, std::move(handler));
    }
    BleHandle watchDevices(WatchHandler handler) override
    {
        return m_target->watchDevices(std::move(handler));
    }
    void unsubscribe(BleHandle subscription) override { m_target->unsubscribe(subscription); }
    void shutDown() override { m_target->shutDown(); }

private:
    BleTransport *m_target;
};

BleTransportError closed()
{
    return BleTransportError(BleTransportError::Closed, QStringLiteral("transport closed"));
}

} // namespace

FakeBleTransport::FakeBleTransport() : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("fake Bluetooth LE events"));
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

FakeBleTransport::~FakeBleTransport()
{
    shutDown();
}

std::unique_ptr<BleTransport> FakeBleTransport::borrow()
{
    return std::make_unique<BorrowedBleTransport>(this);
}

void FakeBleTransport::setAdapterPresent(bool present)
{
    QMutexLocker lock(&m_mutex);
    m_adapter = present;
}

void FakeBleTransport::addPeripheral(const Peripheral &peripheral)
{
    QMutexLocker lock(&m_mutex);
    m_peripherals << peripheral;
}

void FakeBleTransport::removePeripheral(const QString &id)
{
    QMutexLocker lock(&m_mutex);
    for (int i = m_peripherals.size() - 1; i >= 0; --i) {
        if (m_peripherals.at(i).id == id)
            m_peripherals.remove(i);
    }
    m_open.remove(id);
    m_writeReplies.erase(std::remove_if(m_writeReplies.begin(), m_writeReplies.end(),
                                        [&id](const WriteReply &r) { return r.deviceId == id; }),
                         m_writeReplies.end());
}

void FakeBleTransport::setWriteReply(const QString &deviceId, const QByteArray &request,
                                     const QByteArray &reply)
{
    QMutexLocker lock(&m_mutex);
    m_writeReplies.append({deviceId, request, reply});
}

void FakeBleTransport::holdEnumeration()
{
    std::lock_guard<std::mutex> lock(m_holdMutex);
    m_hold = true;
}

void FakeBleTransport::releaseEnumeration()
{
    std::lock_guard<std::mutex> lock(m_holdMutex);
    m_hold = false;
    m_holdWake.notify_all();
}

void FakeBleTransport::deliver(std::function<void()> job)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_shut)
            return;
    }
    QMetaObject::invokeMethod(
        m_context,
        [this, job] {
            QMutexLocker lock(&m_delivery);
            job();
        },
        Qt::BlockingQueuedConnection);
}

void FakeBleTransport::notifyHandlers(const QString &deviceId, const QString &characteristicUuid,
                                      const QByteArray &data)
{
    QVector<DataHandler> handlers;
    {
        QMutexLocker lock(&m_mutex);
        for (const Subscription &s : qAsConst(m_subscriptions)) {
            if (s.data && s.deviceId == deviceId &&
                s.uuid.compare(characteristicUuid, Qt::CaseInsensitive) == 0)
                handlers << s.data;
        }
    }
    for (const DataHandler &handler : qAsConst(handlers))
        handler(data);
}

void FakeBleTransport::notify(const QString &deviceId, const QString &characteristicUuid,
                              const QByteArray &data)
{
    deliver([=] { notifyHandlers(deviceId, characteristicUuid, data); });
}

void FakeBleTransport::setAnswerer(const QString &answerUuid, Answerer answerer)
{
    QMutexLocker lock(&m_mutex);
    m_answerUuid = answerUuid;
    m_answerer = std::move(answerer);
}

void FakeBleTransport::dropLink(const QString &deviceId)
{
    {
        QMutexLocker lock(&m_mutex);
        for (Peripheral &p : m_peripherals) {
            if (p.id == deviceId)
                p.connected = false;
        }
    }
    deliver([=] {
        QVector<StatusHandler> handlers;
        {
            QMutexLocker lock(&m_mutex);
            for (const Subscription &s : qAsConst(m_subscriptions)) {
                if (s.status && s.deviceId == deviceId)
                    handlers << s.status;
            }
        }
        for (const StatusHandler &handler : qAsConst(handlers))
            handler(false);
    });
}

void FakeBleTransport::announce(BleDeviceEvent event, const QString &deviceId)
{
    deliver([=] {
        QVector<WatchHandler> handlers;
        {
            QMutexLocker lock(&m_mutex);
            for (const Subscription &s : qAsConst(m_subscriptions)) {
                if (s.watch)
                    handlers << s.watch;
            }
        }
        for (const WatchHandler &handler : qAsConst(handlers))
            handler(event, deviceId);
    });
}

QVector<FakeBleTransport::Write> FakeBleTransport::writes() const
{
    QMutexLocker lock(&m_mutex);
    return m_writes;
}

QVector<FakeBleTransport::Write> FakeBleTransport::descriptorWrites() const
{
    QMutexLocker lock(&m_mutex);
    return m_descriptorWrites;
}

QStringList FakeBleTransport::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

int FakeBleTransport::enumerations() const
{
    QMutexLocker lock(&m_mutex);
    return m_enumerations;
}

int FakeBleTransport::dataSubscriptions() const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const Subscription &s : m_subscriptions)
        count += s.data ? 1 : 0;
    return count;
}

int FakeBleTransport::statusWatches() const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const Subscription &s : m_subscriptions)
        count += s.status ? 1 : 0;
    return count;
}

QVector<int> FakeBleTransport::timedOutWaits() const
{
    QMutexLocker lock(&m_mutex);
    return m_timedOut;
}

bool FakeBleTransport::isShutDown() const
{
    QMutexLocker lock(&m_mutex);
    return m_shut;
}

void FakeBleTransport::setWaitTimeout(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_waitTimeout = ms;
}

int FakeBleTransport::waitTimeout() const
{
    QMutexLocker lock(&m_mutex);
    return m_waitTimeout;
}

void FakeBleTransport::checkOpen() const
{
    if (m_shut)
        throw closed();
}

const FakeBleTransport::Peripheral &FakeBleTransport::peripheral(const QString &id) const
{
    for (const Peripheral &p : m_peripherals) {
        if (p.id == id)
            return p;
    }
    throw BleTransportError(BleTransportError::Failed, QStringLiteral("no such device: ") + id);
}

FakeBleTransport::Item FakeBleTransport::item(BleHandle handle) const
{
    auto it = m_items.constFind(handle);
    if (it == m_items.constEnd())
        throw BleTransportError(BleTransportError::Failed, QStringLiteral("unknown handle"));
    if (!m_open.contains(it->deviceId))
        throw BleTransportError(BleTransportError::Failed, QStringLiteral("device closed"));
    return it.value();
}

const FakeBleTransport::Characteristic &FakeBleTransport::characteristicOf(const Item &i) const
{
    return peripheral(i.deviceId).services.at(i.service).characteristics.at(i.characteristic);
}

bool FakeBleTransport::hasAdapter()
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    return m_adapter;
}

QVector<BleDeviceInfo> FakeBleTransport::knownDevices()
{
    {
        QMutexLocker lock(&m_mutex);
        checkOpen();
        ++m_enumerations;
        m_calls << QStringLiteral("enumerate");
    }
    {
        std::unique_lock<std::mutex> lock(m_holdMutex);
        m_holdWake.wait(lock, [this] { return !m_hold; });
    }
    QMutexLocker lock(&m_mutex);
    checkOpen();
    QVector<BleDeviceInfo> devices;
    for (const Peripheral &p : qAsConst(m_peripherals))
        devices.append({p.id, p.name});
    return devices;
}

BleHandle FakeBleTransport::openDevice(const QString &id)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    m_calls << QStringLiteral("open ") + id;
    if (peripheral(id).failure == Failure::OpenThrows)
        throw BleTransportError(BleTransportError::Failed, QStringLiteral("device cannot be opened"));
    if (!m_open.contains(id)) {
        const BleHandle handle = m_next++;
        m_items.insert(handle, {id});
        m_open.insert(id, handle);
    }
    return m_open.value(id);
}

quint64 FakeBleTransport::address(BleHandle device)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    return peripheral(item(device).deviceId).address;
}

bool FakeBleTransport::isConnected(BleHandle device)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    return peripheral(item(device).deviceId).connected;
}

void FakeBleTransport::closeDevice(BleHandle device)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_items.constFind(device);
    if (it == m_items.constEnd())
        return;
    const QString id = it->deviceId;
    m_calls << QStringLiteral("close ") + id;
    m_open.remove(id);
}

QVector<BleGattItem> FakeBleTransport::services(BleHandle device)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    const QString id = item(device).deviceId;
    m_calls << QStringLiteral("services ") + id;
    const Peripheral &p = peripheral(id);
    if (p.failure == Failure::NoAnswer) {
        m_timedOut << m_waitTimeout;
        throw BleTransportError(BleTransportError::TimedOut,
                                QStringLiteral("no answer within %1 ms").arg(m_waitTimeout));
    }
    QVector<BleGattItem> list;
    for (int s = 0; s < p.services.size(); ++s) {
        const BleHandle handle = m_next++;
        m_items.insert(handle, {id, s});
        list.append({handle, p.services.at(s).uuid, 0});
    }
    return list;
}

QVector<BleGattItem> FakeBleTransport::characteristics(BleHandle service)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    const Item s = item(service);
    QVector<BleGattItem> list;
    const QVector<Characteristic> &found = peripheral(s.deviceId).services.at(s.service).characteristics;
    for (int c = 0; c < found.size(); ++c) {
        const BleHandle handle = m_next++;
        m_items.insert(handle, {s.deviceId, s.service, c});
        list.append({handle, found.at(c).uuid, found.at(c).properties});
    }
    return list;
}

QVector<BleGattItem> FakeBleTransport::descriptors(BleHandle characteristic)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    Item c = item(characteristic);
    QVector<BleGattItem> list;
    if (characteristicOf(c).clientConfiguration) {
        c.descriptor = true;
        const BleHandle handle = m_next++;
        m_items.insert(handle, c);
        list.append({handle, ClientConfigurationUuid, 0});
    }
    return list;
}

bool FakeBleTransport::writeDescriptor(BleHandle descriptor, const QByteArray &value)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    const Item d = item(descriptor);
    m_descriptorWrites.append({d.deviceId, characteristicOf(d).uuid, value, WriteMode::WithResponse});
    return true;
}

bool FakeBleTransport::writeCharacteristic(BleHandle characteristic, const QByteArray &value, WriteMode mode)
{
    Write write;
    Answerer answerer;
    QString uuid;
    QList<QByteArray> replies;
    {
        QMutexLocker lock(&m_mutex);
        checkOpen();
        const Item c = item(characteristic);
        const Characteristic &target = characteristicOf(c);
        write = {c.deviceId, target.uuid, value, mode};
        m_writes.append(write);
        if (target.failWrites)
            return false;
        uuid = target.uuid;
        for (const WriteReply &r : qAsConst(m_writeReplies)) {
            if (r.deviceId == c.deviceId && r.request == value)
                replies << r.reply;
        }
        answerer = m_answerer;
    }
    for (const QByteArray &reply : qAsConst(replies))
        notify(write.deviceId, uuid, reply);
    const QByteArray answer = answerer ? answerer(write) : QByteArray();
    if (answer.isEmpty())
        return true;
    // Posted while the event thread's context is known to live (shutDown marks it first).
    QMutexLocker lock(&m_mutex);
    if (m_shut)
        return true;
    const QString answerUuid = m_answerUuid;
    QMetaObject::invokeMethod(
        m_context,
        [this, write, answerUuid, answer] {
            QMutexLocker delivery(&m_delivery);
            notifyHandlers(write.deviceId, answerUuid, answer);
        },
        Qt::QueuedConnection);
    return true;
}

BleHandle FakeBleTransport::subscribe(BleHandle characteristic, DataHandler handler)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    const Item c = item(characteristic);
    Subscription s;
    s.deviceId = c.deviceId;
    s.uuid = characteristicOf(c).uuid;
    s.data = std::move(handler);
    const BleHandle handle = m_next++;
    m_subscriptions.insert(handle, s);
    return handle;
}

BleHandle FakeBleTransport::watchStatus(BleHandle device, StatusHandler handler)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    Subscription s;
    s.deviceId = item(device).deviceId;
    s.status = std::move(handler);
    const BleHandle handle = m_next++;
    m_subscriptions.insert(handle, s);
    return handle;
}

BleHandle FakeBleTransport::watchDevices(WatchHandler handler)
{
    QMutexLocker lock(&m_mutex);
    checkOpen();
    if (!m_adapter)
        throw BleTransportError(BleTransportError::NoAdapter, QStringLiteral("no Bluetooth adapter"));
    Subscription s;
    s.watch = std::move(handler);
    const BleHandle handle = m_next++;
    m_subscriptions.insert(handle, s);
    return handle;
}

void FakeBleTransport::unsubscribe(BleHandle subscription)
{
    // Waits for a delivery in progress on the event thread (re-entrant there).
    QMutexLocker delivery(&m_delivery);
    QMutexLocker lock(&m_mutex);
    m_subscriptions.remove(subscription);
}

void FakeBleTransport::shutDown()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_shut)
            return;
        m_shut = true;
    }
    releaseEnumeration();
    m_thread->quit();
    m_thread->wait();
    QMutexLocker lock(&m_mutex);
    m_subscriptions.clear();
}

} // namespace KelvarinTest
