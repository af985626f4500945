#include "device/mouse/common/MouseFactory.h"

#include "device/DeviceContext.h"

extern const int kMouseFactoryLinked;
const int kMouseFactoryLinked = 1;

namespace MouseFactoryInstance {
MouseFactory factory;
} // namespace MouseFactoryInstance

MouseFactory::MouseFactory() : IDeviceFactory(3) {}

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
    const DeviceIdentifierPtr ident = context->deviceIdent();
    const QString name = ident ? ident->name : QString();
    if (ident && ident->isBluetooth()) {
        recordConnection(context, 1, -1);
        attachAudioDevice(context);
    } else if (QStringLiteral("pEmor.Mouse,Brixa AI Mouse").contains(name, Qt::CaseSensitive) &&
               name != QLatin1String("AI Mouse")) {
        // The wired models, named in the catalogue: no device microphone.
        recordConnection(context, -1, -1, 1);
    } else {
        recordConnection(context, -1, 1);
        attachAudioDevice(context);
    }
}
