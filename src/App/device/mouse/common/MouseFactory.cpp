#include "device/mouse/common/MouseFactory.h"

#include "device/DeviceContext.h"
#include "device/mouse/common/MouseDevice.h"

extern const int kMouseFactoryLinked;
const int kMouseFactoryLinked = 1;

namespace MouseFactoryInstance {
MouseFactory factory;
} // namespace MouseFactoryInstance

MouseFactory::MouseFactory() : IDeviceFactory(3)
{
    setLogicMaker([](DeviceContext *context) -> IDeviceLogic * { return new MouseDevice(context); });
}

void MouseFactory::init()
{
    loadCatalogue(QStringLiteral("mouse"));
}

QString MouseFactory::displayName()
{
    return QStringLiteral("Mouse Factory");
}

void MouseFactory::createDevice(DeviceContext *context)
{
    if (!attachLogic(context, 1))
        return;
    const MouseDevice::ConnectionKind kind = MouseDevice::connectionKind(context);
    if (kind.blueTooth == 1) {
        recordConnection(context, 1, -1);
        attachAudioDevice(context);
    } else if (kind.wired == 1) {
        // The wired models, named in the catalogue: no device microphone.
        recordConnection(context, -1, -1, 1);
    } else {
        recordConnection(context, -1, 1);
        attachAudioDevice(context);
    }
}
