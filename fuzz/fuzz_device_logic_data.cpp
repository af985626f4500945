// The pointer, brand pointer, keyboard and pod mouse logics' handling of device reports of any
// length, one fresh device per input.
#include "FuzzSupport.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceListener.h"
#include "device/keyboard/common/KeyboardDevice.h"
#include "device/mouse/podmouse/PodMouseDevice.h"
#include "device/pointer/common/PointerDevice.h"
#include "device/pointer/dorvan/DorvanPointerDevice.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

// A listener without a transport: command frames go nowhere.
class Listener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListen() override {}
    void stopListen() override {}
};

std::shared_ptr<ProductInfo> product()
{
    auto record = std::make_shared<ProductInfo>();
    KeyboardFunction page;
    page.keyboardValue = 0x50;
    page.keyboardCode = QStringLiteral("AI问答");
    KeyboardFunction mKey;
    mKey.keyboardValue = 0x51;
    mKey.keyboardCode = QStringLiteral("M2");
    mKey.keyboardUrlParam = QStringLiteral("KA_OpenUrl");
    record->keyboard = {page, mKey};
    return record;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    MouseDevice::setKeyEventSender(
        [](const QVector<MouseDevice::KeyStroke> &events) { return events.size(); });
    return 0;
}

// The first byte picks the logic (0 pointer, 1 brand pointer, 2 keyboard, 3 pod mouse), the rest
// are its reports (a length byte, then the bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::unique_ptr<BaseSetting> setting;
    {
        DeviceContext context;
        context.device = new DeviceHardwareInfo();
        context.setCatalogueMatch(product(), std::make_shared<const DeviceIdentifier>());
        IDeviceLogic *logic = nullptr;
        switch (data[0] % 4) {
        case 0:
            logic = new PointerDevice(&context);
            break;
        case 1:
            logic = new DorvanPointerDevice(&context);
            break;
        case 2:
            logic = new KeyboardDevice(&context);
            break;
        default:
            logic = new PodMouseDevice(&context);
            break;
        }
        context.logic = logic;
        setting.reset(logic->createSetting());
        context.setting = setting.get();
        context.listener = new Listener(&context);
        for (const QByteArray &bytes : KelvarinFuzz::reports(KelvarinFuzz::bytes(data + 1, size - 1))) {
            // Exactly the report's bytes, so that reading past them is found.
            std::vector<unsigned char> report(bytes.begin(), bytes.end());
            logic->handleData(report.data(), int(report.size()));
            logic->onStatusData(report.data(), int(report.size()));
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}
