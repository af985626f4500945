#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/InstallationDefaults.h"
#include "config/PodMouseSetting.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "logic/businessLogic/cefProxy/Handle_Device.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

namespace AppLists {

QString ui(const char *key, const char *defaultText)
{
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(defaultText));
}

RestfulResult &noDevice(RestfulResult &result)
{
    return result.error(1, ui("i18n_current_no_device", "当前无设备!"));
}

RestfulResult &badParameter(RestfulResult &result)
{
    return result.error(1, QStringLiteral("请求参数错误"));
}

QStringList colourLabels()
{
    return {ui("i18n_red", "红"), ui("i18n_green", "绿"), ui("i18n_blue", "蓝"), ui("i18n_black", "黑"),
            ui("i18n_white", "白")};
}

QVariantList colourValues()
{
    return {QStringLiteral("#FF0000"), QStringLiteral("#00FF00"), QStringLiteral("#0000FF"),
            QStringLiteral("#000000"), QStringLiteral("#FFFFFF")};
}

QStringList sizeLabels()
{
    return {ui("i18n_small", "小"), ui("i18n_medium", "中"), ui("i18n_large", "大")};
}

// The swing actions a pod mouse knows.
const QList<int> swingActions{0, 1, 2, 5, 6};

// A swing action of the page: one of the known actions, else -1.
int swingAction(const QVariant &value)
{
    bool ok = false;
    const int action = value.toString().trimmed().toInt(&ok);
    return ok && swingActions.contains(action) ? action : -1;
}

QString settingsText(BaseSetting &setting)
{
    QMutexLocker lock(&setting.lock());
    return QString::fromUtf8(setting.toJson(true));
}

QString hostSetting(const char *key, const QString &fallback)
{
    const QString host = Configurations::get()->value(QLatin1String(key)).toString().trimmed();
    return host.isEmpty() ? fallback : host;
}

} // namespace AppLists

// ---- Option lists and finger swing ----

RestfulResult Handle_App::fingerSwingSetting()
{
    RestfulResult result(QStringLiteral("app/fingerSwingSetting"));
    const QStringList labels{AppLists::ui("i18n_none", "无"), AppLists::ui("i18n_HScroll", "横向滚动"),
                             AppLists::ui("i18n_multiTask", "多任务切换"),
                             AppLists::ui("i18n_forward", "前进"), AppLists::ui("i18n_backward", "后退")};
    QVariantList values;
    for (int action : AppLists::swingActions)
        values << action;
    QJsonObject object;
    addOptionArray(&object, QStringLiteral("fingerLeftSwing"), labels, values, false);
    addOptionArray(&object, QStringLiteral("fingerRightSwing"), labels, values, false);
    return result.success(QStringLiteral("操作成功"), object);
}

RestfulResult Handle_App::setFingerSwingSetting(const Items &items)
{
    RestfulResult result(QStringLiteral("app/setFingerSwingSetting"));
    if (items.isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    const bool hasLeft = items.contains(QStringLiteral("left"));
    const bool hasRight = items.contains(QStringLiteral("right"));
    const int left = hasLeft ? AppLists::swingAction(items.value(QStringLiteral("left"))) : 0;
    const int right = hasRight ? AppLists::swingAction(items.value(QStringLiteral("right"))) : 0;
    if (left < 0 || right < 0) {
        QLOG_WARN() << "app/setFingerSwingSetting: not a swing action" << items;
        return AppLists::badParameter(result);
    }
    // The device stays while the registry lock is held.
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    auto *setting = context ? dynamic_cast<PodMouseSetting *>(context->setting) : nullptr;
    if (!setting) {
        lock.unlock();
        return AppLists::noDevice(result);
    }
    if (hasLeft) {
        if (context->listener)
            context->listener->fingerLeftSwing(left);
        setting->setValue(QStringLiteral("m_fingerLeftSwing"), left);
    }
    if (hasRight) {
        if (context->listener)
            context->listener->fingerRightSwing(right);
        setting->setValue(QStringLiteral("m_fingerRightSwing"), right);
    }
    return result.success(QStringLiteral("操作成功"), AppLists::settingsText(*setting));
}

RestfulResult Handle_App::subtitleSetting()
{
    RestfulResult result(QStringLiteral("app/SubtitleSetting"));
    QJsonObject object;
    addOptionArray(&object, QStringLiteral("subtitleFontsize"), AppLists::sizeLabels(), {14, 24, 30}, false);
    for (const char *name : {"subtitleFontcolor", "transFontcolor", "backgroundcolor"})
        addOptionArray(&object, QLatin1String(name), AppLists::colourLabels(), AppLists::colourValues(),
                       false);
    return result.success(QStringLiteral("操作成功"), object);
}

RestfulResult Handle_App::outputMode()
{
    RestfulResult result(QStringLiteral("app/outputMode"));
    QString filter;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        const ProductInfoPtr product = RunEnv::currentDevice ? RunEnv::currentDevice->productInfo() : nullptr;
        if (!RunEnv::currentDevice) {
            lock.unlock();
            return AppLists::noDevice(result);
        }
        if (product)
            filter = product->outModeFilter;
    }
    const std::pair<QString, int> modes[] = {{AppLists::ui("jrms", "兼容模式"), 0},
                                             {AppLists::ui("fcmsw", "浮窗模式(Win10和Win11)"), 2},
                                             {AppLists::ui("dtms", "动态模式(Win7和Win10)"), 1}};
    QJsonArray array;
    for (const auto &mode : modes) {
        const QString value = QString::number(mode.second);
        if (filter.isEmpty() || filter.contains(value))
            array.append(
                QJsonObject{{QStringLiteral("label"), mode.first}, {QStringLiteral("value"), value}});
    }
    return result.success(QStringLiteral("成功获取"), array);
}

RestfulResult Handle_App::baiduOcrList()
{
    RestfulResult result(QStringLiteral("app/baiduOcrList"));
    QJsonArray array = languagesOfCategory(Engines::OCR);
    if (array.isEmpty())
        array = languagesOfType(Engines::BAIDU_OCR);
    return result.success(QStringLiteral("成功获取"), array);
}

RestfulResult Handle_App::baiduOcrChanged(const Items &items)
{
    RestfulResult result(QStringLiteral("app/baiduOcrChanged"));
    if (!items.contains(QStringLiteral("to")))
        return result.error(1, QStringLiteral("参数传入错误, 请传入to"));
    return result.success(QStringLiteral("成功获取"));
}

// ---- Cursor light and light pen ----

RestfulResult Handle_App::lightSetting()
{
    RestfulResult result(QStringLiteral("app/lightSetting"));
    QJsonObject object;
    addOptionArray(&object, QStringLiteral("cursorColor"), AppLists::colourLabels(), AppLists::colourValues(),
                   false);
    addOptionArray(&object, QStringLiteral("spotRadius"), AppLists::sizeLabels(), {100, 200, 300}, false);
    return result.success(QStringLiteral("操作成功"), object);
}

RestfulResult Handle_App::lightPenSetting()
{
    RestfulResult result(QStringLiteral("app/lightPenSetting"));
    QJsonObject object;
    addOptionArray(&object, QStringLiteral("cursorColor"), AppLists::colourLabels(), AppLists::colourValues(),
                   false);
    addOptionArray(&object, QStringLiteral("cursorSize"), AppLists::sizeLabels(), {25, 50, 100}, false);
    addOptionArray(&object, QStringLiteral("spotRadius"), AppLists::sizeLabels(), {100, 200, 300}, false);
    addOptionArray(&object, QStringLiteral("magnifierSize"), AppLists::sizeLabels(),
                   {QStringLiteral("300*200"), QStringLiteral("400*266"), QStringLiteral("600*400")}, false);
    object.insert(QStringLiteral("magnifierRatio"), QJsonArray{2, 4});
    return result.success(QStringLiteral("操作成功"), object);
}

RestfulResult Handle_App::setLightSetting(const Items &items)
{
    RestfulResult result(QStringLiteral("app/setLightSetting"));
    if (items.isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    for (auto it = items.begin(); it != items.end(); ++it)
        QLOG_DEBUG() << "key: " << it.key() << "value: " << it.value().toString().left(64);
    const bool hasColour = items.contains(QStringLiteral("cursorColor"));
    const bool hasRadius = items.contains(QStringLiteral("spotRadius"));
    const QString colour = items.value(QStringLiteral("cursorColor")).toString();
    const QString radiusText = items.value(QStringLiteral("spotRadius")).toString();
    static const QRegularExpression colourPattern(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    static const QRegularExpression radiusPattern(QStringLiteral("^[0-9]{1,6}$"));
    const int radius = radiusText.toInt();
    if ((hasColour && !colourPattern.match(colour).hasMatch()) ||
        (hasRadius && (!radiusPattern.match(radiusText).hasMatch() || radius <= 0))) {
        QLOG_WARN() << "app/setLightSetting: not a colour or radius, nothing stored";
        return AppLists::badParameter(result);
    }
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    auto *setting = context ? dynamic_cast<PodMouseSetting *>(context->setting) : nullptr;
    if (!setting) {
        lock.unlock();
        return AppLists::noDevice(result);
    }
    if (hasColour)
        setting->setText(QStringLiteral("mKey_cursorColor"), QStringLiteral("#%1").arg(colour));
    if (hasRadius) {
        QLOG_DEBUG() << "redius : " << radiusText;
        setting->setValue(QStringLiteral("mKey_spotLightRadius"), radius);
    }
    return result.success(QStringLiteral("操作成功"), AppLists::settingsText(*setting));
}

// ---- Search engines, languages and partner pages ----

QVector<Handle_App::SearchEngine> Handle_App::searchEngines()
{
    struct Row
    {
        const char *labelKey;
        const char *label;
        const char *hostKey;
        QString defaultHost;
        const char *path;
    };
    const Row rows[] = {
        {"baidu", "百度", "/Setting/SearchHostBaidu", InstallationDefaults::searchHost(), "/s?wd="},
        {"google", "谷歌", "/Setting/SearchHostGoogle", InstallationDefaults::googleSearchHost(),
         "/search?q="},
        {"yahoo", "雅虎", "/Setting/SearchHostYahoo", InstallationDefaults::yahooSearchHost(), "/search?p="},
        {"bing", "Bing", "/Setting/SearchHostBing", InstallationDefaults::bingSearchHost(), "/search?q="},
        {"yandex", "Yandex", "/Setting/SearchHostYandex", InstallationDefaults::yandexSearchHost(),
         "/search/?text="}};
    QVector<SearchEngine> engines;
    for (const Row &row : rows) {
        const QString host = AppLists::hostSetting(row.hostKey, row.defaultHost);
        engines.append({AppLists::ui(row.labelKey, row.label),
                        QStringLiteral("https://") + host + QLatin1String(row.path), host});
    }
    return engines;
}

QVector<Handle_App::SearchEngine> Handle_App::filterSearchEngines(const QVector<SearchEngine> &engines,
                                                                  const QString &filter)
{
    if (filter.isEmpty())
        return engines;
    const QStringList parts = filter.split(QLatin1Char(','));
    QVector<SearchEngine> offered;
    for (const SearchEngine &engine : engines) {
        for (const QString &part : parts) {
            if (engine.prefix.contains(part))
                offered.append(engine);
        }
    }
    return offered;
}

RestfulResult Handle_App::searchEngineList()
{
    RestfulResult result(QStringLiteral("app/searchEngineList"));
    QString filter;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (const ProductInfoPtr product =
                RunEnv::currentDevice ? RunEnv::currentDevice->productInfo() : nullptr)
            filter = product->searchEngineFilter;
    }
    QJsonArray array;
    for (const SearchEngine &engine : filterSearchEngines(searchEngines(), filter))
        array.append(
            QJsonObject{{QStringLiteral("url"), engine.prefix}, {QStringLiteral("name"), engine.label}});
    return result.success(QStringLiteral("成功获取"),
                          QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

RestfulResult Handle_App::mkeySearchEngineList()
{
    RestfulResult result(QStringLiteral("app/mkeySearchEngineList"));
    QJsonArray array;
    for (const SearchEngine &engine : searchEngines())
        array.append(
            QJsonObject{{QStringLiteral("url"), engine.host}, {QStringLiteral("name"), engine.label}});
    return result.success(QStringLiteral("成功获取"), array);
}

RestfulResult Handle_App::langList(const Items &items)
{
    RestfulResult result(QStringLiteral("app/langList"));
    Languages *languages = Languages::get();
    QReadLocker catalogue(&languages->lock());
    if (!languages->initialized)
        QLOG_DEBUG() << "Languages not initialize";
    catalogue.unlock();
    if (items.isEmpty()) {
        QJsonArray array;
        for (int category : {int(Engines::ASR), int(Engines::TRANS), int(Engines::OCR)}) {
            for (const QJsonValue &entry : languagesOfCategory(category))
                array.append(entry);
        }
        return result.success(QStringLiteral("成功获取"), array);
    }
    if (!items.contains(QStringLiteral("type")))
        return result.error(1, QStringLiteral("参数传入错误, 请传入type"));
    const QString type = items.value(QStringLiteral("type")).toString();
    result.request = QStringLiteral("app/langList?type=%1").arg(type);
    const bool trans = type.compare(QLatin1String("trans"), Qt::CaseInsensitive) == 0;
    if (items.contains(QStringLiteral("from")) && !trans) {
        const QString from = items.value(QStringLiteral("from")).toString();
        QMutexLocker lock(&RunEnv::registryMutex);
        BaseSetting *setting = RunEnv::currentDevice ? RunEnv::currentDevice->setting : nullptr;
        if (!setting) {
            lock.unlock();
            return AppLists::noDevice(result);
        }
        const QString target = setting->read(QStringLiteral("translation_toLanguage")).toString();
        // The entries found stay valid while the catalogue's read side is held.
        catalogue.relock();
        const LanguageSetting *targetSetting = languages->findLanguageSetting(Engines::TRANS, target);
        if (targetSetting && targetSetting->param &&
            targetSetting->param->engineType == Engines::BAIDU_TRANS) {
            setting->setText(QStringLiteral("translation_fromLanguage"), QStringLiteral("auto"));
            return result.success(QStringLiteral("成功获取"));
        }
        const LanguageSetting *match = languages->switchLanguageInSection(Engines::ASR, from, Engines::TRANS);
        if (!match || !match->param)
            return result.error(1, QStringLiteral("翻译语言不支持,设置会导致翻译无法生效!"));
        setting->setText(QStringLiteral("translation_fromLanguage"), match->param->languageAndAccent());
        return result.success(QStringLiteral("成功获取"));
    }
    int category = -1;
    if (type.compare(QLatin1String("asr"), Qt::CaseInsensitive) == 0)
        category = Engines::ASR;
    else if (trans)
        category = Engines::TRANS;
    else if (type.compare(QLatin1String("ocr"), Qt::CaseInsensitive) == 0)
        category = Engines::OCR;
    return result.success(QStringLiteral("成功获取"),
                          category < 0 ? QJsonArray() : languagesOfCategory(category));
}

QString Handle_App::partnerOrigin(int which)
{
    const char *keys[] = {"/Setting/MarvekSsoOrigin", "/Setting/MarvekDocumentOrigin",
                          "/Setting/MarvekContractOrigin"};
    const QString defaults[] = {InstallationDefaults::marvekSsoOrigin(),
                                InstallationDefaults::marvekDocumentOrigin(),
                                InstallationDefaults::marvekContractOrigin()};
    if (which < 0 || which > 2)
        return QString();
    const QString text = Configurations::get()->value(QLatin1String(keys[which])).toString().trimmed();
    if (text.isEmpty())
        return defaults[which];
    const QUrl url(text, QUrl::StrictMode);
    const bool origin = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
                        url.userInfo().isEmpty() &&
                        (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery() &&
                        !url.hasFragment();
    if (!origin) {
        QLOG_WARN() << "Partner origin is no https origin, the default applies:" << keys[which];
        return defaults[which];
    }
    return url.adjusted(QUrl::RemovePath).toString();
}

QStringList Handle_App::partnerPages(const QString &serialNumber)
{
    const QString ticket = QString::fromLatin1(QUrl::toPercentEncoding(serialNumber));
    const QString sso = partnerOrigin(0) + QStringLiteral("/sso?ticket={sn}&redirect=%2F");
    QStringList pages{sso + QStringLiteral("note"), sso + QStringLiteral("writing"),
                      sso + QStringLiteral("summary"), partnerOrigin(1) + QStringLiteral("/index"),
                      partnerOrigin(2) + QStringLiteral("/monitor/web/#/login")};
    for (QString &page : pages)
        page.replace(QStringLiteral("{sn}"), ticket);
    return pages;
}

RestfulResult Handle_App::marvekAiPages()
{
    RestfulResult result(QStringLiteral("app/marvekAiPages"));
    const Handle_Device::Snapshot device = Handle_Device::currentDevice();
    if (!device.present)
        return AppLists::noDevice(result);
    const QStringList labels{
        AppLists::ui("marvek_note", "MarvekNote"), AppLists::ui("general_writing", "通用写作"),
        AppLists::ui("file_summary", "文件总结"), AppLists::ui("document_system", "公文系统"),
        AppLists::ui("contract_review", "合同审查")};
    QVariantList values;
    for (const QString &page : partnerPages(device.serialNumber))
        values << page;
    return result.success(QStringLiteral("操作成功"), optionArray(labels, values, true));
}
