#include "device/IDeviceListener.h"

IDeviceListener::IDeviceListener(DeviceContext *context) : QThread(nullptr)
{
    setContext(context);
}
