#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/ContextContainer.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpClient.h"
#include "util/AppHelper.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace KelvarinTest;

namespace {

// How long an answer of the local server may take on a loaded machine; only a failing run waits it out.
constexpr int kAnswerWait = 30000;

// What the release of a context did, in order.
QStringList releaseSteps;

// A listener that, when stopped, still reads the hardware record and the logic it works with.
class OrderListener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListen() override {}
    void stopListen() override
    {
        if (throwOnStop)
            throw std::runtime_error("stop failed");
        releaseSteps << QStringLiteral("stop ") + context()->device->key;
        if (context()->logic)
            releaseSteps << QStringLiteral("logic alive");
    }
    ~OrderListener() override { releaseSteps << QStringLiteral("listener deleted"); }
    bool throwOnStop = false;
};

class OrderLogic : public IDeviceLogic
{
public:
    explicit OrderLogic(DeviceContext *context) : m_context(context) {}
    ~OrderLogic() override
    {
        releaseSteps << QStringLiteral("logic deleted, device ") + m_context->device->key;
    }

private:
    DeviceContext *m_context;
};

class OrderFunctionImpl : public FunctionImpl
{
public:
    using FunctionImpl::FunctionImpl;
    ~OrderFunctionImpl() override { releaseSteps << QStringLiteral("dispatcher deleted"); }
};

class Binder : public IContextBinder
{
public:
    Binder(const QString &name, QStringList *calls) : m_name(name), m_calls(calls) {}
    void setContext(DeviceContext *context) override
    {
        *m_calls << m_name + QStringLiteral(".setContext");
        IContextBinder::setContext(context);
    }
    void onContextChanged() override { *m_calls << m_name + QStringLiteral(".onContextChanged"); }

private:
    QString m_name;
    QStringList *m_calls;
};

} // namespace

// The device context: its switches, its release order, its binders and the user-id request.
class TestDeviceContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void newContextDefaults();
    void functionSwitches_data();
    void functionSwitches();
    void voiceFunctionRunning_data();
    void voiceFunctionRunning();
    void settingValue();
    void binderPassesContextToChildren();
    void releaseStopsListenerBeforeRecord();
    void releaseGoesOnAfterAnException();
    void userIdAnswers_data();
    void userIdAnswers();
    void userIdRequestRefused();
    void userIdUsesNetworkAddressWithoutSerial();
    void userIdAnswerAfterContextIsGone();
    void ensureServerAuthUserId();

private:
    DeviceContext *contextWithToken(const QString &serial);
    FakeHttpServer m_server;
    const QByteArray m_path = "/api//api-product/generic/device/updateUserId";
};

void TestDeviceContext::initTestCase()
{
    QVERIFY(m_server.isListening());
    // The client takes the API base once, on first use.
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    QCOMPARE(MainClientV2::instance()->baseUrl, m_server.baseUrl() + QStringLiteral("/api/"));
}

// A request still in flight when the program ends leaves the network thread's objects behind.
void TestDeviceContext::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, kAnswerWait);
}

void TestDeviceContext::newContextDefaults()
{
    const DeviceContext context;
    QCOMPARE(context.deviceType, 3);
    QVERIFY(!context.factory && !context.device && !context.logic && !context.listener &&
            !context.systemListener);
    QVERIFY(!context.setting && !context.audioDevice && !context.functionImpl && !context.speakerFunc);
    QVERIFY(!context.productInfo() && !context.deviceIdent() && !context.selectedAction.load());
    QVERIFY(!context.deferTyping);
    QVERIFY(context.deviceToken.load().isEmpty() && !context.deviceToken.load().isNull());
    QVERIFY(context.userId.load().isEmpty() && !context.userId.load().isNull());
    QVERIFY(context.currentMessage.isNull());
    QVERIFY(!context.isVoiceFunctionRunning());
    QVERIFY(context.isFunctionEnabled(true, QStringLiteral("enable_hid")));
}

void TestDeviceContext::functionSwitches_data()
{
    QTest::addColumn<QString>("enable");
    QTest::addColumn<QString>("disable");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");

    QTest::newRow("listed in both") << "enable_hid"
                                    << "enable_hid" << true << "enable_hid" << true;
    QTest::newRow("disabled only") << ""
                                   << "a,enable_hid" << true << "enable_hid" << false;
    QTest::newRow("capital letters") << "ENABLE_HID"
                                     << "" << false << "enable_hid" << true;
    QTest::newRow("inside a longer word") << "x_enable_hid_y"
                                          << "" << false << "enable_hid" << true;
    QTest::newRow("not listed keeps default") << "is_usbhelper"
                                              << "" << false << "enable_hid" << false;
}

void TestDeviceContext::functionSwitches()
{
    QFETCH(QString, enable);
    QFETCH(QString, disable);
    QFETCH(bool, defaultValue);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    auto product = std::make_shared<ProductInfo>();
    product->enableFunctions = enable;
    product->disableFunctions = disable;
    DeviceContext context;
    context.setCatalogueMatch(product, std::make_shared<const DeviceIdentifier>());
    QCOMPARE(context.isFunctionEnabled(defaultValue, name), expected);
}

void TestDeviceContext::voiceFunctionRunning_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("running");
    QTest::newRow("translation typing started") << 8 << 1 << true;
    QTest::newRow("translation typing, start and stop bits") << 8 << 3 << true;
    QTest::newRow("translation typing stopped") << 8 << 2 << false;
    QTest::newRow("screenshot translation") << 9 << 1 << false;
    QTest::newRow("voice typing") << 7 << 1 << true;
    QTest::newRow("voice search") << 16 << 0x10001 << true;
    QTest::newRow("action 0") << 0 << 1 << true;
}

void TestDeviceContext::voiceFunctionRunning()
{
    QFETCH(int, action);
    QFETCH(int, flags);
    QFETCH(bool, running);
    DeviceContext context;
    context.currentAction = static_cast<KelvarinActionType>(action);
    context.currentFlags = static_cast<KelvarinFunctionFlags>(flags);
    QCOMPARE(context.isVoiceFunctionRunning(), running);
}

void TestDeviceContext::settingValue()
{
    QStringList calls;
    Binder orphan(QStringLiteral("o"), &calls);
    QVERIFY(!orphan.settingValue(QStringLiteral("mKey_function")).isValid());
    DeviceContext context;
    orphan.setContext(&context);
    QVERIFY(!orphan.settingValue(QStringLiteral("mKey_function")).isValid());
    BaseSetting setting;
    setting.mKey_function = 9;
    context.setting = &setting;
    QCOMPARE(orphan.settingValue(QStringLiteral("mKey_function")).toInt(), 9);
    QVERIFY(!orphan.settingValue(QStringLiteral("noSuchMember")).isValid());
    context.setting = nullptr;
}

void TestDeviceContext::binderPassesContextToChildren()
{
    QStringList calls;
    Binder parent(QStringLiteral("P"), &calls);
    Binder a(QStringLiteral("A"), &calls);
    Binder b(QStringLiteral("B"), &calls);
    DeviceContext context;
    parent.setContext(&context);
    QCOMPARE(calls, QStringList{"P.setContext"});
    calls.clear();
    parent.addChild(&a);
    parent.addChild(&b);
    parent.setContext(&context);
    QCOMPARE(calls, (QStringList{"P.setContext", "A.setContext", "A.onContextChanged", "B.setContext",
                                 "B.onContextChanged"}));
    QCOMPARE(b.context(), &context);
}

void TestDeviceContext::releaseStopsListenerBeforeRecord()
{
    releaseSteps.clear();
    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo();
    context->device->key = QStringLiteral("K");
    context->logic = new OrderLogic(context);
    context->listener = new OrderListener(context);
    new OrderFunctionImpl(nullptr, context);
    QVERIFY(context->functionImpl);
    delete context;
    QCOMPARE(releaseSteps,
             (QStringList{"stop K", "logic alive", "dispatcher deleted", "logic deleted, device K"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(releaseSteps.last(), QStringLiteral("listener deleted"));

    delete new DeviceContext(); // nothing to release
}

void TestDeviceContext::releaseGoesOnAfterAnException()
{
    releaseSteps.clear();
    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo();
    context->device->key = QStringLiteral("K");
    context->logic = new OrderLogic(context);
    auto *listener = new OrderListener(context);
    listener->throwOnStop = true;
    context->listener = listener;
    LogCapture log;
    delete context; // LeakSanitizer: the logic and the record are released all the same
    QCOMPARE(log.linesAt(QsLogging::FatalLevel, QStringLiteral("Exception Happen!!")).size(), 1);
    QVERIFY(releaseSteps.contains(QStringLiteral("logic deleted, device K")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

DeviceContext *TestDeviceContext::contextWithToken(const QString &serial)
{
    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo();
    context->device->serialNumber = serial;
    context->deviceToken = QStringLiteral("tok-1");
    return context;
}

void TestDeviceContext::userIdAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("logged");

    QTest::newRow("text 0")
        << QByteArray("{\"resp_code\":\"0\",\"resp_msg\":\"ok\",\"datas\":{\"oauthId\":\"u-42\"}}") << 200
        << "u-42"
        << "serverAuthUserId -  u-42";
    QTest::newRow("number 0") << QByteArray(
                                     "{\"resp_code\":0,\"resp_msg\":\"ok\",\"datas\":{\"oauthId\":\"u-42\"}}")
                              << 200 << ""
                              << "updateAuthUserId failed: ok";
    QTest::newRow("refused") << QByteArray("{\"resp_code\":\"401\",\"resp_msg\":\"bad token\"}") << 200 << ""
                             << "updateAuthUserId failed: bad token";
    QTest::newRow("not json") << QByteArray("<html>") << 200 << ""
                              << "updateAuthUserId failed:";
    QTest::newRow("server error") << QByteArray("{}") << 500 << ""
                                  << "updateAuthUserId error:";
}

void TestDeviceContext::userIdAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, userId);
    QFETCH(QString, logged);

    m_server.reset();
    m_server.enqueue(m_path, FakeHttpReply::json(answer, status));
    std::unique_ptr<DeviceContext> context(contextWithToken(QStringLiteral("SN-ABC")));
    LogCapture log;
    context->updateAuthUserId();
    QVERIFY(m_server.waitForRequests(1));
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, m_path);
    QCOMPARE(QJsonDocument::fromJson(request.body).object(),
             (QJsonObject{{"deviceToken", "tok-1"}, {"oauthId", "sn-abc"}}));
    QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(logged).isEmpty(), kAnswerWait);
    QCOMPARE(context->serverAuthUserId, userId);
    QCOMPARE(context->userId, userId);
}

void TestDeviceContext::userIdRequestRefused()
{
    m_server.reset();
    std::unique_ptr<DeviceContext> context(contextWithToken(QStringLiteral("SN")));
    context->deviceToken = QString();
    LogCapture log;
    context->updateAuthUserId();
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel,
                         QStringLiteral("获取userid失败, updateAuthUserId 函数参数存在问题"))
                 .size(),
             1);
    QVERIFY(!MainClientV2::instance()->updateUserId(QStringLiteral("x"), nullptr));
    QVERIFY(!MainClientV2::instance()->updateUserId(QString(), context.get()));

    context->deviceToken = QStringLiteral("tok");
    context->serverAuthUserId = QStringLiteral("known");
    QVERIFY(!MainClientV2::instance()->updateUserId(QStringLiteral("x"), context.get()));
    context->updateAuthUserId(); // an id is known: nothing is asked
    QCOMPARE(log.linesAt(QsLogging::DebugLevel, QStringLiteral("serverAuthUserId -  known")).size(), 1);
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestDeviceContext::userIdUsesNetworkAddressWithoutSerial()
{
    const QString mac = AppHelper::getMacAddress();
    if (mac.isEmpty())
        QSKIP("no active network interface");
    m_server.reset();
    m_server.enqueue(m_path, FakeHttpReply::json("{\"resp_code\":\"0\",\"datas\":{\"oauthId\":\"m\"}}"));
    std::unique_ptr<DeviceContext> context(contextWithToken(QString()));
    context->updateAuthUserId();
    QVERIFY(m_server.waitForRequests(1));
    const QString sent =
        QJsonDocument::fromJson(m_server.lastRequest().body).object().value("oauthId").toString();
    QCOMPARE(sent, mac.toLower().remove(QLatin1Char(':')));
    QTRY_COMPARE_WITH_TIMEOUT(context->userId, QStringLiteral("m"), kAnswerWait);
}

void TestDeviceContext::userIdAnswerAfterContextIsGone()
{
    m_server.reset();
    FakeHttpReply late = FakeHttpReply::json("{\"resp_code\":\"0\",\"datas\":{\"oauthId\":\"late\"}}");
    late.hold = true;
    m_server.enqueue(m_path, late);
    DeviceContext *context = contextWithToken(QStringLiteral("SN"));
    context->updateAuthUserId();
    QVERIFY(m_server.waitForRequests(1));
    delete context; // AddressSanitizer: the answer must not write into the freed context
    LogCapture log;
    m_server.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("[结束] 成功")).isEmpty(), kAnswerWait);
    QVERIFY(log.linesWith(QStringLiteral("serverAuthUserId - ")).isEmpty());
}

void TestDeviceContext::ensureServerAuthUserId()
{
    m_server.reset();
    std::unique_ptr<DeviceContext> context(contextWithToken(QStringLiteral("SN")));
    context->serverAuthUserId = QStringLiteral("s-1");
    QCOMPARE(context->ensureServerAuthUserId(), QStringLiteral("s-1"));
    QCOMPARE(context->userId, QStringLiteral("s-1"));

    std::unique_ptr<DeviceContext> unknown(contextWithToken(QStringLiteral("SN2")));
    m_server.enqueue(m_path, FakeHttpReply::json("{\"resp_code\":\"0\",\"datas\":{\"oauthId\":\"n\"}}"));
    LogCapture log;
    QCOMPARE(unknown->ensureServerAuthUserId(), QString());
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("获取UserId失败, 再次获取")).size(), 1);
    QVERIFY(m_server.waitForRequests(1));
    QTRY_COMPARE_WITH_TIMEOUT(unknown->ensureServerAuthUserId(), QStringLiteral("n"), kAnswerWait);
}

KELVARIN_TEST_MAIN(TestDeviceContext)
#include "tst_app_device_context.moc"
