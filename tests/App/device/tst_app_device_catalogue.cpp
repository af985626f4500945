#include "TestMain.h"
#include "Tool/LangHelper.h"
#include "config/Configurations.h"
#include "device/ProductInfo.h"

#include <QJsonDocument>
#include <QTemporaryDir>

// device.json in its plain shape and in its cloud shape (two passes).
class TestDeviceCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plainEmptyObjectGivesDefaults();
    void plainImagesAndTexts();
    void plainFlagsTakeOnlyJsonTypes();
    void plainTabsAndKeyActions();
    void plainIdentification_data();
    void plainIdentification();
    void plainStructuredValues();
    void md5SelectsCloudShape();
    void cloudFirstPass();
    void cloudFullPass();
    void cloudFullPassTwiceKeepsEntries();
    void cloudKeyFunctionDefaults_data();
    void cloudKeyFunctionDefaults();

private:
    static QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }
    ProductInfo readPlain(const char *json) const;
    QJsonObject cloudDocument() const;

    QTemporaryDir m_dir;
    QString m_folder;
};

void TestDeviceCatalogue::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.path() + QStringLiteral("/mouse/M1");
    QVERIFY(QDir().mkpath(m_folder));
    QFile title(m_folder + QStringLiteral("/title.png"));
    QVERIFY(title.open(QIODevice::WriteOnly));
    title.close();

    QFile lang(m_dir.path() + QStringLiteral("/en.json"));
    QVERIFY(lang.open(QIODevice::WriteOnly));
    lang.write("{\"tab_ai\": \"AI assistant\", \"name_key\": \"Mouse Name\"}");
    lang.close();
    Configurations::get()->setLanguage(QStringLiteral("en"));
    LangHelper::loadLangJson(m_dir.path() + QLatin1Char('/'), QStringLiteral("en"));
}

ProductInfo TestDeviceCatalogue::readPlain(const char *json) const
{
    ProductInfo record;
    ProductInfo::fromJson(record, m_folder, parse(json));
    return record;
}

void TestDeviceCatalogue::plainEmptyObjectGivesDefaults()
{
    const ProductInfo p = readPlain("{}");
    QCOMPARE(p.folder, m_folder);
    QCOMPARE(p.configFile, m_folder + QStringLiteral("/device.json"));
    QVERIFY(p.md5.isEmpty());
    QCOMPARE(p.productImage, m_folder + QStringLiteral("/device.png"));
    QCOMPARE(p.brandImage, m_folder + QStringLiteral("/brand.png"));
    QCOMPARE(p.icon, m_folder + QStringLiteral("/tab.png"));
    QCOMPARE(p.serviceImage, m_folder + QStringLiteral("/service.png"));
    QVERIFY(p.titleImage.isEmpty());
    QVERIFY(p.productTypeImage.isEmpty());
    QCOMPARE(p.aiCollection, QStringLiteral("navTab"));
    QCOMPARE(p.aiUIMode, QStringLiteral("main"));
    QCOMPARE(p.pptgoType, QStringLiteral("cn"));
    QVERIFY(p.bVoiceEnable);
    QVERIFY(p.identification.isEmpty());
    QVERIFY(p.keyActions.isEmpty());
}

void TestDeviceCatalogue::plainImagesAndTexts()
{
    const ProductInfo p =
        readPlain("{\"productImage\":\":/res/p.png\",\"brandImage\":\"\",\"productTypeImage\":\"t.png\","
                  "\"productMImage\":\"\",\"titleImage\":\"title.png\",\"backgroundColor\":\"#FF8800\","
                  "\"aiThemeColor\":\"##1\",\"titleTextColor\":\"abc\",\"typingBackColor\":\"#\","
                  "\"device\":\"name_key\",\"displayName\":{\"zh\":\"中\",\"en\":\"tab_ai\"},"
                  "\"serviceCenterContactImage\":\"qr.png\",\"aiUIMode\":\"side\",\"inputDevice\":\"Mic\"}");
    QCOMPARE(p.productImage, QStringLiteral(":/res/p.png"));
    QCOMPARE(p.brandImage, m_folder + QStringLiteral("/brand.png")); // empty text: the default name
    QCOMPARE(p.productTypeImage, m_folder + QStringLiteral("/t.png"));
    QVERIFY(p.productMImage.isEmpty());
    QCOMPARE(p.titleImage, m_folder + QStringLiteral("/title.png"));
    QCOMPARE(p.backgroundColor, QStringLiteral("FF8800"));
    QCOMPARE(p.aiThemeColor, QStringLiteral("#1"));
    QCOMPARE(p.titleTextColor, QStringLiteral("abc"));
    QCOMPARE(p.typingBackColor, QString());
    QCOMPARE(p.name, QStringLiteral("Mouse Name"));
    QCOMPARE(p.displayName, QStringLiteral("AI assistant"));
    QCOMPARE(p.rawDisplayName, QStringLiteral("tab_ai"));
    QCOMPARE(p.serviceCenterContactImage, QStringLiteral("qr.png"));
    QCOMPARE(p.aiUIMode, QStringLiteral("side"));
    QCOMPARE(p.inputDevice, QStringLiteral("Mic"));

    QVERIFY(readPlain("{\"titleImage\":\"missing.png\"}").titleImage.isEmpty());
}

void TestDeviceCatalogue::plainFlagsTakeOnlyJsonTypes()
{
    const ProductInfo text =
        readPlain("{\"bVoiceEnable\":\"false\",\"deviceCreateMode\":\"1\",\"useProxy\":\"true\","
                  "\"aiCollection\":\"grid\"}");
    QVERIFY(text.bVoiceEnable);
    QCOMPARE(text.deviceCreateMode, 0);
    QVERIFY(!text.useProxy);
    QCOMPARE(text.aiCollection, QStringLiteral("grid"));

    const ProductInfo json = readPlain("{\"bVoiceEnable\":false,\"deviceCreateMode\":1,\"useProxy\":true,"
                                       "\"noLightingEffect\":true,\"customizeProxy\":true}");
    QVERIFY(!json.bVoiceEnable);
    QCOMPARE(json.deviceCreateMode, 1);
    QVERIFY(json.useProxy);
    QVERIFY(json.noLightingEffect);
    QVERIFY(json.customizeProxy);
}

void TestDeviceCatalogue::plainTabsAndKeyActions()
{
    const ProductInfo twoTabs =
        readPlain("{\"devTab\":[{\"tabName\":\"tab_ai\",\"tabCode\":\"ignored\",\"tabId\":\"a\"},"
                  "{\"tabName\":\"Search\",\"tabId\":\"b\"},5]}");
    QCOMPARE(twoTabs.tabs.size(), 2);
    QCOMPARE(twoTabs.tabs.at(0).tabName, QStringLiteral("AI assistant"));
    QCOMPARE(twoTabs.tabs.at(0).tabCode, QStringLiteral("tab_ai"));
    QCOMPARE(twoTabs.tabs.at(1).tabCode, QStringLiteral("Search"));
    QCOMPARE(twoTabs.keyActions.size(), 1);
    QCOMPARE(twoTabs.keyActions.at(0).key, QStringLiteral("searchClick"));
    QCOMPARE(twoTabs.keyActions.at(0).action, QStringLiteral("2"));

    const ProductInfo withActions =
        readPlain("{\"KeyAction\":[{\"key\":\"aiClick\",\"action\":\"1\",\"url\":\"u\"},3],"
                  "\"devTab\":[{\"tabName\":\"A\",\"tabId\":\"a\"}]}");
    QCOMPARE(withActions.keyActions.size(), 1);
    QCOMPARE(withActions.keyActions.at(0).key, QStringLiteral("aiClick"));
    QCOMPARE(withActions.keyActions.at(0).url, QStringLiteral("u"));

    const ProductInfo deviceTab = readPlain("{\"devTab\":[{\"tabName\":\"A\",\"tabId\":\"MyDevice\"}]}");
    QCOMPARE(deviceTab.tabs.at(0).tabId, QStringLiteral("MyDevice"));
    QVERIFY(deviceTab.keyActions.isEmpty());
}

void TestDeviceCatalogue::plainIdentification_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("bluetooth");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("usagePage");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("rawdata");
    QTest::addColumn<bool>("ignore");

    QTest::newRow("uuid and vid") << QByteArray("{\"uuid\":\"{fff0}\",\"vid\":\"046d\",\"ignore\":true}")
                                  << true << -1 << -1 << 99999999 << true << false;
    QTest::newRow("hid without vid") << QByteArray("{\"pid\":\"ba\"}") << false << 0 << 0 << 99999999 << false
                                     << false;
    QTest::newRow("vid empty text") << QByteArray("{\"vid\":\"\"}") << false << -1 << 0 << 99999999 << false
                                    << false;
    QTest::newRow("vid number") << QByteArray("{\"vid\":1133}") << false << -1 << 0 << 99999999 << false
                                << false;
    QTest::newRow("model text") << QByteArray("{\"vid\":\"0x046D\",\"model\":\"12\",\"rawdata\":true}")
                                << false << 0x046d << 0 << 12 << true << false;
    QTest::newRow("model number") << QByteArray("{\"usagepage\":\"ff00\",\"model\":12,\"ignore\":true}")
                                  << false << 0 << 0xff00 << 12 << false << true;
    QTest::newRow("not an object") << QByteArray("7") << false << 0 << 0 << 99999999 << false << false;
}

void TestDeviceCatalogue::plainIdentification()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, bluetooth);
    QFETCH(int, vid);
    QFETCH(int, usagePage);
    QFETCH(int, model);
    QFETCH(bool, rawdata);
    QFETCH(bool, ignore);

    const QByteArray json = "{\"identification\":[" + entry + "]}";
    const ProductInfo p = readPlain(json.constData());
    QCOMPARE(p.identification.size(), 1);
    const DeviceIdentifier &id = p.identification.at(0);
    QCOMPARE(id.isBluetooth(), bluetooth);
    QCOMPARE(id.vid, vid);
    QCOMPARE(id.usagePage, usagePage);
    QCOMPARE(id.model, model);
    QCOMPARE(id.isRawdata, rawdata);
    QCOMPARE(id.isIgnore, ignore);
    if (!bluetooth)
        QCOMPARE(id.reportId, 0);
}

void TestDeviceCatalogue::plainStructuredValues()
{
    const ProductInfo wrongTypes =
        readPlain("{\"hiddenSubModuleUi\":\"{}\",\"buttons\":{\"a\":1},\"aiNavMenu\":5,"
                  "\"setting\":[1]}");
    QVERIFY(wrongTypes.hiddenSubModuleUi.isEmpty());
    QVERIFY(wrongTypes.buttons.isEmpty());
    QVERIFY(wrongTypes.aiNavMenu.isEmpty());
    QVERIFY(wrongTypes.userSetting.isEmpty());

    const ProductInfo right =
        readPlain("{\"hiddenSubModuleUi\":{\"a\": 1},\"buttons\":[{\"b\": 2}],\"aiNavMenu\":[{\"id\":1},2],"
                  "\"setting\":{\"asr\":1},\"keyboardFunction\":[{\"keyboardName\":\"M1\",\"keyboardValue\":"
                  "\"0a\"},3]}");
    QCOMPARE(right.hiddenSubModuleUi, QStringLiteral("{\"a\":1}"));
    QCOMPARE(right.buttons, QStringLiteral("[{\"b\":2}]"));
    QCOMPARE(right.aiNavMenu.size(), 2);
    QCOMPARE(right.userSetting.value("asr").toInt(), 1);
    QCOMPARE(right.keyboard.size(), 2);
    QCOMPARE(right.keyboard.at(0).keyboardValue, 10);
}

QJsonObject TestDeviceCatalogue::cloudDocument() const
{
    return parse(
        "{\"md5\":\"abc\",\"device\":\"plain ignored\",\"brand\":\"B\","
        "\"identification\":[{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":22}],"
        "\"driverSetting\":{\"device\":\"Cloud "
        "Mouse\",\"displayName\":\"tab_ai\",\"systemListenMode\":\"hook\","
        "\"backgroundColor\":\"#00AAFF\",\"enableFunctions\":[\"enable_hid\",\"is_usbhelper\"],"
        "\"bvoiceenable\":\"false\",\"deviceCreateMode\":\"1\",\"protocol\":\"p1\"},"
        "\"uiSetting\":{\"aiThemeColor\":\"#112233\",\"hiddenSubModuleUi\":{\"x\":1},\"serviceImage\":\"s."
        "png\"},"
        "\"uiPages\":{\"ai_long_function\":\"7\"},"
        "\"userSetting\":{\"asr\":2},\"others\":{\"o\":1},"
        "\"deviceTabs\":[{\"tabName\":\"tab_ai\",\"tabId\":\"ai\"},{\"tabName\":\"B\",\"tabId\":\"b\"}],"
        "\"keyboardFunction\":[{\"keyboardName\":\"M1\"}]}");
}

void TestDeviceCatalogue::md5SelectsCloudShape()
{
    ProductInfo p;
    ProductInfo::fromJson(p, m_folder, cloudDocument());
    QCOMPARE(p.md5, QStringLiteral("abc"));
    QCOMPARE(p.name, QStringLiteral("Cloud Mouse"));
    QVERIFY(p.brand.isEmpty());
    QVERIFY(p.productImage.isEmpty());

    ProductInfo emptyMd5;
    ProductInfo::fromJson(emptyMd5, m_folder, parse("{\"md5\":\"\",\"device\":\"Plain\"}"));
    QCOMPARE(emptyMd5.name, QStringLiteral("Plain"));
}

void TestDeviceCatalogue::cloudFirstPass()
{
    ProductInfo p;
    ProductInfo::fromJson(p, m_folder, cloudDocument());
    QCOMPARE(p.rawDisplayName, QStringLiteral("tab_ai"));
    QCOMPARE(p.systemListenMode, QStringLiteral("hook"));
    QCOMPARE(p.userSetting.value("asr").toInt(), 2);
    QCOMPARE(p.keyFunctionDefaults.value("aiKeyLong_function").toInt(), 7);
    QCOMPARE(p.keyFunctionDefaults.value("mKey_functionIndex").toInt(), -1);
    QCOMPARE(p.identification.size(), 1);
    QCOMPARE(p.identification.at(0).model, 22);
    QCOMPARE(p.keyboard.size(), 1);
    // Left for the full pass.
    QVERIFY(p.displayName.isEmpty());
    QVERIFY(p.tabs.isEmpty());
    QVERIFY(p.icon.isEmpty());
    QVERIFY(p.backgroundColor.isEmpty());
    QVERIFY(p.driverSetting.isEmpty());
    QCOMPARE(p.deviceCreateMode, 0);
    QVERIFY(p.bVoiceEnable);
}

void TestDeviceCatalogue::cloudFullPass()
{
    ProductInfo p;
    ProductInfo::fromJson(p, m_folder, cloudDocument());
    ProductInfo::fromCloudJson(p, cloudDocument(), false);
    QCOMPARE(p.displayName, QStringLiteral("AI assistant"));
    QCOMPARE(p.protocol, QStringLiteral("p1"));
    QCOMPARE(p.backgroundColor, QStringLiteral("00AAFF"));
    QCOMPARE(p.driverSetting.value("backgroundColor").toString(), QStringLiteral("00AAFF"));
    QCOMPARE(p.aiThemeColor, QStringLiteral("112233"));
    QCOMPARE(p.uiSetting.value("aiThemeColor").toString(), QStringLiteral("112233"));
    QCOMPARE(p.enableFunctions, QStringLiteral("enable_hid,is_usbhelper"));
    QVERIFY(!p.bVoiceEnable); // the text rule of the tolerant reader, lower-case key
    QCOMPARE(p.deviceCreateMode, 1);
    QVERIFY(p.ledControl);
    QVERIFY(p.hasGuidePage);
    QVERIFY(p.enableAllVoice);
    QCOMPARE(p.icon, m_folder + QStringLiteral("/tab.png"));
    QCOMPARE(p.titleImage, m_folder + QStringLiteral("/title.png"));
    QCOMPARE(p.serviceImage, m_folder + QStringLiteral("/s.png"));
    QVERIFY(p.hiddenSubModuleUi.isEmpty()); // an object, not a string
    QCOMPARE(p.aiCollection, QStringLiteral("navTab"));
    QCOMPARE(p.others.value("o").toInt(), 1);
    QCOMPARE(p.deviceTabs.size(), 2);
    QCOMPARE(p.tabs.size(), 2);
    QCOMPARE(p.tabs.at(0).tabName, QStringLiteral("AI assistant"));
    QCOMPARE(p.keyActions.size(), 1);
    QVERIFY(p.brand.isEmpty());

    QJsonObject doc = cloudDocument();
    QJsonObject ui = doc.value("uiSetting").toObject();
    ui.insert("hiddenSubModuleUi", "{\"y\": 2}");
    doc.insert("uiSetting", ui);
    ProductInfo::fromCloudJson(p, doc, false);
    QCOMPARE(p.hiddenSubModuleUi, QStringLiteral("{\"y\": 2}"));
    ui.insert("hiddenSubModuleUi", "not json");
    doc.insert("uiSetting", ui);
    ProductInfo::fromCloudJson(p, doc, false);
    QCOMPARE(p.hiddenSubModuleUi, QStringLiteral("{\"y\": 2}"));
}

void TestDeviceCatalogue::cloudFullPassTwiceKeepsEntries()
{
    ProductInfo p;
    ProductInfo::fromJson(p, m_folder, cloudDocument());
    ProductInfo::fromCloudJson(p, cloudDocument(), false);
    KeyAction *held = p.findKeyAction(QStringLiteral("searchClick"));
    QVERIFY(held);
    ProductInfo::fromCloudJson(p, cloudDocument(), false);
    QCOMPARE(p.identification.size(), 1);
    QCOMPARE(p.keyboard.size(), 1);
    QCOMPARE(p.tabs.size(), 2);
    QCOMPARE(p.keyActions.size(), 1);
    // A device logic holding the key action still holds a live entry.
    QCOMPARE(p.findKeyAction(QStringLiteral("searchClick")), held);
}

void TestDeviceCatalogue::cloudKeyFunctionDefaults_data()
{
    QTest::addColumn<QByteArray>("pages");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty pages") << QByteArray("{}") << QByteArray("{}");
    QTest::newRow("single key") << QByteArray("{\"ai_long_function\":\"7\"}")
                                << QByteArray("{\"aiKeyLong_function\":7,\"mKey_functionIndex\":-1}");
    QTest::newRow("empty list") << QByteArray("{\"ai_long_function\":\"7\",\"ai_long_functions\":[]}")
                                << QByteArray("{\"aiKeyLong_function\":-1,\"mKey_functionIndex\":-1}");
    QTest::newRow("list with entries") << QByteArray("{\"ai_long_function\":\"7\",\"ai_long_functions\":[7]}")
                                       << QByteArray("{\"aiKeyLong_function\":7,\"mKey_functionIndex\":-1}");
    QTest::newRow("list only") << QByteArray("{\"ai_long_functions\":[]}")
                               << QByteArray("{\"mKey_functionIndex\":-1}");
    QTest::newRow("number value") << QByteArray("{\"voice_short_function\":9,\"m_long_function\":\"x\"}")
                                  << QByteArray("{\"mKeyLong_function\":0,\"mKey_functionIndex\":-1,"
                                                "\"voiceKeyShort_function\":0}");
}

void TestDeviceCatalogue::cloudKeyFunctionDefaults()
{
    QFETCH(QByteArray, pages);
    QFETCH(QByteArray, expected);
    QJsonObject doc = parse("{\"md5\":\"x\"}");
    doc.insert("uiPages", parse(pages.constData()));
    ProductInfo p;
    ProductInfo::fromJson(p, m_folder, doc);
    QCOMPARE(p.keyFunctionDefaults, parse(expected.constData()));
}

KELVARIN_TEST_MAIN(TestDeviceCatalogue)
#include "tst_app_device_catalogue.moc"
