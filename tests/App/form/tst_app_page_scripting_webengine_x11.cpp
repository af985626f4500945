// Page scripting at load end: real pages under Xvfb, local and served, https hosts mapped to
// 127.0.0.1 by the browser's host resolver, a fake HID mouse for the device command.
#include "DeviceTestSupport.h"
#include "FakeHttpServer.h"
#include "HidMouseRig.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/PageScripting.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/WebviewPool.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "util/AppHelper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <QWebEnginePage>

#include <memory>

using namespace KelvarinTest;

namespace {

const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

const QString signingKey = QStringLiteral("ABCDEFGHIJ0123456789");
const QString paramKey = QStringLiteral("0123456789abcdefghijklmn");
const QString serial = QStringLiteral("SN-4711");

const QByteArray pageHtml =
    "<html><head><script>"
    "window.__lang = null; window.__info = null; window.__ai = null; window.__clicked = false;"
    "function setLang(l) { window.__lang = l; }"
    "window.sendDeviceInfo = function(i, s) { window.__info = i + '|' + s; };"
    "function aiConfigure(a, b, c, d) { window.__ai = b + '|' + c + '|' + d; }"
    "</script></head><body>"
    "<button class=\"layout_sign_in__aYcwQ\" onclick=\"window.__clicked = true\">in</button>"
    "<div class=\"pages_logo_img_wrap a\">logo</div>"
    "<div class=\"experience-page_header_wrap b\"><img src=\"data:,\"></div>"
    "</body></html>";

// The window with its tab-loading and delayed steps held.
class TestWindow : public WebMainWindow
{
    Q_OBJECT
public:
    TestWindow()
    {
        setTabScheduler([](int, std::function<void()>) {});
        setDelayedStepScheduler([](const QString &, int, std::function<void()>) {});
    }
    QVector<QuitStep> quitSteps() override { return {}; }
};

QVariant evaluate(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 15000))
        return QStringLiteral("(no answer)");
    return result;
}

QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

// openssl's reading of a Base64 AES-192-ECB text under the key; empty on failure.
QString opensslDecrypt(const QString &base64, const QString &key)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-192-ecb"),
                   QStringLiteral("-a"), QStringLiteral("-A"), QStringLiteral("-K"),
                   QString::fromLatin1(key.toLatin1().toHex())});
    if (!openssl.waitForStarted(10000))
        return QString();
    openssl.write(base64.toLatin1() + '\n');
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    return openssl.exitCode() == 0 ? QString::fromUtf8(openssl.readAllStandardOutput()) : QString();
}

QString opensslMd5(const QString &text)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-r")});
    if (!openssl.waitForStarted(10000))
        return QString();
    openssl.write(text.toLatin1());
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    return QString::fromLatin1(openssl.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

int commandWrites(FakeHidDevice *device)
{
    int count = 0;
    for (const QByteArray &frame : device->writes()) {
        if (frame.toHex().contains("0a032700"))
            ++count;
    }
    return count;
}

} // namespace

class TestPageScripting : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserContext> m_browser;
    FakeHttpServer m_tls;
    FakeHttpServer m_inner;
    FakeHttpServer m_outside;
    HidMouseRig m_rig;
    std::unique_ptr<TestWindow> m_window;
    QString m_pages;

    QString expand(QString address) const
    {
        address.replace(QLatin1String("{local}"), localPagesUrl());
        address.replace(QLatin1String("{tls}"), QString::number(m_tls.port()));
        address.replace(QLatin1String("{inner}"), QString::number(m_inner.port()));
        address.replace(QLatin1String("{out}"), QString::number(m_outside.port()));
        return address;
    }

    WebviewWidget *openTab(const DeviceTab &tab)
    {
        const int index = m_window->webTabWidget()->count();
        if (!m_window->addWebTab(m_rig.context, index, tab, 0))
            return nullptr;
        return m_window->webviewAt(index);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QStringLiteral("/usr/bin/openssl")));
        // Every name below .example reaches the local servers; their certificate names 127.0.0.1.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") +
                    " --ignore-certificate-errors \"--host-resolver-rules=MAP *.example 127.0.0.1\"");
        Configurations *config = Configurations::get();
        config->appConfig = Configurations::defaults();
        config->appConfig.language = QStringLiteral("en");

        const QString data = AppHelper::GetAppDataPath();
        m_pages = data + QStringLiteral("/assets/html");
        QVERIFY(QDir().mkpath(m_pages + QStringLiteral("/common")));
        for (const char *name : {"common/index.html", "scripted.html"}) {
            QFile page(m_pages + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write(pageHtml);
        }

        const auto serve = [this](const FakeHttpRequest &request) {
            if (request.path == "/moved")
                return FakeHttpReply::text("", 302).withHeader(
                    "Location",
                    expand(QStringLiteral("https://elsewhere.example:{tls}/scripted.html")).toLatin1());
            // A partner page that falls back to its login page.
            if (request.path == "/tologin")
                return FakeHttpReply::text("", 302).withHeader(
                    "Location",
                    expand(QStringLiteral("https://web.partner.example:{tls}/h5/2.html/#/pages/index/login"))
                        .toLatin1());
            return FakeHttpReply::text(pageHtml).withHeader("Content-Type", "text/html");
        };
        QVERIFY(m_tls.listenTls());
        for (FakeHttpServer *server : {&m_tls, &m_inner, &m_outside})
            server->setHandler(serve);
        QVERIFY(m_inner.isListening() && m_outside.isListening());
        config->appConfig.useWebServer = true;
        config->appConfig.webServerPort = m_inner.port();

        config->setValue(QStringLiteral("/Setting/TokenPageHosts"),
                         QStringLiteral("trusted.kelvarin.example"));
        config->setValue(QStringLiteral("/Setting/PartnerSigningKey"), signingKey);
        config->setValue(QStringLiteral("/Setting/DeviceParamKey"), paramKey);
        config->setValue(
            QStringLiteral("/Setting/PartnerLoginPage"),
            expand(QStringLiteral("https://web.partner.example:{tls}/h5/2.html/#/pages/index/login")));

        BrowserSettings settings;
        settings.dataFolder = data;
        BrowserConfig browserConfig = BrowserConfig::build(settings);
        m_browser = std::make_unique<BrowserContext>(browserConfig);
        m_browser->addLocalFolderResource(m_pages, localPagesUrl());

        QVERIFY(m_rig.connect(7));
        m_rig.context->device->serialNumber = serial;
        m_rig.context->deviceToken = QStringLiteral("tok-123");
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            if (!RunEnv::devices.values().contains(m_rig.context))
                RunEnv::devices.insert(QStringLiteral("scripted"), m_rig.context);
        }
        WebviewPool::instance()->setMaxSize(40);
        m_window = std::make_unique<TestWindow>();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        WebMainWindow::releaseWebViews();
        WebviewPool::instance()->setMaxSize(0);
        m_rig.disconnect();
        m_browser.reset();
    }

    void pooledViewIsLeftAlone()
    {
        DeviceTab tab;
        tab.tabName = tab.tabCode = QStringLiteral("pooled");
        // Runs first: no case has used this origin yet.
        tab.url = expand(QStringLiteral("http://localhost:{inner}/scripted.html"));
        WebviewWidget *view = openTab(tab);
        QVERIFY(view);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->m_inUse = false;
        QVERIFY(loaded.wait(30000));
        QVERIFY(!view->m_pageLoaded);
        QCOMPARE(evaluate(view, QStringLiteral("[localStorage.getItem('KELVARIN_TOKEN'), window.__lang]"))
                     .toList(),
                 QVariantList({QVariant(), QVariant()}));
        view->m_inUse = true;
    }

    void loadEnd_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("encryptParam");
        QTest::addColumn<QString>("tabId");
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("lang");
        QTest::addColumn<QString>("quibmouse"); // "", "serial" or "signed"
        QTest::addColumn<bool>("info");
        QTest::addColumn<bool>("ai");
        QTest::addColumn<int>("commands");
        const QString page = QStringLiteral("/scripted.html");
        QTest::newRow("local page") << "{own}./scripted.html"
                                    << ""
                                    << ""
                                    << "x" << 7 << true << true << "" << false << false << 0;
        QTest::newRow("inner web server") << "http://127.0.0.1:{inner}" + page << ""
                                          << ""
                                          << "x" << 7 << true << true << "" << false << false << 0;
        QTest::newRow("trusted https host") << "https://trusted.kelvarin.example:{tls}" + page << ""
                                            << ""
                                            << "x" << 7 << true << false << "" << false << false << 0;
        QTest::newRow("outside http") << "http://127.0.0.1:{out}" + page << ""
                                      << ""
                                      << "x" << 7 << false << false << "" << false << false << 0;
        QTest::newRow("untrusted https") << "https://other.example:{tls}" + page << ""
                                         << ""
                                         << "x" << 7 << false << false << "" << false << false << 0;
        QTest::newRow("partner AI host") << "https://ai.partner.example:{tls}" + page << ""
                                         << ""
                                         << "x" << 7 << false << false << "signed" << false << false << 0;
        QTest::newRow("below the partner AI host")
            << "https://chat.ai.partner.example:{tls}" + page << ""
            << ""
            << "x" << 7 << false << false << "signed" << false << false << 0;
        QTest::newRow("partner host over http") << "http://ai.partner.example:{out}" + page << ""
                                                << ""
                                                << "x" << 7 << false << false << "" << false << false << 0;
        QTest::newRow("partner host named in the query")
            << "https://other.example:{tls}" + page + "?ai.partner.example"
            << ""
            << ""
            << "x" << 7 << false << false << "" << false << false << 0;
        QTest::newRow("Quenlo") << "https://notes.quenlo.example:{tls}" + page << ""
                                << ""
                                << "x" << 7 << false << false << "serial" << false << false << 0;
        QTest::newRow("second AI site") << "https://ai2.partner.example:{tls}" + page << ""
                                        << ""
                                        << "x" << 7 << false << false << "serial" << false << false << 0;
        QTest::newRow("CryptAES and MultiCode on the own host")
            << "https://own.kelvarin.example:{tls}" + page << "cryptaes,MULTICODE"
            << ""
            << "x" << 7 << false << false << "" << true << false << 1;
        QTest::newRow("marks after leaving the own host")
            << "https://own.kelvarin.example:{tls}/moved"
            << "CryptAES,MultiCode"
            << "quilmo"
            << "x" << 7 << false << false << "" << false << false << 0;
        QTest::newRow("quilmo") << "https://own.kelvarin.example:{tls}" + page << ""
                                << "QUILMO"
                                << "x" << 7 << false << false << "" << false << true << 0;
        QTest::newRow("MultiCode on an inner web server tab")
            << "./scripted.html"
            << "MultiCode"
            << ""
            << "x" << 7 << true << true << "" << false << false << 1;
        QTest::newRow("model 2185 device tab")
            << "{own}./scripted.html"
            << ""
            << ""
            << "Device" << 2185 << true << true << "" << false << false << 1;
        QTest::newRow("model 2185 tab without id") << "{own}./scripted.html"
                                                   << ""
                                                   << ""
                                                   << "" << 2185 << true << true << "" << false << false << 1;
        QTest::newRow("model 2185 other tab") << "{own}./scripted.html"
                                              << ""
                                              << ""
                                              << "ai" << 2185 << true << true << "" << false << false << 0;
        QTest::newRow("model 2185 device tab marked MultiCode")
            << "{own}./scripted.html"
            << "MultiCode"
            << ""
            << "device" << 2185 << true << true << "" << false << false << 2;
    }
    void loadEnd()
    {
        QFETCH(QString, address);
        QFETCH(QString, mark);
        QFETCH(QString, encryptParam);
        QFETCH(QString, tabId);
        QFETCH(int, model);
        QFETCH(bool, token);
        QFETCH(bool, lang);
        QFETCH(QString, quibmouse);
        QFETCH(bool, info);
        QFETCH(bool, ai);
        QFETCH(int, commands);
        m_rig.context->device->model = model;
        const int writesBefore = commandWrites(m_rig.device);
        // A token of this row only: an origin's storage outlives its pages.
        const QString rowToken =
            QStringLiteral("tok-") + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())));
        m_rig.context->deviceToken = rowToken;

        DeviceTab tab;
        tab.tabName = tab.tabCode = QString::fromLatin1(QTest::currentDataTag());
        tab.tabId = tabId;
        tab.url = expand(address);
        tab.mark = mark;
        tab.encryptParam = encryptParam;
        // The program's own pages come from the page root here, not from the inner web server.
        const bool ownPage = address.startsWith(QLatin1String("{own}"));
        Configurations::get()->appConfig.useWebServer = !ownPage;
        if (ownPage)
            tab.url = address.mid(5);
        LogCapture log;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        WebviewWidget *view = openTab(tab);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->m_pageLoaded, 30000);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        m_rig.context->device->model = 7;
        Configurations::get()->appConfig.useWebServer = true;

        // Scripts of the load end ran before this one.
        const QVariantList state =
            evaluate(view, QStringLiteral("[localStorage.getItem('KELVARIN_TOKEN'), window.__lang,"
                                          " localStorage.getItem('quibmouse'), window.__info, window.__ai]"))
                .toList();
        QCOMPARE(state.size(), 5);
        QCOMPARE(state.at(0).toString(), token ? rowToken : QString());
        QCOMPARE(state.at(1).toString(), lang ? QStringLiteral("en") : QString());
        const QString stored = state.at(2).toString();
        if (quibmouse == QLatin1String("serial")) {
            QCOMPARE(stored, serial);
        } else if (quibmouse == QLatin1String("signed")) {
            QCOMPARE(stored.size(), 32);
            bool matched = false;
            for (qint64 ms = before; ms <= after && !matched; ++ms)
                matched = stored == md5(serial + QString::number(model) + QString::number(ms) + signingKey);
            QVERIFY2(matched, qPrintable(stored));
            QCOMPARE(log.linesWith(QStringLiteral("quibmouse : ")).size(), 1);
        } else {
            QCOMPARE(stored, QString());
        }

        const QString infoText = state.at(3).toString();
        QCOMPARE(!infoText.isEmpty(), info);
        if (info) {
            const QString data = infoText.section(QLatin1Char('|'), 0, 0);
            const QString sign = infoText.section(QLatin1Char('|'), 1);
            const QString plain = opensslDecrypt(data, paramKey);
            QVERIFY2(
                plain.startsWith(QStringLiteral("device_sn=%1&model=%2&timestamp=").arg(serial).arg(model)),
                qPrintable(plain));
            const qint64 stamp = plain.section(QLatin1Char('='), 3).toLongLong();
            QVERIFY(stamp >= before && stamp <= after);
            QCOMPARE(sign, opensslMd5(data + paramKey));
        }
        QCOMPARE(state.at(4).toString(),
                 ai ? serial + QStringLiteral("|7|") + PageScripting::Sites::fromConfigurations().aiSiteDomain
                    : QString());

        QTRY_VERIFY_WITH_TIMEOUT(commandWrites(m_rig.device) - writesBefore >= commands, 5000);
        QCOMPARE(commandWrites(m_rig.device) - writesBefore, commands);
        // The keys never reach the log.
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(signingKey) && !line.contains(paramKey), qPrintable(line));
        }
    }

    // Values written for the page judged never reach a document of another origin that took its
    // place between the check and the write: the view shows an outside page, each write is made
    // for the trusted page.
    void writesReachOnlyThePageJudged_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("token") << "token";
        QTest::newRow("quibmouse") << "quibmouse";
        QTest::newRow("deviceAuth") << "deviceAuth";
        QTest::newRow("aiConfigure") << "aiConfigure";
    }
    void writesReachOnlyThePageJudged()
    {
        QFETCH(QString, write);
        DeviceTab tab;
        tab.tabName = tab.tabCode = QStringLiteral("replaced ") + write;
        tab.url = expand(QStringLiteral("http://127.0.0.1:{out}/scripted.html"));
        WebviewWidget *view = openTab(tab);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->m_pageLoaded, 30000);
        const QUrl judged(expand(QStringLiteral("https://trusted.kelvarin.example:{tls}/scripted.html")));
        const QString value = QStringLiteral("leak-") + write;
        m_rig.context->deviceToken = value;

        LogCapture log;
        if (write == QLatin1String("token"))
            QVERIFY(view->setToken(m_rig.context, judged));
        else if (write == QLatin1String("quibmouse"))
            QVERIFY(view->setStorage(QStringLiteral("quibmouse"), value, judged));
        else if (write == QLatin1String("deviceAuth"))
            QVERIFY(view->deviceAuth(value, value, judged));
        else
            QVERIFY(view->aiConfigure(value, value, value, judged));
        QTRY_COMPARE_WITH_TIMEOUT(
            log.linesAt(QsLogging::WarnLevel, QStringLiteral("Page script dropped")).size(), 1, 30000);
        QVERIFY(log.lines().last().contains(judged.host()));
        const QString state =
            evaluate(view, QStringLiteral("JSON.stringify([localStorage.getItem('KELVARIN_TOKEN'),"
                                          " localStorage.getItem('quibmouse'), window.__info, window.__ai])"))
                .toString();
        QCOMPARE(state, QStringLiteral("[null,null,null,null]"));
    }

    // A page without host is judged by its path: a file page below the page root gets what is
    // written for it, not what is written for another file.
    void filePagesAreJudgedByPath()
    {
        const QString name = m_pages + QStringLiteral("/file page.html");
        QFile::remove(name);
        QVERIFY(QFile::copy(m_pages + QStringLiteral("/scripted.html"), name));
        DeviceTab tab;
        tab.tabName = tab.tabCode = QStringLiteral("file page");
        tab.url = expand(QStringLiteral("http://127.0.0.1:{out}/scripted.html"));
        WebviewWidget *view = openTab(tab);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->m_pageLoaded, 30000);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->page()->load(QUrl::fromLocalFile(name));
        QVERIFY(loaded.wait(30000));
        QVERIFY(view->url().isLocalFile());

        LogCapture log;
        QVERIFY(view->setStorage(QStringLiteral("quibmouse"), QStringLiteral("other file"),
                                 QUrl::fromLocalFile(m_pages + QStringLiteral("/scripted.html"))));
        QVERIFY(view->setStorage(QStringLiteral("quibmouse"), QStringLiteral("this file"), view->url()));
        QCOMPARE(evaluate(view, QStringLiteral("localStorage.getItem('quibmouse')")).toString(),
                 QStringLiteral("this file"));
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("Page script dropped")).size(), 1);
    }

    // At a tab change the AI page gets the device's serial and model only while it stays on its
    // tab's own host, as at its load end.
    void aiPageConfigurationFollowsTheTabHost()
    {
        struct Current
        {
            DeviceContext *const before = RunEnv::currentDevice;
            ~Current() { RunEnv::currentDevice = before; }
        } current;
        RunEnv::currentDevice = m_rig.context;
        DeviceTab tab;
        tab.tabName = tab.tabCode = QStringLiteral("ai page");
        tab.encryptParam = QStringLiteral("quilmo");
        tab.url = expand(QStringLiteral("https://own.kelvarin.example:{tls}/scripted.html"));
        WebviewWidget *view = openTab(tab);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->m_pageLoaded, 30000);
        const QString configured =
            serial + QStringLiteral("|7|") + PageScripting::Sites::fromConfigurations().aiSiteDomain;
        QCOMPARE(evaluate(view, QStringLiteral("window.__ai")).toString(), configured);
        evaluate(view, QStringLiteral("window.__ai = null; true"));
        WebMainWindow::configureAiPage(view);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, QStringLiteral("window.__ai")).toString(), configured,
                                  30000);

        // The page went to an outside host: the token check refuses it, and so does this one.
        const QString outside = expand(QStringLiteral("http://127.0.0.1:{out}/scripted.html"));
        QVERIFY(!WebMainWindow::mayReceiveToken(outside));
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->page()->load(QUrl(outside));
        QVERIFY(loaded.wait(30000));
        WebMainWindow::configureAiPage(view);
        // Scripts run in the order they were handed over: one sent above would have run by now.
        QCOMPARE(evaluate(view, QStringLiteral("window.__ai")), QVariant());
    }

    void iflytekPageIsScripted()
    {
        Configurations::get()->setValue(QStringLiteral("/Setting/IflytekHost"),
                                        QStringLiteral("xinghuo.iflytek.example"));
        DeviceTab tab;
        tab.tabName = tab.tabCode = QStringLiteral("xf");
        tab.url = expand(QStringLiteral("https://xinghuo.iflytek.example:{tls}/scripted.html"));
        LogCapture log;
        WebviewWidget *view = openTab(tab);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->m_pageLoaded, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(view, QStringLiteral(
                               "[window.__clicked,"
                               " document.querySelector(\"[class^='pages_logo_img_wrap']\").style.visibility,"
                               " document.querySelector(\"[class^='experience-page_header_wrap']>img\")"
                               ".style.visibility]"))
                .toList(),
            QVariantList({true, QStringLiteral("hidden"), QStringLiteral("hidden")}), 15000);
        QCOMPARE(log.linesWith(QStringLiteral("simulate click")).size(), 1);
        QCOMPARE(log.linesWith(QStringLiteral("removeXfLogo")).size(), 1);
    }

    void zoomEntries_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("level");
        QTest::newRow("-0.5 restored") << "0,-0.5" << -0.5;
        QTest::newRow("0.0000005 not") << "0,0.0000005" << 0.0;
        QTest::newRow("0 not") << "0,0" << 0.0;
        QTest::newRow("not a number") << "0,x" << 0.0;
        QTest::newRow("more entries than tabs") << "0,-0.5,1,1" << 0.0;
    }
    void zoomEntries()
    {
        QFETCH(QString, stored);
        QFETCH(double, level);
        TestWindow window; // the placeholder tab, then this one at index 1
        Configurations::get()->appConfig.zoomLevel = stored;
        DeviceTab tab;
        tab.tabName = tab.tabCode = QStringLiteral("zoom");
        tab.url = QStringLiteral("./scripted.html");
        QVERIFY(window.addWebTab(nullptr, 1, tab, 0));
        WebviewWidget *view = window.webviewAt(1);
        QTRY_VERIFY_WITH_TIMEOUT(view->m_pageLoaded, 30000);
        QCOMPARE(view->zoomLevel(), level);
        Configurations::get()->appConfig.zoomLevel.clear();
    }

    void loginPageReloadsOncePerRun()
    {
        WebMainWindow::loginPageReloadDue = true;
        const int before = m_tls.requestCount();
        const auto loginLoads = [this, before] {
            int count = 0;
            for (int i = before; i < m_tls.requestCount(); ++i)
                count += m_tls.requests().at(i).path == "/h5/2.html/" ? 1 : 0;
            return count;
        };
        LogCapture log;
        for (const char *name : {"login1", "login2"}) {
            DeviceTab tab;
            tab.tabName = tab.tabCode = QLatin1String(name);
            tab.url = expand(QStringLiteral("https://web.partner.example:{tls}/tologin"));
            QVERIFY(openTab(tab));
        }
        // Two loads and the one reload.
        QTRY_VERIFY2_WITH_TIMEOUT(
            loginLoads() >= 3, qPrintable(log.lines().filter(QStringLiteral("URL")).join(QLatin1Char('\n'))),
            30000);
        QTest::qWait(1000);
        QCOMPARE(loginLoads(), 3);
        QVERIFY(!WebMainWindow::loginPageReloadDue);
        QVERIFY(log.linesWith(QStringLiteral("Detected login page, refreshing...")).size() >= 2);
    }
};

KELVARIN_TEST_MAIN(TestPageScripting)
#include "tst_app_page_scripting_webengine_x11.moc"
