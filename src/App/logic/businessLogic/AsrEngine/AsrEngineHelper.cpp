#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"

#include "CommException.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/AIUIV2Engine.h"
#include "logic/businessLogic/AsrEngine/FunASREngine.h"
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"
#include "logic/businessLogic/AsrEngine/MicrosoftEngine.h"
#include "logic/businessLogic/AsrEngine/TelecomEngine.h"
#include "logic/businessLogic/AsrEngine/TelecomNewEngine.h"
#include "logic/businessLogic/AsrEngine/XFEngine.h"
#include "logic/businessLogic/AsrEngine/XFLongEngine.h"
#include "logic/businessLogic/AsrEngine/XFNationalEngine.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "orm/http/HttpRedaction.h"
#include "systems/WindowsVersion.h"
#include "util/PluginLoader.h"

#include <memory>

IAsrEngine *AsrEngineHelper::createAsrEngineOrNull(const LanguageSetting *setting)
{
    try {
        return createAsrEngine(setting);
    } catch (CommException *e) {
        std::unique_ptr<CommException> owned(e);
        QLOG_ERROR() << "The recogniser could not be made:" << qUtf8Printable(e->message());
    } catch (std::exception *e) {
        std::unique_ptr<std::exception> owned(e);
        QLOG_ERROR() << "The recogniser could not be made: its plug-in did not load";
    }
    return nullptr;
}

IAsrEngine *AsrEngineHelper::createForDevice(DeviceContext *context, const Languages *catalogue)
{
    if (!context || !context->setting)
        return nullptr;
    if (!catalogue)
        catalogue = Languages::get();
    const LanguageSetting *setting =
        catalogue->findLanguageSetting(Engines::ASR, context->setting->asr_languageAndAccent);
    if (!setting) {
        QLOG_FATAL() << "No Lanuage is Found, Please check setting config!";
        return nullptr;
    }
    return createAsrEngineOrNull(setting);
}

void AsrEngineHelper::install()
{
    // The dispatcher looks the language entry up itself; a missing plug-in gives no engine.
    FunctionImpl::setAsrEngineMaker(&AsrEngineHelper::createAsrEngineOrNull);
}

IAsrEngine *AsrEngineHelper::createAsrEngine(const LanguageSetting *setting, DeviceContext *)
{
    return createAsrEngine(setting);
}

IAsrEngine *AsrEngineHelper::createAsrEngine(const LanguageSetting *setting)
{
    if (!setting || !setting->engine)
        return nullptr;
    const EngineConfig *entry = setting->engine;
    const int urlIndex = setting->param ? setting->param->urlIndex : 0;
    const QString paramText = setting->param ? setting->param->paramText() : QString();
    // The Google and Microsoft recognisers take no address from the entry: none is looked up.
    const bool addressed = entry->type != Engines::GOOGLE_ASR && entry->type != Engines::MICROSOFT_ASR;
    const QString url = addressed ? entry->getUrl(urlIndex) : QString();

    switch (entry->type) {
    case Engines::AIUI:
        QLOG_TRACE() << "Create IAsrEngine::AIUI -" << qUtf8Printable(HttpRedaction::url(url));
        return new AIUIEngine(url, entry->appId, entry->appKey);
    case Engines::XF_ASR:
        QLOG_TRACE() << "Create IAsrEngine::XF -" << qUtf8Printable(HttpRedaction::url(url));
        return new XFEngine(url, entry->appId, entry->appKey, entry->appSecret);
    case Engines::GOOGLE_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::Google";
        // The entry's secret is the service-account key text.
        return new GoogleEngine(entry->appId, entry->appSecret);
    case Engines::MICROSOFT_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::Microsoft";
        if (!WindowsVersion::isBelowWindows10() && !availablePlugin(&microsoftAsrHelperLoader, "Orvane")) {
            QLOG_INFO() << "Microsoft speech not available: plug-in Orvane did not load";
            return nullptr;
        }
        return new MicrosoftEngine(entry->appKey, entry->appSecret);
    case Engines::TELECOM_ASR:
        return new TelecomEngine(url, entry->appId, entry->appKey, entry->appSecret);
    case Engines::XFLONG_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::XFLONG_ASR -" << qUtf8Printable(HttpRedaction::url(url));
        QLOG_DEBUG() << "selectLang:" << qUtf8Printable(paramText);
        return new XFLongEngine(url, entry->appId, entry->appKey);
    case Engines::XFNATIONAL_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::XFNATIONAL_ASR -" << qUtf8Printable(HttpRedaction::url(url));
        QLOG_DEBUG() << "selectLang:" << qUtf8Printable(paramText);
        return new XFNationalEngine(url, entry->appId, entry->appKey, entry->appSecret);
    case Engines::TELECOMNEW_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::TELECOMNEW_ASR -" << qUtf8Printable(HttpRedaction::url(url));
        return new TelecomNewEngine(url, entry->appId, entry->appKey);
    case Engines::FUN_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::FunASREngine -" << qUtf8Printable(HttpRedaction::url(url));
        return new FunASREngine(url, entry->appId, entry->appKey);
    case Engines::AIUI_V2:
        QLOG_DEBUG() << "Create IAsrEngine::AIUIV2Engine -" << qUtf8Printable(url);
        QLOG_DEBUG() << "selectLang:" << qUtf8Printable(paramText);
        return new AIUIV2Engine(url, entry->appId, entry->appKey, entry->appSecret);
    default:
        return nullptr;
    }
}

IAsrEngine *AsrEngineHelper::createTestEngine(int type, const QString &url, const QString &appId,
                                              const QString &appKey, const QString &appSecret)
{
    IAsrEngine *engine = nullptr;
    switch (type) {
    case 0:
        QLOG_DEBUG() << "Create IEngine::AIUI -" << qUtf8Printable(HttpRedaction::url(url));
        engine = new AIUIEngine(url, appId, appKey);
        break;
    case 1:
        QLOG_DEBUG() << "Create IEngine::XF_ASR -" << qUtf8Printable(HttpRedaction::url(url));
        engine = new XFEngine(url, appId, appKey, appSecret);
        break;
    default: {
        // The engine kinds of the test entries.
        static const char *const kinds[] = {"AIUI", "XF_ASR", "GOOGLE_ASR", "ENGINE_UNKNOWN"};
        const QString kind = type >= 0 && type < 4 ? QString::fromLatin1(kinds[type]) : QString::number(type);
        QLOG_DEBUG() << "Unkown Engine:" << qUtf8Printable(kind);
        return nullptr;
    }
    }
    engine->useDirectConnection();
    return engine;
}
