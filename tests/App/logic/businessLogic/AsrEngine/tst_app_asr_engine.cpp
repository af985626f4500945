#include "FakeAsrEngine.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "Tool/Util.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "util/AppHelper.h"

#include <QNetworkProxy>
#include <QRegularExpression>
#include <QThread>
#include <QWebSocket>

using KelvarinTest::FakeAsrEngine;
using KelvarinTest::LogCapture;

namespace {

class FlagCallback : public IAsrCallback
{
public:
    explicit FlagCallback(bool *deleted) : m_deleted(deleted) {}
    ~FlagCallback() override { *m_deleted = true; }
    void onAsrResult(IAsrEngine *, const AsrResult &) override {}

private:
    bool *m_deleted;
};

} // namespace

class TestAsrEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        IAsrEngine::registerMetaTypes();
        QVERIFY(QMetaType::type("IAsrEngine::AsrEngineState") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("AsrResult") != QMetaType::UnknownType);
    }

    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
        RunEnv::area = 0;
    }

    void randomIdShape_data();
    void randomIdShape();
    void authIdPaddedAndCached();
    void wpgsEnabled_data();
    void wpgsEnabled();
    void proxies_data();
    void proxies();
    void customProxyMadeOnce();
    void stateCheckOneTimer();
    void stateCheckFromWorkerRunsOnAppThread();
    void defaultEngineStateReport();
    void names();
    void resultLogForm();
    void noWssOnlyAsTheUserSetIt();
    void callbackOwnedByEngine();
    void constructorTakesReconnectInterval();
};

void TestAsrEngine::randomIdShape_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("8") << 8;
    QTest::newRow("76, one UUID") << 76;
    QTest::newRow("100, two UUIDs") << 100;
    QTest::newRow("0") << 0;
}

void TestAsrEngine::randomIdShape()
{
    QFETCH(int, length);
    const QString id = IAsrEngine::randomId(length);
    QCOMPARE(id.size(), length);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(id).hasMatch());
    if (length >= 2)
        QVERIFY(id.startsWith(QLatin1String("7B")));
    if (length >= 8)
        QVERIFY(IAsrEngine::randomId(length) != id);
}

void TestAsrEngine::authIdPaddedAndCached()
{
    FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
    DeviceContext context;
    engine.setContext(&context);

    // Unknown yet (the context asks the server, here a closed loopback port): padded, but not
    // cached, so the next call asks again.
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:9"));
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    QCOMPARE(engine.authId(), QString(32, QLatin1Char('0')));

    context.serverAuthUserId = QStringLiteral("abcdefghij");
    QCOMPARE(engine.authId(), QString(22, QLatin1Char('0')) + QStringLiteral("abcdefghij"));
    context.userId = QStringLiteral("changed");
    QCOMPARE(engine.authId(), QString(22, QLatin1Char('0')) + QStringLiteral("abcdefghij"));

    FakeAsrEngine longId(QStringLiteral("ws://127.0.0.1:9/"));
    longId.setContext(&context);
    context.userId = QString(40, QLatin1Char('x'));
    QCOMPARE(longId.authId(), QString(40, QLatin1Char('x')));
}

void TestAsrEngine::wpgsEnabled_data()
{
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<bool>("withSetting");
    QTest::addColumn<int>("outputMode");
    QTest::addColumn<bool>("wpgs");
    QTest::addColumn<bool>("expected");
    QTest::newRow("no context") << false << false << 0 << false << true;
    QTest::newRow("no setting record") << true << false << 0 << false << true;
    QTest::newRow("output mode 0 wins") << true << true << 0 << true << false;
    QTest::newRow("mode 1, wpgs on") << true << true << 1 << true << true;
    QTest::newRow("mode 1, wpgs off") << true << true << 1 << false << false;
}

void TestAsrEngine::wpgsEnabled()
{
    QFETCH(bool, withContext);
    QFETCH(bool, withSetting);
    QFETCH(int, outputMode);
    QFETCH(bool, wpgs);
    QFETCH(bool, expected);
    FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
    DeviceContext context;
    BaseSetting setting;
    setting.asr_typingOutputMode = outputMode;
    setting.asr_enableWpgs = wpgs;
    if (withSetting)
        context.setting = &setting;
    if (withContext)
        engine.setContext(&context);
    QCOMPARE(engine.wpgsEnabled(), expected);
    context.setting = nullptr;
}

void TestAsrEngine::proxies_data()
{
    QTest::addColumn<bool>("useCustom");
    QTest::addColumn<QString>("customText");
    QTest::addColumn<bool>("productProxy");
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("proxyServer");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    const int none = QNetworkProxy::NoProxy;
    const int http = QNetworkProxy::HttpProxy;
    const int deflt = QNetworkProxy::DefaultProxy;
    QTest::newRow("custom off: explicitly none") << false << "" << false << 2 << "" << none << "" << 0 << ""
                                                 << "";
    QTest::newRow("valid custom proxy") << true << "proxy.test:8080:alice:s3cret" << false << 2 << "" << http
                                        << "proxy.test" << 8080 << "alice"
                                        << "s3cret";
    QTest::newRow("invalid custom text: Qt's default")
        << true << "proxy.test" << false << 2 << "" << deflt << "" << 0 << ""
        << "";
    QTest::newRow("product proxy without port")
        << false << "" << true << 2 << "10.1.2.3" << http << "10.1.2.3" << 3128 << ""
        << "";
    QTest::newRow("product proxy with port")
        << false << "" << true << 2 << "10.1.2.3:8888" << http << "10.1.2.3" << 8888 << ""
        << "";
    QTest::newRow("product proxy only overseas")
        << false << "" << true << 1 << "10.1.2.3:8888" << none << "" << 0 << ""
        << "";
    QTest::newRow("product proxy, empty text") << false << "" << true << 2 << "" << none << "" << 0 << ""
                                               << "";
    QTest::newRow("custom wins over product") << true << "proxy.test:8080:alice:s3cret" << true << 2
                                              << "10.1.2.3:8888" << http << "proxy.test" << 8080 << "alice"
                                              << "s3cret";
}

void TestAsrEngine::proxies()
{
    QFETCH(bool, useCustom);
    QFETCH(QString, customText);
    QFETCH(bool, productProxy);
    QFETCH(int, area);
    QFETCH(QString, proxyServer);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);

    Configurations::get()->setUseCustomProxy(useCustom);
    QVERIFY(Configurations::get()->setCustomProxyServer(customText));
    Configurations::get()->setProxyServer(proxyServer);
    RunEnv::area = area;
    auto product = std::make_shared<ProductInfo>();
    product->useProxy = productProxy;
    DeviceContext context;
    context.setCatalogueMatch(product, nullptr);

    LogCapture log;
    FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
    engine.setContext(&context);
    const QNetworkProxy proxy = engine.socket()->proxy();
    QCOMPARE(int(proxy.type()), type);
    QCOMPARE(proxy.hostName(), host);
    QCOMPARE(int(proxy.port()), port);
    QCOMPARE(proxy.user(), user);
    QCOMPARE(proxy.password(), password);
    QCOMPARE(engine.proxy() != nullptr, type == QNetworkProxy::HttpProxy);
    // Proxy lines name host and port only.
    if (!password.isEmpty())
        QVERIFY(log.linesWith(password).isEmpty());
    if (type == QNetworkProxy::HttpProxy)
        QCOMPARE(log.linesWith(QStringLiteral("proxy host:")).size(), 1);
}

void TestAsrEngine::customProxyMadeOnce()
{
    Configurations::get()->setUseCustomProxy(true);
    QVERIFY(Configurations::get()->setCustomProxyServer(QStringLiteral("proxy.test:8080:alice:s3cret")));
    FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
    QNetworkProxy *first = engine.proxy();
    QVERIFY(first);
    QVERIFY(Configurations::get()->setCustomProxyServer(QStringLiteral("other.test:9090:bob:pw")));
    QScopedPointer<QWebSocket> second(engine.createWebSocket(QStringLiteral("ws://127.0.0.1:9/")));
    QCOMPARE(engine.proxy(), first);
    QCOMPARE(second->proxy().hostName(), QStringLiteral("proxy.test"));
}

void TestAsrEngine::stateCheckOneTimer()
{
    FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
    LogCapture log;
    engine.enableStateCheck(false); // no timer: nothing happens
    QVERIFY(!engine.stateCheckEnabled());
    engine.enableStateCheck(true);
    engine.enableStateCheck(true);
    QVERIFY(engine.stateCheckEnabled());
    QCOMPARE(engine.stateCheckInterval(), 5000);
    QCOMPARE(log.linesWith(QStringLiteral("创建状态检查定时器")).size(), 1);
    QCOMPARE(log.linesWith(QStringLiteral("启用引擎状态检查，间隔:")).size(), 1);
    engine.enableStateCheck(true, 700);
    QCOMPARE(engine.stateCheckInterval(), 700);
    engine.enableStateCheck(false);
    QVERIFY(!engine.stateCheckEnabled());
    QCOMPARE(log.linesWith(QStringLiteral("禁用引擎状态检查，已删除定时器")).size(), 1);
    // Destroyed with a running timer.
    engine.enableStateCheck(true);
}

void TestAsrEngine::stateCheckFromWorkerRunsOnAppThread()
{
    FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
    QSignalSpy checked(&engine, &IAsrEngine::stateCheckCompleted);
    LogCapture log;
    QThread *worker = Util::runInThread([&engine] { engine.enableStateCheck(true, 10); });
    Q_UNUSED(worker);
    QTRY_VERIFY_WITH_TIMEOUT(engine.stateCheckEnabled(), 10000);
    QCOMPARE(log.linesWith(QStringLiteral("不在主线程，转到主线程执行")).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 10000);
    engine.enableStateCheck(false);
}

void TestAsrEngine::defaultEngineStateReport()
{
    FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
    QSignalSpy checked(&engine, &IAsrEngine::stateCheckCompleted);
    engine.enableStateCheck(true, 10);
    QTRY_VERIFY_WITH_TIMEOUT(checked.size() >= 2, 10000);
    engine.enableStateCheck(false);
    for (const auto &args : qAsConst(checked)) {
        QCOMPARE(args.at(0).value<IAsrEngine::AsrEngineState>(), IAsrEngine::Unknown);
        QCOMPARE(args.at(1).toBool(), false);
        QCOMPARE(args.at(2).toString(), QString());
    }
}

void TestAsrEngine::names()
{
    QCOMPARE(IAsrEngine::moduleActionName(IAsrEngine::NoAction), QStringLiteral("NoAction"));
    QCOMPARE(IAsrEngine::moduleActionName(IAsrEngine::ToStop), QStringLiteral("ToStop"));
    QCOMPARE(IAsrEngine::moduleActionName(static_cast<IAsrEngine::AsrModuleAction>(9)), QString());
    QCOMPARE(IAsrEngine::socketStateName(QAbstractSocket::ConnectedState), QStringLiteral("ConnectedState"));
    QCOMPARE(IAsrEngine::socketErrorName(QAbstractSocket::RemoteHostClosedError),
             QStringLiteral("RemoteHostClosedError"));
    QCOMPARE(IAsrEngine::socketErrorName(static_cast<QAbstractSocket::SocketError>(12345)), QString());
}

void TestAsrEngine::resultLogForm()
{
    AsrResult fresh;
    QCOMPARE(fresh.logText(), QStringLiteral(",text : ,finishText : ,isCorrectFinish : false,isFinish : -1"));
    AsrResult r;
    r.text = QStringLiteral("你好");
    r.finishText = QStringLiteral("你好");
    r.isCorrectFinish = true;
    r.isFinish = 1;
    r.content = QStringLiteral("not logged");
    QCOMPARE(r.logText(),
             QStringLiteral(",text : 你好,finishText : 你好,isCorrectFinish : true,isFinish : 1"));
}

void TestAsrEngine::noWssOnlyAsTheUserSetIt()
{
    QCOMPARE(IAsrEngine::serviceUrl(QStringLiteral("wss://h/x")), QStringLiteral("wss://h/x"));
    Configurations::get()->setNoWss(true);
    QCOMPARE(IAsrEngine::serviceUrl(QStringLiteral("wss://h/x")), QStringLiteral("ws://h/x"));
    QCOMPARE(IAsrEngine::serviceUrl(QStringLiteral("https://h/x")), QStringLiteral("https://h/x"));
    Configurations::get()->setNoWss(false);
}

void TestAsrEngine::callbackOwnedByEngine()
{
    bool firstDeleted = false;
    bool secondDeleted = false;
    {
        FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
        engine.setCallback(new FlagCallback(&firstDeleted));
        engine.setCallback(new FlagCallback(&secondDeleted));
        QVERIFY(firstDeleted);
        QVERIFY(!secondDeleted);
    }
    QVERIFY(secondDeleted);
}

void TestAsrEngine::constructorTakesReconnectInterval()
{
    FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
    QCOMPARE(engine.reconnectInterval(), 58);
    QCOMPARE(engine.moduleAction(), IAsrEngine::NoAction);
    QCOMPARE(engine.engineType(), Engines::XF_ASR);
    QVERIFY(!engine.languageSetting());
}

KELVARIN_TEST_MAIN(TestAsrEngine)
#include "tst_app_asr_engine.moc"
