// The keyboard logic: function keys of the product (fixed functions, AI pages, M keys), the fixed
// keys, the M-key defaults of a new settings object and the battery status.
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/KeyboardInstallationDefaults.h"
#include "config/KeyboardSetting.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/keyboard/common/KeyboardDevice.h"
#include "util/AppHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the main window: records the AI-view switches.
class MainWindowRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
public slots:
    void changeToAiView() { calls << QStringLiteral("changeToAiView"); }
};

KeyboardFunction entry(int value, const QString &code, const QString &param = QString(),
                       const QString &url = QString())
{
    KeyboardFunction function;
    function.keyboardValue = value;
    function.keyboardCode = code;
    function.keyboardName = code;
    function.keyboardUrlParam = param;
    function.keyboardUrl = url;
    return function;
}

ProductInfoPtr testProduct()
{
    auto product = std::make_shared<ProductInfo>();
    product->keyboard = {
        entry(0x50, QStringLiteral("AI问答")),
        entry(0x51, QStringLiteral("M2"), QStringLiteral("KA_OpenUrl"),
              QStringLiteral("https://m2.example/entry")),
        entry(0x52, QStringLiteral("截屏翻译")),
        entry(0x31, QStringLiteral("m1")),
        entry(0x54, QStringLiteral("M1"), QStringLiteral("KA_Typing")),
        entry(0x55, QStringLiteral("自定义url"), QString(), QStringLiteral("https://custom.example/")),
        entry(0x56, QStringLiteral("M3"), QStringLiteral("KA_ShortCut"))};
    product->userSetting = QJsonObject{{QStringLiteral("voiceKeyLong_function"), 8}};
    return product;
}

struct Keyboard
{
    explicit Keyboard(ProductInfoPtr product = testProduct(), bool bluetooth = false)
    {
        context.device = new DeviceHardwareInfo();
        DeviceIdentifier ident;
        if (bluetooth)
            ident.uuid = QStringLiteral("{fff0}");
        context.setCatalogueMatch(product, std::make_shared<const DeviceIdentifier>(ident));
        logic = new KeyboardDevice(&context);
        context.logic = logic;
        setting.reset(static_cast<KeyboardSetting *>(logic->createSetting()));
        context.setting = setting.get();
    }
    void press(int key, int clicks = 1)
    {
        IDeviceLogic::DeviceKeyEvent event;
        event.key = key;
        event.clickCount = clicks;
        QVERIFY(!logic->resolveKey(event));
    }

    std::unique_ptr<KeyboardSetting> setting;
    DeviceContext context;
    KeyboardDevice *logic = nullptr;
};

QStringList requests(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &call : spy) {
        list << QStringLiteral("%1,%2,%3")
                    .arg(int(call.at(0).value<KelvarinActionType>()))
                    .arg(int(call.at(1).value<KelvarinFunctionFlags>()), 0, 16)
                    .arg(call.at(2).toString());
    }
    return list;
}

} // namespace

class KeyboardDeviceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void keys_data();
    void keys();
    void newSettings();
    void functionsForTheMKeys();
    void entriesFollowTheProduct();
    void settingsOfAnotherKind();
    void batteryStatus();

private:
    MainWindowRecorder m_window;
};

void KeyboardDeviceTest::initTestCase()
{
    DeviceEnums::registerMetaTypes();
    DeiveStatus::registerMetaTypes();
    AppHelper::getInstance()->setMainWindowObject(&m_window);
}

void KeyboardDeviceTest::cleanup()
{
    RunEnv::webTabCount = 0;
    m_window.calls.clear();
}

void KeyboardDeviceTest::keys_data()
{
    QTest::addColumn<QString>("settings"); // JSON object of setting values set by name
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("checks"); // JSON object of setting values expected afterwards

    const QString aiChat = InstallationDefaults::aiAssistantSite() + QStringLiteral("#/aichat");
    QTest::newRow("AI page code") << "{}" << 0x50 << 1 << QStringList{"37,2,Start"}
                                  << QStringLiteral("{\"keyboard_url\":\"%1\"}").arg(aiChat);
    QTest::newRow("M2 opening its address")
        << "{\"m2keyBoard_url\":\"https://m2.example/mine\"}" << 0x51 << 1 << QStringList{"19,2,Start"}
        << "{\"keyboard_url\":\"https://m2.example/entry\",\"mKey_url\":\"https://m2.example/mine\"}";
    QTest::newRow("M2 as a shortcut")
        << "{\"m2keyBoard_function\":15,\"m2keyBoard_shortcut_key\":65,\"m2keyBoard_shortcut_modifiers\":"
           "67108864,\"m2keyBoard_shortcut_Str\":\"Ctrl+A\",\"m1keyBoard_shortcut_key\":66,"
           "\"m3keyBoard_shortcut_Str\":\"Alt+C\"}"
        << 0x51 << 1 << QStringList{"15,2,Start"}
        << "{\"mKey_shortcut_key\":65,\"mKey_shortcut_modifiers\":67108864,\"mKey_shortcut_Str\":\"Ctrl+A\"}";
    QTest::newRow("screenshot translation")
        << "{}" << 0x52 << 1 << QStringList{"9,2,Start"} << "{\"keyboard_url\":\"\"}";
    QTest::newRow("custom address") << "{}" << 0x55 << 1 << QStringList{"37,2,Start"}
                                    << "{\"keyboard_url\":\"https://custom.example/\"}";
    QTest::newRow("lower-case m1 resolves as a fixed key")
        << "{\"voiceKeyShort_function\":2007}" << 0x31 << 1 << QStringList{"7,1,Start Typing"} << "{}";
    QTest::newRow("voice short 16: nothing")
        << "{\"voiceKeyShort_function\":16}" << 0x31 << 1 << QStringList{} << "{}";
    QTest::newRow("chat without the subtitle window")
        << "{\"voiceKeyShort_function\":22,\"double_subtitle_ui_disable\":true,"
           "\"double_subtitle_ui_trans_disable\":false}"
        << 0x31 << 1 << QStringList{"22,31,Start Chating"} << "{}";
    QTest::newRow("voice long at click count 2")
        << "{\"voiceKeyLong_function\":7}" << 0x21 << 2 << QStringList{} << "{}";
    QTest::newRow("voice long at click count 1")
        << "{\"voiceKeyLong_function\":7}" << 0x21 << 1 << QStringList{"7,1,Start Typing"} << "{}";
    QTest::newRow("M1 default from an unknown function name") << "{}" << 0x54 << 1 << QStringList{} << "{}";
    QTest::newRow("M short at any click count") << "{\"mKeyShort_function\":9,\"mKey_functionIndex\":-1}"
                                                << 0x43 << 3 << QStringList{"9,2,M Stop"} << "{}";
    QTest::newRow("unbound key") << "{}" << 0x60 << 1 << QStringList{} << "{}";
}

void KeyboardDeviceTest::keys()
{
    QFETCH(QString, settings);
    QFETCH(int, key);
    QFETCH(int, clicks);
    QFETCH(QString, checks);
    Keyboard keyboard;
    const QJsonObject values = QJsonDocument::fromJson(settings.toUtf8()).object();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        keyboard.setting->setValue(it.key(), it.value().toVariant());
    QSignalSpy spy(keyboard.logic, &IDeviceLogic::invokeFunction);
    keyboard.press(key, clicks);
    QTEST(requests(spy), "expected");
    const QJsonObject expected = QJsonDocument::fromJson(checks.toUtf8()).object();
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(keyboard.setting->read(it.key()).toString(), it.value().toVariant().toString());
}

// The M-key defaults come from the product's entries; M short 21 opens the AI page (here the AI
// view of a window with web tabs) instead of a request.
void KeyboardDeviceTest::newSettings()
{
    Keyboard keyboard;
    QCOMPARE(keyboard.setting->mKey_function, 7);
    QCOMPARE(keyboard.setting->asr_typingOutputMode, 2);
    QCOMPARE(keyboard.setting->m1keyBoard_function, -1); // "KA_Typing" is not an M-key function
    QCOMPARE(keyboard.setting->m2keyBoard_function, 19);
    QCOMPARE(keyboard.setting->m3keyBoard_function, 15);
    QCOMPARE(keyboard.setting->voiceKeyLong_function, 8); // the product's userSetting

    keyboard.setting->mKeyShort_function = 21;
    keyboard.setting->mKey_functionIndex = -1;
    RunEnv::webTabCount = 1;
    QSignalSpy spy(keyboard.logic, &IDeviceLogic::invokeFunction);
    keyboard.press(0x43);
    QTRY_COMPARE(m_window.calls, QStringList{"changeToAiView"});
    QCOMPARE(spy.count(), 0);
}

void KeyboardDeviceTest::functionsForTheMKeys()
{
    Keyboard keyboard;
    QCOMPARE(keyboard.logic->keyboardFunctionsJson(), QJsonArray({"12", "14", "11", "18", "21", "17", "9"}));
    QCOMPARE(keyboard.logic->functionTypeOf(QStringLiteral("KA_OpenUrl")), 19);
    QCOMPARE(keyboard.logic->functionTypeOf(QStringLiteral("KA_Typing")), -1);
    QCOMPARE(keyboard.logic->functionTypeOf(QString()), -1);
}

// The entries are copies of the product's: a catalogue update that replaces the product record
// rebuilds them, and the released record is not read.
void KeyboardDeviceTest::entriesFollowTheProduct()
{
    Keyboard keyboard;
    QSignalSpy spy(keyboard.logic, &IDeviceLogic::invokeFunction);
    keyboard.press(0x52);
    auto replaced = std::make_shared<ProductInfo>();
    replaced->keyboard = {
        entry(0x52, QStringLiteral("自定义url"), QString(), QStringLiteral("https://new.example/"))};
    keyboard.context.setCatalogueMatch(replaced, keyboard.context.deviceIdent());
    keyboard.press(0x52);
    keyboard.press(0x50); // bound only in the old product
    QCOMPARE(requests(spy), QStringList({"9,2,Start", "37,2,Start"}));
    QCOMPARE(keyboard.setting->keyboard_url, QStringLiteral("https://new.example/"));
}

void KeyboardDeviceTest::settingsOfAnotherKind()
{
    Keyboard keyboard;
    PointerSetting pointer;
    keyboard.context.setting = &pointer;
    QSignalSpy spy(keyboard.logic, &IDeviceLogic::invokeFunction);
    KelvarinTest::LogCapture log;
    keyboard.press(0x51); // M2: the keyboard's own defaults give 19
    keyboard.press(0x50);
    QCOMPARE(requests(spy), QStringList({"19,2,Start", "37,2,Start"}));
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("device settings of another kind")).size(), 1);
}

// A Bluetooth keyboard's first payload with battery 80: one notification; the same battery again:
// none.
void KeyboardDeviceTest::batteryStatus()
{
    Keyboard keyboard(testProduct(), true);
    QSignalSpy spy(keyboard.logic, &IDeviceLogic::notifyChange);
    unsigned char payload[32] = {};
    payload[3] = 80;
    keyboard.logic->handleData(payload, 32);
    keyboard.logic->handleData(payload, 32);
    QCOMPARE(spy.count(), 1);
    const DeiveStatus status = spy.at(0).at(2).value<DeiveStatus>();
    QCOMPARE(status.battery, 80);
    QCOMPARE(status.blueTooth, 1);
    QCOMPARE(status.usb, -1);
    AudioRecordVO *none = nullptr;
    QVERIFY(!keyboard.logic->fillRecordProduct(0, none));
}

KELVARIN_TEST_MAIN(KeyboardDeviceTest)
#include "tst_app_keyboard_device.moc"
