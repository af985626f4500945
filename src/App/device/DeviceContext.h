#pragma once

#include "device/DeviceEnums.h"

class BaseSetting;
class IDeviceLogic;
struct DeviceHardwareInfo;

// The record of one connected device, from its detection by a monitor until it goes away.
class DeviceContext
{
public:
    DeviceContext() = default;
    DeviceContext(const DeviceContext &) = delete;
    DeviceContext &operator=(const DeviceContext &) = delete;
    // Releases the logic, then the hardware record.
    virtual ~DeviceContext();

    // The current action is a voice function (0, 1, 7, 8 or 16) and its start flag is set.
    bool isVoiceFunctionRunning() const;

    // The hardware record; owned.
    DeviceHardwareInfo *device = nullptr;
    // The device logic; owned.
    IDeviceLogic *logic = nullptr;
    // The settings object, shared with the settings store; not owned.
    BaseSetting *setting = nullptr;
    // The last function request the dispatcher received for the device.
    KelvarinActionType currentAction = KA_SubtitleRecord;
    KelvarinFunctionFlags currentFlags;
};
