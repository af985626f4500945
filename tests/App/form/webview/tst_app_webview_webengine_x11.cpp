#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "Startup.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/NewWindowRules.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/webview/CefViewWidget.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineContextMenuData>
#include <QWebEnginePage>

#include <cmath>
#include <functional>
#include <memory>

using namespace KelvarinTest;

namespace {

// WebEngine shares its GL context with the application.
const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// The outside world of a view, recorded: delays, system-browser calls, save dialogs, moves.
class TestView : public CefViewWidget
{
public:
    using CefViewWidget::CefViewWidget;

    QList<int> delays;
    QList<QUrl> external;
    QStringList savePathAsked;
    QString savePath;
    int moves = 0;

protected:
    void schedule(int ms, std::function<void()> task) override
    {
        delays << ms;
        QTimer::singleShot(0, this, std::move(task));
    }
    void openExternal(const QUrl &url) override { external << url; }
    QString askSavePath(const QString &url) override
    {
        savePathAsked << url;
        return savePath;
    }
    bool startWindowMove() override
    {
        ++moves;
        return true;
    }
};

// Receives the calls a view makes into the main window by name.
class FakeMainWindow : public QWidget
{
    Q_OBJECT
public:
    int saves = 0;
    QStringList switched;
public slots:
    void saveZoomLevel() { ++saves; }
    void switchAIPage(QString url) { switched << url; }
};

const QByteArray recordingPage = R"(<html><head><title>recording</title><script>
window.calls = [];
['setBattery','updateBattery','setCharge','setCurrentDpi','setRptRate','setLightingEffect',
 'showFirmwareUpgrade','getWordSwitch','updateCursor','updateGameUi','updateSoundRecording','hiddenMenu',
 'setSerialNum','showMouseKeyStatus','onDeviceEvent','onVoiceCallback','setLang'].forEach(function (n) {
  window[n] = function () { window.calls.push([n].concat(Array.prototype.slice.call(arguments))); };
});
</script></head><body></body></html>)";

const QByteArray draggablePage = R"(<html><head><title>drag</title><style>
body { margin: 0 }
.bar { position: absolute; left: 0; top: 0; width: 200px; height: 40px; -webkit-app-region: drag }
</style></head><body><div class="bar"></div>
<div style="position: absolute; left: 180px; top: 0; width: 20px; height: 20px; -webkit-app-region: no-drag"></div>
</body></html>)";

const QByteArray errorPage = R"(<html><head><title>error page</title><script>
function handleLoadError(code, message) { document.title = 'error:' + code + ':' + message; }
</script></head><body></body></html>)";

const QByteArray fieldPage = R"(<html><head><title>field</title><style>
body { margin: 0 }
#field { position: absolute; left: 20px; top: 100px; width: 200px; height: 30px }
</style></head><body><p>words</p><input id="field" value="text"></body></html>)";

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    QTest::qWaitFor([&] { return done; }, 30000);
    return result;
}

bool waitLoaded(CefViewWidget *view, const QString &title)
{
    return QTest::qWaitFor([&] { return view->title() == title; }, 60000);
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

class TestWebView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<BrowserContext> m_context;
    std::unique_ptr<FakeHttpServer> m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        BrowserSettings settings;
        settings.dataFolder = m_dir.path();
        BrowserConfig config = BrowserConfig::build(settings);
        const QString pages = m_dir.filePath(QStringLiteral("assets/html"));
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/common")));
        QFile index(pages + QStringLiteral("/common/index.html"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(errorPage);
        index.close();
        m_context = std::make_unique<BrowserContext>(config);
        m_context->addLocalFolderResource(pages, localPagesUrl());

        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->isListening());
        m_server->setDefaultReply("/record",
                                  FakeHttpReply::text(recordingPage).withHeader("Content-Type", "text/html"));
        m_server->setDefaultReply("/drag",
                                  FakeHttpReply::text(draggablePage).withHeader("Content-Type", "text/html"));
        m_server->setDefaultReply("/field",
                                  FakeHttpReply::text(fieldPage).withHeader("Content-Type", "text/html"));
        m_server->setDefaultReply(
            "/other", FakeHttpReply::text("<title>other</title>").withHeader("Content-Type", "text/html"));
    }

    void cleanupTestCase()
    {
        RunEnv::currentDevice = nullptr;
        RunEnv::screen = nullptr;
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget *w : widgets)
            delete qobject_cast<CefViewWidget *>(w);
        m_context.reset();
    }

    void pageCalls_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QJsonArray>("arrived");
        const QString serial = QStringLiteral("SN 'x' \\ \"y\"\nz\u2028");
        QTest::newRow("setCharge") << "setCharge"
                                   << "setCharge(40);" << QJsonArray{"setCharge", 40};
        QTest::newRow("showFirmwareUpgrade")
            << "showFirmwareUpgrade"
            << "showFirmwareUpgrade(1);" << QJsonArray{"showFirmwareUpgrade", 1};
        QTest::newRow("setLightingEffect")
            << "setLightingEffect"
            << "setLightingEffect(2,7);" << QJsonArray{"setLightingEffect", 2, 7};
        QTest::newRow("hiddenMenu") << "hiddenMenu"
                                    << ""
                                    << QJsonArray{"hiddenMenu",
                                                  QStringLiteral("[\"语音设置\", \"录音记录\"]")};
        QTest::newRow("setSerialNum") << "setSerialNum"
                                      << "" << QJsonArray{"setSerialNum", serial};
        QTest::newRow("onDeviceEvent") << "onDeviceEvent"
                                       << "" << QJsonArray{"onDeviceEvent", serial};
        QTest::newRow("onVoiceCallback") << "onVoiceCallback"
                                         << "" << QJsonArray{"onVoiceCallback", QJsonObject{{"a", 1}}};
        QTest::newRow("setLang") << "setLang"
                                 << "" << QJsonArray{"setLang", "it's"};
    }

    void pageCalls()
    {
        QFETCH(QString, call);
        QFETCH(QString, script);
        QFETCH(QJsonArray, arrived);
        TestView view(m_server->url(QStringLiteral("/record")));
        QVERIFY(waitLoaded(&view, QStringLiteral("recording")));
        const QString serial = QStringLiteral("SN 'x' \\ \"y\"\nz\u2028");
        const QHash<QString, std::function<void()>> calls{
            {"setCharge", [&] { QVERIFY(view.setCharge(40, 100, 20)); }},
            {"showFirmwareUpgrade", [&] { QVERIFY(view.showFirmwareUpgrade(true)); }},
            {"setLightingEffect", [&] { QVERIFY(view.setLightingEffect(2, 7)); }},
            {"hiddenMenu", [&] { QVERIFY(view.hiddenMenu()); }},
            {"setSerialNum", [&] { QVERIFY(view.setSerialNum(serial)); }},
            {"onDeviceEvent", [&] { view.onDeviceEvent(serial, view.url()); }},
            {"onVoiceCallback", [&] { view.onVoiceCallback(QStringLiteral("{a: 1}"), view.url()); }},
            {"setLang", [&] { view.setLang(QStringLiteral("it's")); }}};
        LogCapture log;
        calls.value(call)();
        const QJsonArray got =
            QJsonDocument::fromJson(
                evaluate(view.page(), QStringLiteral("JSON.stringify(window.calls)")).toString().toUtf8())
                .array();
        QCOMPARE(got, QJsonArray{arrived});
        if (!script.isEmpty())
            QCOMPARE(
                log.linesWith(QStringLiteral("CefViewWidget::executeJavascriptWithResult: ") + script).size(),
                1);
    }

    // The program's own common pages (written at the first start) show that a page they do not
    // hold is not available, and answer the calls the program makes on every page.
    void commonPagesTellWhatTheyLack()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY(Startup::installCommonPages(data.path()));
        const QUrl page = QUrl::fromLocalFile(data.filePath(QStringLiteral("assets/html/common/index.html")));
        const auto shown = [](CefViewWidget *view) {
            return evaluate(view->page(), QStringLiteral("document.querySelector('.page.shown').innerText"))
                .toString();
        };
        TestView view(page.toString() + QStringLiteral("#/settings"));
        QVERIFY(waitLoaded(&view, QStringLiteral("Zarn")));
        QTRY_VERIFY(shown(&view).contains(QStringLiteral("此页面不可用")));
        QVERIFY(!shown(&view).contains(QStringLiteral("正在加载设备")));
        for (const QString &call : {QStringLiteral("setLang('en')"), QStringLiteral("onDeviceEvent('x')"),
                                    QStringLiteral("onVoiceCallback({a: 1})")}) {
            const QString tried =
                QStringLiteral("(function () { try { %1; return 'ok'; } catch (e) { return String(e); } })()")
                    .arg(call);
            QCOMPARE(evaluate(view.page(), tried).toString(), QStringLiteral("ok"));
        }
        view.setLang(QStringLiteral("en"));
        QTRY_COMPARE(evaluate(view.page(), QStringLiteral("document.documentElement.lang")).toString(),
                     QStringLiteral("en"));
        // A load that no server answered is named in words on the error page.
        evaluate(view.page(), QStringLiteral("handleLoadError(-2, 'ERR_FAILED')"));
        QTRY_VERIFY(shown(&view).contains(QStringLiteral("无法连接服务器")));
        QVERIFY(shown(&view).contains(QStringLiteral("ERR_FAILED (-2)")));
        // Without a route it still waits for the device.
        view.navigateToUrl(page.toString() + QStringLiteral("#/LoadingDevice"));
        QTRY_VERIFY(shown(&view).contains(QStringLiteral("正在加载设备")));
    }

    void contextMenus_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("developer");
        QTest::addColumn<QStringList>("texts");
        const QPoint page(300, 250);
        const QPoint field(100, 115);
        QTest::newRow("page") << page << false << QStringList();
        QTest::newRow("text field") << field << false << QStringList{"剪切", "复制", "粘贴", "", "全选"};
        QTest::newRow("page, developer mode") << page << true << QStringList{"Inspect"};
        QTest::newRow("text field, developer mode")
            << field << true << QStringList{"剪切", "复制", "粘贴", "", "全选", "", "Inspect"};
    }

    // A right click shows no browser entries (navigation, saving, page source): text fields get
    // cut, copy and paste in the UI language, developer mode "Inspect"; otherwise no menu shows.
    void contextMenus()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, developer);
        QFETCH(QStringList, texts);
        Configurations::get()->appConfig.enableDebugUI = developer ? QStringLiteral("1") : QString();
        TestView view(m_server->url(QStringLiteral("/field")));
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(waitLoaded(&view, QStringLiteral("field")));
        QWidget *render = view.focusProxy();
        QVERIFY(render);
        QTest::mouseClick(render, Qt::RightButton, Qt::NoModifier, at);
        // The page's menu data is set just before the view is asked for its menu.
        QTRY_VERIFY_WITH_TIMEOUT(view.page()->contextMenuData().isValid(), 30000);
        QCoreApplication::processEvents();
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QStringList shown;
        if (menu) {
            for (QAction *action : menu->actions())
                shown << action->text();
            menu->close();
        }
        Configurations::get()->appConfig.enableDebugUI.clear();
        QCOMPARE(shown, texts);
    }

    void loadErrorsReloadThenShowTheErrorPage()
    {
        const QString failing = QStringLiteral("http://127.0.0.1:%1/down").arg(closedPort());
        TestView view(failing);
        QSignalSpy errors(&view, &CefViewWidget::loadError);
        QVERIFY(waitLoaded(&view, QStringLiteral("error:-2:ERR_FAILED")));
        QCOMPARE(view.delays, (QList<int>{1000, 1000, 1000, 500}));
        QCOMPARE(errors.size(), 4);
        for (const auto &error : qAsConst(errors))
            QCOMPARE(error.at(5).toString(), failing);
        QCOMPARE(view.url().toString(), localPagesUrl() + QStringLiteral("/common/index.html#/error"));

        // The count starts again: a fifth error reloads. The test's reloads are immediate, so the
        // count may pass 5 between two looks.
        view.navigateToUrl(failing);
        QTRY_VERIFY_WITH_TIMEOUT(view.delays.size() >= 5, 60000);
        QCOMPARE(view.delays.at(4), 1000);
    }

    void newWindowRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ignore list") << "/viewer/a.pdf"
                                     << "external";
        QTest::newRow("office file") << "/files/Report.PDF"
                                     << "save";
        QTest::newRow("office file with query") << "/files/file.docx?x=1"
                                                << "view";
        QTest::newRow("address ending in /") << "/files/report.pdf/"
                                             << "view";
        QTest::newRow("device tab") << "/ai/chat/1"
                                    << "tab";
        QTest::newRow("winPop device tab") << "/pop/x"
                                           << "view";
    }

    // A page's window.open reaches the decision through the engine's new-window request.
    void newWindowRequests()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        Configurations::get()->appConfig.downloadIgnore = QStringLiteral(";/viewer/");
        auto product = std::make_shared<ProductInfo>();
        DeviceTab ai;
        ai.url = m_server->url(QStringLiteral("/ai/chat"));
        DeviceTab pop;
        pop.url = m_server->url(QStringLiteral("/pop"));
        pop.remark = QStringLiteral("winPop");
        product->tabs = {pop, ai};
        DeviceContext device;
        device.setCatalogueMatch(product, nullptr);
        RunEnv::currentDevice = &device;
        RunEnv::screen = QGuiApplication::primaryScreen();

        FakeMainWindow main;
        auto *view = new TestView(m_server->url(QStringLiteral("/record")), &main);
        main.resize(400, 300);
        QVERIFY(waitLoaded(view, QStringLiteral("recording")));
        const QWidgetList tops = QApplication::topLevelWidgets();
        const QSet<QWidget *> before(tops.begin(), tops.end());
        const QString target = m_server->url(path);
        view->runJs(QStringLiteral("window.open('%1');").arg(target));

        if (expected == QLatin1String("external")) {
            QTRY_COMPARE_WITH_TIMEOUT(view->external, QList<QUrl>{QUrl(target)}, 30000);
        } else if (expected == QLatin1String("save")) {
            QTRY_COMPARE_WITH_TIMEOUT(view->savePathAsked, QStringList{target}, 30000);
        } else if (expected == QLatin1String("tab")) {
            QTRY_COMPARE_WITH_TIMEOUT(main.switched, QStringList{target}, 30000);
        } else {
            CefViewWidget *opened = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (QWidget *w : QApplication::topLevelWidgets())
                        if (!before.contains(w) && (opened = qobject_cast<CefViewWidget *>(w)))
                            return true;
                    return false;
                }(),
                30000);
            QVERIFY(opened->testAttribute(Qt::WA_DeleteOnClose));
            QCOMPARE(opened->size(),
                     NewWindowRules::centredRect(RunEnv::screen->availableGeometry(), 0.7).size());
            QTRY_COMPARE_WITH_TIMEOUT(opened->url(), QUrl(target), 30000);
            opened->close();
        }
        QVERIFY(view->external.isEmpty() || expected == QLatin1String("external"));
        QVERIFY(view->savePathAsked.isEmpty() || expected == QLatin1String("save"));
        QVERIFY(main.switched.isEmpty() || expected == QLatin1String("tab"));
        RunEnv::currentDevice = nullptr;
    }

    // A page's window.open makes a view only for an address views may show, and one of a local
    // page or file only for a local opener.
    void newWindowsOnlyForShowableAddresses_data()
    {
        QTest::addColumn<bool>("localOpener");
        QTest::addColumn<QString>("target"); // a script expression
        QTest::addColumn<bool>("made");
        const QString local = QStringLiteral("'%1/common/index.html#from-outside'").arg(localPagesUrl());
        QTest::newRow("data: from outside") << false << "'data:text/html,<title>x</title>'" << false;
        QTest::newRow("blob: from outside")
            << false << "URL.createObjectURL(new Blob(['<title>x</title>'], {type: 'text/html'}))" << false;
        QTest::newRow("javascript: from outside") << false << "'javascript:document.title=1'" << false;
        QTest::newRow("file: from outside") << false << "'file:///etc/hostname'" << false;
        QTest::newRow("local page from outside") << false << local << false;
        QTest::newRow("http from outside") << false << "location.origin + '/other'" << true;
        QTest::newRow("local page from local") << true << local << true;
    }
    void newWindowsOnlyForShowableAddresses()
    {
        QFETCH(bool, localOpener);
        QFETCH(QString, target);
        QFETCH(bool, made);
        RunEnv::screen = QGuiApplication::primaryScreen();
        FakeMainWindow main;
        auto *view = new TestView(localOpener ? localPagesUrl() + QStringLiteral("/common/index.html")
                                              : m_server->url(QStringLiteral("/record")),
                                  &main);
        QVERIFY(waitLoaded(view, localOpener ? QStringLiteral("error page") : QStringLiteral("recording")));
        const QWidgetList tops = QApplication::topLevelWidgets();
        const QSet<QWidget *> before(tops.begin(), tops.end());
        const auto opened = [&before]() -> CefViewWidget * {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!before.contains(w) && qobject_cast<CefViewWidget *>(w))
                    return qobject_cast<CefViewWidget *>(w);
            }
            return nullptr;
        };
        LogCapture log;
        // A refused address opened after the target: once its refusal is logged, the target's
        // request (if the engine made one; it blocks some itself) has been decided.
        view->runJs(QStringLiteral("window.open(%1); window.open('data:text/html,after');").arg(target));
        if (made) {
            QTRY_VERIFY_WITH_TIMEOUT(opened(), 30000);
            opened()->close();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("New window refused"))
                                          .filter(QStringLiteral(",after"))
                                          .isEmpty(),
                                     30000);
            QCOMPARE(opened(), nullptr);
        }
        QVERIFY(view->external.isEmpty() && view->savePathAsked.isEmpty() && main.switched.isEmpty());
    }

    void zoomStepsAndClamps()
    {
        FakeMainWindow main;
        auto *view = new TestView(QString(), &main);
        LogCapture log;
        view->setZoom(4.95, false);
        view->zoomin();
        QCOMPARE(view->zoomLevel(), 5.0);
        QVERIFY(qAbs(view->zoomFactor() - std::pow(1.2, 5.0)) < 1e-6);
        QTRY_COMPARE(main.saves, 1);
        view->zoomin();
        QCOMPARE(log.linesWith(QStringLiteral("max zoom, cannot zoom in anymore")).size(), 1);
        view->setZoom(7.5, false);
        QCOMPARE(view->zoomLevel(), 5.0);
        view->setZoom(-9, true);
        QCOMPARE(view->zoomLevel(), -5.0);
        view->zoomout();
        QCOMPARE(log.linesWith(QStringLiteral("min zoom, cannot zoom out anymore")).size(), 1);
        QTRY_COMPARE(main.saves, 2);
        QTest::qWait(50);
        QCOMPARE(main.saves, 2);

        // Without a main window the save has no receiver.
        TestView alone{QString()};
        alone.zoomin();
        QVERIFY(qAbs(alone.zoomLevel() - 0.1) < 1e-9);
    }

    void draggableRegionsMoveTheWindow()
    {
        TestView view(m_server->url(QStringLiteral("/drag")));
        view.resize(400, 300);
        view.show();
        QVERIFY(waitLoaded(&view, QStringLiteral("drag")));
        QTRY_COMPARE_WITH_TIMEOUT(view.draggableRegion(), QRegion(0, 0, 200, 40) - QRegion(180, 0, 20, 20),
                                  30000);
        QWidget *render = view.focusProxy();
        QVERIFY(render);
        QTest::mousePress(render, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::mouseRelease(render, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(view.moves, 1);
        QTest::mousePress(render, Qt::LeftButton, Qt::NoModifier, QPoint(190, 10));
        QTest::mousePress(render, Qt::LeftButton, Qt::NoModifier, QPoint(10, 100));
        QTest::mousePress(render, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(view.moves, 1);
    }

    void queryAnswersReturnOnTheGuiThread()
    {
        TestView view{QString()};
        QSignalSpy answers(&view, &CefViewWidget::queryResponse);
        CefQuery query(QStringLiteral("app/userArea"), 7);
        query.setResponseResult(true, QStringLiteral("{\"code\":0}"), 0);
        std::unique_ptr<QThread> worker(QThread::create([&] { view.responseQCefQuery(query); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QTRY_COMPARE(answers.size(), 1);
        const CefQuery answered = answers.first().first().value<CefQuery>();
        QCOMPARE(answered.id(), qint64(7));
        QCOMPARE(answered.request(), QStringLiteral("app/userArea"));
        QCOMPARE(answered.response(), QStringLiteral("{\"code\":0}"));
        QVERIFY(answered.isSuccess());
    }
};

KELVARIN_TEST_MAIN_OWN_DISPLAY(TestWebView)
#include "tst_app_webview_webengine_x11.moc"
