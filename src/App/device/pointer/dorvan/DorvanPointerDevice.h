#pragma once

#include "device/pointer/common/PointerDevice.h"

// The brand pointer: its own key table, volume keys, and a quick double press of key 0x71 that
// switches the M-key function along the user's list.
class DorvanPointerDevice : public PointerDevice
{
    Q_OBJECT
public:
    using PointerDevice::PointerDevice;

    bool fillRecordProduct(int kind, AudioRecordVO *record) override;
    // Every path returns false.
    bool resolveKey(const DeviceKeyEvent &event) override;
    // The overlay chosen by the setting (fixed, or the list entry at the index) as a function:
    // spotlight 4, magnifier 3, digital light 2, -1 for anything else.
    int mKeyFunction() override;

private:
    void switchMKeyFunction();
};
