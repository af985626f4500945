#include "device/IDeviceLogic.h"

#include "config/BaseSetting.h"

BaseSetting *IDeviceLogic::createSetting()
{
    return new BaseSetting();
}
