#pragma once

#include "WinRtBleDevice.h"
#include "device/AtomicValue.h"
#include "device/DeiveStatus.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

struct hid_device_info;
typedef struct hid_device_ hid_device;

// The hardware record of one physical device, made by a monitor when it notices the device
// and owned by the device's context from then on.
//
// Threads: the monitor makes it on the GUI thread and sets the identity members (key, ids,
// names, path, usage, address, bleDevice, uuid, gameDevice) before any other thread sees it;
// they are not changed afterwards. Shared members, written while other threads read them:
// model and firmwareVersion (atomic), serialNumber and multiCode (locked values; the listener
// rewrites multiCode at every multi-code report, also after the context is announced), and the
// status (updateStatus by the device logic, currentStatus() for readers, under the record's
// lock). The handle is the listener's: opened before its thread starts and closed by
// stopListen after the thread ended, under the listener's handle lock.
struct DeviceHardwareInfo
{
    // Model number of a device that has not reported it yet (seven nines).
    static constexpr int UnknownModel = 9999999;

    DeviceHardwareInfo() = default;
    // From a HID enumeration entry; a null entry gives a record HidHelper::open refuses.
    explicit DeviceHardwareInfo(const hid_device_info *entry);
    // From a Bluetooth LE device record; key and uuid are left to the Bluetooth LE monitor.
    explicit DeviceHardwareInfo(const WinRtBleDevice &bleDevice);
    DeviceHardwareInfo(const DeviceHardwareInfo &other);
    DeviceHardwareInfo &operator=(const DeviceHardwareInfo &other);
    virtual ~DeviceHardwareInfo() = default;

    // A Bluetooth record has no USB ids.
    bool isBluetooth() const { return vendorId == 0 || productId == 0; }
    bool isGameDevice() const { return gameDevice; }
    void setGameDevice(bool game) { gameDevice = game; }

    // Stores the new status (marked received); true when battery, usb or blueTooth differ
    // from the old status.
    virtual bool updateStatus(DeiveStatus &oldStatus, DeiveStatus &newStatus);
    // The stored status, read under the record's lock.
    DeiveStatus currentStatus() const;
    // Stores the status as it is, without marking it received (the connection kind a factory
    // records at creation).
    void setStatus(const DeiveStatus &newStatus);

    // The one-line dump of the record for logs and device lists.
    QString toText() const;

    // "%1-%2-%3-%4": manufacturer, product, product id and vendor id in decimal.
    static QString hidKey(const QString &manufacturer, const QString &product, int productId, int vendorId);

    QString key;
    LockedValue<QString> serialNumber;
    LockedValue<QByteArray> multiCode;
    QString manufacturer;
    QString product;
    AtomicValue<int> model = UnknownModel;
    AtomicValue<int> firmwareVersion = 0;
    int productId = 0;
    int vendorId = 0;
    QString path;
    int releaseNumber = 0;
    int usagePage = 0;
    int usage = 0;
    int interfaceNumber = 0;
    hid_device *handle = nullptr;
    QString address;
    WinRtBleDevice bleDevice;
    QString uuid;
    bool gameDevice = false;
    DeiveStatus status;

private:
    mutable QMutex m_statusMutex; // not copied: each record has its own
};
