#include "FakeHidDevice.h"

#include "logic/common/HidHelper.h"

#include <hidapi/hidapi.h>

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QTest>

#include <cstring>

namespace KelvarinTest {

namespace FakeHidDeviceText {

wchar_t *wideCopy(const QString &text)
{
    if (text.isEmpty())
        return nullptr; // hidapi leaves strings it cannot read null
    wchar_t *copy = new wchar_t[text.size() + 1];
    const int length = text.toWCharArray(copy);
    copy[length] = 0;
    return copy;
}

QByteArray fromHex(const QString &hex)
{
    QString digits = hex;
    digits.remove(QLatin1Char(' '));
    return QByteArray::fromHex(digits.toLatin1());
}

} // namespace FakeHidDeviceText

struct FakeHidBackend::Handle
{
    FakeHidDevice *device = nullptr;
    bool open = true;
};

// ---- FakeHidDevice ----

FakeHidDevice::FakeHidDevice(FakeHidBackend *backend, const FakeHidInterface &info)
    : m_backend(backend), m_info(info)
{}

FakeHidInterface FakeHidDevice::info() const
{
    QMutexLocker locker(&m_backend->m_mutex);
    return m_info;
}

FakeHidDevice &FakeHidDevice::queueReport(const QByteArray &report)
{
    QMutexLocker locker(&m_backend->m_mutex);
    m_reports.append(report);
    m_backend->m_changed.wakeAll();
    return *this;
}

FakeHidDevice &FakeHidDevice::queueHex(const QString &hex)
{
    return queueReport(FakeHidDeviceText::fromHex(hex));
}

FakeHidDevice &FakeHidDevice::replyTo(const QByteArray &prefix, const QList<QByteArray> &replies, bool once)
{
    QMutexLocker locker(&m_backend->m_mutex);
    m_rules.append(Rule{prefix, replies, once});
    return *this;
}

FakeHidDevice &FakeHidDevice::replyToHex(const QString &prefixHex, const QStringList &repliesHex, bool once)
{
    QList<QByteArray> replies;
    for (const QString &reply : repliesHex)
        replies.append(FakeHidDeviceText::fromHex(reply));
    return replyTo(FakeHidDeviceText::fromHex(prefixHex), replies, once);
}

FakeHidDevice &FakeHidDevice::setResponder(Responder responder)
{
    QMutexLocker locker(&m_backend->m_mutex);
    m_responder = std::move(responder);
    return *this;
}

QList<QByteArray> FakeHidDevice::writes() const
{
    QMutexLocker locker(&m_backend->m_mutex);
    return m_writes;
}

void FakeHidDevice::clearWrites()
{
    QMutexLocker locker(&m_backend->m_mutex);
    m_writes.clear();
}

bool FakeHidDevice::waitForWrites(int count, int timeoutMs) const
{
    return QTest::qWaitFor([this, count] { return writes().size() >= count; }, timeoutMs);
}

int FakeHidDevice::pendingReports() const
{
    QMutexLocker locker(&m_backend->m_mutex);
    return m_reports.size();
}

bool FakeHidDevice::waitUntilRead(int timeoutMs) const
{
    return QTest::qWaitFor([this] { return pendingReports() == 0; }, timeoutMs);
}

void FakeHidDevice::unplug()
{
    QMutexLocker locker(&m_backend->m_mutex);
    m_plugged = false;
    m_backend->m_changed.wakeAll();
}

void FakeHidDevice::failNextRead()
{
    QMutexLocker locker(&m_backend->m_mutex);
    m_failNextRead = true;
    m_backend->m_changed.wakeAll();
}

void FakeHidDevice::setOpenFails(bool fails, const QString &error)
{
    QMutexLocker locker(&m_backend->m_mutex);
    m_openFails = fails;
    m_openError = error;
}

void FakeHidDevice::setWriteFails(bool fails)
{
    QMutexLocker locker(&m_backend->m_mutex);
    m_writeFails = fails;
}

bool FakeHidDevice::isOpen() const
{
    QMutexLocker locker(&m_backend->m_mutex);
    return m_openHandles > 0;
}

int FakeHidDevice::openCount() const
{
    QMutexLocker locker(&m_backend->m_mutex);
    return m_opens;
}

int FakeHidDevice::closeCount() const
{
    QMutexLocker locker(&m_backend->m_mutex);
    return m_closes;
}

bool FakeHidDevice::isPlugged() const
{
    QMutexLocker locker(&m_backend->m_mutex);
    return m_plugged;
}

// ---- FakeHidBackend ----

FakeHidBackend::FakeHidBackend() = default;
FakeHidBackend::~FakeHidBackend() = default;

FakeHidDevice &FakeHidBackend::addDevice(const FakeHidInterface &info)
{
    QMutexLocker locker(&m_mutex);
    FakeHidInterface made = info;
    if (made.path.isEmpty())
        made.path = QStringLiteral("/dev/hidraw-fake%1").arg(m_nextPath++);
    m_devices.push_back(std::unique_ptr<FakeHidDevice>(new FakeHidDevice(this, made)));
    return *m_devices.back();
}

QList<FakeHidDevice *> FakeHidBackend::devices() const
{
    QMutexLocker locker(&m_mutex);
    QList<FakeHidDevice *> list;
    for (const auto &device : m_devices)
        list.append(device.get());
    return list;
}

int FakeHidBackend::misuses() const
{
    QMutexLocker locker(&m_mutex);
    return m_misuses;
}

int FakeHidBackend::openEnumerations() const
{
    QMutexLocker locker(&m_mutex);
    return m_enumerations;
}

int FakeHidBackend::init()
{
    return 0;
}

hid_device_info *FakeHidBackend::enumerate(unsigned short vendorId, unsigned short productId)
{
    using FakeHidDeviceText::wideCopy;
    QMutexLocker locker(&m_mutex);
    hid_device_info *first = nullptr;
    hid_device_info **tail = &first;
    for (const auto &device : m_devices) {
        const FakeHidInterface &info = device->m_info;
        if (!device->m_plugged || (vendorId != 0 && vendorId != info.vendorId) ||
            (productId != 0 && productId != info.productId))
            continue;
        auto *entry = new hid_device_info{};
        entry->path = qstrdup(info.path.toLatin1().constData());
        entry->vendor_id = info.vendorId;
        entry->product_id = info.productId;
        entry->serial_number = wideCopy(info.serialNumber);
        entry->release_number = info.releaseNumber;
        entry->manufacturer_string = wideCopy(info.manufacturer);
        entry->product_string = wideCopy(info.product);
        entry->usage_page = info.usagePage;
        entry->usage = info.usage;
        entry->interface_number = info.interfaceNumber;
        *tail = entry;
        tail = &entry->next;
    }
    if (first)
        ++m_enumerations;
    return first;
}

void FakeHidBackend::freeEnumeration(hid_device_info *list)
{
    if (!list)
        return;
    {
        QMutexLocker locker(&m_mutex);
        --m_enumerations;
    }
    while (list) {
        hid_device_info *next = list->next;
        delete[] list->path;
        delete[] list->serial_number;
        delete[] list->manufacturer_string;
        delete[] list->product_string;
        delete list;
        list = next;
    }
}

hid_device *FakeHidBackend::openPath(const char *path)
{
    QMutexLocker locker(&m_mutex);
    const QString wanted = QString::fromLatin1(path ? path : "");
    for (const auto &device : m_devices) {
        if (!device->m_plugged || device->m_info.path != wanted)
            continue;
        if (device->m_openFails) {
            m_lastOpenError = device->m_openError;
            return nullptr;
        }
        m_handles.push_back(std::unique_ptr<Handle>(new Handle{device.get(), true}));
        ++device->m_opens;
        ++device->m_openHandles;
        return reinterpret_cast<hid_device *>(m_handles.back().get());
    }
    m_lastOpenError = QStringLiteral("No such device");
    return nullptr;
}

FakeHidBackend::Handle *FakeHidBackend::handleOf(hid_device *handle)
{
    for (const auto &made : m_handles) {
        if (reinterpret_cast<hid_device *>(made.get()) == handle && made->open)
            return made.get();
    }
    ++m_misuses;
    return nullptr;
}

QString FakeHidBackend::error(hid_device *handle)
{
    QMutexLocker locker(&m_mutex);
    if (!handle)
        return m_lastOpenError;
    Handle *open = handleOf(handle);
    if (!open)
        return QStringLiteral("Invalid handle");
    return open->device->m_plugged ? QString() : QStringLiteral("Device disconnected");
}

int FakeHidBackend::read(hid_device *handle, unsigned char *data, std::size_t length)
{
    return readTimeout(handle, data, length, -1);
}

int FakeHidBackend::readTimeout(hid_device *handle, unsigned char *data, std::size_t length, int milliseconds)
{
    QMutexLocker locker(&m_mutex);
    Handle *open = handleOf(handle);
    if (!open)
        return -1;
    QDeadlineTimer deadline(milliseconds < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(milliseconds));
    for (;;) {
        FakeHidDevice *device = open->device;
        if (!open->open || !device->m_plugged)
            return -1;
        if (device->m_failNextRead) {
            device->m_failNextRead = false;
            return -1;
        }
        if (!device->m_reports.isEmpty()) {
            const QByteArray report = device->m_reports.takeFirst();
            const std::size_t count = std::min<std::size_t>(length, static_cast<std::size_t>(report.size()));
            std::memcpy(data, report.constData(), count);
            m_changed.wakeAll();
            return static_cast<int>(count);
        }
        if (deadline.hasExpired() || !m_changed.wait(&m_mutex, deadline))
            return 0;
    }
}

int FakeHidBackend::write(hid_device *handle, const unsigned char *data, std::size_t length)
{
    QMutexLocker locker(&m_mutex);
    Handle *open = handleOf(handle);
    if (!open)
        return -1;
    FakeHidDevice *device = open->device;
    if (!device->m_plugged || device->m_writeFails)
        return -1;
    const QByteArray frame(reinterpret_cast<const char *>(data), static_cast<int>(length));
    device->m_writes.append(frame);
    bool answered = false;
    for (int i = 0; i < device->m_rules.size(); ++i) {
        const FakeHidDevice::Rule rule = device->m_rules.at(i);
        if (!frame.startsWith(rule.prefix))
            continue;
        device->m_reports.append(rule.replies);
        if (rule.once)
            device->m_rules.removeAt(i);
        answered = true;
        break;
    }
    const FakeHidDevice::Responder responder = answered ? FakeHidDevice::Responder() : device->m_responder;
    if (responder) {
        // The test's code runs without the lock: it may call the device.
        locker.unlock();
        const QList<QByteArray> replies = responder(frame);
        locker.relock();
        device->m_reports.append(replies);
    }
    m_changed.wakeAll();
    return static_cast<int>(length);
}

void FakeHidBackend::close(hid_device *handle)
{
    QMutexLocker locker(&m_mutex);
    Handle *open = handleOf(handle);
    if (!open)
        return;
    open->open = false;
    ++open->device->m_closes;
    // As with hidraw, input reports belong to the open handles: what none of them read is gone
    // with the last one, and a later opening starts afresh.
    if (--open->device->m_openHandles == 0)
        open->device->m_reports.clear();
    m_changed.wakeAll();
}

QString FakeHidBackend::productString(hid_device *handle, int maxLength)
{
    QMutexLocker locker(&m_mutex);
    Handle *open = handleOf(handle);
    if (!open || !open->device->m_plugged)
        return QString();
    return open->device->m_info.product.left(maxLength);
}

QString FakeHidBackend::serialNumberString(hid_device *handle, int maxLength)
{
    QMutexLocker locker(&m_mutex);
    Handle *open = handleOf(handle);
    if (!open || !open->device->m_plugged)
        return QString();
    return open->device->m_info.serialNumber.left(maxLength);
}

// ---- FakeHidScope ----

FakeHidScope::FakeHidScope() : m_backend(std::make_shared<FakeHidBackend>())
{
    m_previous = HidHelper::instance()->setBackend(m_backend);
}

FakeHidScope::~FakeHidScope()
{
    HidHelper::instance()->setBackend(m_previous);
}

FakeHidInterface makerMouseInterface(unsigned short vendorId, unsigned short productId,
                                     const QString &product)
{
    FakeHidInterface info;
    info.vendorId = vendorId;
    info.productId = productId;
    info.manufacturer = QStringLiteral("Maker");
    info.product = product;
    info.usagePage = 0xff00;
    return info;
}

} // namespace KelvarinTest
