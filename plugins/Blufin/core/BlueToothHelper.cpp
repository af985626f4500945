#include "BlueToothHelper.h"

#include "OtaChecksum.h"
#include "QsLog.h"

#include <QDebug>
#include <QFile>

const QString BlueToothHelper::DataServiceUuid = QStringLiteral("{00010203-0405-0607-0809-0a0b0c0d1911}");
const QString BlueToothHelper::DataCharacteristicUuid =
    QStringLiteral("{00010203-0405-0607-0809-0a0b0c0d2b18}");
const QString BlueToothHelper::UpdateServiceUuid = QStringLiteral("{02f00000-0000-0000-0000-00000000fe00}");
const QString BlueToothHelper::UpdateCommandUuid = QStringLiteral("{02f00000-0000-0000-0000-00000000ff01}");
const QString BlueToothHelper::UpdateAnswerUuid = QStringLiteral("{02f00000-0000-0000-0000-00000000ff02}");
const QString BlueToothHelper::ClientConfigurationUuid =
    QStringLiteral("{00002902-0000-1000-8000-00805f9b34fb}");
const QString BlueToothHelper::ScanFinished = QStringLiteral("Bluetooth Scan Finished");

namespace {

bool sameUuid(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString hex(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex());
}

} // namespace

BlueToothHelper::BlueToothHelper(std::unique_ptr<BleTransport> transport) : m_transport(std::move(transport))
{
    m_transport->setWaitTimeout(DefaultWaitTimeoutMs);
    m_ota.setErrorSink([this](const QString &text) { log(Error, [&]() -> QString { return text; }); });
    qDebug() << "BlueToothHelper winrt init";
}

BlueToothHelper::~BlueToothHelper()
{
    // Handlers hold this object: take them off the transport and join its event thread before
    // anything else goes, then end the jobs, whose waits the shut-down has ended.
    m_closing = true;
    QVector<BleHandle> subscriptions;
    {
        QMutexLocker lock(&m_subscriptionMutex);
        subscriptions << m_statusWatches.values().toVector() << m_dataWatches.values().toVector()
                      << m_otaWatches.values().toVector() << m_deviceWatches;
        m_statusWatches.clear();
        m_dataWatches.clear();
        m_otaWatches.clear();
        m_deviceWatches.clear();
    }
    {
        QMutexLocker lock(&mapMutex);
        for (const EntryPtr &entry : qAsConst(deviceMap))
            subscriptions << entry->subscriptions;
    }
    for (BleHandle subscription : qAsConst(subscriptions))
        m_transport->unsubscribe(subscription);
    m_transport->shutDown();
    // A running update's writes fail now; its thread ends before the image and this object go.
    m_ota.stop();
    m_scanner.stop();
    m_writer.stop();
    m_lister.stop();
}

void BlueToothHelper::setFilters(DeviceFilter deviceFilter, ServiceFilter serviceFilter)
{
    this->deviceFilter = std::move(deviceFilter);
    this->serviceFilter = std::move(serviceFilter);
}

void BlueToothHelper::setLogger(LogCallback callback)
{
    logCallback = std::move(callback);
}

int BlueToothHelper::waitTimeout() const
{
    return m_transport->waitTimeout();
}

void BlueToothHelper::setWaitTimeout(int ms)
{
    m_transport->setWaitTimeout(ms > 0 ? ms : DefaultWaitTimeoutMs);
}

BleGattItem BlueToothHelper::dataCharacteristic() const
{
    QMutexLocker lock(&mapMutex);
    return m_dataCharacteristic;
}

BleGattItem BlueToothHelper::updateService(const QString &id) const
{
    QMutexLocker lock(&mapMutex);
    return m_updateServices.value(id);
}

// ---- scan

void BlueToothHelper::scan()
{
    {
        // A scan asked for while one runs is answered by the running one.
        std::lock_guard<std::mutex> lock(m_scanMutex);
        if (m_scanRunning) {
            qDebug() << "BlueToothHelper scan already running";
            return;
        }
        m_scanRunning = true;
    }
    if (!m_scanner.post([this] { runScan(); })) {
        std::lock_guard<std::mutex> lock(m_scanMutex);
        m_scanRunning = false;
    }
}

void BlueToothHelper::runScan()
{
    auto finish = [this] {
        {
            std::lock_guard<std::mutex> lock(m_scanMutex);
            m_scanRunning = false;
        }
        if (!m_closing)
            emit onFinish(ScanFinished);
    };

    log(Progress, []() -> QString { return QStringLiteral("BlueToothHelper BLE Device Scan Start"); });
    try {
        if (!m_transport->hasAdapter()) {
            log(Progress, []() -> QString { return QStringLiteral("No Bluetooth adapter found."); });
            finish();
            return;
        }
        log(Progress, []() -> QString { return QStringLiteral("BlueToothHelper find BluetoothAdapter"); });

        const QVector<BleDeviceInfo> devices = m_transport->knownDevices();
        if (devices.isEmpty()) {
            qDebug() << "No Connected devices found.";
            log(Progress, []() -> QString { return QStringLiteral("No Connected devices found."); });
            finish();
            return;
        }

        int serviceCount = 0;
        for (const BleDeviceInfo &info : devices) {
            if (m_closing)
                break;
            try {
                scanDevice(info, serviceCount);
            } catch (const std::exception &e) {
                qDebug() << "BLE device failed:" << info.id << e.what();
                log(Error, [&]() -> QString {
                    return QStringLiteral("Exception to connect BLE device (%1)").arg(info.id);
                });
            }
        }
        if (serviceCount == 0)
            log(Error, []() -> QString { return QStringLiteral("No BLE device connected or matched"); });
    } catch (const std::exception &e) {
        qDebug() << "BLE scan failed:" << e.what();
        log(Error, []() -> QString { return QStringLiteral("Exception in bluetooth device scan"); });
    }
    finish();
}

void BlueToothHelper::scanDevice(const BleDeviceInfo &info, int &serviceCount)
{
    const QString id = info.id;
    qDebug().noquote() << "Device ID: " + id;
    qDebug().noquote() << "Device Name: " + info.name;

    const BleHandle device = m_transport->openDevice(id);
    const bool connected = m_transport->isConnected(device);
    qDebug().noquote() << "Device Address: " + QString::number(m_transport->address(device));
    qDebug().noquote() << QStringLiteral("Device Connection Status: ") +
                              (connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    qDebug() << "";

    // One connection-status handler per device: a rescan replaces the earlier one.
    keepSubscription(m_statusWatches, id,
                     m_transport->watchStatus(device, [this, id](bool up) { onStatus(id, up); }));

    if (!connected)
        return;

    WinRtBleDevice record;
    record.id = id;
    record.name = info.name;
    log(Progress, [&]() -> QString {
        return QStringLiteral("Connected BLE Id - ") + id + QStringLiteral(", address") +
               record.getAddress() + QStringLiteral(",name ") + info.name;
    });

    if (!deviceFilter || !deviceFilter(record)) {
        log(Progress, [&]() -> QString {
            return QStringLiteral("Ignore - Device id: ") + id + QStringLiteral(",name ") + info.name;
        });
        return;
    }

    auto entry = std::make_shared<BleDeviceEntry>();
    entry->device = record;
    entry->bleDevice = device;

    // Subscriptions of an entry that did not reach the map must not outlive this scan.
    struct Orphans
    {
        BlueToothHelper *self;
        EntryPtr entry;
        ~Orphans()
        {
            bool mapped;
            {
                QMutexLocker lock(&self->mapMutex);
                mapped = self->deviceMap.value(entry->device.id) == entry;
            }
            if (!mapped) {
                for (BleHandle subscription : qAsConst(entry->subscriptions))
                    self->m_transport->unsubscribe(subscription);
            }
        }
    } orphans{this, entry};

    const QVector<BleGattItem> services = m_transport->services(device);
    for (const BleGattItem &service : services) {
        ++serviceCount;
        if (sameUuid(service.uuid, UpdateServiceUuid)) {
            setUpUpdateService(id, device, service);
        } else if (sameUuid(service.uuid, DataServiceUuid)) {
            setUpDataService(id, service);
        } else if (serviceFilter && serviceFilter(record, service.uuid)) {
            setUpAcceptedService(entry, service);
        } else {
            log(Progress,
                [&]() -> QString { return QStringLiteral("Ignore - Service UUID: ") + service.uuid; });
        }
    }
}

void BlueToothHelper::setUpAcceptedService(const EntryPtr &entry, const BleGattItem &service)
{
    const QString id = entry->device.id;
    log(Progress, [&]() -> QString { return QStringLiteral("Match - Service UUID: ") + service.uuid; });
    WinRtBleDevice record;
    {
        QMutexLocker lock(&mapMutex);
        entry->device.serviceId = service.uuid;
        record = entry->device;
    }

    const QVector<BleGattItem> characteristics = m_transport->characteristics(service.handle);
    {
        QMutexLocker lock(&mapMutex);
        entry->characteristics = characteristics;
    }
    log(Progress, [&]() -> QString {
        return QStringLiteral("BLE ServiceId - ") + service.uuid +
               QStringLiteral(", Service Characteristics Count: ") + QString::number(characteristics.size());
    });

    if (characteristics.isEmpty()) {
        if (!m_closing)
            emit onNewBleDevice(
                record, 1,
                QStringLiteral(
                    " %1 Service %2 is found, but characteristic is kept by other application !!! ")
                    .arg(id, service.uuid));
        return;
    }

    for (const BleGattItem &characteristic : characteristics) {
        log(Progress, [&]() -> QString { return QStringLiteral("Characteristic ") + characteristic.uuid; });
        const QVector<BleGattItem> descriptors = m_transport->descriptors(characteristic.handle);
        log(Progress, [&]() -> QString {
            return QStringLiteral("Characteristic Descriptors Count: ") + QString::number(descriptors.size());
        });
        enableNotifications(descriptors);
        const BleHandle subscription = m_transport->subscribe(
            characteristic.handle, [this, entry](const QByteArray &data) { onAcceptedData(entry, data); });
        QMutexLocker lock(&mapMutex);
        entry->subscriptions << subscription;
    }

    // A rescan replaces the device's record: the old one's handlers go with it.
    EntryPtr previous;
    {
        QMutexLocker lock(&mapMutex);
        previous = deviceMap.value(id);
        deviceMap.insert(id, entry);
    }
    if (previous && previous != entry)
        releaseEntry(previous);

    const QString text = QStringLiteral("Succeeded to create BLE Service (%1)").arg(id);
    log(Success, [&]() -> QString { return text; });
    if (!m_closing)
        emit onNewBleDevice(record, 0, text);
}

void BlueToothHelper::enableNotifications(const QVector<BleGattItem> &descriptors)
{
    for (const BleGattItem &descriptor : descriptors) {
        log(Progress, [&]() -> QString { return QStringLiteral("Descriptor: ") + descriptor.uuid; });
        if (!sameUuid(descriptor.uuid, ClientConfigurationUuid))
            continue;
        static const QByteArray notificationsOn("\x01\x00", 2);
        if (m_transport->writeDescriptor(descriptor.handle, notificationsOn))
            log(Progress,
                []() -> QString { return QStringLiteral("Notification enabled for characteristic"); });
        else
            log(Progress, []() -> QString {
                return QStringLiteral("Failed to enable notification for characteristicc");
            });
    }
}

void BlueToothHelper::setUpDataService(const QString &id, const BleGattItem &service)
{
    const QVector<BleGattItem> characteristics = m_transport->characteristics(service.handle);
    log(Progress, [&]() -> QString {
        return QStringLiteral("start tamix BLE ServiceId - ") + service.uuid +
               QStringLiteral(", Service Characteristics Count: ") + QString::number(characteristics.size());
    });
    for (const BleGattItem &characteristic : characteristics) {
        log(Progress, [&]() -> QString {
            return DataServiceUuid + QStringLiteral(" Characteristic ") + characteristic.uuid;
        });
        const QVector<BleGattItem> descriptors = m_transport->descriptors(characteristic.handle);
        log(Progress, [&]() -> QString {
            return QStringLiteral("Characteristic Descriptors Count: ") + QString::number(descriptors.size());
        });
        enableNotifications(descriptors);
        if (!sameUuid(characteristic.uuid, DataCharacteristicUuid))
            continue;
        {
            QMutexLocker lock(&mapMutex);
            m_dataCharacteristic = characteristic;
        }
        keepSubscription(m_dataWatches, id,
                         m_transport->subscribe(characteristic.handle, [this, id](const QByteArray &data) {
                             onDataCharacteristic(id, data);
                         }));
    }
}

void BlueToothHelper::setUpUpdateService(const QString &id, BleHandle device, const BleGattItem &service)
{
    {
        QMutexLocker lock(&mapMutex);
        m_updateServices.insert(id, service);
    }
    const QVector<BleGattItem> characteristics = m_transport->characteristics(service.handle);
    log(Progress, [&]() -> QString {
        return QStringLiteral("start upgrade BLE ServiceId - ") + service.uuid +
               QStringLiteral(", Service Characteristics Count: ") + QString::number(characteristics.size());
    });
    // Kept per device: an update writes to the device it was started for.
    OtaChannel channel;
    channel.device = device;
    for (const BleGattItem &characteristic : characteristics) {
        log(Progress, [&]() -> QString { return QStringLiteral("Characteristic ") + characteristic.uuid; });
        if (sameUuid(characteristic.uuid, UpdateCommandUuid))
            channel.command = characteristic;
        else if (sameUuid(characteristic.uuid, UpdateAnswerUuid))
            channel.answer = characteristic;
        const QVector<BleGattItem> descriptors = m_transport->descriptors(characteristic.handle);
        log(Progress, [&]() -> QString {
            return QStringLiteral("Characteristic Descriptors Count: ") + QString::number(descriptors.size());
        });
        enableNotifications(descriptors);
        if (sameUuid(characteristic.uuid, UpdateAnswerUuid))
            keepSubscription(
                m_otaWatches, id,
                m_transport->subscribe(characteristic.handle,
                                       [this, id](const QByteArray &data) { onOtaAnswer(id, data); }));
    }
    QMutexLocker lock(&mapMutex);
    m_otaChannels.insert(id, channel);
}

void BlueToothHelper::dropOtaChannel(const QString &id)
{
    BleHandle subscription = 0;
    {
        QMutexLocker lock(&m_subscriptionMutex);
        subscription = m_otaWatches.take(id);
    }
    if (subscription)
        m_transport->unsubscribe(subscription);
    QMutexLocker lock(&mapMutex);
    m_otaChannels.remove(id);
}

// ---- receive path and link loss

void BlueToothHelper::logReceived(const QByteArray &data) const
{
    log(Data, [&]() -> QString {
        return QStringLiteral("Data received:  ") + hex(data) + QStringLiteral(", count") +
               QString::number(data.size());
    });
}

void BlueToothHelper::onAcceptedData(const EntryPtr &entry, const QByteArray &data)
{
    logReceived(data);
    WinRtBleDevice device;
    {
        QMutexLocker lock(&mapMutex);
        device = entry->device;
    }
    if (!m_closing)
        emit onReceiveBleData(device, data);
}

void BlueToothHelper::onDataCharacteristic(const QString &id, const QByteArray &data)
{
    QLOG_TRACE() << "ValueChanged...";
    logReceived(data);
    WinRtBleDevice device;
    {
        QMutexLocker lock(&mapMutex);
        const EntryPtr entry = deviceMap.value(id);
        if (!entry)
            return;
        device = entry->device;
    }
    if (!m_closing)
        emit onReceiveBleData(device, data);
}

void BlueToothHelper::onStatus(const QString &id, bool connected)
{
    if (connected)
        return;
    log(Progress, [&]() -> QString { return QStringLiteral("Device Disconnected ") + id; });
    dropOtaChannel(id);
    EntryPtr entry;
    {
        QMutexLocker lock(&mapMutex);
        entry = deviceMap.take(id);
    }
    if (!entry)
        return;
    releaseEntry(entry);
    if (!m_closing)
        emit onDisconnectBleDevice(WinRtBleDevice(entry->device),
                                   QStringLiteral("Device Disconnected ") + id);
}

void BlueToothHelper::releaseEntry(const EntryPtr &entry)
{
    for (BleHandle subscription : qAsConst(entry->subscriptions))
        m_transport->unsubscribe(subscription);
    bool deviceInUse = false;
    {
        QMutexLocker lock(&mapMutex);
        const EntryPtr current = deviceMap.value(entry->device.id);
        deviceInUse = current && current->bleDevice == entry->bleDevice;
        entry->characteristics.clear();
    }
    if (!deviceInUse)
        m_transport->closeDevice(entry->bleDevice);
}

void BlueToothHelper::keepSubscription(QHash<QString, BleHandle> &kept, const QString &key,
                                       BleHandle subscription)
{
    BleHandle previous = 0;
    {
        QMutexLocker lock(&m_subscriptionMutex);
        previous = kept.value(key);
        kept.insert(key, subscription);
    }
    if (previous && previous != subscription)
        m_transport->unsubscribe(previous);
}

// ---- disconnection

void BlueToothHelper::disconnectDevice(const QString &id)
{
    log(Progress, [&]() -> QString { return QStringLiteral("Device id:(%1) Disconnected!!").arg(id); });
    EntryPtr entry;
    {
        QMutexLocker lock(&mapMutex);
        entry = deviceMap.take(id);
    }
    if (entry)
        releaseEntry(entry);
}

// ---- writes

void BlueToothHelper::writeData(const WinRtBleDevice &device, const QByteArray &data)
{
    const QString id = device.id;
    m_writer.post([this, id, data] { runWrite(id, data); });
}

void BlueToothHelper::runWrite(const QString &id, const QByteArray &data)
{
    log(Data, [&]() -> QString { return QStringLiteral("Write Data 0x") + hex(data); });
    QVector<BleGattItem> characteristics;
    {
        QMutexLocker lock(&mapMutex);
        const EntryPtr entry = deviceMap.value(id);
        if (!entry) {
            lock.unlock();
            log(Progress, [&]() -> QString { return QStringLiteral("No service is found - id: ") + id; });
            return;
        }
        characteristics = entry->characteristics;
    }
    writeThrough(characteristics, data);
}

void BlueToothHelper::writeThrough(const QVector<BleGattItem> &characteristics, const QByteArray &data)
{
    log(Data, [&]() -> QString {
        return QStringLiteral("1 characteristicsResult count : ") + QString::number(characteristics.size());
    });
    for (const BleGattItem &characteristic : characteristics) {
        log(Data,
            [&]() -> QString { return QStringLiteral("Check Characteristic Id: ") + characteristic.uuid; });
        log(Data, [&]() -> QString { return QString::number(characteristic.properties); });
        if (!(characteristic.properties & (BleProperty::Write | BleProperty::WriteWithoutResponse)))
            continue;
        log(Data, [&]() -> QString {
            return characteristic.uuid + QStringLiteral(" - attempt write") + hex(data);
        });
        bool written = false;
        try {
            written = m_transport->writeCharacteristic(characteristic.handle, data,
                                                       BleTransport::WriteMode::WithResponse);
        } catch (const std::exception &e) {
            qDebug() << "BLE write failed:" << e.what();
        }
        if (written)
            log(Data, [&]() -> QString {
                return characteristic.uuid + QStringLiteral(" - write data success ") + hex(data);
            });
        else
            log(Data, [&]() -> QString {
                return characteristic.uuid + QStringLiteral(" - Failed to write data ") + hex(data);
            });
    }
}

// ---- device list and watcher

void BlueToothHelper::getBleDevices(bool connectedOnly)
{
    m_lister.post([this, connectedOnly] { runList(connectedOnly); });
}

void BlueToothHelper::runList(bool connectedOnly)
{
    qDebug() << "BlueToothHelper getBleDevices";
    QVector<WinRtBleDevice> devices;
    QVector<BleDeviceInfo> known;
    try {
        known = m_transport->knownDevices();
    } catch (const std::exception &e) {
        QLOG_WARN() << "Bluetooth LE devices not listed:" << e.what();
        return;
    }
    for (const BleDeviceInfo &info : qAsConst(known)) {
        try {
            qDebug().noquote() << "Device ID: " + info.id;
            qDebug().noquote() << "Device Name: " + info.name;
            const BleHandle device = m_transport->openDevice(info.id);
            const bool connected = m_transport->isConnected(device);
            qDebug().noquote() << "Device Address: " + QString::number(m_transport->address(device));
            qDebug().noquote() << QStringLiteral("Device Connection Status: ") +
                                      (connected ? QStringLiteral("Connected")
                                                 : QStringLiteral("Disconnected"));
            qDebug() << "";
            if (connectedOnly && !connected)
                continue;
            WinRtBleDevice entry;
            entry.id = info.id;
            entry.name = info.name;
            devices << entry;
        } catch (const std::exception &) {
        }
    }
    if (!m_closing)
        emit onGetBleDevices(devices);
}

void BlueToothHelper::registerDeviceWatcher(LogCallback callback)
{
    std::lock_guard<std::mutex> registering(m_watchRegisterMutex);
    {
        QMutexLocker lock(&m_watchCallbackMutex);
        m_watchCallback = std::move(callback);
    }
    {
        QMutexLocker lock(&m_subscriptionMutex);
        if (!m_deviceWatches.isEmpty()) {
            lock.unlock();
            log(Progress, []() -> QString { return QStringLiteral("Device change registered already."); });
            return;
        }
    }
    const BleHandle watch = m_transport->watchDevices([this](BleDeviceEvent event, const QString &id) {
        QString text;
        switch (event) {
        case BleDeviceEvent::Added:
            text = QStringLiteral("Device Added: ") + id;
            break;
        case BleDeviceEvent::Removed:
            text = QStringLiteral("Device Removed: ") + id;
            break;
        case BleDeviceEvent::Updated:
            text = QStringLiteral("Device Updated: ") + id;
            break;
        }
        log(Progress, [&]() -> QString { return text; });
        LogCallback callback;
        {
            QMutexLocker lock(&m_watchCallbackMutex);
            callback = m_watchCallback;
        }
        if (callback)
            callback(Progress, text);
    });
    {
        QMutexLocker lock(&m_subscriptionMutex);
        m_deviceWatches << watch;
    }
    log(Progress, []() -> QString { return QStringLiteral("Register Device Change."); });
}

// ---- firmware update

void BlueToothHelper::upgradeFirmware(QString deviceId, QString path, int size)
{
    QLOG_DEBUG() << "BlueToothHelper::upgradeFirmware() : " + deviceId + " " + path;
    std::lock_guard<std::mutex> starting(m_otaStartMutex);
    auto refuse = [&](const QString &text) {
        log(Error, [&]() -> QString { return text; });
        notifyProgress(-1);
    };
    if (m_ota.isRunning()) {
        // The running update goes on; only this request is turned down.
        log(Error,
            [&]() -> QString { return QStringLiteral("Firmware update already running, refused: ") + path; });
        return;
    }

    // The named device alone takes the image, through its own update service.
    OtaChannel target;
    bool found = false;
    {
        QMutexLocker lock(&mapMutex);
        const auto it = m_otaChannels.constFind(deviceId);
        if (it != m_otaChannels.cend()) {
            target = it.value();
            found = true;
        }
    }
    bool connected = false;
    if (found && target.command.handle && target.answer.handle) {
        try {
            connected = m_transport->isConnected(target.device);
        } catch (const std::exception &) {
        }
    }
    if (!connected) {
        refuse(QStringLiteral("Firmware update refused: device %1 has no connected update service")
                   .arg(deviceId));
        return;
    }
    const QString targetId = deviceId;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("Failed to open file:") + path + QStringLiteral(" Error:") +
               file.errorString());
        return;
    }
    if (size <= OtaChecksum::kCoveredFrom || file.size() != size) {
        refuse(QStringLiteral("Firmware image refused: %1 bytes, %2 expected (more than %3 needed)")
                   .arg(file.size())
                   .arg(size)
                   .arg(OtaChecksum::kCoveredFrom));
        return;
    }
    const QByteArray image = file.read(size);
    file.close();
    if (image.size() != size) {
        refuse(QStringLiteral("Failed to read file:") + path);
        return;
    }

    {
        QMutexLocker lock(&mapMutex);
        m_otaDeviceId = targetId;
        m_otaActive = target;
    }
    m_ota.setImage(image);
    if (!m_ota.start(this))
        refuse(QStringLiteral("Firmware update not started: ") + path);
}

void BlueToothHelper::onOtaAnswer(const QString &id, const QByteArray &data)
{
    QLOG_TRACE() << "ValueChanged...";
    logReceived(data);
    {
        QMutexLocker lock(&mapMutex);
        if (id != m_otaDeviceId)
            return;
    }
    m_ota.receive(data, this);
}

bool BlueToothHelper::sendData(const QByteArray &frame)
{
    log(Progress, [&]() -> QString { return QStringLiteral("sendData - attempt write") + hex(frame); });
    return writeOta(frame, Progress, false);
}

bool BlueToothHelper::sendData(const uint8_t *frame, int length)
{
    const QByteArray bytes(reinterpret_cast<const char *>(frame), length);
    if (length > 0 && frame[0] == OtaImp::Reboot)
        QLOG_DEBUG() << "send data : " << hex(bytes);
    log(Data, [&]() -> QString { return QStringLiteral("sendData - attempt write") + hex(bytes); });
    return writeOta(bytes, Data, true);
}

bool BlueToothHelper::writeOta(const QByteArray &frame, LogType type, bool rawForm)
{
    OtaChannel channel;
    {
        QMutexLocker lock(&mapMutex);
        channel = m_otaActive;
    }
    const BleGattItem &command = channel.command;
    log(type, [&]() -> QString { return QString::number(command.properties); });
    if (!command.handle || !(command.properties & (BleProperty::Write | BleProperty::WriteWithoutResponse)))
        return false;
    log(type, [&]() -> QString {
        return command.uuid +
               (rawForm ? QStringLiteral(" - attempt write") : QStringLiteral(" - attempt write ")) +
               hex(frame);
    });
    bool written = false;
    try {
        written =
            m_transport->writeCharacteristic(command.handle, frame, BleTransport::WriteMode::WithResponse);
    } catch (const std::exception &e) {
        qDebug() << "BLE update write failed:" << e.what();
    }
    log(type, [&]() -> QString {
        return command.uuid + (written ? QStringLiteral(" - write data success")
                                       : QStringLiteral(" - Failed to write data"));
    });
    // The reboot command is not awaited: the device restarts.
    if (rawForm && !frame.isEmpty() && frame.at(0) == char(OtaImp::Reboot))
        return true;
    return written;
}

void BlueToothHelper::notifyProgress(int percent)
{
    if (!m_closing)
        emit upgradeProgress(percent);
}

void BlueToothHelper::clearCharacteristics()
{
    QList<EntryPtr> entries;
    {
        QMutexLocker lock(&mapMutex);
        entries = deviceMap.values();
        deviceMap.clear();
    }
    for (const EntryPtr &entry : qAsConst(entries))
        releaseEntry(entry);
    QStringList updated;
    {
        QMutexLocker lock(&mapMutex);
        updated = m_otaChannels.keys();
    }
    for (const QString &id : qAsConst(updated))
        dropOtaChannel(id);
    QLOG_DEBUG() << "clear all chars";
}

int BlueToothHelper::otaAnswerTimeout() const
{
    return m_ota.answerTimeout();
}

void BlueToothHelper::setOtaAnswerTimeout(int ms)
{
    m_ota.setAnswerTimeout(ms);
}
