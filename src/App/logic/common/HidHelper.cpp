#include "logic/common/HidHelper.h"

#include "QsLog.h"
#include "device/DeviceHardwareInfo.h"
#include "systems/hidapi/HidApiBackend.h"

#include <hidapi/hidapi.h>

#include <QMutexLocker>
#include <QTextStream>

HidEnumeration::HidEnumeration(std::shared_ptr<IHidBackend> backend, hid_device_info *list)
    : m_backend(std::move(backend)), m_list(list)
{}

HidEnumeration::HidEnumeration(HidEnumeration &&other) noexcept
    : m_backend(std::move(other.m_backend)), m_list(other.m_list)
{
    other.m_list = nullptr;
}

HidEnumeration::~HidEnumeration()
{
    if (m_backend)
        m_backend->freeEnumeration(m_list);
}

HidEnumeration::Iterator &HidEnumeration::Iterator::operator++()
{
    m_entry = m_entry ? m_entry->next : nullptr;
    return *this;
}

HidHelper::HidHelper() : m_backend(std::make_shared<HidApiBackend>()) {}

HidHelper *HidHelper::instance()
{
    static HidHelper helper;
    return &helper;
}

std::shared_ptr<IHidBackend> HidHelper::backend() const
{
    QMutexLocker locker(&m_mutex);
    return m_backend;
}

std::shared_ptr<IHidBackend> HidHelper::setBackend(std::shared_ptr<IHidBackend> backend)
{
    if (!backend)
        backend = std::make_shared<HidApiBackend>();
    QMutexLocker locker(&m_mutex);
    std::swap(m_backend, backend);
    return backend;
}

bool HidHelper::open(DeviceHardwareInfo *device)
{
    if (!device)
        return false;
    if (device->product.isEmpty() && device->path.isEmpty() && device->address.isEmpty()) {
        QLOG_WARN() << "设备路径无效：" << qUtf8Printable(device->toText());
        return false;
    }
    const std::shared_ptr<IHidBackend> hid = backend();
    device->handle = hid->openPath(device->path.toStdString().c_str());
    if (device->handle)
        return true;
    QLOG_WARN() << "获取设备句柄失败：" << qUtf8Printable(device->toText())
                << "; Error:" << qUtf8Printable(hid->error(nullptr));
    return false;
}

void HidHelper::enumerateDevices(unsigned short vendorId, unsigned short productId, QTextStream *stream)
{
    const HidEnumeration devices = enumerate(vendorId, productId);
    for (const hid_device_info *entry : devices) {
        const QString text = DeviceHardwareInfo(entry).toText();
        if (stream)
            *stream << text << Qt::endl << Qt::endl;
        else
            QLOG_DEBUG() << qUtf8Printable(text);
    }
}

int HidHelper::init()
{
    return backend()->init();
}

HidEnumeration HidHelper::enumerate(unsigned short vendorId, unsigned short productId)
{
    std::shared_ptr<IHidBackend> hid = backend();
    hid_device_info *list = hid->enumerate(vendorId, productId);
    return HidEnumeration(std::move(hid), list);
}

int HidHelper::read(hid_device *handle, unsigned char *data, std::size_t length)
{
    return backend()->read(handle, data, length);
}

int HidHelper::readTimeout(hid_device *handle, unsigned char *data, std::size_t length, int milliseconds)
{
    return backend()->readTimeout(handle, data, length, milliseconds);
}

int HidHelper::write(hid_device *handle, const unsigned char *data, std::size_t length)
{
    return backend()->write(handle, data, length);
}

void HidHelper::close(hid_device *handle)
{
    backend()->close(handle);
}

QString HidHelper::error(hid_device *handle)
{
    return backend()->error(handle);
}

QString HidHelper::productString(hid_device *handle, int maxLength)
{
    return backend()->productString(handle, maxLength);
}

QString HidHelper::serialNumberString(hid_device *handle, int maxLength)
{
    return backend()->serialNumberString(handle, maxLength);
}
