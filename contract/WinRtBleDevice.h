#pragma once

#include "ContractExport.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// A Bluetooth LE device as the program and the Bluetooth plug-in both name it.
class CONTRACT_EXPORT WinRtBleDevice
{
public:
    WinRtBleDevice();
    WinRtBleDevice(const WinRtBleDevice &other);
    WinRtBleDevice(WinRtBleDevice &&other) noexcept;
    WinRtBleDevice &operator=(const WinRtBleDevice &other);
    WinRtBleDevice &operator=(WinRtBleDevice &&other) noexcept;
    ~WinRtBleDevice();

    // The part of the id after its last "-": the device's Bluetooth address.
    QString getAddress() const;

    QString id;        // the system's device id text
    QString name;      // the advertised name
    QString serviceId; // the matching GATT service UUID (braced), empty until the device is opened
};

Q_DECLARE_METATYPE(WinRtBleDevice)
