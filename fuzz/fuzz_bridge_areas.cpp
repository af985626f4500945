// Query items of the gaming-mouse, voice-search, file-search and proxy-server bridge methods, as
// a page sends them ("method?name=value&..."), parsed and run on the calling thread over a
// gaming-mouse listener that holds a state report (its writes go nowhere).
#include "FuzzSupport.h"
#include "RunEnv.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "orm/data/LocalVoLists.h"
#include "qui/Toast.h"

#include <QMutexLocker>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

namespace {

// Methods that neither wait for a device's answer nor touch the desktop or the program list.
const QSet<QString> &fuzzedMethods()
{
    static const QSet<QString> methods{"device/setRptRateIx",
                                       "device/setIdleTime",
                                       "device/selSleepTmr",
                                       "device/setSleepEn",
                                       "device/setGameModeEn",
                                       "device/setLightingOnOff",
                                       "device/setLightingEffect",
                                       "device/lightingEffect",
                                       "device/setLightingSppedt",
                                       "device/lightingSppedt",
                                       "device/dpiList",
                                       "device/setDpListColor",
                                       "device/setDpList",
                                       "device/setCurrentDpi",
                                       "device/keyBoard",
                                       "device/setKeyBoard",
                                       "device/battery",
                                       "voiceSearch/checkedIconBox",
                                       "voiceSearch/getKeyWords",
                                       "voiceSearch/addKeyWord",
                                       "voiceSearch/editKeyWord",
                                       "voiceSearch/deleteKeyWord",
                                       "everything/openAiTabWeb",
                                       "proxyServer/getBlockedDomains",
                                       "proxyServer/addBlockedDomain",
                                       "proxyServer/deleteBlockedDomain"};
    return methods;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MouseSetting setting;
    static DeviceContext *context = [] {
        Toast::setSuppressed(true);
        LocalVoLists::getInstance()->load();
        auto *made = new DeviceContext;
        made->setting = &setting;
        auto *listener = new GameDevListener(made);
        made->listener = listener;
        unsigned char report[GameDevListener::ReportSize] = {0x00, 0x00, 0x01, 0x3C, 0x00, 80, 0x20};
        report[25] = 1;
        report[26] = 0x7F;
        listener->parseState(report, sizeof report);
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = made;
        return made;
    }();
    (void)context;

    const CefProxy::ParsedQuery query =
        CefProxy::parseQuery(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    if (!fuzzedMethods().contains(query.method))
        return 0;
    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, query.method);
    if (entry)
        IDistributor::run(*entry, query.items);
    // The lists start each input empty.
    LocalVoLists *lists = LocalVoLists::getInstance();
    {
        QMutexLocker lock(&lists->keywords.mutex());
        lists->keywords.list.clear();
    }
    {
        QMutexLocker lock(&lists->autoKeywords.mutex());
        lists->autoKeywords.list.clear();
    }
    {
        QMutexLocker lock(&lists->blockedDomains.mutex());
        lists->blockedDomains.list.clear();
    }
    setting.custom_key = QStringLiteral("[0,0,0,0,0,0]");
    return 0;
}
