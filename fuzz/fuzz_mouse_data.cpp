// The mouse logic's handling of device reports of any length, one fresh mouse per input.
#include "FuzzSupport.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceListener.h"
#include "device/mouse/common/MouseDevice.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

// A listener without a transport: the mouse's command frames go nowhere.
class Listener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListen() override {}
    void stopListen() override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    // The AI key's chord goes nowhere: no keys are typed into a display the run may have.
    MouseDevice::setKeyEventSender(
        [](const QVector<MouseDevice::KeyStroke> &events) { return events.size(); });
    return 0;
}

// The first byte is the mouse's model, the rest its reports (a length byte, then the bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::unique_ptr<MouseSetting> setting;
    {
        DeviceContext context;
        context.device = new DeviceHardwareInfo();
        context.device->model = data[0];
        context.device->manufacturer = QStringLiteral("Other");
        context.device->serialNumber = QStringLiteral("SN1");
        auto *logic = new MouseDevice(&context);
        context.logic = logic;
        setting.reset(static_cast<MouseSetting *>(logic->createSetting()));
        context.setting = setting.get();
        context.listener = new Listener(&context);
        for (const QByteArray &bytes : KelvarinFuzz::reports(KelvarinFuzz::bytes(data + 1, size - 1))) {
            // Exactly the report's bytes, so that reading past them is found.
            std::vector<unsigned char> report(bytes.begin(), bytes.end());
            logic->handleData(report.data(), int(report.size()));
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}
