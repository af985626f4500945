#include "device/keyboard/common/KeyboardFactory.h"

#include "device/DeviceContext.h"
#include "device/keyboard/common/KeyboardDevice.h"

extern const int kKeyboardFactoryLinked;
const int kKeyboardFactoryLinked = 1;

namespace KeyboardFactoryInstance {
KeyboardFactory factory;
} // namespace KeyboardFactoryInstance

KeyboardFactory::KeyboardFactory() : IDeviceFactory(5)
{
    setLogicMaker([](DeviceContext *context) -> IDeviceLogic * { return new KeyboardDevice(context); });
}

void KeyboardFactory::init()
{
    loadCatalogue(QStringLiteral("keyboard"));
}

QString KeyboardFactory::displayName()
{
    return QStringLiteral("Keyboard Factory");
}

void KeyboardFactory::createDevice(DeviceContext *context)
{
    if (!attachLogic(context, 2))
        return;
    recordTransport(context);
    // Keyboards have no device microphone.
}
