#include "device/mouse/podmouse/PodMouseFactory.h"

#include "device/DeviceContext.h"

extern const int kPodMouseFactoryLinked;
const int kPodMouseFactoryLinked = 1;

namespace PodMouseFactoryInstance {
PodMouseFactory factory;
} // namespace PodMouseFactoryInstance

PodMouseFactory::PodMouseFactory() : IDeviceFactory(4) {}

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
