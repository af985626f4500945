#include "device/ProductInfo.h"

#include "QsLog.h"
#include "device/DeviceJson.h"

#include <QJsonDocument>

namespace ProductInfoText {

// "0x" and the value's lower-case hexadecimal digits, no padding; a negative value keeps its
// sign ("0x-1" for -1), where Qt would print its two's complement.
QString hexText(int value)
{
    if (value < 0)
        return QStringLiteral("0x-") + QString::number(-qint64(value), 16);
    return QStringLiteral("0x") + QString::number(value, 16);
}

QString paddedHex(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0'));
}

} // namespace ProductInfoText

QJsonObject DeviceIdentifier::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("name"), name);
    obj.insert(QStringLiteral("uuid"), uuid);
    obj.insert(QStringLiteral("vid"), ProductInfoText::hexText(vid));
    obj.insert(QStringLiteral("pid"), ProductInfoText::hexText(pid));
    obj.insert(QStringLiteral("usagePage"), ProductInfoText::hexText(usagePage));
    obj.insert(QStringLiteral("model"), model);
    obj.insert(QStringLiteral("isIgnore"), isIgnore);
    obj.insert(QStringLiteral("isRawdata"), isRawdata);
    return obj;
}

DeviceTab::DeviceTab(const QString &tabCode, const QString &tabName, const QString &tabId, const QString &url,
                     const QString &appid, const QString &version, const QString &mark, const QString &remark,
                     const QString &encryptParam, bool hidden, bool edited, const QString &action)
    : tabName(tabName), tabCode(tabCode), tabId(tabId), url(url), appid(appid), version(version), mark(mark),
      remark(remark), encryptParam(encryptParam), hidden(hidden), edited(edited), action(action)
{}

DeviceTab &DeviceTab::fromJson(QJsonObject obj)
{
    tabCode = obj.value(QStringLiteral("tabCode")).toString();
    tabName = obj.value(QStringLiteral("tabName")).toString();
    url = obj.value(QStringLiteral("url")).toString();
    appid = obj.value(QStringLiteral("appid")).toString();
    version = obj.value(QStringLiteral("version")).toString();
    encryptParam = obj.value(QStringLiteral("encryptParam")).toString();
    action = obj.value(QStringLiteral("action")).toString();
    hidden = obj.value(QStringLiteral("hidden")).toBool(false);
    edited = obj.value(QStringLiteral("edited")).toBool(false);

    mark.clear();
    remark.clear();
    const QString remarkKey = QStringLiteral("remark");
    const QString markKey = QStringLiteral("mark");
    if (obj.contains(remarkKey)) {
        remark = obj.value(remarkKey).toString();
        if (!obj.contains(markKey)) {
            mark = remark;
        } else {
            const QJsonValue markValue = obj.value(markKey);
            if (markValue.isString()) {
                mark = markValue.toString();
            } else if (markValue.isArray()) {
                QStringList parts;
                const QJsonArray array = markValue.toArray();
                for (const QJsonValue &element : array) {
                    if (element.isString())
                        parts << element.toString();
                }
                mark = parts.join(QLatin1Char(','));
            }
        }
    }

    tabId = obj.value(QStringLiteral("tabId")).toString();
    if (tabId.contains(QLatin1Char('#')) || tabId.contains(QLatin1String("device")))
        tabId.clear();
    clickBackToHome = DeviceJson::readBool(obj, QStringLiteral("clickBackToHome"), false);
    spare = 0;
    return *this;
}

QJsonObject DeviceTab::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("tabCode"), tabCode);
    obj.insert(QStringLiteral("tabName"), tabName);
    obj.insert(QStringLiteral("url"), url);
    obj.insert(QStringLiteral("appid"), appid);
    obj.insert(QStringLiteral("version"), version);
    obj.insert(QStringLiteral("mark"), mark);
    obj.insert(QStringLiteral("remark"), remark);
    obj.insert(QStringLiteral("tabId"), tabId);
    obj.insert(QStringLiteral("encryptParam"), encryptParam);
    obj.insert(QStringLiteral("action"), action);
    obj.insert(QStringLiteral("hidden"), hidden);
    obj.insert(QStringLiteral("edited"), edited);
    obj.insert(QStringLiteral("clickBackToHome"), clickBackToHome);
    return obj;
}

bool KeyAction::sameAs(const KeyAction &other) const
{
    return key == other.key && action == other.action && url == other.url && mark == other.mark &&
           extra == other.extra;
}

KeyboardFunction::KeyboardFunction(const QJsonObject &obj)
    : keyboardName(obj.value(QStringLiteral("keyboardName")).toString()),
      keyboardCode(obj.value(QStringLiteral("keyboardCode")).toString()),
      keyboardUrl(obj.value(QStringLiteral("keyboardUrl")).toString()),
      keyboardValue(obj.value(QStringLiteral("keyboardValue")).toString().toInt(nullptr, 16)),
      enable(obj.value(QStringLiteral("enable")).toBool(false)),
      keyboardUrlParam(obj.value(QStringLiteral("keyboardUrlParam")).toString())
{}

QJsonObject KeyboardFunction::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("keyboardName"), keyboardName);
    obj.insert(QStringLiteral("keyboardCode"), keyboardCode);
    obj.insert(QStringLiteral("keyboardUrl"), keyboardUrl);
    obj.insert(QStringLiteral("keyboardUrlParam"), keyboardUrlParam);
    obj.insert(QStringLiteral("keyboardValue"),
               QStringLiteral("0x%1").arg(keyboardValue, 2, 16, QLatin1Char('0')));
    obj.insert(QStringLiteral("enable"), enable);
    return obj;
}

QJsonObject ProductInfo::toJson() const
{
    QJsonObject obj;
    const auto text = [&obj](const char *key, const QString &value) {
        obj.insert(QLatin1String(key), value);
    };
    const auto flag = [&obj](const char *key, bool value) { obj.insert(QLatin1String(key), value); };
    text("protocol", protocol);
    text("name", name);
    text("displayName", displayName);
    text("edition", edition);
    text("inputDevice", inputDevice);
    text("icon", icon);
    obj.insert(QStringLiteral("deviceCreateMode"), deviceCreateMode);
    flag("useProxy", useProxy);
    text("searchEngineFilter", searchEngineFilter);
    text("outModeFilter", outModeFilter);
    flag("mKeyShortClick", mKeyShortClick);
    flag("longPressAiToAiPage", longPressAiToAiPage);
    text("titleImage", titleImage);
    text("titleText", titleText);
    text("backgroundColor", backgroundColor);
    text("titleTextColor", titleTextColor);
    flag("showHiddenTab", showHiddenTab);
    flag("enableWordToImage", enableWordToImage);
    obj.insert(QStringLiteral("userSetting"), userSetting);
    text("brand", brand);
    text("productImage", productImage);
    text("productTypeImage", productTypeImage);
    text("productMImage", productMImage);
    text("productTransImage", productTransImage);
    text("productAiImage", productAiImage);
    text("productBottomImage", productBottomImage);
    text("productAllkeysImage", productAllkeysImage);
    text("brandImage", brandImage);
    text("aiChatImage", aiChatImage);
    text("userManual", userManual);
    text("searchUrl", searchUrl);
    text("downloadUrl", downloadUrl);
    text("serviceImage", serviceImage);
    text("emailAddress", emailAddress);
    flag("hasDevServiceCenterPage", hasDevServiceCenterPage);
    text("serviceCenterContactInfo", serviceCenterContactInfo);
    text("serviceCenterContactImage", serviceCenterContactImage);
    text("productDesc1", productDesc1);
    text("productDesc2", productDesc2);
    text("buttons", buttons);
    text("aiThemeColor", aiThemeColor);
    text("aiUIMode", aiUIMode);
    flag("enableDevicePage", enableDevicePage);
    text("pptMode", pptMode);
    flag("speakerFunc", speakerFunc);
    flag("ledControl", ledControl);
    flag("mKeyGoogleEngine", mKeyGoogleEngine);
    flag("hasGuidePage", hasGuidePage);
    text("hiddenMenu", hiddenMenu);
    text("hiddenSubModuleUi", hiddenSubModuleUi);
    text("customMenu", customMenu);
    text("settingMenu", settingMenu);
    if (!aiNavMenu.isEmpty())
        obj.insert(QStringLiteral("aiNavMenu"), aiNavMenu);
    text("pptgoType", pptgoType);
    return obj;
}

QString ProductInfo::summaryText() const
{
    // Joined piece by piece: a text that holds "%" must come out unchanged.
    return QStringLiteral("Brand: ") + brand + QStringLiteral("\nName: ") + name +
           QStringLiteral("\nDisplay Name: ") + displayName + QStringLiteral("\nIcon: ") + icon +
           QStringLiteral("\nProduct Image: ") + productImage + QStringLiteral("\nBrand Image: ") +
           brandImage + QStringLiteral("\nProduct Intro URL: ") + userManual +
           QStringLiteral("\nProduct Description 1: ") + QStringLiteral("\nProduct Description 2: ") +
           QStringLiteral("\nEdition: ") + edition + QStringLiteral(" systemListenMode: ") + systemListenMode;
}

QString ProductInfo::identifierText(const DeviceIdentifier &identifier)
{
    if (identifier.isBluetooth()) {
        return QStringLiteral(" BlueTooth %1: UUID: %2 Model: %3")
            .arg(identifier.name, identifier.uuid, QString::number(identifier.model));
    }
    return QStringLiteral(
               " HID %1: Report ID: 0x%2, VID: 0x%3, PID: 0x%4, Usage Page: 0x%5, Is Rawdata: %6 , "
               "Model: %7")
        .arg(identifier.name, ProductInfoText::paddedHex(identifier.reportId, 2),
             ProductInfoText::paddedHex(identifier.vid, 4), ProductInfoText::paddedHex(identifier.pid, 4),
             ProductInfoText::paddedHex(identifier.usagePage, 4),
             QString::number(identifier.isRawdata ? 1 : 0), QString::number(identifier.model));
}

QString ProductInfo::identificationMarkdown() const
{
    QString text = QStringLiteral("```\n") + summaryText() + QStringLiteral("\n```\n") +
                   QStringLiteral("\n") + QStringLiteral("#### 识别标识 \n") + QStringLiteral("<ol>");
    for (const DeviceIdentifier &identifier : identification)
        text += QStringLiteral("<li>") + identifierText(identifier) + QStringLiteral("</li>\n");
    text += QStringLiteral("</ol>");
    return text;
}

KeyAction *ProductInfo::findKeyAction(const QString &key)
{
    // Read through the const side: a non-const access would copy entries shared with another
    // record, and the pointers handed out earlier would then point into the other one's copy.
    for (const KeyAction &action : qAsConst(keyActions)) {
        if (action.key.compare(key, Qt::CaseInsensitive) == 0)
            return const_cast<KeyAction *>(&action);
    }
    return nullptr;
}

const DeviceIdentifier *ProductInfo::getIdentify(const QString &name, const QString &uuidText) const
{
    for (const DeviceIdentifier &identifier : identification) {
        QLOG_TRACE() << qUtf8Printable(QStringLiteral("getIdentify:") + identifier.name + QLatin1Char(',') +
                                       name + QLatin1Char(';') + identifier.uuid + QLatin1Char(',') +
                                       uuidText);
        if (!identifier.uuid.isEmpty() &&
            (identifier.name.isEmpty() || identifier.name.contains(name, Qt::CaseInsensitive)) &&
            uuidText.contains(identifier.uuid, Qt::CaseInsensitive))
            return &identifier;
    }
    return nullptr;
}
