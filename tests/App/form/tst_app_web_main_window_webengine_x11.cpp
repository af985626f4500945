#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "MainWindowRig.h"
#include "RunEnv.h"
#include "ScheduledSteps.h"
#include "TestMain.h"
#include "TipSpy.h"
#include "XDisplayTools.h"
#include "XServer.h"
#include "browser/BrowserConfig.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/WebviewPool.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/ExTabBar.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/TabButtons.h"
#include "systems/KeyHookCallback.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/ScreenScaler.h"
#include "util/UpgradeHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QWebEnginePage>

#include <memory>

using namespace KelvarinTest;

namespace {

// The page of every local tab: it records the calls native code makes into it.
const QByteArray recordingPage = R"(<html><head><title>loaded</title><script>
window.calls = [];
['getWordSwitch','onDeviceEvent','updateSoundRecording','aiConfigure','sendDeviceInfo','externalFunc'].forEach(function (n) {
  window[n] = function () { window.calls.push([n].concat(Array.prototype.slice.call(arguments))); };
});
</script></head><body><textarea id="aiInput"></textarea>
<button id="aiPostButton" onclick="window.posted = (window.posted || 0) + 1">send</button></body></html>)";

// The window with its tab-loading steps recorded instead of timed.
class TestWindow : public WebMainWindow, public KelvarinTest::ScheduledSteps
{
    Q_OBJECT
public:
    TestWindow() { setTabScheduler(scheduler()); }
    // Runs the next scheduled step; false when none is due.
    bool runStep() { return fire(); }
};

// A dispatcher that records the requests it gets.
class RecordingFunctionImpl : public FunctionImpl
{
    Q_OBJECT
public:
    using FunctionImpl::FunctionImpl;
    void invokeFunction(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &msg) override
    {
        calls << QStringLiteral("%1/%2/%3").arg(int(type)).arg(int(flags)).arg(msg);
    }
    QStringList calls;
};

DeviceTab tab(const QString &name, const QString &url, const QString &tabId = QStringLiteral("x"),
              bool hidden = false)
{
    DeviceTab t;
    t.tabName = name;
    t.tabCode = name;
    t.tabId = tabId;
    t.url = url;
    t.hidden = hidden;
    return t;
}

QStringList tabData(WebMainWindow &window)
{
    QStringList list;
    ZTabBar *bar = window.webTabWidget()->zTabBar();
    for (int i = 0; i < bar->count(); ++i)
        list << bar->tabData(i).toString();
    return list;
}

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

} // namespace

// The main window: construction, tabs and their pages, the web view pool and the screenshot
// shortcut, on an X server of its own whose screen is 1920 x 1040.
class TestWebMainWindow : public QObject
{
    Q_OBJECT

    LocalPagesBrowser m_browser;
    std::unique_ptr<DeviceContext> m_device;
    RecordingFunctionImpl *m_function = nullptr;
    std::unique_ptr<BaseSetting> m_setting;

    void registerDevice(const QString &shortcut)
    {
        m_device = std::make_unique<DeviceContext>();
        m_setting = std::make_unique<BaseSetting>();
        m_setting->snapshot_shortcut = shortcut;
        m_device->setting = m_setting.get();
        m_function = new RecordingFunctionImpl(nullptr, m_device.get());
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.insert(QStringLiteral("device-1"), m_device.get());
    }

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        RunEnv::area = 1;
        QVERIFY(
            m_browser.start(recordingPage, {QStringLiteral("common/index.html"), QStringLiteral("demo.html"),
                                            QStringLiteral("a.html"), QStringLiteral("b.html")}));
    }

    void cleanup()
    {
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.clear();
        }
        RunEnv::currentDevice = nullptr;
        m_device.reset();
        m_setting.reset();
        m_function = nullptr;
        WebMainWindow::releaseWebViews();
        WebviewPool::instance()->setMaxSize(0);
        Configurations::get()->appConfig.enableDebugUI.clear();
    }

    void cleanupTestCase() { m_browser.stop(); }

    void constructionOnA1920By1040Screen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->availableSize(), QSize(1920, 1040));
        ScreenScaler::instance()->setBaseSize(1, 1);
        WebMainWindow window;
        QCOMPARE(window.size(), QSize(1536, 832));
        QCOMPARE(window.minimumSize(), QSize(1200, 600));
        QCOMPARE(window.windowTitle(), QStringLiteral("Zarn"));
        QCOMPARE(window.objectName(), QStringLiteral("WebMainWindow"));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(RunEnv::screen, screen);

        // The placeholder tab alone, shown in the top bar's tab bar only.
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./common/index.html#/noDevice")});
        ZTabBar *bar = window.webTabWidget()->zTabBar();
        QCOMPARE(bar->tabText(0), QStringLiteral("无设备"));
        QCOMPARE(bar->tabBarTypes(), QVector<int>{1});
        QCOMPARE(bar->tabContexts(), QVector<DeviceContext *>{nullptr});
        QCOMPARE(window.barWidget()->tabBar(), bar);
        QVERIFY(window.webTabWidget()->tabBar()->isHidden());
        QVERIFY(window.barWidget()->cornerWidget(Qt::TopLeftCorner));
        QVERIFY(window.barWidget()->cornerWidget(Qt::TopRightCorner));
        QCOMPARE(WebviewPool::instance()->usedCount(), 1);
        QCOMPARE(IWebPageHost::installed(), &window);
        QCOMPARE(ScreenScaler::instance()->baseSize(), QSize(1920, 1080));

        // Timers: battery refresh every 300 s; the area check exists but is not started.
        QVERIFY(window.batteryRefreshTimer()->isActive());
        QCOMPARE(window.batteryRefreshTimer()->interval(), 300000);
        QVERIFY(window.areaRefreshTimer());
        QVERIFY(!window.areaRefreshTimer()->isActive());

        // The update prompt appears when a package is ready.
        QVERIFY(!window.upgradeStatusBar()->isVisibleTo(&window));
        emit UpgradeHelper::instance()->newPackage();
        QVERIFY(window.upgradeStatusBar()->isVisibleTo(&window));
        LogCapture log;
        auto *update = window.upgradeStatusBar()->findChild<QPushButton *>(QStringLiteral("btnUpgrade"));
        QVERIFY(update);
        QCOMPARE(update->text(), QStringLiteral("更新"));
        // The click hands over to the updater (here one that does not exist), and says so when
        // it does not start.
        KelvarinTest::TipSpy tips;
        UpgradeHelper::setUpdaterPath(QStringLiteral("/nonexistent/Revamo"));
        update->click();
        UpgradeHelper::setUpdaterPath(QString());
        QCOMPARE(log.linesWith(QStringLiteral("Failed to start the updater")).size(), 1);
        QCOMPARE(tips.texts(), QStringList{QStringLiteral("1|更新未能安装：更新程序无法启动|5000")});

        // Without an ad widget the switch changes nothing.
        QVERIFY(QMetaObject::invokeMethod(&window, "adToggled", Q_ARG(bool, true)));
    }

    // The logo takes the current tab back to its own page.
    void logoGoesHome()
    {
        WebMainWindow window;
        WebviewWidget *view = window.webviewAt(0);
        view->navigateToUrl(QStringLiteral("about:blank"));
        QTRY_COMPARE(view->url().toString(), QStringLiteral("about:blank"));
        auto *left = qobject_cast<WebWinTopLeftPanel *>(window.barWidget()->cornerWidget(Qt::TopLeftCorner));
        QVERIFY(left);
        emit left->lbLogoClicked();
        QTRY_VERIFY(view->url().toString().endsWith(QStringLiteral("/common/index.html#/noDevice")));
        QCOMPARE(view->url().scheme(), QStringLiteral("file"));
    }

    // Type 19 through the window: on its "./device/" page (which the engine shows without "./")
    // the device tab opens the device's address, once it went elsewhere the search engine;
    // without a device tab the address is null.
    void openUrlFollowsTheDeviceTab()
    {
        QVERIFY(QDir().mkpath(m_browser.pagesFolder() + QStringLiteral("/device")));
        QFile page(m_browser.pagesFolder() + QStringLiteral("/device/index.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(recordingPage);
        page.close();
        WebMainWindow window;
        window.removePlaceholderTab();
        QVERIFY(window.deviceTabAddress().isNull());
        QVERIFY(window.addWebTab(nullptr, 0, tab("Device", "./device/index.html"), 1));
        CefViewWidget *view = window.cefViewAt(0);
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("loaded"), 30000);
        QVERIFY(view->url().toString().endsWith(QStringLiteral("/assets/html/device/index.html")));
        QVERIFY(window.deviceTabAddress().endsWith(QStringLiteral("/assets/html/./device/index.html")));

        DeviceContext context;
        MouseSetting setting;
        setting.mKey_url = QStringLiteral("https://maker.test/m");
        setting.mKey_searchEngine = QStringLiteral("search.test");
        context.setting = &setting;
        auto *function = new FunctionImpl(nullptr, &context); // owned by the context
        UrlRecorder urls;
        function->invokeFunction(KA_OpenUrl, KF_Stop, QString());
        QTRY_COMPARE(urls.urls, QList<QUrl>{QUrl(QStringLiteral("https://maker.test/m"))});

        view->navigateToUrl(QStringLiteral("about:blank"));
        QTRY_COMPARE(view->url().toString(), QStringLiteral("about:blank"));
        QCOMPARE(window.deviceTabAddress(), QStringLiteral("about:blank"));
        function->invokeFunction(KA_OpenUrl, KF_Stop, QString());
        QTRY_COMPARE(urls.urls.size(), 2);
        QCOMPARE(urls.urls.last(), QUrl(QStringLiteral("http://search.test")));
        context.setting = nullptr;
    }

    void minimumSizeFollowsTheRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("1.0") << 1.0 << QSize(1200, 600);
        QTest::newRow("1.5") << 1.5 << QSize(800, 400);
        QTest::newRow("1.25") << 1.25 << QSize(960, 480);
    }

    void minimumSizeFollowsTheRatio()
    {
        QFETCH(double, ratio);
        QFETCH(QSize, minimum);
        QCOMPARE(WebMainWindow::minimumSizeFor(ratio), minimum);
        QCOMPARE(WebMainWindow::initialSize(QSize(1921, 1041)), QSize(1536, 832));
    }

    void debugTabs_data()
    {
        QTest::addColumn<QString>("debugUi");
        QTest::addColumn<int>("tabs");
        QTest::newRow("off") << "" << 1;
        QTest::newRow("restricted") << "on" << 1;
        QTest::newRow("mode") << "mode" << 4;
        QTest::newRow("Mode in another case") << "DebugMode" << 4;
        QTest::newRow("mode and dev") << "mode,dev" << 5;
    }

    void debugTabs()
    {
        QFETCH(QString, debugUi);
        QFETCH(int, tabs);
        Configurations::get()->appConfig.enableDebugUI = debugUi;
        WebMainWindow window;
        QCOMPARE(window.webTabWidget()->count(), tabs);
        QCOMPARE(window.webTabWidget()->zTabBar()->count(), tabs);
        QCOMPARE(window.webTabWidget()->zTabBar()->tabBarTypes().size(), tabs);
        QCOMPARE(tabData(window).first(), QStringLiteral("./common/index.html#/noDevice"));
        if (tabs >= 4)
            QVERIFY(tabData(window).contains(QStringLiteral("./demo.html")));
    }

    void poolLimitAndMaxSize()
    {
        QWidget parent;
        WebviewPool *pool = WebviewPool::instance();
        LogCapture log;
        // Views of distinct pages: none is the page of another.
        const auto page = [](const QString &name) -> QString {
            return localPagesUrl() + QStringLiteral("/%1.html").arg(name);
        };
        QList<WebviewWidget *> views;
        for (int i = 0; i < 10; ++i) {
            const QString name = QStringLiteral("p%1").arg(i);
            views << pool->acquire(page(name), nullptr, tab(QString::number(i), name), &parent);
            QVERIFY(views.last());
        }
        QCOMPARE(pool->acquire(page("px"), nullptr, tab("x", "px"), &parent), nullptr);
        QCOMPARE(log.linesWith(QStringLiteral("Failed to acquire WebviewWidget: pool is full")).size(), 1);
        QCOMPARE(log.linesWith(QStringLiteral("Created new WebviewWidget, total count: 10")).size(), 1);

        pool->setMaxSize(6);
        for (int i = 10; i < 16; ++i) {
            const QString name = QStringLiteral("p%1").arg(i);
            QVERIFY(pool->acquire(page(name), nullptr, tab(QString::number(i), name), &parent));
        }
        QCOMPARE(pool->acquire(page("px"), nullptr, tab("x", "px"), &parent), nullptr);
        QCOMPARE(pool->usedCount(), 16);

        // Idle views do not count toward the limit.
        pool->release(views.first());
        QVERIFY(pool->acquire(page("py"), nullptr, tab("y", "py"), &parent));
        QCOMPARE(pool->idleCount(), 1);
    }

    void poolReusesAFittingIdleView()
    {
        QWidget parent;
        QWidget otherParent;
        WebviewPool *pool = WebviewPool::instance();
        const QString a = QUrl::fromLocalFile(m_browser.pagesFolder() + QStringLiteral("/a.html")).toString();
        DeviceTab first = tab("A", a);
        first.mark = QStringLiteral("WebJs");
        WebviewWidget *view = pool->acquire(a, nullptr, first, &parent);
        QVERIFY(view);
        QCOMPARE(view->mark(), QStringLiteral("WebJs"));
        QVERIFY(view->m_inUse);

        LogCapture log;
        pool->release(view);
        pool->release(view);
        QCOMPARE(pool->idleCount(), 1);
        QCOMPARE(pool->usedCount(), 0);
        QCOMPARE(log.linesWith(QStringLiteral("Released WebviewWidget back to pool")).size(), 1);
        QVERIFY(!view->m_inUse);
        QVERIFY(view->mark().isEmpty());
        QCOMPARE(view->tab().url, a); // the view keeps its record until it is handed out again

        // An address without A gets a new view; A plus a query gets the idle one, under its old parent.
        const QString b = QUrl::fromLocalFile(m_browser.pagesFolder() + QStringLiteral("/b.html")).toString();
        WebviewWidget *other = pool->acquire(b, nullptr, tab("B", b), &otherParent);
        QVERIFY(other && other != view);
        DeviceTab second = tab("A2", a + QStringLiteral("?q=1"));
        second.mark = QStringLiteral("TypingEnter");
        QCOMPARE(pool->acquire(a + QStringLiteral("?q=1"), nullptr, second, &otherParent), view);
        QCOMPARE(log.linesWith(QStringLiteral("Acquired WebviewWidget from pool")).size(), 1);
        QCOMPARE(view->parentWidget(), &parent);
        QVERIFY(view->m_inUse);
        QCOMPARE(view->tab().tabName, QStringLiteral("A2"));
        QCOMPARE(view->mark(), QStringLiteral("TypingEnter"));
        QTRY_COMPARE(view->url().toString(), a + QStringLiteral("?q=1"));

        // An idle view serves only its own page; an address no view may show gets none; a view
        // the pool never handed out is not taken back.
        pool->release(other);
        WebviewWidget *longer = pool->acquire(b + QStringLiteral("x"), nullptr, tab("E", b), &parent);
        QVERIFY(longer && longer != other);
        for (const QString &refused : QStringList{QString(), QStringLiteral("javascript:alert(1)//") + b})
            QCOMPARE(pool->acquire(refused, nullptr, tab("D", b), &parent), nullptr);
        QCOMPARE(pool->acquire(b + QStringLiteral("#x"), nullptr, tab("C", b), &parent), other);
        WebviewWidget stranger(QString(), nullptr, &parent);
        pool->release(&stranger);
        QCOMPARE(pool->idleCount(), 0);
    }

    // Pages of the inner web server are addressed without a scheme and loaded over http.
    void innerWebServerAddressesLoadOverHttp()
    {
        QWidget parent;
        WebviewWidget *view =
            WebviewPool::instance()->acquire(QStringLiteral("localhost:1/common/index.html#/x"), nullptr,
                                             tab("inner", "index.html#/x"), &parent);
        QVERIFY(view);
        QTRY_COMPARE(view->url().toString(), QStringLiteral("http://localhost:1/common/index.html#/x"));
    }

    void poolForgetsViewsDeletedWithTheirParent()
    {
        WebviewPool *pool = WebviewPool::instance();
        auto parent = std::make_unique<QWidget>();
        const QString pi = localPagesUrl() + QStringLiteral("/pi.html");
        WebviewWidget *idle = pool->acquire(pi, nullptr, tab("i", "pi"), parent.get());
        pool->acquire(localPagesUrl() + QStringLiteral("/pu.html"), nullptr, tab("u", "pu"), parent.get());
        pool->release(idle);
        parent.reset();
        QCOMPARE(pool->usedCount(), 0);
        // The deleted idle view is passed over: a new view is made.
        QVERIFY(pool->acquire(pi, nullptr, tab("i2", "pi"), nullptr));
        QCOMPARE(pool->usedCount(), 1);
        QCOMPARE(pool->idleCount(), 0);
        WebMainWindow::releaseWebViews();
        QCOMPARE(pool->idleCount(), 0);
        QCOMPARE(pool->usedCount(), 0);
    }

    void loadTabsQueuesInOrder()
    {
        registerDevice(QStringLiteral("Ctrl+Q"));
        TestWindow window;
        window.removePlaceholderTab();
        QCOMPARE(window.webTabWidget()->count(), 0);
        LogCapture log;
        const QVector<DeviceTab> tabs{tab("Device", "a.html", QString()), tab("Hidden", "h.html", "x", true),
                                      tab("Both", "b.html", "x"),
                                      tab("Mouse device", "a.html?m", "MyDeviceTab")};
        const QVector<DeviceTab> extras{tab("Hidden extra", "h2.html", "x", true), tab("Both", "b.html", "x"),
                                        tab("Extra", "b.html?e", "ai")};
        window.loadTabs(m_device.get(), tabs, extras);

        QCOMPARE(window.fixedTabCount(), 4);
        QCOMPARE(WebviewPool::instance()->maxSize(), 14);
        QCOMPARE(log.linesWith(QStringLiteral("loadTabs count : ")).size(), 1);
        QVERIFY(log.linesWith(QStringLiteral("loadTabs count : "))
                    .first()
                    .contains(QRegularExpression("count :\\s+4\\b")));
        QStringList queued;
        for (const PendingTab &p : window.pendingTabs())
            queued << QStringLiteral("%1@%2:%3").arg(p.tab.tabName).arg(p.index).arg(p.tabBarType);
        QCOMPARE(queued, (QStringList{"Device@0:1", "Mouse device@1:1", "Both@2:0", "Extra@3:0"}));
        QCOMPARE(window.delays, QList<int>{0});
        QCOMPARE(window.webTabWidget()->count(), 0);

        while (window.runStep()) {
        }
        QCOMPARE(window.delays, (QList<int>{0, 100, 100, 100, 100}));
        QCOMPARE(tabData(window), (QStringList{"a.html", "a.html?m", "b.html", "b.html?e"}));
        QCOMPARE(window.webTabWidget()->zTabBar()->tabBarTypes(), (QVector<int>{1, 1, 0, 0}));
        QCOMPARE(window.webTabWidget()->zTabBar()->tabContexts(),
                 QVector<DeviceContext *>(4, m_device.get()));
        QCOMPARE(log.linesWith(QStringLiteral("所有标签页加载完成")).size(), 1);
        QCOMPARE(RunEnv::deviceWebView, window.cefViewAt(1));
        QCOMPARE(window.webviewAt(2)->tab().tabName, QStringLiteral("Both"));
    }

    void savedTabsOfTheDevice()
    {
        DeviceContext context;
        QVERIFY(WebMainWindow::savedTabsOfDevice(&context).isEmpty());
        context.device = new DeviceHardwareInfo;
        context.device->model = 12;
        MouseSetting setting;
        setting.mTab_info = QStringLiteral(R"({"tabModel":12,"tabArr":[{"tabName":"A","url":"a.html"}]})");
        context.setting = &setting;
        const QVector<DeviceTab> saved = WebMainWindow::savedTabsOfDevice(&context);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().url, QStringLiteral("a.html"));
        context.device->model = 13;
        QVERIFY(WebMainWindow::savedTabsOfDevice(&context).isEmpty());
        BaseSetting plain; // a settings record without a saved arrangement
        context.setting = &plain;
        QVERIFY(WebMainWindow::savedTabsOfDevice(&context).isEmpty());
        QVERIFY(WebMainWindow::savedTabsOfDevice(nullptr).isEmpty());
    }

    void loadTabsWithNothingToShow()
    {
        TestWindow window;
        LogCapture log;
        WebviewPool::instance()->setMaxSize(5);
        window.loadTabs(nullptr, {tab("Hidden", "h.html", "x", true)}, {});
        QCOMPARE(window.fixedTabCount(), 0);
        QCOMPARE(WebviewPool::instance()->maxSize(), 10);
        QCOMPARE(log.linesWith(QStringLiteral("loadTabs count : ")).size(), 1);
        QVERIFY(log.linesWith(QStringLiteral("loadTabs count : "))
                    .first()
                    .contains(QRegularExpression("count :\\s+0\\b")));
        QVERIFY(log.linesWith(QStringLiteral("所有标签页加载完成")).isEmpty());
        QVERIFY(window.runStep());
        QCOMPARE(log.linesWith(QStringLiteral("所有标签页加载完成")).size(), 1);
        QVERIFY(!window.runStep());
    }

    void queuedTabsOfAGoneDeviceAreDropped()
    {
        registerDevice(QStringLiteral("Ctrl+Q"));
        TestWindow window;
        window.loadTabs(m_device.get(), {tab("One", "a.html"), tab("Two", "b.html")}, {});
        QVERIFY(window.runStep()); // the zero-time start creates "One"
        QCOMPARE(window.webTabWidget()->count(), 2);

        // Unregistered (as removal does before the context goes): the next queued tab is skipped.
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.clear();
        }
        LogCapture log;
        QVERIFY(window.runStep());
        QCOMPARE(window.webTabWidget()->count(), 2);
        QCOMPARE(log.linesWith(QStringLiteral("tab skipped")).size(), 1);

        // Removal of the device empties the queue.
        window.loadTabs(m_device.get(), {tab("Three", "a.html")}, {});
        window.removeDevice(m_device.get());
        QVERIFY(window.pendingTabs().isEmpty());
    }

    void refusedTabInsertsNothing()
    {
        WebMainWindow window;
        WebviewPool::instance()->setMaxSize(-9); // one view in use at most: the placeholder's
        LogCapture log;
        QVERIFY(!window.addWebTab(nullptr, 1, tab("Refused", "a.html"), 0));
        QVERIFY(!window.addWebTab(nullptr, 1, tab("No address", QString()), 0));
        QCOMPARE(window.webTabWidget()->count(), 1);
        QCOMPARE(window.webTabWidget()->zTabBar()->count(), 1);
        QCOMPARE(window.webTabWidget()->zTabBar()->tabBarTypes().size(), 1);
        QCOMPARE(window.webTabWidget()->zTabBar()->tabContexts().size(), 1);
        QCOMPARE(log.linesWith(QStringLiteral("tab skipped")).size(), 1);
    }

    void placeholderComesAndGoesWithOnePage()
    {
        WebMainWindow window;
        WebviewPool *pool = WebviewPool::instance();
        for (int i = 0; i < 3; ++i) {
            window.removePlaceholderTab();
            QCOMPARE(window.webTabWidget()->count(), 0);
            QCOMPARE(RunEnv::webTabCount.load(), 0);
            QCOMPARE(window.webTabWidget()->zTabBar()->count(), 0);
            QVERIFY(window.webTabWidget()->zTabBar()->tabBarTypes().isEmpty());
            QCOMPARE(pool->usedCount(), 0);
            window.addPlaceholderTab();
            QCOMPARE(window.webTabWidget()->count(), 1);
            // Published for the device logics' key threads.
            QCOMPARE(RunEnv::webTabCount.load(), 1);
            QCOMPARE(pool->usedCount(), 1);
            QCOMPARE(pool->idleCount(), 0);
        }
        // A page under another address is never taken for the placeholder.
        window.addWebTab(nullptr, 1, tab("A", "a.html"), 0);
        window.removePlaceholderTab();
        QCOMPARE(tabData(window), QStringList{QStringLiteral("a.html")});
        window.removePlaceholderTab();
        QCOMPARE(window.webTabWidget()->count(), 1);
    }

    void pagePushesReachTheirTabs()
    {
        WebMainWindow window;
        window.addWebTab(nullptr, 1, tab("Meeting", "a.html", "ConferenceAssistant"), 0);
        QCOMPARE(window.findMeetingView(), window.webviewAt(1));
        WebviewWidget *placeholder = window.webviewAt(0);
        WebviewWidget *meeting = window.webviewAt(1);
        const auto bothLoaded = [&] {
            return placeholder->title() == "loaded" && meeting->title() == "loaded";
        };
        QVERIFY(QTest::qWaitFor(bothLoaded, 60000));

        window.onDeviceEvent(QStringLiteral("it's \"on\""));
        window.getWordSwitch(true);
        QVERIFY(window.updateSoundRecording() == 0);
        const QString meetingCalls = QStringLiteral("[[\"onDeviceEvent\",\"it's \\\"on\\\"\"]]");
        const QString deviceCalls = QStringLiteral("[[\"getWordSwitch\",1],[\"updateSoundRecording\"]]");
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(meeting->page(), "JSON.stringify(window.calls)").toString(),
                                  meetingCalls, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(placeholder->page(), "JSON.stringify(window.calls)").toString(),
                                  deviceCalls, 30000);

        // Without a meeting tab nothing is sent.
        WebMainWindow bare;
        QCOMPARE(bare.findMeetingView(), nullptr);
        bare.onDeviceEvent(QStringLiteral("x"));
        QCOMPARE(bare.cefViewAt(-1), nullptr);
        QCOMPARE(bare.cefViewAt(1), nullptr);
    }

    // The tab navigation strip steers the page of the tab that carries it. The page is left by a
    // click on a link (a navigation without a user's gesture would not be kept for going back).
    void tabButtonsSteerTheirPage()
    {
        QFile page(m_browser.pagesFolder() + QStringLiteral("/nav.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><head><title>loaded</title></head><body style='margin:0'>"
                   "<a href='b.html' style='display:block;width:100%;height:400px'>next</a></body></html>");
        page.close();
        registerDevice(QStringLiteral("Ctrl+Q"));
        auto product = std::make_shared<ProductInfo>();
        product->enableTabButtons = true;
        m_device->setCatalogueMatch(product, std::make_shared<DeviceIdentifier>());
        RunEnv::currentDevice = m_device.get();
        WebMainWindow window;
        QVERIFY(window.addWebTab(m_device.get(), 1, tab("Page", "nav.html", "x"), 0));
        WebviewWidget *view = window.webviewAt(1);
        ZTabBar *bar = window.webTabWidget()->zTabBar();
        bar->setCurrentIndex(1);
        TabButtons *strip = bar->tabButtons();
        QVERIFY(strip);
        QCOMPARE(bar->tabButton(1, QTabBar::RightSide), strip);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto at = [view](const char *name) {
            return view->url().path().endsWith(QLatin1String(name)) && view->title() == "loaded";
        };
        QVERIFY(QTest::qWaitFor([&] { return at("/nav.html"); }, 60000));
        QTRY_VERIFY(view->focusProxy());
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        QVERIFY(QTest::qWaitFor([&] { return at("/b.html"); }, 60000));

        QTest::mouseClick(strip->lbIconBack(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return at("/nav.html"); }, 60000));
        QTest::mouseClick(strip->lbIconNext(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return at("/b.html"); }, 60000));
        QTest::mouseClick(strip->lbIconHome(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return at("/nav.html"); }, 60000));
    }

    void dictatedTextReachesTheChatInput()
    {
        WebMainWindow window;
        WebviewWidget *view = window.webviewAt(0);
        QVERIFY(!view->webjs_setFocus()); // no load end seen yet
        QVERIFY(QTest::qWaitFor([&] { return view->title() == "loaded"; }, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(view->m_pageLoaded, 30000);
        QVERIFY(window.focusCurrentView());
        const QString text = QStringLiteral("it's a \\ \"test\"\nline two");
        QVERIFY(window.webjs_setString(text));
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(view->page(), "document.getElementById('aiInput').value").toString(), text, 30000);
        QVERIFY(!view->webjs_submit1()); // not a "WebJs" page
        QVERIFY(!window.sendCustomJsText(nullptr));

        DeviceTab typing = view->tab();
        typing.mark = QStringLiteral("TypingEnter");
        view->setTab(typing);
        QVERIFY(!view->webjs_submit1());
        DeviceTab webJs = view->tab();
        webJs.mark = QStringLiteral("webjs");
        view->setTab(webJs);
        QCOMPARE(window.currentViewMark(), QStringLiteral("webjs"));
        QVERIFY(view->webjs_submit1());
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(view->page(), "window.posted").toInt(), 1, 30000);
    }

    void pageScriptsOfTheView()
    {
        WebMainWindow window;
        WebviewWidget *view = window.webviewAt(0);
        QVERIFY(QTest::qWaitFor([&] { return view->title() == "loaded"; }, 60000));
        const QString odd = QStringLiteral("a'b\\c\n\"d\"");
        QVERIFY(view->aiConfigure(odd, QStringLiteral("2"), QStringLiteral("3"), view->url()));
        QVERIFY(view->deviceAuth(QStringLiteral("info"), odd, view->url()));
        QVERIFY(view->sendExternalText(odd));
        const QString expected = QJsonDocument(QJsonArray{QJsonArray{"aiConfigure", true, odd, "2", "3"},
                                                          QJsonArray{"sendDeviceInfo", "info", odd},
                                                          QJsonArray{"externalFunc", "send", odd, false}})
                                     .toJson(QJsonDocument::Compact);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(view->page(), "JSON.stringify(window.calls)").toString(), expected,
                                  30000);

        // The device token goes into localStorage; without one an error line and nothing else.
        DeviceContext context;
        LogCapture log;
        QVERIFY(!view->setToken(&context, view->url()));
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel,
                             QStringLiteral("Failed to set cef token: token doesn't exists!"))
                     .size(),
                 1);
        context.deviceToken = QStringLiteral("tok'en");
        QVERIFY(view->setToken(&context, view->url()));
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(view->page(), "localStorage.getItem('KELVARIN_TOKEN')").toString(),
                                  QStringLiteral("tok'en"), 30000);
        QVERIFY(!view->setToken(nullptr, view->url()));
    }

    void shortcut_data()
    {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<int>("message");
        QTest::addColumn<int>("virtualKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("started");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Ctrl+Q down") << "Ctrl+Q" << KeyHookMessage::KeyDown << 0x51 << ctrl << true;
        QTest::newRow("Ctrl+Q up") << "Ctrl+Q" << KeyHookMessage::KeyUp << 0x51 << ctrl << false;
        QTest::newRow("Q alone") << "Ctrl+Q" << KeyHookMessage::KeyDown << 0x51 << 0 << false;
        QTest::newRow("Ctrl+W") << "Ctrl+Q" << KeyHookMessage::KeyDown << 0x57 << ctrl << false;
        QTest::newRow("Ctrl itself") << "Ctrl+Q" << KeyHookMessage::KeyDown << 0xA2 << ctrl << false;
        QTest::newRow("unknown key") << "Ctrl+Q" << KeyHookMessage::KeyDown << 0xFF << ctrl << false;
        QTest::newRow("empty shortcut") << "" << KeyHookMessage::KeyDown << 0x51 << ctrl << false;
        QTest::newRow("system key down")
            << "Alt+F4" << KeyHookMessage::SysKeyDown << 0x73 << int(Qt::AltModifier) << true;
    }

    void shortcut()
    {
        QFETCH(QString, shortcut);
        QFETCH(int, message);
        QFETCH(int, virtualKey);
        QFETCH(int, modifiers);
        QFETCH(bool, started);
        WebMainWindow window;
        registerDevice(shortcut);
        QCOMPARE(window.systemShortCut(message, virtualKey, Qt::KeyboardModifiers(modifiers)), started);
        QCOMPARE(m_function->calls,
                 started ? QStringList{QStringLiteral("9/2/Start Snapshot Translation")} : QStringList());
    }

    // A chord shortcut starts on its second key, never on its first alone.
    void chordShortcutCompletesOnItsLastKey()
    {
        WebMainWindow window;
        registerDevice(QStringLiteral("Ctrl+Q, Ctrl+W"));
        const auto press = [&window](int virtualKey) {
            return window.systemShortCut(KeyHookMessage::KeyDown, virtualKey, Qt::ControlModifier);
        };
        QVERIFY(!press(0x51));
        QVERIFY(m_function->calls.isEmpty());
        QVERIFY(press(0x57));
        QCOMPARE(m_function->calls, QStringList{QStringLiteral("9/2/Start Snapshot Translation")});
        // A different second key starts over; Ctrl+W alone completes nothing.
        QVERIFY(!press(0x51));
        QVERIFY(!press(0x45));
        QVERIFY(!press(0x57));
        QVERIFY(!press(0x51));
        QVERIFY(press(0x57));
        QCOMPARE(m_function->calls.size(), 2);
    }

    void shortcutWithoutDeviceDoesNothing()
    {
        WebMainWindow window;
        QVERIFY(!window.systemShortCut(KeyHookMessage::KeyDown, 0x51, Qt::ControlModifier));
        // A device without settings record does not count.
        DeviceContext bare;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.insert(QStringLiteral("bare"), &bare);
        }
        QVERIFY(!window.systemShortCut(KeyHookMessage::KeyDown, 0x51, Qt::ControlModifier));
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.clear();
    }

    // Ctrl+Q pressed on the desktop reaches the device once, through the system keyboard hook.
    void shortcutThroughTheKeyboardHook()
    {
        if (!XDisplayTools::available())
            QSKIP("needs xdotool");
        auto window = std::make_unique<WebMainWindow>();
        registerDevice(QStringLiteral("Ctrl+Q"));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_function->calls.size(), 1, 10000);
        // A plain key after it proves the chord's release arrived and started nothing more.
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("q")}));
        QTest::qWait(200);
        QCOMPARE(m_function->calls, QStringList{QStringLiteral("9/2/Start Snapshot Translation")});

        // The window's listener goes with it.
        window.reset();
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
        QTest::qWait(200);
        QCOMPARE(m_function->calls.size(), 1);
    }

    // A chord typed on the desktop, with the Ctrl key's own key-downs between its keys.
    void chordShortcutThroughTheKeyboardHook_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("Ctrl held") << QStringList{QStringLiteral("keydown"), QStringLiteral("ctrl"),
                                                  QStringLiteral("key"),     QStringLiteral("q"),
                                                  QStringLiteral("key"),     QStringLiteral("w"),
                                                  QStringLiteral("keyup"),   QStringLiteral("ctrl")};
        QTest::newRow("Ctrl pressed for each key")
            << QStringList{QStringLiteral("key"), QStringLiteral("ctrl+q"), QStringLiteral("ctrl+w")};
    }

    void chordShortcutThroughTheKeyboardHook()
    {
        QFETCH(QStringList, keys);
        if (!XDisplayTools::available())
            QSKIP("needs xdotool");
        WebMainWindow window;
        registerDevice(QStringLiteral("Ctrl+Q, Ctrl+W"));
        // A plain key typed after the chord marks the end of its events.
        bool markerSeen = false;
        const QString marker = QStringLiteral("chord test marker");
        OsHelperWin::getInstance()->addKeyHookListener(
            marker, [&markerSeen](int message, int virtualKey, Qt::KeyboardModifiers) {
                if (message == KeyHookMessage::KeyUp && virtualKey == 0x58)
                    markerSeen = true;
                return false;
            });
        const auto removeMarker =
            qScopeGuard([&marker] { OsHelperWin::getInstance()->removeKeyHookListener(marker); });
        QVERIFY(XDisplayTools::xdotool(keys));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("x")}));
        QTRY_VERIFY_WITH_TIMEOUT(markerSeen, 10000);
        QCOMPARE(m_function->calls, QStringList{QStringLiteral("9/2/Start Snapshot Translation")});
    }
};

int main(int argc, char *argv[])
{
    // An X server of the test's own, with a 1920 x 1040 screen.
    XServer server(QStringLiteral("Xvfb"),
                   {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1040x24"),
                    QStringLiteral("+extension"), QStringLiteral("RANDR"), QStringLiteral("+extension"),
                    QStringLiteral("RECORD"), QStringLiteral("+extension"), QStringLiteral("XTEST")});
    if (!server.isRunning()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qunsetenv("QT_QPA_PLATFORM");
    KelvarinTest::isolateUserFolders();
    // WebEngine shares its GL context with the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWebMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_web_main_window_webengine_x11.moc"
