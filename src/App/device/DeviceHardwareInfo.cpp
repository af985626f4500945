#include "device/DeviceHardwareInfo.h"

#include <hidapi/hidapi.h>

#include <QMutexLocker>

namespace DeviceHardwareInfoText {

QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

QString f1(const char *name, const QString &value)
{
    return QLatin1String(name) + QStringLiteral(" : ") + value + QStringLiteral(" ,");
}

QString f2(const char *name, int value)
{
    return QLatin1String(name) + QStringLiteral(" : 0x") +
           QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')) + QStringLiteral(" ,");
}

} // namespace DeviceHardwareInfoText

DeviceHardwareInfo::DeviceHardwareInfo(const hid_device_info *entry)
{
    using DeviceHardwareInfoText::fromWide;
    if (!entry)
        return;
    product = fromWide(entry->product_string);
    manufacturer = fromWide(entry->manufacturer_string);
    productId = entry->product_id;
    vendorId = entry->vendor_id;
    key = hidKey(manufacturer, product, productId, vendorId);
    serialNumber = fromWide(entry->serial_number);
    path = entry->path ? QString::fromLatin1(entry->path) : QString();
    releaseNumber = entry->release_number;
    usagePage = entry->usage_page;
    usage = entry->usage;
    interfaceNumber = entry->interface_number;
}

DeviceHardwareInfo::DeviceHardwareInfo(const WinRtBleDevice &ble)
    : product(ble.name), address(ble.getAddress()), bleDevice(ble)
{}

DeviceHardwareInfo::DeviceHardwareInfo(const DeviceHardwareInfo &other)
    : key(other.key), serialNumber(other.serialNumber), multiCode(other.multiCode),
      manufacturer(other.manufacturer), product(other.product), model(other.model),
      firmwareVersion(other.firmwareVersion), productId(other.productId), vendorId(other.vendorId),
      path(other.path), releaseNumber(other.releaseNumber), usagePage(other.usagePage), usage(other.usage),
      interfaceNumber(other.interfaceNumber), handle(other.handle), address(other.address),
      bleDevice(other.bleDevice), uuid(other.uuid), gameDevice(other.gameDevice),
      status(other.currentStatus())
{}

DeviceHardwareInfo &DeviceHardwareInfo::operator=(const DeviceHardwareInfo &other)
{
    if (this == &other)
        return *this;
    key = other.key;
    serialNumber = other.serialNumber;
    multiCode = other.multiCode;
    manufacturer = other.manufacturer;
    product = other.product;
    model = other.model;
    firmwareVersion = other.firmwareVersion;
    productId = other.productId;
    vendorId = other.vendorId;
    path = other.path;
    releaseNumber = other.releaseNumber;
    usagePage = other.usagePage;
    usage = other.usage;
    interfaceNumber = other.interfaceNumber;
    handle = other.handle;
    address = other.address;
    bleDevice = other.bleDevice;
    uuid = other.uuid;
    gameDevice = other.gameDevice;
    const DeiveStatus copied = other.currentStatus();
    QMutexLocker locker(&m_statusMutex);
    status = copied;
    return *this;
}

bool DeviceHardwareInfo::updateStatus(DeiveStatus &oldStatus, DeiveStatus &newStatus)
{
    {
        QMutexLocker locker(&m_statusMutex);
        status = newStatus;
        status.received = true;
    }
    return oldStatus.battery != newStatus.battery || oldStatus.usb != newStatus.usb ||
           oldStatus.blueTooth != newStatus.blueTooth;
}

void DeviceHardwareInfo::setStatus(const DeiveStatus &newStatus)
{
    QMutexLocker locker(&m_statusMutex);
    status = newStatus;
}

DeiveStatus DeviceHardwareInfo::currentStatus() const
{
    QMutexLocker locker(&m_statusMutex);
    return status;
}

QString DeviceHardwareInfo::toText() const
{
    using namespace DeviceHardwareInfoText;
    if (!bleDevice.name.isEmpty())
        return f1("key", key) + f1("name", bleDevice.name) + f1("serviceUuid", bleDevice.serviceId);
    return QStringLiteral("[") + manufacturer + QStringLiteral(" - ") + product + QStringLiteral("] ") +
           f2("vendorId", vendorId) + f2("productId", productId) + f2("usagePage", usagePage) +
           f1("key", key) + f1("serialNumber", serialNumber.load()) + f1("path", path) +
           f1("releaseNumber", QString::number(releaseNumber)) + f1("usage", QString::number(usage)) +
           f1("interfaceNumber", QString::number(interfaceNumber));
}

QString DeviceHardwareInfo::hidKey(const QString &manufacturer, const QString &product, int productId,
                                   int vendorId)
{
    return manufacturer + QLatin1Char('-') + product + QLatin1Char('-') + QString::number(productId) +
           QLatin1Char('-') + QString::number(vendorId);
}
