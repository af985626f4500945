// Query items of the device-settings, keyboard M-key and AI page order bridge methods, as a page
// sends them ("method?name=value&..."), parsed and run on the calling thread over a keyboard
// whose settings start from the defaults for each input.
#include "FuzzSupport.h"
#include "RunEnv.h"
#include "config/KeyboardSetting.h"
#include "device/DeviceContext.h"
#include "device/keyboard/common/KeyboardDevice.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "qui/Toast.h"

#include <QMutexLocker>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

namespace {

// Methods that touch neither the desktop nor a device.
const QSet<QString> &fuzzedMethods()
{
    static const QSet<QString> methods{"device/setDeviceSetting",        "device/deviceSetting",
                                       "keyboard/GetMkeyboardFunctions", "keyboard/SetMkeyboardFunctions",
                                       "operation/setAiPageList",        "operation/aiPageList"};
    return methods;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<KeyboardSetting> setting;
    static DeviceContext *context = [] {
        Toast::setSuppressed(true);
        auto *made = new DeviceContext;
        made->setCatalogueMatch(std::make_shared<ProductInfo>(), std::make_shared<DeviceIdentifier>());
        made->logic = new KeyboardDevice(made);
        made->deviceType = 2;
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = made;
        return made;
    }();
    setting = std::make_unique<KeyboardSetting>();
    // A stored input: the system's list of inputs is not asked for.
    setting->audio_input_device = QStringLiteral("fuzz input");
    context->setting = setting.get();

    CefProxy::ParsedQuery query =
        CefProxy::parseQuery(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    if (!fuzzedMethods().contains(query.method))
        return 0;
    // Select-to-translate would start on the desktop.
    query.items.remove(QStringLiteral("getword_enable"));
    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, query.method);
    if (entry)
        IDistributor::run(*entry, query.items);
    return 0;
}
