#pragma once

class BaseSetting;
class IDeviceLogic;
struct DeviceHardwareInfo;

// The function a device asks for and the flags of that request (bit 0: start). The
// enumerators are declared with the rest of the device vocabulary.
enum KelvarinActionType : int;
enum KelvarinFunctionFlags : int;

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
    KelvarinActionType currentAction{};
    KelvarinFunctionFlags currentFlags{};
};
