// The cloud shape of device.json: sections of driver, user-interface and page settings,
// read in two passes.

#include "QsLog.h"
#include "device/DeviceJson.h"
#include "device/ProductInfo.h"

#include <QFile>
#include <QJsonDocument>

namespace ProductInfoCloudJson {

// The full pass runs again on a record that other threads read (each device set-up re-reads
// the file): members are written only when their value changes, so an unchanged file writes
// nothing.
template <typename T> void assign(T &member, const T &value)
{
    if (!(member == value))
        member = value;
}

QJsonObject section(const QJsonObject &root, const char *key)
{
    return root.value(QLatin1String(key)).toObject();
}

QString text(const QJsonObject &obj, const char *key)
{
    return obj.value(QLatin1String(key)).toString();
}

// Drops one leading "#" of the colour stored under the key, when the section holds the key.
void correctColour(QJsonObject &section, const QString &key)
{
    if (!section.contains(key))
        return;
    QString colour = DeviceJson::readJoined(section, key, QString());
    if (colour.startsWith(QLatin1Char('#')))
        colour.remove(0, 1);
    section.insert(key, colour);
}

void stripHash(QString colour, QString &member)
{
    if (colour.startsWith(QLatin1Char('#')))
        colour.remove(0, 1);
    assign(member, colour);
}

QJsonObject keyFunctionDefaultsOf(const QJsonObject &pages)
{
    static const struct
    {
        const char *single;
        const char *list;
        const char *setting;
    } rows[] = {
        {"ai_long_function", "ai_long_functions", "aiKeyLong_function"},
        {"ai_short_function", "ai_short_functions", "aiKeyShort_function"},
        {"m_long_function", "m_long_functions", "mKeyLong_function"},
        {"m_short_function", "m_short_functions", "mKeyShort_function"},
        {"translate_long_function", "translate_long_functions", "trKeyLong_function"},
        {"translate_short_function", "translate_short_functions", "trKeyShort_function"},
        {"voice_long_function", "voice_long_functions", "voiceKeyLong_function"},
        {"voice_short_function", "voice_short_functions", "voiceKeyShort_function"},
    };
    QJsonObject defaults;
    defaults.insert(QStringLiteral("mKey_functionIndex"), -1);
    for (const auto &row : rows) {
        const QString single = QLatin1String(row.single);
        if (!pages.contains(single))
            continue;
        const QJsonValue value = pages.value(single);
        int function = value.isString() ? value.toString().toInt(nullptr, 10) : 0;
        const QJsonValue list = pages.value(QLatin1String(row.list));
        if (list.isArray() && list.toArray().isEmpty())
            function = -1;
        defaults.insert(QLatin1String(row.setting), function);
    }
    return defaults;
}

} // namespace ProductInfoCloudJson

void ProductInfo::fromCloudJson(ProductInfo &record, const QJsonObject &root, bool firstPass)
{
    using namespace ProductInfoCloudJson;

    if (record.identification.isEmpty()) {
        const QJsonArray entries = root.value(QLatin1String("identification")).toArray();
        for (const QJsonValue &entry : entries)
            record.addIdentification(entry.toObject());
    }

    QJsonObject driver = section(root, "driverSetting");
    QJsonObject ui = section(root, "uiSetting");
    const QJsonObject pages = section(root, "uiPages");
    correctColour(driver, QStringLiteral("backgroundColor"));
    correctColour(ui, QStringLiteral("aiThemeColor"));

    assign(record.rawDisplayName, text(driver, "displayName"));
    assign(record.name, text(driver, "device"));
    assign(record.systemListenMode, text(driver, "systemListenMode"));
    assign(record.userSetting, section(root, "userSetting"));
    if (!pages.isEmpty())
        assign(record.keyFunctionDefaults, keyFunctionDefaultsOf(pages));

    if (record.keyboard.isEmpty()) {
        const QJsonValue keyboard = root.value(QLatin1String("keyboardFunction"));
        if (keyboard.isArray()) {
            const QJsonArray entries = keyboard.toArray();
            QLOG_DEBUG() << "keyboardFunction : " << entries;
            for (const QJsonValue &entry : entries)
                record.keyboard.append(KeyboardFunction(entry.toObject()));
        }
    }

    if (firstPass)
        return;

    assign(record.driverSetting, driver);
    assign(record.uiSetting, ui);
    assign(record.uiPages, pages);
    assign(record.others, section(root, "others"));
    const QJsonArray deviceTabs = root.value(QLatin1String("deviceTabs")).toArray();
    assign(record.deviceTabs, deviceTabs);

    // Tabs and key actions are rebuilt; when the rebuilt list says the same, the entries stay
    // shared with the record read before.
    ProductInfo rebuilt;
    for (const QJsonValue &element : deviceTabs) {
        if (element.isObject())
            rebuilt.addTab(element.toObject());
    }
    record.tabs = rebuilt.tabs;
    const bool sameKeyActions =
        rebuilt.keyActions.size() == record.keyActions.size() &&
        std::equal(rebuilt.keyActions.cbegin(), rebuilt.keyActions.cend(), record.keyActions.cbegin(),
                   [](const KeyAction &a, const KeyAction &b) { return a.sameAs(b); });
    if (!sameKeyActions)
        record.keyActions = rebuilt.keyActions;

    const QString empty;
    assign(record.protocol, text(driver, "protocol"));
    assign(record.inputDevice, DeviceJson::readJoined(driver, QStringLiteral("inputDevice"), empty));
    assign(record.displayName, DeviceJson::readUiText(driver, QStringLiteral("displayName"), empty));
    assign(record.edition, DeviceJson::readJoined(driver, QStringLiteral("edition"), empty));
    assign(record.enableFunctions, DeviceJson::readJoined(driver, QStringLiteral("enableFunctions"), empty));
    assign(record.disableFunctions,
           DeviceJson::readJoined(driver, QStringLiteral("disableFunctions"), empty));
    assign(record.icon, DeviceJson::resolvePath(record.folder, QStringLiteral("tab.png")));
    assign(record.deviceCreateMode, DeviceJson::readInt(driver, QStringLiteral("deviceCreateMode"), 0));
    assign(record.useProxy, DeviceJson::readBool(driver, QStringLiteral("useProxy"), false));
    if (driver.contains(QLatin1String("searchEngineFilter")))
        assign(record.searchEngineFilter,
               DeviceJson::readJoined(driver, QStringLiteral("searchEngineFilter"), empty));
    assign(record.outModeFilter, DeviceJson::readJoined(driver, QStringLiteral("outModeFilter"), empty));
    assign(record.mKeyShortClick, DeviceJson::readBool(driver, QStringLiteral("mKeyShortClick"), false));
    assign(record.longPressAiToAiPage,
           DeviceJson::readBool(driver, QStringLiteral("longPressAiToAiPage"), false));

    QString titleImage = DeviceJson::resolvePath(record.folder, QStringLiteral("title.png"));
    QLOG_DEBUG() << "device.productInfo.titleImage : " << qUtf8Printable(titleImage);
    if (!QFile::exists(titleImage))
        titleImage.clear();
    assign(record.titleImage, titleImage);
    assign(record.titleImageIsHorizontal,
           DeviceJson::readBool(driver, QStringLiteral("titleImageIsHorizontal"), false));
    assign(record.titleText, DeviceJson::readJoined(driver, QStringLiteral("titleText"), empty));
    const QString backgroundColor = DeviceJson::readJoined(driver, QStringLiteral("backgroundColor"), empty);
    const QString aiThemeColor = DeviceJson::readJoined(ui, QStringLiteral("aiThemeColor"), empty);
    const QString titleTextColor = DeviceJson::readJoined(driver, QStringLiteral("titleTextColor"), empty);
    const QString typingBackColor = DeviceJson::readJoined(driver, QStringLiteral("typingBackColor"), empty);
    stripHash(backgroundColor, record.backgroundColor);
    stripHash(aiThemeColor, record.aiThemeColor);
    stripHash(titleTextColor, record.titleTextColor);
    stripHash(typingBackColor, record.typingBackColor);

    assign(record.bVoiceEnable, DeviceJson::readBool(driver, QStringLiteral("bVoiceEnable"), true));
    QLOG_DEBUG() << "bVoiceEnable  :: " << record.bVoiceEnable;
    if (driver.contains(QLatin1String("showHiddenTab")))
        assign(record.showHiddenTab, DeviceJson::readBool(driver, QStringLiteral("showHiddenTab"), false));
    assign(record.aiCollection, driver.contains(QLatin1String("aiCollection")) ? text(driver, "aiCollection")
                                                                               : QStringLiteral("navTab"));
    if (driver.contains(QLatin1String("enableTabButtons")))
        assign(record.enableTabButtons,
               DeviceJson::readBool(driver, QStringLiteral("enableTabButtons"), false));

    assign(record.emailAddress, DeviceJson::readJoined(ui, QStringLiteral("emailAddress"), empty));
    assign(record.mKeyGoogleEngine, DeviceJson::readBool(ui, QStringLiteral("mKeyGoogleEngine"), false));
    assign(record.productDesc1, DeviceJson::readJoined(ui, QStringLiteral("productDesc1"), empty));
    assign(record.productDesc2, DeviceJson::readJoined(ui, QStringLiteral("productDesc2"), empty));
    assign(record.hasDevServiceCenterPage,
           DeviceJson::readBool(ui, QStringLiteral("hasDevServiceCenterPage"), false));
    assign(record.serviceCenterContactInfo,
           DeviceJson::readJoined(ui, QStringLiteral("serviceCenterContactInfo"), empty));
    assign(record.serviceCenterContactImage,
           DeviceJson::readJoined(ui, QStringLiteral("serviceCenterContactImage"), empty));
    assign(record.customMenu, DeviceJson::readJoined(ui, QStringLiteral("customMenu"), empty));
    assign(record.ledControl, DeviceJson::readBool(ui, QStringLiteral("ledControl"), true));
    assign(record.hasGuidePage, DeviceJson::readBool(ui, QStringLiteral("hasGuidePage"), true));
    assign(record.enablePrivate, DeviceJson::readBool(ui, QStringLiteral("enablePrivate"), false));
    assign(record.privateUrl, DeviceJson::readJoined(ui, QStringLiteral("privateUrl"), empty));
    assign(record.serviceImage,
           DeviceJson::resolvePath(record.folder, DeviceJson::readString(ui, QStringLiteral("serviceImage"),
                                                                         QStringLiteral("service.png"))));
    assign(record.enableDevicePage, DeviceJson::readBool(ui, QStringLiteral("enableDevicePage"), false));
    const QJsonValue hiddenSubModuleUi = ui.value(QLatin1String("hiddenSubModuleUi"));
    if (hiddenSubModuleUi.isString()) {
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(hiddenSubModuleUi.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && parsed.isObject())
            assign(record.hiddenSubModuleUi, hiddenSubModuleUi.toString());
    }
    assign(record.enableAllVoice, DeviceJson::readBool(pages, QStringLiteral("enableAllVoice"), true));
    assign(record.customizeProxy, DeviceJson::readBool(ui, QStringLiteral("customizeProxy"), false));
}
