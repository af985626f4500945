#pragma once

// The product catalogue records: what the device.json files of the factories' folders say
// about a product family, how its devices are recognised and what the program shows for it.
// Plain value types; the readers of both file shapes are ProductInfo::fromJson (plain shape,
// ProductInfoJson.cpp) and ProductInfo::fromCloudJson (cloud shape, ProductInfoCloudJson.cpp).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <memory>

// One way of recognising a product.
struct DeviceIdentifier
{
    // Model value of an entry that names no model (eight nines). A device whose model is not
    // known yet reports seven nines (DeviceHardwareInfo::UnknownModel): the two differ.
    static constexpr int NoModel = 99999999;

    QString name; // the device's own name must contain it; empty: any name
    int reportId = -1;
    int vid = -1;
    int pid = -1;
    int usagePage = -1;
    int model = NoModel;
    QString uuid; // Bluetooth LE service UUID; not empty for a Bluetooth entry
    bool isIgnore = false;
    bool isRawdata = true;

    bool isBluetooth() const { return !uuid.isEmpty(); }
    // A report for pages and logs (ids as "0x" and lower-case hexadecimal), not a catalogue entry.
    QJsonObject toJson() const;
};

// One tab of a device's web user interface.
struct DeviceTab
{
    QString tabName;
    QString tabCode;
    QString tabId;
    QString url;
    QString appid;
    QString version;
    QString mark;
    QString remark;
    QString encryptParam;
    bool hidden = false;
    bool edited = false;
    bool clickBackToHome = false;
    QString action;
    int spare = 0;

    DeviceTab() = default;
    // Note the argument order: the code comes before the name.
    DeviceTab(const QString &tabCode, const QString &tabName, const QString &tabId, const QString &url,
              const QString &appid, const QString &version, const QString &mark, const QString &remark,
              const QString &encryptParam, bool hidden, bool edited, const QString &action);

    // Replaces every member from the object.
    DeviceTab &fromJson(QJsonObject obj);
    QJsonObject toJson() const;
};

// The action of one named device key.
struct KeyAction
{
    QString key;
    QString action;
    QString url;
    QString mark;
    QString extra;
    // Null in the catalogue's records, which are never written once published. A copy handed to
    // the page host carries the web window the device logic preloaded for the action; not owned.
    void *spare = nullptr;

    // Same texts (the slot is not compared).
    bool sameAs(const KeyAction &other) const;
};

// One function-key entry of a keyboard product.
struct KeyboardFunction
{
    QString keyboardName;
    QString keyboardCode;
    QString keyboardUrl;
    int keyboardValue = 0;
    bool enable = false;
    QString keyboardUrlParam;

    KeyboardFunction() = default;
    // Exact keys; "keyboardValue" is hexadecimal text.
    explicit KeyboardFunction(const QJsonObject &obj);
    static KeyboardFunction fromJson(const QJsonObject &obj) { return KeyboardFunction(obj); }
    QJsonObject toJson() const;
};

// One product family of the catalogue.
struct ProductInfo
{
    QVector<DeviceTab> tabs;
    QString protocol;
    QString name;
    QString displayName;
    QString rawDisplayName;
    QString edition;
    QString systemListenMode;
    QString enableFunctions;
    QString disableFunctions;
    QString inputDevice;
    QString icon;
    int deviceCreateMode = 0; // 1: recognise without a model check
    bool enableTabButtons = false;
    bool useProxy = false;
    QString searchEngineFilter;
    QString outModeFilter;
    bool mKeyShortClick = false;
    bool longPressAiToAiPage = false;
    QString configFile;
    QString titleImage;
    QString titleText;
    bool titleImageIsHorizontal = false;
    QString backgroundColor;
    QString titleTextColor;
    QString typingBackColor;
    bool showHiddenTab = false;
    QString aiCollection;
    bool enablePrivate = false;
    bool enableWordToImage = false;
    QString privateUrl;
    bool bVoiceEnable = true;
    bool customizeProxy = false;
    QJsonObject driverSetting;
    QJsonObject userSetting;
    QJsonArray deviceTabs;
    QJsonObject uiSetting;
    QJsonObject uiPages;
    QJsonObject others;
    QVector<KeyAction> keyActions;
    QString brand;
    QString productImage;
    QString productTypeImage;
    QString productMImage;
    QString productTransImage;
    QString productAiImage;
    QString productBottomImage;
    QString productAllkeysImage;
    QString brandImage;
    QString aiChatImage;
    QString userManual;
    QString searchUrl;
    QString downloadUrl;
    QString serviceImage;
    QString emailAddress;
    bool hasDevServiceCenterPage = false;
    QString serviceCenterContactInfo;
    QString serviceCenterContactImage;
    QString productDesc1;
    QString productDesc2;
    QString copyRight;
    QString telephone;
    QString buttons;
    QString aiThemeColor;
    QString aiUIMode = QStringLiteral("main");
    bool enableDevicePage = false;
    QString pptMode;
    bool speakerFunc = false;
    bool ledControl = false;
    bool mKeyGoogleEngine = false;
    bool hasGuidePage = false;
    bool enableAllVoice = true;
    QString hiddenMenu;
    QString hiddenSubModuleUi;
    bool showShortcutkeyBtn = false;
    QString customMenu;
    bool noLightingEffect = false;
    QString settingMenu;
    QJsonArray aiNavMenu;
    QString pptgoType = QStringLiteral("cn");
    QJsonObject keyFunctionDefaults;
    QVector<KeyboardFunction> keyboard;
    QVector<DeviceIdentifier> identification;
    QString folder;
    QString md5;
    bool marked = false;

    // The members that have a JSON key (aiNavMenu only when not empty).
    QJsonObject toJson() const;
    QString summaryText() const;
    static QString identifierText(const DeviceIdentifier &identifier);
    QString identificationMarkdown() const;

    // The first key action whose key equals the name ignoring case, read in place; or null.
    // The entries are not copied for it: a reloaded record may share them with its predecessor.
    // The entry lives with the record: a holder past the call keeps a copy.
    KeyAction *findKeyAction(const QString &key);
    // The first Bluetooth entry whose name is empty or contains the name and whose UUID the
    // UUID text contains (both ignoring case); or null.
    const DeviceIdentifier *getIdentify(const QString &name, const QString &uuidText) const;

    // Fills an empty record from one parsed device.json of the folder (either shape).
    static void fromJson(ProductInfo &record, const QString &folder, const QJsonObject &root);
    // The cloud shape; the first pass reads only what recognition, settings and the keyboard
    // need, the full pass (firstPass false) the rest.
    static void fromCloudJson(ProductInfo &record, const QJsonObject &root, bool firstPass);
    // Appends one identification entry read from the object.
    void addIdentification(const QJsonObject &entry);
    // A new record: this one with its cloud-shape file (md5 not empty) read again by the full
    // pass; null for the plain shape or a missing or unreadable file. Published records are never
    // changed: the caller installs the new one (IDeviceFactory::installReloadedProduct). When the
    // key actions read the same, the new record shares their entries.
    std::shared_ptr<ProductInfo> reloadedSettingsFile() const;

    // Appends a tab made from one "devTab"/"deviceTabs" element, with its default key action.
    void addTab(const QJsonObject &element);
};

// Products are shared: a factory's catalogue and the contexts of the devices it recognised
// hold the same record, which lives while any of them needs it.
using ProductInfoPtr = std::shared_ptr<ProductInfo>;
using DeviceIdentifierPtr = std::shared_ptr<const DeviceIdentifier>;
