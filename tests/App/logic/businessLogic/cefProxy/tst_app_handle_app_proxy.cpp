// The proxy methods of the application area, asked as a local page asks them: the proxy list
// over the speed-test helper and the proxy-test probe (this test's plug-in folder), the custom
// proxy stored, read back and applied to a real tinyproxy.
#include "FakeHttpServer.h"
#include "LangHelper.h"
#include "LogCapture.h"
#include "ProgramRun.h"
#include "ProxyTestInterface.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "TinyProxy.h"
#include "browser/BrowserConfig.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"
#include "util/SpeedTestHelper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSettings>

#include <memory>

using namespace KelvarinTest;

namespace {

const QUrl pageOrigin(QStringLiteral("zarn-pages://qcefviewdoc/common/index.html"));

struct Answer
{
    QString response;
    int error = 0;
    QJsonObject json() const { return QJsonDocument::fromJson(response.toUtf8()).object(); }
    int code() const { return json().value(QStringLiteral("code")).toInt(-99); }
    QString message() const { return json().value(QStringLiteral("message")).toString(); }
    QJsonObject data() const
    {
        return QJsonDocument::fromJson(json().value(QStringLiteral("data")).toString().toUtf8()).object();
    }
};

Answer ask(const QString &request, const QUrl &origin = pageOrigin)
{
    auto answer = std::make_shared<Answer>();
    auto count = std::make_shared<int>(0);
    CefProxy::instance()->dispatchQuery(origin, request,
                                        [answer, count](bool, const QString &response, int error) {
                                            ++*count;
                                            answer->response = response;
                                            answer->error = error;
                                        });
    if (!QTest::qWaitFor([&] { return *count >= 1; }, 60000))
        answer->response = QStringLiteral("(no answer)");
    return *answer;
}

QString compact(const QJsonValue &value)
{
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
}

QVariant iniValue(const QString &key)
{
    return QSettings(Configurations::filePath(), QSettings::IniFormat).value(key);
}

} // namespace

class TestHandleAppProxy : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeviceContext> m_device;
    ProductInfoPtr m_product;
    QStringList m_questions;
    int m_answer = QMessageBox::No;

    QObject *probe() { return proxyTestLoader()->instance; }

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        BridgeOriginPolicy policy;
        policy.localPagesUrl = localPagesUrl();
        policy.trustedHosts << QStringLiteral("www.kelvarin.example");
        CefProxy::instance()->setOriginPolicy(policy);
        // The proxy test goes through the AIUI engine.
        Engines::get()->addEngine(QStringLiteral("c3e17d90"), QStringLiteral("AIUI"), QStringLiteral("app"),
                                  QStringLiteral("key"), QStringLiteral("secret"), Engines::AIUI,
                                  Engines::ASR);
        QVERIFY(SpeedTestHelper::getInstance()->proxyTestAvailable());
        QUIHelper::setMessageBoxHandler([this](const QString &text, int) {
            m_questions << text;
            return m_answer;
        });

        m_product = std::make_shared<ProductInfo>();
        m_product->useProxy = true;
        m_device = std::make_unique<DeviceContext>();
        m_device->setCatalogueMatch(m_product, std::make_shared<DeviceIdentifier>());
        m_device->device = new DeviceHardwareInfo;
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = m_device.get();
    }

    void cleanupTestCase()
    {
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    // Runs first: the key file is read at its first use. A proxy that cannot be stored is refused
    // and changes nothing.
    void unstorableProxyChangesNothing()
    {
        const QString keyFile = AppHelper::GetAppDataPath() + QStringLiteral("/config/user.key");
        QVERIFY(QDir().mkpath(QFileInfo(keyFile).path()));
        {
            QFile key(keyFile);
            QVERIFY(key.open(QIODevice::WriteOnly));
            key.write("short");
        }
        Configurations *configurations = Configurations::get();
        configurations->appConfig.customProxyServer = QStringLiteral("old.example:1::");
        configurations->appConfig.useCustomProxy = false;
        configurations->appConfig.cefUseCustomProxy = false;
        const QVariant storedBefore = iniValue(QStringLiteral("/Setting/CustomProxyServer"));
        m_questions.clear();
        for (const QString &request :
             {QStringLiteral(
                  "app/setCustomProxyServer?useCustomProxy=1&host=proxy.example&port=3128&user=u&pwd=p"),
              QStringLiteral(
                  "app/setCustomProxyServer?browserUseCustomProxy=1&host=proxy.example&port=3128")}) {
            const Answer answer = ask(request);
            QCOMPARE(answer.code(), 1);
            const AppConfig config = configurations->snapshot();
            QCOMPARE(config.customProxyServer, QStringLiteral("old.example:1::"));
            QVERIFY(!config.useCustomProxy);
            QVERIFY(!config.cefUseCustomProxy);
            QVERIFY(!iniValue(QStringLiteral("/Setting/UseCustomProxy")).toBool());
            QVERIFY(!iniValue(QStringLiteral("/Setting/CefUseCustomProxy")).toBool());
            QCOMPARE(iniValue(QStringLiteral("/Setting/CustomProxyServer")), storedBefore);
            QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
            QVERIFY(m_questions.isEmpty());
        }
        QVERIFY(QFile::remove(keyFile));
    }

    void proxyList_data()
    {
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<QVariantMap>("latencies");
        QTest::addColumn<bool>("autoSet");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QString>("entries"); // ' for ", {auto} for the automatic text
        QTest::newRow("the Part's case")
            << true << "p1;p2" << QVariantMap{{"p1", 80}, {"p2", -1}} << true << "成功获取" << true
            << "[{'ip':'auto','latency':80,'name':'{auto}(A "
               "80ms)'},{'ip':'p1','latency':80,'name':'A(80ms)'},"
               "{'ip':'p2','latency':-1,'name':'B(NaN)'}]";
        QTest::newRow("missing from the test")
            << true << "p1;p2" << QVariantMap{{"p1", 80}} << true << "成功获取" << true
            << "[{'ip':'auto','latency':80,'name':'{auto}(A "
               "80ms)'},{'ip':'p1','latency':80,'name':'A(80ms)'},"
               "{'ip':'p2','latency':-1,'name':'B'}]";
        QTest::newRow("zero on the current")
            << true << "p1;p2" << QVariantMap{{"p1", 0}, {"p2", 5}} << true << "成功获取" << true
            << "[{'ip':'auto','latency':-1,'name':'{auto}'},{'ip':'p1','latency':0,'name':'A(0ms)'},"
               "{'ip':'p2','latency':5,'name':'B(5ms)'}]";
        QTest::newRow("automatic choice off")
            << true << "p1;p2" << QVariantMap{{"p1", 80}, {"p2", -1}} << false << "成功获取" << true
            << "[{'ip':'auto','latency':-1,'name':'{auto}'},{'ip':'p1','latency':80,'name':'A(80ms)'},"
               "{'ip':'p2','latency':-1,'name':'B(NaN)'}]";
        QTest::newRow("empty list") << true << "" << QVariantMap{} << true << "成功获取" << true << "[]";
        QTest::newRow("product without proxies") << false << "p1;p2" << QVariantMap{{"p1", 80}} << true
                                                 << "无权限获取代理服务器列表" << false << "[]";
    }
    void proxyList()
    {
        QFETCH(bool, permitted);
        QFETCH(QString, addresses);
        QFETCH(QVariantMap, latencies);
        QFETCH(bool, autoSet);
        QFETCH(QString, message);
        QFETCH(bool, display);
        QFETCH(QString, entries);
        m_product->useProxy = permitted;
        Configurations *configurations = Configurations::get();
        configurations->setProxyList(addresses);
        configurations->setValue(QStringLiteral("/Setting/ProxyNameList"), QStringLiteral("A;B"));
        configurations->appConfig.proxyNameList = QStringLiteral("A;B");
        configurations->setProxyServer(QStringLiteral("p1"));
        configurations->setEnableProxyAutoSet(autoSet);
        probe()->setProperty("silent", false);
        probe()->setProperty("latencies", latencies);
        // The test's own result comes back, whatever the helper chose meanwhile.
        const Answer answer = ask(QStringLiteral("app/proxyList?refresh=1"));
        m_product->useProxy = true;
        QCOMPARE(answer.code(), 0);
        QCOMPARE(answer.message(), message);
        const QJsonObject data = answer.data();
        QCOMPARE(data.value(QStringLiteral("display")).toBool(), display);
        QString expected = entries;
        expected.replace(QLatin1Char('\''), QLatin1Char('"'));
        expected.replace(QLatin1String("{auto}"),
                         LangHelper::getUIString(QStringLiteral("i18n_automatic"), QStringLiteral("自动")));
        QCOMPARE(compact(data.value(QStringLiteral("data"))), expected);
    }

    void refreshWaitsForItsOwnTest()
    {
        QCOMPARE(Handle_App::proxyRefreshWaitMs(), 12000);
        Configurations::get()->setProxyList(QStringLiteral("p1;p2"));
        probe()->setProperty("silent", false);
        probe()->setProperty("latencies", QVariantMap{{"p1", 80}});
        QCOMPARE(ask(QStringLiteral("app/proxyList?refresh=true")).message(), QStringLiteral("成功获取"));
        // An earlier result is not taken for the new one: without an answer the wait ends in
        // "超时" (shortened here), code 0 and no payload.
        probe()->setProperty("silent", true);
        Handle_App::setProxyRefreshWaitMs(300);
        const Answer answer = ask(QStringLiteral("app/proxyList?refresh=1"));
        Handle_App::setProxyRefreshWaitMs(0);
        QCOMPARE(answer.code(), 0);
        QCOMPARE(answer.message(), QStringLiteral("超时"));
        QVERIFY(!answer.json().contains(QStringLiteral("data")));
        // "refresh" false reads the last result without a test.
        QCOMPARE(ask(QStringLiteral("app/proxyList?refresh=0")).message(), QStringLiteral("成功获取"));
        probe()->setProperty("silent", false);
    }

    void aDroppedTestLeavesLaterRefreshesAlone()
    {
        Configurations::get()->setProxyList(QStringLiteral("p1;p2"));
        probe()->setProperty("latencies", QVariantMap{{"p1", 80}});
        // A test whose result never comes: the plug-in drops it when the next one starts.
        probe()->setProperty("silent", true);
        QVERIFY(SpeedTestHelper::getInstance()->testProxyServers() > 0);
        probe()->setProperty("silent", false);
        for (int refresh = 0; refresh < 4; ++refresh) {
            const Answer answer = ask(QStringLiteral("app/proxyList?refresh=1"));
            QCOMPARE(answer.code(), 0);
            QCOMPARE(answer.message(), QStringLiteral("成功获取"));
        }
    }

    // A refresh queued behind busy workers when the program quits does not keep it from ending;
    // the workers' threads do not end while it leaves.
    void quittingWhileARefreshWaitsForAWorker()
    {
        UserFolders folders;
        ProgramRun program(folders, {}, QProcessEnvironment(),
                           QCoreApplication::applicationDirPath() +
                               QStringLiteral("/peer_proxy_refresh_quit"),
                           QString(), false);
        const int exitCode = program.finish(120000);
        QVERIFY2(exitCode == 0, qPrintable(program.report()));
        QVERIFY2(program.output.contains(QStringLiteral("queued\n")), qPrintable(program.report()));
        QVERIFY2(program.output.contains(QStringLiteral("answered ")), qPrintable(program.report()));
        QVERIFY2(
            program.output.contains(QStringLiteral("workers running %1\n").arg(IDistributor::workerLimit)),
            qPrintable(program.report()));
    }

    void customProxyValidation_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("message");
        QTest::newRow("no parameters") << "app/setCustomProxyServer"
                                       << "请求没有参数";
        QTest::newRow("blank host and port 70000")
            << "app/setCustomProxyServer?useCustomProxy=1&host=a%20b&port=70000"
            << "无效的地址格式： host无效  端口无效";
        QTest::newRow("port 0") << "app/setCustomProxyServer?useCustomProxy=true&host=h&port=0"
                                << "无效的地址格式：  端口无效";
        QTest::newRow("port not a number")
            << "app/setCustomProxyServer?browserUseCustomProxy=1&host=h&port=8o"
            << "无效的地址格式：  端口无效";
        QTest::newRow("host with a switch")
            << "app/setCustomProxyServer?useCustomProxy=1&host=h%20--x&port=80"
            << "无效的地址格式： host无效  ";
        QTest::newRow("host with a comma") << "app/setCustomProxyServer?useCustomProxy=1&host=h,x&port=80"
                                           << "无效的地址格式： host无效  ";
        QTest::newRow("colon in the password")
            << "app/setCustomProxyServer?useCustomProxy=1&useCustomProxy=1&host=h&port=80&user=u&pwd=a:b"
            << "无效的地址格式： 用户名和密码不能包含\":\"";
        QTest::newRow("off with a bad browser part")
            << "app/setCustomProxyServer?useCustomProxy=0&browserUseCustomProxy=1&host=h&port=0"
            << "无效的地址格式：  端口无效";
    }
    void customProxyValidation()
    {
        QFETCH(QString, request);
        QFETCH(QString, message);
        Configurations *configurations = Configurations::get();
        configurations->setCustomProxyServer(QStringLiteral("good.example:3128::"));
        configurations->setUseCustomProxy(true);
        configurations->setCefUseCustomProxy(false);
        const QVariant storedBefore = iniValue(QStringLiteral("/Setting/CustomProxyServer"));
        m_questions.clear();
        const Answer answer = ask(request);
        QCOMPARE(answer.code(), 1);
        QCOMPARE(answer.message(), message);
        // Nothing changed.
        QCOMPARE(configurations->snapshot().customProxyServer, QStringLiteral("good.example:3128::"));
        QCOMPARE(iniValue(QStringLiteral("/Setting/CustomProxyServer")), storedBefore);
        QVERIFY(configurations->snapshot().useCustomProxy);
        QVERIFY(!configurations->snapshot().cefUseCustomProxy);
        QVERIFY(m_questions.isEmpty());
    }

    void customProxyAppliesToTheProgram()
    {
        if (!TinyProxy::available())
            QSKIP("tinyproxy is not installed");
        TinyProxy proxy;
        QVERIFY2(proxy.start("alice", "s3cret"), qPrintable(proxy.errorString()));
        FakeHttpServer server;
        server.setDefaultReply("/hello", FakeHttpReply::text("hi"));
        QVERIFY(server.isListening());
        // Qt sends nothing for a loopback address through a proxy: the server is asked by this
        // machine's name, where that name is the loopback address.
        const QString name = QHostInfo::localHostName();
        const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
        if (name.isEmpty() || !addresses.contains(QHostAddress(QHostAddress::LocalHost)))
            QSKIP("this machine's name is not the loopback address");
        const QString target = QStringLiteral("http://%1:%2/hello").arg(name).arg(server.port());
        const auto fetch = [&target] {
            QNetworkAccessManager manager;
            QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(target)));
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(15000);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            delete reply;
            return status;
        };

        LogCapture log;
        Answer answer =
            ask(QStringLiteral(
                    "app/setCustomProxyServer?useCustomProxy=1&host=127.0.0.1&port=%1&user=alice&pwd=s3cret")
                    .arg(proxy.port()));
        QCOMPARE(answer.code(), 0);
        QCOMPARE(answer.message(), QStringLiteral("成功获取"));
        QCOMPARE(answer.data().value(QStringLiteral("pwd")).toString(), QStringLiteral("s3cret"));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(fetch(), 200);
        QVERIFY(server.lastRequest().header("Via").contains("tinyproxy"));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1String("s3cret")), qPrintable(line));

        // Read back as a local page reads it; the port is a text.
        answer = ask(QStringLiteral("app/getCustomProxyServer"));
        QCOMPARE(answer.code(), 0);
        const QJsonObject read = answer.data();
        QCOMPARE(read.value(QStringLiteral("useCustomProxy")).toBool(), true);
        QCOMPARE(read.value(QStringLiteral("host")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(read.value(QStringLiteral("port")), QJsonValue(QString::number(proxy.port())));
        QCOMPARE(read.value(QStringLiteral("user")).toString(), QStringLiteral("alice"));
        QCOMPARE(read.value(QStringLiteral("pwd")).toString(), QStringLiteral("s3cret"));
        // A trusted https page is refused.
        QCOMPARE(ask(QStringLiteral("app/getCustomProxyServer"),
                     QUrl(QStringLiteral("https://www.kelvarin.example/x")))
                     .error,
                 1);

        // Off: the next request goes direct.
        QCOMPARE(ask(QStringLiteral("app/setCustomProxyServer?useCustomProxy=0")).code(), 0);
        QVERIFY(!Configurations::get()->snapshot().useCustomProxy);
        QCOMPARE(fetch(), 200);
        QVERIFY(server.lastRequest().header("Via").isEmpty());

        // Empty user and password store host and port followed by two colons.
        QCOMPARE(ask(QStringLiteral("app/setCustomProxyServer?useCustomProxy=1&host=127.0.0.1&port=%1")
                         .arg(proxy.port()))
                     .code(),
                 0);
        QCOMPARE(Configurations::get()->snapshot().customProxyServer,
                 QStringLiteral("127.0.0.1:%1::").arg(proxy.port()));
        // tinyproxy asks for its credentials.
        QCOMPARE(fetch(), 407);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    void browserFlagAsksForARestart()
    {
        Configurations *configurations = Configurations::get();
        configurations->setCefUseCustomProxy(false);
        m_questions.clear();
        // Off while the browser does not use it: nothing, no question.
        Answer answer = ask(QStringLiteral("app/setCustomProxyServer?browserUseCustomProxy=0"));
        QCOMPARE(answer.code(), 0);
        QCOMPARE(answer.data(), QJsonObject({{"browserUseCustomProxy", "0"}}));
        QVERIFY(m_questions.isEmpty());
        // On: stored and asked; No keeps the program running, the flag applies at the next start.
        m_answer = QMessageBox::No;
        answer = ask(
            QStringLiteral("app/setCustomProxyServer?browserUseCustomProxy=1&host=proxy.example&port=3128"));
        QCOMPARE(answer.code(), 0);
        QCOMPARE(m_questions,
                 QStringList({LangHelper::getUIString(QStringLiteral("ifrestart"),
                                                      QStringLiteral("修改生效需要重启程序，是否重启?"))}));
        QVERIFY(configurations->snapshot().cefUseCustomProxy);
        QVERIFY(iniValue(QStringLiteral("/Setting/CefUseCustomProxy")).toBool());
        QCOMPARE(configurations->snapshot().customProxyServer, QStringLiteral("proxy.example:3128::"));
        // Off again while the browser uses it: asked again.
        answer = ask(QStringLiteral("app/setCustomProxyServer?browserUseCustomProxy=false"));
        QCOMPARE(answer.code(), 0);
        QCOMPARE(m_questions.size(), 2);
        QVERIFY(!configurations->snapshot().cefUseCustomProxy);
    }

    void unsplittableStoredProxyIsNotReported()
    {
        Configurations::get()->setCustomProxyServer(QStringLiteral("h:80:u:p:x"));
        const QJsonObject read = ask(QStringLiteral("app/getCustomProxyServer")).data();
        QVERIFY(read.contains(QStringLiteral("useCustomProxy")));
        QVERIFY(!read.contains(QStringLiteral("host")));
        QVERIFY(!read.contains(QStringLiteral("pwd")));
    }
};

KELVARIN_TEST_MAIN(TestHandleAppProxy)
#include "tst_app_handle_app_proxy.moc"
