// The plain shape of device.json, and the identification entries and tabs both shapes share.

#include "QsLog.h"
#include "Tool/LangHelper.h"
#include "device/DeviceJson.h"
#include "device/ProductInfo.h"

#include <QFile>
#include <QJsonDocument>

namespace ProductInfoJson {

// Drops one leading "#" of a colour text.
void stripHash(QString &colour)
{
    if (colour.startsWith(QLatin1Char('#')))
        colour.remove(0, 1);
}

void readWhenPresent(const QJsonObject &root, const char *key, QString &member)
{
    const QString name = QLatin1String(key);
    if (root.contains(name))
        member = root.value(name).toString();
}

void flagWhenPresent(const QJsonObject &root, const char *key, bool &member)
{
    const QString name = QLatin1String(key);
    if (root.contains(name))
        member = root.value(name).toBool(false);
}

QString text(const QJsonObject &root, const char *key)
{
    return root.value(QLatin1String(key)).toString();
}

} // namespace ProductInfoJson

void ProductInfo::fromJson(ProductInfo &record, const QString &folder, const QJsonObject &root)
{
    using namespace ProductInfoJson;
    using DeviceJson::resolvePath;

    record.folder = folder;
    record.md5 = text(root, "md5");
    record.configFile = folder + QStringLiteral("/device.json");
    if (!record.md5.isEmpty()) {
        fromCloudJson(record, root, true);
        return;
    }

    record.productDesc1 = DeviceJson::readUiText(root, QStringLiteral("productDesc1"), QString());
    record.productDesc2 = DeviceJson::readUiText(root, QStringLiteral("productDesc2"), QString());
    record.userManual = DeviceJson::readUiText(root, QStringLiteral("userManual"), QString());
    record.displayName = DeviceJson::readUiText(root, QStringLiteral("displayName"), QString());
    record.name = DeviceJson::readUiText(root, QStringLiteral("device"), QString());
    record.brand = DeviceJson::readUiText(root, QStringLiteral("brand"), QString());

    record.productImage = resolvePath(
        folder, DeviceJson::readString(root, QStringLiteral("productImage"), QStringLiteral("device.png")));
    record.brandImage = resolvePath(
        folder, DeviceJson::readString(root, QStringLiteral("brandImage"), QStringLiteral("brand.png")));
    record.icon = resolvePath(
        folder, DeviceJson::readString(root, QStringLiteral("tabImage"), QStringLiteral("tab.png")));
    record.rawDisplayName = DeviceJson::readLocalized(root, QStringLiteral("displayName"), QString());

    const struct
    {
        const char *key;
        QString ProductInfo::*member;
    } optionalImages[] = {
        {"productTypeImage", &ProductInfo::productTypeImage},
        {"productMImage", &ProductInfo::productMImage},
        {"productTransImage", &ProductInfo::productTransImage},
        {"productAiImage", &ProductInfo::productAiImage},
        {"productBottomImage", &ProductInfo::productBottomImage},
        {"productAllkeysImage", &ProductInfo::productAllkeysImage},
        {"aiChatImage", &ProductInfo::aiChatImage},
    };
    for (const auto &image : optionalImages) {
        if (root.contains(QLatin1String(image.key)))
            record.*image.member = resolvePath(folder, text(root, image.key));
    }

    if (root.contains(QLatin1String("deviceCreateMode")))
        record.deviceCreateMode = root.value(QLatin1String("deviceCreateMode")).toInt(0);
    readWhenPresent(root, "inputDevice", record.inputDevice);

    record.enableFunctions = text(root, "enableFunctions");
    record.disableFunctions = text(root, "disableFunctions");
    record.downloadUrl = text(root, "downloadUrl");
    record.protocol = text(root, "protocol");
    record.searchUrl = text(root, "searchUrl");
    record.emailAddress = text(root, "emailAddress");
    record.titleText = text(root, "titleText");
    record.edition = text(root, "edition");
    record.copyRight = text(root, "copyRight");
    record.telephone = text(root, "telephone");
    record.backgroundColor = text(root, "backgroundColor");
    record.aiThemeColor = text(root, "aiThemeColor");
    record.titleTextColor = text(root, "titleTextColor");
    record.typingBackColor = text(root, "typingBackColor");
    stripHash(record.backgroundColor);
    stripHash(record.aiThemeColor);
    stripHash(record.titleTextColor);
    stripHash(record.typingBackColor);

    record.serviceImage = resolvePath(
        folder, DeviceJson::readString(root, QStringLiteral("serviceImage"), QStringLiteral("service.png")));
    readWhenPresent(root, "serviceCenterContactInfo", record.serviceCenterContactInfo);
    readWhenPresent(root, "serviceCenterContactImage", record.serviceCenterContactImage);

    record.titleImage = resolvePath(folder, text(root, "titleImage"));
    if (!record.titleImage.isEmpty() && !QFile::exists(record.titleImage))
        record.titleImage.clear();

    record.titleImageIsHorizontal = root.value(QLatin1String("titleImageIsHorizontal")).toBool(false);
    record.bVoiceEnable = root.value(QLatin1String("bVoiceEnable")).toBool(true);
    record.showHiddenTab = root.value(QLatin1String("showHiddenTab")).toBool(false);

    flagWhenPresent(root, "hasDevServiceCenterPage", record.hasDevServiceCenterPage);
    flagWhenPresent(root, "mKeyShortClick", record.mKeyShortClick);
    flagWhenPresent(root, "useProxy", record.useProxy);
    flagWhenPresent(root, "speakerFunc", record.speakerFunc);
    flagWhenPresent(root, "ledControl", record.ledControl);
    flagWhenPresent(root, "mKeyGoogleEngine", record.mKeyGoogleEngine);
    flagWhenPresent(root, "hasGuidePage", record.hasGuidePage);
    flagWhenPresent(root, "enablePrivate", record.enablePrivate);
    flagWhenPresent(root, "enableDevicePage", record.enableDevicePage);
    flagWhenPresent(root, "enableWordToImage", record.enableWordToImage);
    flagWhenPresent(root, "longPressAiToAiPage", record.longPressAiToAiPage);
    flagWhenPresent(root, "enableTabButtons", record.enableTabButtons);
    flagWhenPresent(root, "showShortcutkeyBtn", record.showShortcutkeyBtn);
    flagWhenPresent(root, "noLightingEffect", record.noLightingEffect);

    readWhenPresent(root, "aiUIMode", record.aiUIMode);
    readWhenPresent(root, "privateUrl", record.privateUrl);
    readWhenPresent(root, "pptMode", record.pptMode);
    readWhenPresent(root, "searchEngineFilter", record.searchEngineFilter);
    readWhenPresent(root, "outModeFilter", record.outModeFilter);
    readWhenPresent(root, "hiddenMenu", record.hiddenMenu);
    readWhenPresent(root, "customMenu", record.customMenu);
    readWhenPresent(root, "settingMenu", record.settingMenu);
    if (root.contains(QLatin1String("aiCollection")))
        record.aiCollection = text(root, "aiCollection");
    else
        record.aiCollection = QStringLiteral("navTab");

    const QJsonValue hiddenSubModuleUi = root.value(QLatin1String("hiddenSubModuleUi"));
    if (hiddenSubModuleUi.isObject())
        record.hiddenSubModuleUi =
            QString::fromUtf8(QJsonDocument(hiddenSubModuleUi.toObject()).toJson(QJsonDocument::Compact));
    const QJsonValue buttons = root.value(QLatin1String("buttons"));
    if (buttons.isArray())
        record.buttons = QString::fromUtf8(QJsonDocument(buttons.toArray()).toJson(QJsonDocument::Compact));
    const QJsonValue aiNavMenu = root.value(QLatin1String("aiNavMenu"));
    if (aiNavMenu.isArray()) {
        const QJsonArray entries = aiNavMenu.toArray();
        for (const QJsonValue &entry : entries)
            record.aiNavMenu.append(entry);
    }
    readWhenPresent(root, "pptgoType", record.pptgoType);
    record.customizeProxy = root.value(QLatin1String("customizeProxy")).toBool(false);

    const QJsonArray identification = root.value(QLatin1String("identification")).toArray();
    for (const QJsonValue &entry : identification)
        record.addIdentification(entry.toObject());

    record.keyActions.clear();
    const QJsonArray keyActions = root.value(QLatin1String("KeyAction")).toArray();
    for (const QJsonValue &element : keyActions) {
        if (!element.isObject())
            continue;
        const QJsonObject obj = element.toObject();
        KeyAction action;
        action.key = text(obj, "key");
        action.action = text(obj, "action");
        action.url = text(obj, "url");
        action.mark = text(obj, "mark");
        action.extra = text(obj, "extra");
        record.keyActions.append(action);
    }

    record.tabs.clear();
    const QJsonArray tabs = root.value(QLatin1String("devTab")).toArray();
    for (const QJsonValue &element : tabs) {
        if (element.isObject())
            record.addTab(element.toObject());
    }

    const QJsonValue setting = root.value(QLatin1String("setting"));
    if (setting.isObject())
        record.userSetting = setting.toObject();

    const QJsonValue keyboard = root.value(QLatin1String("keyboardFunction"));
    if (keyboard.isArray()) {
        const QJsonArray entries = keyboard.toArray();
        QLOG_DEBUG() << "keyboardFunction : " << entries;
        for (const QJsonValue &entry : entries)
            record.keyboard.append(KeyboardFunction(entry.toObject()));
    }
}

void ProductInfo::addIdentification(const QJsonObject &entry)
{
    DeviceIdentifier identifier;
    if (entry.contains(QLatin1String("model")))
        identifier.model = DeviceJson::readInt(entry, QStringLiteral("model"), 0);
    identifier.name = entry.value(QLatin1String("name")).toString();
    if (entry.contains(QLatin1String("uuid"))) {
        identifier.uuid = entry.value(QLatin1String("uuid")).toString();
    } else {
        if (entry.contains(QLatin1String("ignore")))
            identifier.isIgnore = entry.value(QLatin1String("ignore")).toBool(false);
        identifier.reportId = DeviceJson::readHex(entry, QStringLiteral("reportId"), 0);
        identifier.vid = DeviceJson::readHex(entry, QStringLiteral("vid"), 0);
        identifier.pid = DeviceJson::readHex(entry, QStringLiteral("pid"), 0);
        identifier.usagePage = DeviceJson::readHex(entry, QStringLiteral("usagePage"), 0);
        identifier.isRawdata = entry.value(QLatin1String("rawdata")).toBool(false);
    }
    identification.append(identifier);
}

void ProductInfo::addTab(const QJsonObject &element)
{
    const QString name = element.value(QLatin1String("tabName")).toString();
    QJsonObject copy = element;
    copy.insert(QStringLiteral("tabName"), LangHelper::getUIString(name, name));
    copy.insert(QStringLiteral("tabCode"), name);
    DeviceTab tab;
    tab.fromJson(copy);
    tabs.append(tab);
    if (!tab.tabId.isEmpty() && !tab.tabId.contains(QLatin1String("device"), Qt::CaseInsensitive) &&
        keyActions.isEmpty()) {
        KeyAction searchClick;
        searchClick.key = QStringLiteral("searchClick");
        searchClick.action = QStringLiteral("2");
        keyActions.append(searchClick);
    }
}
