#include "device/DeviceContext.h"

#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceLogic.h"

DeviceContext::~DeviceContext()
{
    delete logic;
    logic = nullptr;
    delete device;
    device = nullptr;
}

bool DeviceContext::isVoiceFunctionRunning() const
{
    switch (static_cast<int>(currentAction)) {
    case 0:
    case 1:
    case 7:
    case 8:
    case 16:
        return (static_cast<int>(currentFlags) & 0x1) != 0;
    default:
        return false;
    }
}
