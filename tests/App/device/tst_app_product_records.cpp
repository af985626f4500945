#include "TestMain.h"
#include "Tool/LangHelper.h"
#include "config/Configurations.h"
#include "device/DeviceJson.h"
#include "device/ProductInfo.h"

#include <QJsonDocument>
#include <QTemporaryDir>

// The tolerant catalogue field readers and the catalogue records with their dumps.
class TestProductRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readers_data();
    void readers();
    void identifierJsonAndText();
    void keyboardFunction();
    void productDefaultsAndJson();
    void tabFromJson_data();
    void tabFromJson();
    void tabFieldConstructorOrder();
    void dumpsKeepPercentTexts();
    void lookups();

private:
    QTemporaryDir m_langDir;
};

void TestProductRecords::initTestCase()
{
    QVERIFY(m_langDir.isValid());
    QFile file(m_langDir.path() + QStringLiteral("/fr.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"tijiaocg\": \"Envoyé\", \"tab_ai\": \"  IA  \"}");
    file.close();
    LangHelper::loadLangJson(m_langDir.path() + QLatin1Char('/'), QStringLiteral("fr"));
}

void TestProductRecords::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("def");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVariant>("expected");

    const QString fr = QStringLiteral("fr");
    const auto row = [&](const char *name, const char *reader, const char *json, const char *key,
                         const QVariant &def, const QVariant &expected,
                         const QString &language = QStringLiteral("fr")) {
        QTest::newRow(name) << QString::fromLatin1(reader) << QByteArray(json) << QString::fromLatin1(key)
                            << def << language << expected;
    };

    row("findKey exact", "findKey", "{\"enableFunctions\":1}", "enableFunctions", QVariant(),
        "enableFunctions");
    row("findKey lower case", "findKey", "{\"enablefunctions\":1}", "enableFunctions", QVariant(),
        "enablefunctions");
    row("findKey upper case missing", "findKey", "{\"ENABLEFUNCTIONS\":1}", "enableFunctions", QVariant(),
        "");

    row("readString text", "readString", "{\"k\":\"x\"}", "k", "d", "x");
    row("readString empty gives def", "readString", "{\"k\":\"\"}", "k", "d", "d");
    row("readString number gives def", "readString", "{\"k\":5}", "k", "d", "d");
    row("readString no lower-case fallback", "readString", "{\"kk\":\"x\"}", "kK", "d", "d");

    row("readHex missing", "readHex", "{}", "vid", 7, 7);
    row("readHex empty text", "readHex", "{\"vid\":\"\"}", "vid", 7, -1);
    row("readHex number", "readHex", "{\"vid\":26}", "vid", 7, -1);
    row("readHex 0x prefix", "readHex", "{\"vid\":\"0x1A2B\"}", "vid", 0, 6699);
    row("readHex bare digits", "readHex", "{\"vid\":\"1a2b\"}", "vid", 0, 6699);
    row("readHex not hex", "readHex", "{\"vid\":\"zz\"}", "vid", 5, 0);
    row("readHex lower-case key", "readHex", "{\"usagepage\":\"ff00\"}", "usagePage", 0, 0xff00);

    row("readInt text", "readInt", "{\"model\":\"12\"}", "model", 0, 12);
    row("readInt number", "readInt", "{\"model\":12}", "model", 0, 12);
    row("readInt bad text", "readInt", "{\"model\":\"abc\"}", "model", 9, 0);
    row("readInt fraction", "readInt", "{\"model\":12.5}", "model", 9, 0);
    row("readInt missing", "readInt", "{}", "model", 9, 9);

    row("readBool true", "readBool", "{\"b\":true}", "b", false, true);
    row("readBool TRUE text", "readBool", "{\"b\":\"TRUE\"}", "b", false, true);
    row("readBool 1 text", "readBool", "{\"b\":\"1\"}", "b", false, true);
    row("readBool number 2", "readBool", "{\"b\":2}", "b", false, true);
    row("readBool number 1.0", "readBool", "{\"b\":1.0}", "b", false, true);
    row("readBool null", "readBool", "{\"b\":null}", "b", true, false);
    row("readBool false", "readBool", "{\"b\":false}", "b", true, false);
    row("readBool yes text", "readBool", "{\"b\":\"yes\"}", "b", true, false);
    row("readBool 0 text", "readBool", "{\"b\":\"0\"}", "b", true, false);
    row("readBool number 0", "readBool", "{\"b\":0}", "b", true, false);
    row("readBool number 0.5", "readBool", "{\"b\":0.5}", "b", true, false);
    row("readBool array gives def", "readBool", "{\"b\":[]}", "b", true, true);
    row("readBool object gives def", "readBool", "{\"b\":{}}", "b", true, true);
    row("readBool missing", "readBool", "{}", "b", true, true);

    row("readJoined strings and object", "readJoined", "{\"k\":[\"a\",\"b\",{\"x\":1}]}", "k", "d",
        "a,b,{\"x\":1}");
    row("readJoined skips numbers", "readJoined", "{\"k\":[\"a\",3]}", "k", "d", "a");
    row("readJoined empty array", "readJoined", "{\"k\":[]}", "k", "d", "");
    row("readJoined object last", "readJoined", "{\"k\":[{\"x\":1}]}", "k", "d", "{\"x\":1}");
    row("readJoined string", "readJoined", "{\"k\":\"s\"}", "k", "d", "s");
    row("readJoined number gives def", "readJoined", "{\"k\":5}", "k", "d", "d");

    row("readLocalized falls back to en", "readLocalized", "{\"k\":{\"zh\":\"中\",\"en\":\"E\"}}", "k", "d",
        "E");
    row("readLocalized UI language", "readLocalized", "{\"k\":{\"zh\":\"中\",\"en\":\"E\"}}", "k", "d", "中",
        QStringLiteral("zh"));
    row("readLocalized without en", "readLocalized", "{\"k\":{\"zh\":\"中\"}}", "k", "d", "");
    row("readLocalized plain text", "readLocalized", "{\"k\":\"plain\"}", "k", "d", "plain");
    row("readLocalized number gives def", "readLocalized", "{\"k\":5}", "k", "d", "d");

    row("readUiText key looked up", "readUiText", "{\"k\":\"tijiaocg\"}", "k", "d", "Envoyé");
    row("readUiText map then lookup", "readUiText", "{\"k\":{\"en\":\"tijiaocg\"}}", "k", "d", "Envoyé");
    row("readUiText no key unchanged", "readUiText", "{\"k\":\"Plain name\"}", "k", "d", "Plain name");

    row("resolvePath joins", "resolvePath", "{}", "device.png", "/f", "/f/device.png");
    row("resolvePath resource", "resolvePath", "{}", ":/img/a.png", "/f", ":/img/a.png");
    row("resolvePath empty", "resolvePath", "{}", "", "/f", "");
    Q_UNUSED(fr)
}

void TestProductRecords::readers()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(QVariant, def);
    QFETCH(QString, language);
    QFETCH(QVariant, expected);

    Configurations::get()->setLanguage(language);
    const QJsonObject obj = QJsonDocument::fromJson(json).object();
    QVariant actual;
    if (reader == QLatin1String("findKey"))
        actual = DeviceJson::findKey(obj, key);
    else if (reader == QLatin1String("readString"))
        actual = DeviceJson::readString(obj, key, def.toString());
    else if (reader == QLatin1String("readHex"))
        actual = DeviceJson::readHex(obj, key, def.toInt());
    else if (reader == QLatin1String("readInt"))
        actual = DeviceJson::readInt(obj, key, def.toInt());
    else if (reader == QLatin1String("readBool"))
        actual = DeviceJson::readBool(obj, key, def.toBool());
    else if (reader == QLatin1String("readJoined"))
        actual = DeviceJson::readJoined(obj, key, def.toString());
    else if (reader == QLatin1String("readLocalized"))
        actual = DeviceJson::readLocalized(obj, key, def.toString());
    else if (reader == QLatin1String("readUiText"))
        actual = DeviceJson::readUiText(obj, key, def.toString());
    else if (reader == QLatin1String("resolvePath"))
        actual = DeviceJson::resolvePath(def.toString(), key);
    else
        QFAIL("unknown reader");
    if (expected.type() == QVariant::String)
        QCOMPARE(actual.toString(), expected.toString());
    else if (expected.type() == QVariant::Bool)
        QCOMPARE(actual.toBool(), expected.toBool());
    else
        QCOMPARE(actual.toInt(), expected.toInt());
}

void TestProductRecords::identifierJsonAndText()
{
    DeviceIdentifier fresh;
    QCOMPARE(fresh.model, 99999999);
    QVERIFY(fresh.isRawdata);
    QVERIFY(!fresh.isBluetooth());

    const QJsonObject unset = fresh.toJson();
    QCOMPARE(unset.value("vid").toString(), QStringLiteral("0x-1"));
    QVERIFY(!unset.contains("reportId"));
    QCOMPARE(unset.value("model").toInt(), 99999999);

    DeviceIdentifier hid;
    hid.name = QStringLiteral("M1");
    hid.reportId = 6;
    hid.vid = 0x1A2B;
    hid.pid = 0x12;
    hid.usagePage = 0xFF00;
    hid.isRawdata = true;
    hid.model = 3;
    QCOMPARE(hid.toJson().value("vid").toString(), QStringLiteral("0x1a2b"));
    QCOMPARE(hid.toJson().value("usagePage").toString(), QStringLiteral("0xff00"));
    QCOMPARE(ProductInfo::identifierText(hid),
             QStringLiteral(
                 " HID M1: Report ID: 0x06, VID: 0x1a2b, PID: 0x0012, Usage Page: 0xff00, Is Rawdata: 1 , "
                 "Model: 3"));

    DeviceIdentifier ble;
    ble.name = QStringLiteral("AI Mouse");
    ble.uuid = QStringLiteral("{0000fff0-0000-1000-8000-00805f9b34fb}");
    ble.model = 40;
    QVERIFY(ble.isBluetooth());
    QCOMPARE(ProductInfo::identifierText(ble),
             QStringLiteral(" BlueTooth AI Mouse: UUID: {0000fff0-0000-1000-8000-00805f9b34fb} Model: 40"));
}

void TestProductRecords::keyboardFunction()
{
    KeyboardFunction five;
    five.keyboardValue = 5;
    QCOMPARE(five.toJson().value("keyboardValue").toString(), QStringLiteral("0x05"));
    five.keyboardValue = 0x1A2;
    QCOMPARE(five.toJson().value("keyboardValue").toString(), QStringLiteral("0x1a2"));

    const KeyboardFunction read(QJsonDocument::fromJson("{\"keyboardName\":\"M1\",\"keyboardValue\":\"1f\","
                                                        "\"enable\":\"true\",\"keyboardurl\":\"x\"}")
                                    .object());
    QCOMPARE(read.keyboardName, QStringLiteral("M1"));
    QCOMPARE(read.keyboardValue, 0x1f);
    QVERIFY(!read.enable);               // only a JSON true
    QVERIFY(read.keyboardUrl.isEmpty()); // exact keys
    const KeyboardFunction number(QJsonDocument::fromJson("{\"keyboardValue\":31,\"enable\":true}").object());
    QCOMPARE(number.keyboardValue, 0);
    QVERIFY(number.enable);
}

void TestProductRecords::productDefaultsAndJson()
{
    ProductInfo product;
    QCOMPARE(product.aiUIMode, QStringLiteral("main"));
    QCOMPARE(product.pptgoType, QStringLiteral("cn"));
    QVERIFY(product.bVoiceEnable);
    QVERIFY(product.enableAllVoice);
    QVERIFY(!product.marked);

    QJsonObject json = product.toJson();
    QVERIFY(!json.contains("aiNavMenu"));
    QVERIFY(!json.contains("tabs"));
    QVERIFY(!json.contains("enableFunctions"));
    QVERIFY(!json.contains("configFile"));
    QCOMPARE(json.value("aiUIMode").toString(), QStringLiteral("main"));
    QVERIFY(json.value("deviceCreateMode").isDouble());
    QVERIFY(json.value("userSetting").isObject());
    QCOMPARE(json.size(), 53);

    product.aiNavMenu.append(QJsonObject{{"id", 1}});
    product.name = QStringLiteral("AI Mouse");
    json = product.toJson();
    QCOMPARE(json.value("aiNavMenu").toArray().size(), 1);
    QCOMPARE(json.value("name").toString(), QStringLiteral("AI Mouse"));
}

void TestProductRecords::tabFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("tabId");

    QTest::newRow("mark without remark") << QByteArray("{\"mark\":\"m\",\"tabId\":\"ai\"}") << ""
                                         << ""
                                         << "ai";
    QTest::newRow("remark only") << QByteArray("{\"remark\":\"r\"}") << "r"
                                 << "r"
                                 << "";
    QTest::newRow("mark array and remark")
        << QByteArray("{\"mark\":[\"a\",1,\"b\"],\"remark\":\"r\"}") << "a,b"
        << "r"
        << "";
    QTest::newRow("mark number and remark") << QByteArray("{\"mark\":1,\"remark\":\"r\"}") << ""
                                            << "r"
                                            << "";
    QTest::newRow("tabId with device") << QByteArray("{\"tabId\":\"mydevice\"}") << ""
                                       << ""
                                       << "";
    QTest::newRow("tabId with hash") << QByteArray("{\"tabId\":\"a#b\"}") << ""
                                     << ""
                                     << "";
    QTest::newRow("tabId with Device stays") << QByteArray("{\"tabId\":\"Device1\"}") << ""
                                             << ""
                                             << "Device1";
}

void TestProductRecords::tabFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, mark);
    QFETCH(QString, remark);
    QFETCH(QString, tabId);

    DeviceTab tab(QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"),
                  QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"),
                  QStringLiteral("old"), true, true, QStringLiteral("old"));
    tab.clickBackToHome = true;
    tab.fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(tab.mark, mark);
    QCOMPARE(tab.remark, remark);
    QCOMPARE(tab.tabId, tabId);
    // Every member is replaced.
    QVERIFY(tab.tabName.isEmpty());
    QVERIFY(tab.action.isEmpty());
    QVERIFY(!tab.hidden);
    QVERIFY(!tab.clickBackToHome);
}

void TestProductRecords::tabFieldConstructorOrder()
{
    const DeviceTab tab(QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("id"),
                        QStringLiteral("u"), QStringLiteral("app"), QStringLiteral("v"), QStringLiteral("m"),
                        QStringLiteral("r"), QStringLiteral("e"), true, false, QStringLiteral("act"));
    QCOMPARE(tab.tabCode, QStringLiteral("code"));
    QCOMPARE(tab.tabName, QStringLiteral("name"));
    QCOMPARE(tab.spare, 0);
    const QJsonObject json = tab.toJson();
    QCOMPARE(json.value("tabCode").toString(), QStringLiteral("code"));
    QCOMPARE(json.value("action").toString(), QStringLiteral("act"));
    QCOMPARE(json.value("hidden").toBool(), true);
    QCOMPARE(json.size(), 13);
}

void TestProductRecords::dumpsKeepPercentTexts()
{
    ProductInfo product;
    product.brand = QStringLiteral("100%1 Brand");
    product.name = QStringLiteral("Mouse %2");
    product.edition = QStringLiteral("pro");
    product.systemListenMode = QStringLiteral("hook");
    const QString summary = product.summaryText();
    QVERIFY(summary.startsWith(QStringLiteral("Brand: 100%1 Brand\nName: Mouse %2\nDisplay Name: \n")));
    QVERIFY(summary.contains(QStringLiteral("\nProduct Description 1: \nProduct Description 2: \n")));
    QVERIFY(summary.endsWith(QStringLiteral("\nEdition: pro systemListenMode: hook")));

    DeviceIdentifier hid;
    hid.name = QStringLiteral("M1");
    product.identification = {hid, hid};
    const QString markdown = product.identificationMarkdown();
    QVERIFY(markdown.startsWith(QStringLiteral("```\n") + summary +
                                QStringLiteral("\n```\n\n#### 识别标识 \n<ol><li> HID M1")));
    QCOMPARE(markdown.count(QStringLiteral("</li>\n")), 2);
    QVERIFY(markdown.endsWith(QStringLiteral("</li>\n</ol>")));
}

void TestProductRecords::lookups()
{
    ProductInfo product;
    KeyAction search;
    search.key = QStringLiteral("searchClick");
    product.keyActions.append(search);
    QCOMPARE(product.findKeyAction(QStringLiteral("SEARCHCLICK")), &product.keyActions[0]);
    QVERIFY(!product.findKeyAction(QStringLiteral("search")));

    DeviceIdentifier hid;
    DeviceIdentifier anyName;
    anyName.uuid = QStringLiteral("{0000FFF0-0000}");
    DeviceIdentifier named;
    named.name = QStringLiteral("AI Mouse Pro");
    named.uuid = QStringLiteral("{abc}");
    product.identification = {hid, named, anyName};
    QCOMPARE(product.getIdentify(QStringLiteral("ai mouse"), QStringLiteral("{ABC},{x}")),
             &product.identification[1]);
    QCOMPARE(product.getIdentify(QStringLiteral("Other"), QStringLiteral("{0000fff0-0000}")),
             &product.identification[2]);
    QVERIFY(!product.getIdentify(QStringLiteral("Other"), QStringLiteral("{def}")));
}

KELVARIN_TEST_MAIN(TestProductRecords)
#include "tst_app_product_records.moc"
