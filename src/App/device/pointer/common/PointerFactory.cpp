#include "device/pointer/common/PointerFactory.h"

#include "device/DeviceContext.h"
#include "device/pointer/common/PointerDevice.h"

extern const int kPointerFactoryLinked;
const int kPointerFactoryLinked = 1;

namespace PointerFactoryInstance {
PointerFactory factory;
} // namespace PointerFactoryInstance

PointerFactory::PointerFactory() : IDeviceFactory(2)
{
    setLogicMaker([](DeviceContext *context) -> IDeviceLogic * { return new PointerDevice(context); });
}

void PointerFactory::init()
{
    loadCatalogue(QStringLiteral("pointer"));
}

QString PointerFactory::displayName()
{
    return QStringLiteral("Pointer Factory");
}

void PointerFactory::createDevice(DeviceContext *context)
{
    if (!attachLogic(context, 0))
        return;
    recordTransport(context);
    attachAudioDevice(context);
}
