#include "logic/businessLogic/cefProxy/Handle_App.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "logic/businessLogic/cefProxy/Handle_Device.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "systems/IOsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/SpeedTestHelper.h"
#include "util/UpgradeHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageBox>
#include <QMutexLocker>

namespace HandleAppDetail {

Handle_App handleApp;

ProductInfoPtr currentProduct()
{
    QMutexLocker lock(&RunEnv::registryMutex);
    return RunEnv::currentDevice ? RunEnv::currentDevice->productInfo() : nullptr;
}

// A path that lies inside the folder once both are resolved.
bool insideFolder(const QString &path, const QString &folder)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

} // namespace HandleAppDetail

Handle_App *Handle_App::instance()
{
    return &HandleAppDetail::handleApp;
}

Handle_App::Handle_App()
{
    IDistributor *registry = IDistributor::instance();
    const auto add = [registry](const char *name, const char *description, DistributorHandler handler,
                                bool synchronous = false) {
        registry->registerMethod(QLatin1String(name), QString::fromUtf8(description), std::move(handler),
                                 synchronous);
    };
    const auto withItems = [](RestfulResult (*method)(const Items &)) {
        return [method](QList<QVariant> *, QMap<QString, QVariant> *items) {
            return method(items ? *items : Items());
        };
    };
    const auto plain = [](RestfulResult (*method)()) {
        return [method](QList<QVariant> *, QMap<QString, QVariant> *) { return method(); };
    };

    add("apiList", "获取所有的Method和Query的清单", plain(&Handle_App::apiList));
    add("app/appInfo", "获取软件信息, 用于统计等功能", plain(&Handle_App::appInfo));
    add("app/userArea", "获取用户区域设置", plain(&Handle_App::userArea));
    add("app/setUserArea", "设置用户区域", withItems(&Handle_App::setUserArea));
    add("system/socket/connects", "获取所有的socket连接", plain(&Handle_App::socketConnects));
    add("app/langList", "获取语言列表", withItems(&Handle_App::langList));
    add("app/baiduOcrList", "获取百度ORC,微软 OCR列表", plain(&Handle_App::baiduOcrList));
    add("app/baiduOcrChanged", "获取百度ORC列表", withItems(&Handle_App::baiduOcrChanged));
    add("app/searchEngineList", "搜索引擎列表", plain(&Handle_App::searchEngineList));
    add("app/mkeySearchEngineList", "m键搜索引擎列表", plain(&Handle_App::mkeySearchEngineList));
    add("app/proxyList", "代理服务器列表", withItems(&Handle_App::proxyList));
    add("app/getCustomProxyServer", "获取全局代理服务", withItems(&Handle_App::getCustomProxyServer));
    add("app/setCustomProxyServer", "设置全局代理服务", withItems(&Handle_App::setCustomProxyServer), true);
    add("app/outputMode", "输出模式", plain(&Handle_App::outputMode));
    add("app/appSetting", "软件设置", plain(&Handle_App::appSetting));
    add("app/setAppSetting", "设置软件设置", withItems(&Handle_App::setAppSetting), true);
    add("app/checkVersion", "网页版本更新提示", withItems(&Handle_App::checkVersion), true);
    add("app/qrCode", "获取二维码", plain(&Handle_App::qrCode));
    add("app/guideIsOpened", "向导页启动", plain(&Handle_App::guideIsOpened));
    add("app/openMouseSettings", "打开Windows鼠标设置", plain(&Handle_App::openMouseSettings));
    // On a worker: the mail exchange may take two minutes and must not hold the GUI thread.
    add("app/sendEmail", "发送邮件", withItems(&Handle_App::sendEmail));
    add("app/lightSetting", "灯光设置", plain(&Handle_App::lightSetting));
    add("app/setLightSetting", "设置灯光", withItems(&Handle_App::setLightSetting));
    add("app/fingerSwingSetting", "获取单指滑动", plain(&Handle_App::fingerSwingSetting));
    add("app/setFingerSwingSetting", "设置单指滑动", withItems(&Handle_App::setFingerSwingSetting));
    add("app/subtitleSetting", "字幕设置", plain(&Handle_App::subtitleSetting));
    add("app/lightPenSetting", "灯光设置", plain(&Handle_App::lightPenSetting));
    add("app/marvekAiPages", "Marvekai页", plain(&Handle_App::marvekAiPages));
}

// ---- Helpers ----

QJsonArray Handle_App::optionArray(const QStringList &keys, const QVariantList &values, bool withIndex)
{
    QJsonArray array;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        QJsonValue json;
        if (value.userType() == QMetaType::Int) {
            json = value.toInt();
        } else if (value.userType() == QMetaType::QString) {
            QString text = value.toString();
            if (text.startsWith(QLatin1Char('#')))
                text.remove(0, 1);
            json = text;
        }
        QJsonObject option{{QStringLiteral("key"), keys.value(i)}, {QStringLiteral("value"), json}};
        if (withIndex)
            option.insert(QStringLiteral("index"), i);
        array.append(option);
    }
    return array;
}

void Handle_App::addOptionArray(QJsonObject *target, const QString &name, const QStringList &keys,
                                const QVariantList &values, bool withIndex)
{
    target->insert(name, optionArray(keys, values, withIndex));
}

namespace HandleAppDetail {

QJsonArray languageOptions(const QStringList &names, const QVariantList &values)
{
    QJsonArray array;
    for (int i = 0; i < values.size(); ++i)
        array.append(QJsonObject{{QStringLiteral("value"), values.at(i).toString()},
                                 {QStringLiteral("text"), names.value(i)}});
    return array;
}

} // namespace HandleAppDetail

QJsonArray Handle_App::languagesOfCategory(int category)
{
    QStringList names;
    QVariantList values;
    QReadLocker lock(&Languages::get()->lock());
    Languages::settingsToDisplayLists(Languages::get()->settingsOfCategory(category), names, values);
    lock.unlock();
    return HandleAppDetail::languageOptions(names, values);
}

QJsonArray Handle_App::languagesOfType(int engineType)
{
    QStringList names;
    QVariantList values;
    QReadLocker lock(&Languages::get()->lock());
    Languages::paramsToDisplayLists(Languages::get()->languageParamsOfType(engineType, QStringList()), names,
                                    values);
    lock.unlock();
    return HandleAppDetail::languageOptions(names, values);
}

void Handle_App::askRestart(bool cleanCache)
{
    const int answer = QUIHelper::askQuestion(LangHelper::getUIString(
        QStringLiteral("ifrestart"), QStringLiteral("修改生效需要重启程序，是否重启?")));
    if (answer != QMessageBox::Yes) {
        QLOG_DEBUG() << "restart declined";
        return;
    }
    if (cleanCache)
        Configurations::get()->setCleanCache(true);
    AppHelper::invokeMainWindow("restartApplication");
}

void Handle_App::changeLanguage(const QString &code)
{
    if (code == Configurations::get()->snapshot().language)
        return;
    Configurations::get()->setLanguage(code);
    AppHelper::invokeMainWindow("onLangChanged");
}

void Handle_App::mailDone(int code, const QString &text)
{
    QLOG_DEBUG() << text;
    Toast::showTip(code > 0 ? 2 : 0, text, 2000);
}

void Handle_App::refreshUserArea()
{
    Languages::get()->requestUserArea([] { AppHelper::invokeMainWindow("updateAreaLanguage"); });
}

QStringList Handle_App::appLanguageCodes()
{
    QStringList codes;
    const QJsonArray list = QJsonDocument::fromJson(QUIHelper::appLanguageListJson().toUtf8()).array();
    for (const QJsonValue &element : list) {
        const QString code = element.toObject().value(QStringLiteral("languageCode")).toString();
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

bool Handle_App::proxyChoiceAllowed(const QString &text)
{
    if (text.isEmpty() || text.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return true;
    return Configurations::get()->snapshot().proxyList.split(QLatin1Char(';')).contains(text);
}

// ---- Settings methods ----

RestfulResult Handle_App::appSetting()
{
    RestfulResult result(QStringLiteral("app/appSetting"));
    const bool autoStart = OsHelperWin::getInstance()->isAutoStart();
    const AppConfig config = Configurations::get()->snapshot();
    QJsonObject object;
    object.insert(QStringLiteral("isAutoStart"), autoStart);
    object.insert(QStringLiteral("language"), config.language);
    object.insert(QStringLiteral("proxyServer"),
                  config.enableProxyAutoSet ? QStringLiteral("auto") : config.proxyServer);
    object.insert(QStringLiteral("version"), UpgradeHelper::getCurrentVersion());
    object.insert(QStringLiteral("cachePath"),
                  QDir::toNativeSeparators(AppHelper::GetAppDataPath() + QStringLiteral("/Cache")));
    object.insert(QStringLiteral("isHiddenUpdate"), config.isHiddenUpdate);
    const Handle_Device::Snapshot device = Handle_Device::currentDevice();
    if (device.present)
        object.insert(QStringLiteral("firmwareVer"), device.firmwareVersion);
    QJsonArray languages;
    const QJsonArray list = QJsonDocument::fromJson(QUIHelper::appLanguageListJson().toUtf8()).array();
    for (const QJsonValue &element : list) {
        const QJsonObject language = element.toObject();
        languages.append(QJsonObject{
            {QStringLiteral("langName"), language.value(QStringLiteral("languageName")).toString()},
            {QStringLiteral("lang"), language.value(QStringLiteral("languageCode")).toString()}});
    }
    object.insert(QStringLiteral("langList"), languages);
    return result.success(QStringLiteral("成功获取"), object);
}

RestfulResult Handle_App::setAppSetting(const Items &items)
{
    RestfulResult result(QStringLiteral("app/setAppSetting"));
    if (items.isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    // Refused values change nothing at all: every check comes before the first change.
    const QString lang = items.value(QStringLiteral("lang")).toString();
    if (items.contains(QStringLiteral("lang")) && !appLanguageCodes().contains(lang)) {
        QLOG_WARN() << "app/setAppSetting: not a language of the list, refused:" << lang.left(64);
        return result.error(1, QStringLiteral("请求参数错误"));
    }
    const QString proxy = items.value(QStringLiteral("proxyServer")).toString();
    if (items.contains(QStringLiteral("proxyServer")) && !proxyChoiceAllowed(proxy)) {
        QLOG_WARN() << "app/setAppSetting: not a proxy of the list, refused:"
                    << AppHelper::proxyLogText(proxy);
        return result.error(1, QStringLiteral("请求参数错误"));
    }

    QJsonObject object;
    if (items.contains(QStringLiteral("autoStart"))) {
        const bool enable = IDistributor::truth(items.value(QStringLiteral("autoStart")));
        if (OsHelperWin::getInstance()->setAutoStart(enable, true))
            object.insert(QStringLiteral("autoStart"), enable);
    }
    if (items.contains(QStringLiteral("lang"))) {
        QLOG_DEBUG() << "lang:" << lang;
        changeLanguage(lang);
    }
    if (items.contains(QStringLiteral("proxyServer")) && !proxy.isEmpty()) {
        QLOG_DEBUG() << "change proxy to:" << AppHelper::proxyLogText(proxy);
        Configurations *config = Configurations::get();
        if (proxy.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            config->setEnableProxyAutoSet(true);
            SpeedTestHelper::getInstance()->testProxyServers();
        } else {
            config->setEnableProxyAutoSet(false);
            config->setProxyServer(proxy);
            RunEnv::setGoogleProxy();
        }
    }
    if (items.contains(QStringLiteral("cleanCache")))
        askRestart(true);
    return result.success(QStringLiteral("执行成功"), object);
}

RestfulResult Handle_App::userArea()
{
    RestfulResult result(QStringLiteral("app/userArea"));
    const int current = Configurations::get()->snapshot().userArea;
    QJsonObject object{{QStringLiteral("current"), current}};
    const ProductInfoPtr product = HandleAppDetail::currentProduct();
    if (!product)
        return result.success(QStringLiteral("获取用户区域设置"), object);
    object.insert(QStringLiteral("display"), product->useProxy);
    const QString mainland =
        LangHelper::getUIString(QStringLiteral("i18n_cn_mainland"), QStringLiteral("中国大陆"));
    const QString overseas = LangHelper::getUIString(QStringLiteral("i18n_overseas"), QStringLiteral("海外"));
    const int area = RunEnv::area;
    const QString areaText = area == 1 ? mainland : area == 2 ? overseas : QString();
    QString automatic = LangHelper::getUIString(QStringLiteral("i18n_automatic"), QStringLiteral("自动"));
    if (current == 0 && !areaText.isEmpty())
        automatic = QStringLiteral("%1(%2)").arg(automatic, areaText);
    object.insert(QStringLiteral("options"),
                  QJsonArray{QJsonObject{{QStringLiteral("label"), automatic}, {QStringLiteral("value"), 0}},
                             QJsonObject{{QStringLiteral("label"), mainland}, {QStringLiteral("value"), 1}},
                             QJsonObject{{QStringLiteral("label"), overseas}, {QStringLiteral("value"), 2}}});
    return result.success(QStringLiteral("获取用户区域设置"), object);
}

RestfulResult Handle_App::setUserArea(const Items &items)
{
    RestfulResult result(QStringLiteral("app/setUserArea"));
    if (!items.contains(QStringLiteral("userArea")))
        return result.error(1, QStringLiteral("没有userArea字段"));
    int area = items.value(QStringLiteral("userArea")).toString().toInt();
    // Only the three areas exist; anything else is the automatic choice.
    if (area < 0 || area > 2)
        area = 0;
    QLOG_DEBUG() << "设置区域 - " << area;
    Configurations::get()->setUserArea(area);
    QMetaObject::invokeMethod(
        instance(), [] { refreshUserArea(); }, Qt::QueuedConnection);
    return result.success(QStringLiteral("设置用户区域"), QJsonObject{{QStringLiteral("userArea"), area}});
}

RestfulResult Handle_App::checkVersion(const Items &items)
{
    RestfulResult result(QStringLiteral("app/checkVersion"));
    if (items.isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    if (items.contains(QStringLiteral("version")))
        AppHelper::invokeMainWindow("checkCustomVersion", items.value(QStringLiteral("version")).toString());
    return result.success(QStringLiteral("执行成功"), QStringLiteral("{}"));
}

RestfulResult Handle_App::qrCode()
{
    RestfulResult result(QStringLiteral("app/qrCode"));
    const ProductInfoPtr product = HandleAppDetail::currentProduct();
    const QString path = product ? product->serviceImage : QString();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return result.error(1, QStringLiteral("执行失败"));
    if (!HandleAppDetail::insideFolder(path, product->folder)) {
        QLOG_WARN() << "app/qrCode: the service image lies outside the product's folder:" << path;
        return result.error(1, QStringLiteral("执行失败"));
    }
    const QString image = Handle_Device::imageToBase64(path);
    if (image.isEmpty())
        return result.error(1, QStringLiteral("执行失败"));
    return result.success(QStringLiteral("获取成功"), QJsonObject{{QStringLiteral("qrCode"), image}});
}

RestfulResult Handle_App::guideIsOpened()
{
    Configurations::get()->setFirstOpened(false);
    return RestfulResult(QStringLiteral("app/guideIsOpened")).success(QStringLiteral("获取成功"));
}

RestfulResult Handle_App::openMouseSettings()
{
    QMetaObject::invokeMethod(
        instance(), [] { OsFunctionImpl().openMouseSettings(); }, Qt::QueuedConnection);
    return RestfulResult(QStringLiteral("app/openMouseSettings")).success(QStringLiteral("获取成功"));
}

// The proxy methods are in Handle_AppProxy.cpp.
