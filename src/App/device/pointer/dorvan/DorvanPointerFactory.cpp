#include "device/pointer/dorvan/DorvanPointerFactory.h"

#include "device/DeviceContext.h"
#include "device/pointer/dorvan/DorvanPointerDevice.h"

extern const int kDorvanPointerFactoryLinked;
const int kDorvanPointerFactoryLinked = 1;

namespace DorvanPointerFactoryInstance {
// First in the factory list, before the generic pointers.
DorvanPointerFactory factory;
} // namespace DorvanPointerFactoryInstance

DorvanPointerFactory::DorvanPointerFactory() : IDeviceFactory(1)
{
    setLogicMaker([](DeviceContext *context) -> IDeviceLogic * { return new DorvanPointerDevice(context); });
}

QString DorvanPointerFactory::displayName()
{
    return QStringLiteral("D Pointer Factory");
}

void DorvanPointerFactory::createDevice(DeviceContext *context)
{
    // The device type stays "no logic" (3) for this family.
    if (!attachLogic(context, -1))
        return;
    attachAudioDevice(context);
}
