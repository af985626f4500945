#include "RunEnv.h"
#include "TestMain.h"
#include "config/KeyboardSetting.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/keyboard/common/KeyboardDevice.h"
#include "logic/businessLogic/cefProxy/Handle_KeyBoard.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QJsonArray>
#include <QMutexLocker>

namespace {

RestfulResult call(const QString &method, const QMap<QString, QVariant> &items = {})
{
    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, method);
    if (!entry)
        return RestfulResult(QStringLiteral("missing ") + method);
    return IDistributor::run(*entry, items);
}

void makeCurrent(DeviceContext *context)
{
    QMutexLocker lock(&RunEnv::registryMutex);
    RunEnv::currentDevice = context;
}

const QString setMethod = QStringLiteral("keyboard/SetMkeyboardFunctions");

} // namespace

// The M-key methods of the bridge.
class TestHandleKeyBoard : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeviceContext> m_context;
    std::unique_ptr<BaseSetting> m_setting;
    KeyboardSetting *m_keyboard = nullptr;

    void showKeyboard()
    {
        m_context = std::make_unique<DeviceContext>();
        auto *logic = new KeyboardDevice(m_context.get());
        m_context->logic = logic;
        m_setting.reset(logic->createSetting());
        m_keyboard = dynamic_cast<KeyboardSetting *>(m_setting.get());
        m_context->setting = m_setting.get();
        m_context->deviceType = 2;
        makeCurrent(m_context.get());
    }

private slots:
    void cleanup()
    {
        makeCurrent(nullptr);
        m_context.reset();
        m_setting.reset();
        m_keyboard = nullptr;
    }

    void failures()
    {
        QCOMPARE(call(QStringLiteral("keyboard/GetMkeyboardFunctions")).message,
                 QStringLiteral("当前无设备!"));
        QCOMPARE(call(setMethod, {{"mkeyboardFunctions", "{}"}}).message, QStringLiteral("当前无设备!"));

        // A mouse: the read touches nothing, the write refuses.
        m_context = std::make_unique<DeviceContext>();
        m_setting = std::make_unique<MouseSetting>();
        m_context->setting = m_setting.get();
        makeCurrent(m_context.get());
        RestfulResult result = call(QStringLiteral("keyboard/GetMkeyboardFunctions"));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("当前设备不是键盘"));
        result = call(setMethod, {{"mkeyboardFunctions", "{\"M1\":{\"mUrl\":\"x\"}}"}});
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("设置失败"));
        result = call(setMethod);
        QCOMPARE(result.message, QStringLiteral("请求没有参数"));
    }

    void read()
    {
        showKeyboard();
        m_keyboard->setValue(QStringLiteral("m2keyBoard_function"), 19);
        m_keyboard->setText(QStringLiteral("m2keyBoard_url"), QStringLiteral("https://k.test"));
        const RestfulResult result = call(QStringLiteral("keyboard/GetMkeyboardFunctions"));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("获取成功"));
        const QJsonObject m2 = result.dataObject.value(QStringLiteral("M2")).toObject();
        QCOMPARE(m2.value(QStringLiteral("mFunction")).toInt(), 19);
        QCOMPARE(m2.value(QStringLiteral("mUrl")).toString(), QStringLiteral("https://k.test"));
        const QJsonValue functions =
            result.dataObject.value(QStringLiteral("M1")).toObject().value("mFunctions");
        QVERIFY(functions.isArray());
        QCOMPARE(result.dataObject.value(QStringLiteral("M3")).toObject().value("mFunctions"), functions);
    }

    // request -> the M2 shortcut key and M3 url afterwards (general shortcut Ctrl+Shift+S, key 83,
    // modifiers 0x06000000).
    void write_data()
    {
        QTest::addColumn<QString>("general");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("m2Key");
        QTest::addColumn<int>("m1Function");
        QTest::addColumn<QString>("m3Url");
        const QString plain = QStringLiteral("Ctrl+Shift+S");
        QTest::newRow("shortcut copied")
            << plain << "{\"M2\":{\"mFunction\":15,\"mShortcuts\":\"Ctrl+Shift+S\"}}" << 83 << -1 << "kept";
        QTest::newRow("open url copies nothing")
            << plain << "{\"M2\":{\"mFunction\":19,\"mShortcuts\":\"Ctrl+Shift+S\"}}" << 0 << -1 << "kept";
        QTest::newRow("percent-encoded general")
            << "Ctrl%2BShift%2BS"
            << "{\"M2\":{\"mFunction\":15,\"mShortcuts\":\"Ctrl+Shift+S\"}}" << 83 << -1 << "kept";
        QTest::newRow("running function from M1")
            << plain << "{\"M1\":{\"mFunction\":15},\"M2\":{\"mShortcuts\":\"Ctrl+Shift+S\"}}" << 83 << 15
            << "kept";
        QTest::newRow("only M3 url") << plain << "{\"M3\":{\"mUrl\":\"https://m3.test\"},\"extra\":1}" << 0
                                     << -1 << "https://m3.test";
        QTest::newRow("not JSON") << plain << "{" << 0 << -1 << "kept";
    }
    void write()
    {
        QFETCH(QString, general);
        QFETCH(QString, request);
        QFETCH(int, m2Key);
        QFETCH(int, m1Function);
        QFETCH(QString, m3Url);
        showKeyboard();
        m_keyboard->setText(QStringLiteral("mKey_shortcut_Str"), general);
        m_keyboard->setValue(QStringLiteral("mKey_shortcut_key"), 83);
        m_keyboard->setText(QStringLiteral("m3keyBoard_url"), QStringLiteral("kept"));
        m_keyboard->setValue(QStringLiteral("mKey_shortcut_modifiers"), 0x06000000);
        const RestfulResult result = call(setMethod, {{"mkeyboardFunctions", request}});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("获取成功"));
        QCOMPARE(result.dataObject, QJsonDocument::fromJson(request.toUtf8()).object());
        QCOMPARE(m_keyboard->m2keyBoard_shortcut_key, m2Key);
        QCOMPARE(m_keyboard->m2keyBoard_shortcut_modifiers, m2Key ? 0x06000000 : 0);
        QCOMPARE(m_keyboard->m1keyBoard_function, m1Function);
        QCOMPARE(m_keyboard->m3keyBoard_url, m3Url);
    }
};

KELVARIN_TEST_MAIN(TestHandleKeyBoard)
#include "tst_app_handle_keyboard.moc"
