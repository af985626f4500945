#include "FakeHttpServer.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BridgeChannel.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "qui/QUIHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWebEnginePage>

#include <memory>

using namespace KelvarinTest;

namespace {

const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

const QByteArray askingPage =
    "<html><head><title>settings</title><script>\n"
    "window.answers = {};\n"
    "window.ask = function (key, request) {\n"
    "  CallBridge.cefQuery({ request: request,\n"
    "    onSuccess: function (response) { answers[key] = { response: response }; },\n"
    "    onFailure: function (code, message) { answers[key] = { response: message }; } });\n"
    "};\n"
    "</script></head><body>settings</body></html>";

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    const bool ok = QTest::qWaitFor([&] { return done; }, 30000);
    Q_UNUSED(ok)
    return result;
}

QString jsString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

QString iniText(const QString &key)
{
    const QVariant value = QSettings(Configurations::filePath(), QSettings::IniFormat).value(key);
    return value.isValid() ? value.toString() : QStringLiteral("(absent)");
}

} // namespace

// The application settings methods as a local page asks them through the bridge object.
class TestHandleAppWebEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<BrowserContext> m_context;
    std::unique_ptr<CefViewWidget> m_view;
    std::unique_ptr<MainWindowCalls> m_window;
    std::unique_ptr<DeviceContext> m_device;
    FakeHttpServer m_server;
    int m_key = 0;

    // The page's answer {request, code, message, data}.
    QJsonObject ask(const QString &request)
    {
        const int key = ++m_key;
        evaluate(m_view->page(), QStringLiteral("ask(%1, %2); true").arg(key).arg(jsString(request)));
        const QString script = QStringLiteral("JSON.stringify(window.answers[%1] || null)").arg(key);
        QJsonObject answer;
        const bool ok = QTest::qWaitFor(
            [&] {
                answer =
                    QJsonDocument::fromJson(evaluate(m_view->page(), script).toString().toUtf8()).object();
                return !answer.isEmpty();
            },
            60000);
        Q_UNUSED(ok)
        return QJsonDocument::fromJson(answer.value("response").toString().toUtf8()).object();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(QFileInfo(Configurations::filePath()).absolutePath()));
        Configurations::get()->appConfig = Configurations::defaults();
        Configurations::get()->setApiScheme(QStringLiteral("http"));
        Configurations::get()->setAppServer(m_server.baseUrl().mid(7));
        m_window = std::make_unique<MainWindowCalls>();

        auto product = std::make_shared<ProductInfo>();
        product->useProxy = true;
        m_device = std::make_unique<DeviceContext>();
        m_device->setCatalogueMatch(product, std::make_shared<DeviceIdentifier>());
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = m_device.get();
        }
        RunEnv::area = 2;

        BrowserSettings settings;
        settings.dataFolder = m_dir.path();
        BrowserConfig config = BrowserConfig::build(settings);
        const QString pages = m_dir.filePath(QStringLiteral("assets/html"));
        QVERIFY(QDir().mkpath(pages));
        QFile page(pages + QStringLiteral("/settings.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(askingPage);
        page.close();
        m_context = std::make_unique<BrowserContext>(config);
        m_context->addLocalFolderResource(pages, localPagesUrl());
        BridgeOriginPolicy policy;
        policy.localPagesUrl = localPagesUrl();
        CefProxy::instance()->setOriginPolicy(policy);

        m_view = std::make_unique<CefViewWidget>(localPagesUrl() + QStringLiteral("/settings.html"));
        BridgeChannel::connectProxy(m_view.get());
        m_view->resize(400, 300);
        m_view->show();
        QVERIFY(QTest::qWaitFor([&] { return m_view->title() == QLatin1String("settings"); }, 60000));
    }

    void cleanupTestCase()
    {
        m_view.reset();
        IDistributor::workerPool()->waitForDone(30000);
        m_context.reset();
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        m_device.reset();
    }

    // Each row starts from the language "zh" (the file holding a marker), no proxy, user area 0
    // and the clean-cache flag off.
    void init()
    {
        Configurations *config = Configurations::get();
        config->appConfig.language = QStringLiteral("zh");
        config->setValue(QStringLiteral("/Setting/Language"), QStringLiteral("marker"));
        config->setProxyServer(QString());
        config->setEnableProxyAutoSet(false);
        config->setCleanCache(false);
        config->setUserArea(0);
    }

    void cleanup() { QVERIFY(IDistributor::workerPool()->waitForDone(30000)); }

    void settings_data()
    {
        QTest::addColumn<QString>("proxyList");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data");    // "" without "data"
        QTest::addColumn<QStringList>("ini"); // key, value, key, value ... ("(absent)" for none)
        QTest::addColumn<QString>("call");    // the main-window call made, "" for none
        QTest::addColumn<QString>("logLine"); // a line the row writes

        const QString refused = QStringLiteral("请求参数错误");
        QTest::newRow("lang unchanged") << ""
                                        << "app/setAppSetting?lang=zh" << 0 << "执行成功"
                                        << "" << QStringList{"/Setting/Language", "marker"} << ""
                                        << "lang:";
        QTest::newRow("lang changed") << ""
                                      << "app/setAppSetting?lang=en" << 0 << "执行成功"
                                      << "" << QStringList{"/Setting/Language", "en"} << "onLangChanged()"
                                      << "lang:";
        QTest::newRow("lang as a path") << ""
                                        << "app/setAppSetting?lang=../../etc/passwd" << 1 << refused << ""
                                        << QStringList{"/Setting/Language", "marker"} << ""
                                        << "refused";
        QTest::newRow("lang and bad proxy") << "127.0.0.1:3128"
                                            << "app/setAppSetting?lang=en&proxyServer=x:1" << 1 << refused
                                            << "" << QStringList{"/Setting/Language", "marker"} << ""
                                            << "refused";
        QTest::newRow("proxy AUTO") << ""
                                    << "app/setAppSetting?proxyServer=AUTO" << 0 << "执行成功"
                                    << "" << QStringList{"/Setting/EnableProxyAutoSet", "true"} << ""
                                    << "代理列表为空";
        QTest::newRow("proxy of the list")
            << "127.0.0.1:3128;127.0.0.1:3129"
            << "app/setAppSetting?proxyServer=127.0.0.1:3129" << 0 << "执行成功"
            << ""
            << QStringList{"/Setting/ProxyServer", "127.0.0.1:3129", "/Setting/EnableProxyAutoSet", "false"}
            << ""
            << "change proxy to:";
        QTest::newRow("proxy elsewhere")
            << "127.0.0.1:3128"
            << "app/setAppSetting?proxyServer=evil.example:8080" << 1 << refused << ""
            << QStringList{"/Setting/ProxyServer", "", "/Setting/EnableProxyAutoSet", "false"} << ""
            << "evil.example:8080";
        QTest::newRow("proxy empty") << ""
                                     << "app/setAppSetting?proxyServer=" << 0 << "执行成功"
                                     << ""
                                     << QStringList{"/Setting/ProxyServer", "", "/Setting/EnableProxyAutoSet",
                                                    "false"}
                                     << ""
                                     << "";
        QTest::newRow("clean cache declined") << ""
                                              << "app/setAppSetting?cleanCache=1" << 0 << "执行成功"
                                              << "" << QStringList{"/Setting/bCleanCache", "false"} << ""
                                              << "restart declined";
        QTest::newRow("unknown items only") << ""
                                            << "app/setAppSetting?x=1" << 0 << "执行成功"
                                            << "" << QStringList{"/Setting/Language", "marker"} << ""
                                            << "";
        QTest::newRow("no items") << ""
                                  << "app/setAppSetting" << 1 << "请求没有参数"
                                  << "" << QStringList() << ""
                                  << "";
        QTest::newRow("user area -3") << ""
                                      << "app/setUserArea?userArea=-3" << 0 << "设置用户区域"
                                      << "{\"userArea\":0}" << QStringList{"/Debug/UserArea", "0"} << ""
                                      << "设置区域 - ";
        QTest::newRow("user area label")
            << ""
            << "app/userArea" << 0 << "获取用户区域设置"
            << "{\"current\":0,\"display\":true,\"options\":[{\"label\":\"自动(海外)\",\"value\":0},"
               "{\"label\":\"中国大陆\",\"value\":1},{\"label\":\"海外\",\"value\":2}]}"
            << QStringList() << ""
            << "";
        QTest::newRow("version absent") << ""
                                        << "app/checkVersion?x=1" << 0 << "执行成功"
                                        << "{}" << QStringList() << ""
                                        << "";
        QTest::newRow("qr code without image") << ""
                                               << "app/qrCode" << 1 << "执行失败"
                                               << "" << QStringList() << ""
                                               << "";
        QTest::newRow("custom proxy to a local page")
            << ""
            << "app/getCustomProxyServer" << 0 << "成功获取"
            << "{\"browserUseCustomProxy\":false,\"useCustomProxy\":false}" << QStringList() << ""
            << "";
    }

    void settings()
    {
        QFETCH(QString, proxyList);
        QFETCH(QString, request);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, data);
        QFETCH(QStringList, ini);
        QFETCH(QString, call);
        QFETCH(QString, logLine);
        Configurations::get()->setProxyList(proxyList);
        const auto previous = QUIHelper::setMessageBoxHandler([](const QString &, int) { return 65536; });
        if (request == QLatin1String("app/userArea"))
            RunEnv::area = 2;
        const QStringList callsBefore = m_window->calls();
        LogCapture log;
        const QJsonObject answer = ask(request);
        QUIHelper::setMessageBoxHandler(previous);
        QCOMPARE(answer.value("request").toString(), request);
        QCOMPARE(answer.value("code").toInt(-9), code);
        QCOMPARE(answer.value("message").toString(), message);
        if (data.isEmpty())
            QVERIFY2(!answer.contains("data"), qPrintable(QJsonDocument(answer).toJson()));
        else
            QCOMPARE(answer.value("data").toString(), data);
        for (int i = 0; i + 1 < ini.size(); i += 2)
            QCOMPARE(iniText(ini.at(i)), ini.at(i + 1));
        if (!logLine.isEmpty())
            QVERIFY2(!log.linesWith(logLine).isEmpty(), qPrintable(log.lines().join(QLatin1Char('\n'))));
        // The area is decided again (the server asked), then the main window is told.
        if (request.startsWith(QLatin1String("app/setUserArea")))
            QTRY_VERIFY_WITH_TIMEOUT(
                m_window->calls().mid(callsBefore.size()).contains("updateAreaLanguage()"), 30000);
        // A queued call has arrived once the page has its answer and the events have run.
        QTest::qWait(100);
        QStringList made = m_window->calls().mid(callsBefore.size());
        made.removeAll(QStringLiteral("updateAreaLanguage()"));
        QCOMPARE(made, call.isEmpty() ? QStringList() : QStringList{call});
        QVERIFY(!m_window->calls().contains(QStringLiteral("restartApplication()")));
    }
};

KELVARIN_TEST_MAIN(TestHandleAppWebEngine)
#include "tst_app_handle_app_webengine_x11.moc"
