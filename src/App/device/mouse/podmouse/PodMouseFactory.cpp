#include "device/mouse/podmouse/PodMouseFactory.h"

#include "device/DeviceContext.h"
#include "device/mouse/podmouse/PodMouseDevice.h"

extern const int kPodMouseFactoryLinked;
const int kPodMouseFactoryLinked = 1;

namespace PodMouseFactoryInstance {
PodMouseFactory factory;
} // namespace PodMouseFactoryInstance

PodMouseFactory::PodMouseFactory() : IDeviceFactory(4)
{
    setLogicMaker([](DeviceContext *context) -> IDeviceLogic * { return new PodMouseDevice(context); });
}

void PodMouseFactory::init()
{
    loadCatalogue(QStringLiteral("podmouse"));
}

QString PodMouseFactory::displayName()
{
    return QStringLiteral("Pod Mouse Factory");
}

void PodMouseFactory::createDevice(DeviceContext *context)
{
    if (!attachLogic(context, 1))
        return;
    recordTransport(context);
    attachAudioDevice(context);
}
