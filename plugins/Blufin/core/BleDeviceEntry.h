#pragma once

#include "BleTransport.h"
#include "WinRtBleDevice.h"

#include <QVector>

// One set-up device: shared by the device map and the notification handlers of its
// characteristics. Fields are read and written under the helper's map lock.
struct BleDeviceEntry
{
    WinRtBleDevice device;
    BleHandle bleDevice = 0;
    // The characteristics of the last accepted service; writes go through these.
    QVector<BleGattItem> characteristics;
    // The notification subscriptions of every accepted service of this entry.
    QVector<BleHandle> subscriptions;
};
