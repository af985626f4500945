#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "FakeHttpServer.h"
#include "LangHelper.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "MainWindowRig.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XServer.h"
#include "browser/BrowserConfig.h"
#include "config/Configurations.h"
#include "config/MouseSetting.h"
#include "device/DeiveStatus.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/webview/WebviewPool.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/LanguageWorker.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "util/AppHelper.h"
#include "util/SocketHelper.h"
#include "util/StatUtil.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineView>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMutexLocker>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <memory>

#include <pwd.h>
#include <unistd.h>

using namespace KelvarinTest;

namespace {

// The window with its release checks and status changes recorded.
class TestWindow : public StepMainWindow
{
    Q_OBJECT
public:
    void checkProductReleaseStatus(int vid, int pid, int model, QString uuid) override
    {
        releaseChecks << QStringLiteral("%1 %2 %3 %4").arg(vid).arg(pid).arg(model).arg(uuid);
    }
    void deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus) override
    {
        statusChanges << QStringLiteral("%1 %2 %3")
                             .arg(type)
                             .arg(oldStatus.value<DeiveStatus>().battery)
                             .arg(newStatus.value<DeiveStatus>().battery);
    }

    QStringList releaseChecks;
    QStringList statusChanges;
};

// The value of a script in the view's page, or an invalid variant after the time-out.
QVariant pageValue(QWebEngineView *view, const QString &script)
{
    auto value = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    view->page()->runJavaScript(script, [value, done](const QVariant &result) {
        *value = result;
        *done = true;
    });
    QTest::qWaitFor([&] { return *done; }, 30000);
    return *value;
}

QStringList tabData(WebMainWindow &window)
{
    QStringList list;
    ZTabBar *bar = window.webTabWidget()->zTabBar();
    for (int i = 0; i < bar->count(); ++i)
        list << bar->tabData(i).toString();
    return list;
}

// A registered device of one product; the window deletes it when its pages go.
DeviceContext *registeredDevice(const QString &key, const QString &displayName, QVector<DeviceTab> tabs)
{
    auto ident = std::make_shared<DeviceIdentifier>();
    ident->vid = 0x46D;
    ident->pid = 0xC52B;
    ident->model = 7;
    ident->uuid = QStringLiteral("u-") + key;
    return registerTabbedDevice(key, QStringLiteral("Pen ") + key, displayName, std::move(tabs), ident);
}

bool registered(const QString &key)
{
    QMutexLocker lock(&RunEnv::registryMutex);
    return RunEnv::devices.contains(key) || RunEnv::deviceTags.contains(key) ||
           RunEnv::listeners.contains(key);
}

} // namespace

// A device's pages: built when it connects, taken down when it leaves.
class TestDevicePages : public QObject
{
    Q_OBJECT

    LocalPagesBrowser m_browser;
    FakeHttpServer m_server;

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        QVERIFY(m_browser.start("<html><body>page</body></html>"));
        // A device page that notes the state calls it receives.
        QFile game(m_browser.pagesFolder() + QStringLiteral("/game.html"));
        QVERIFY(game.open(QIODevice::WriteOnly));
        game.write("<html><body><script>var pushes = [];"
                   "function setBattery(level) { pushes.push('battery ' + level); }"
                   "</script>game</body></html>");
        QVERIFY(m_server.listen(0));
        Configurations::get()->appConfig.apiScheme = QStringLiteral("http");
        Configurations::get()->appConfig.appServer = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    }

    void cleanup() { resetMainWindowState(); }

    void cleanupTestCase() { m_browser.stop(); }

    void colourRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("title");
        QTest::newRow("hex") << "1A2B3C"
                             << "#1A2B3C"
                             << "#1A2B3C";
        QTest::newRow("hash") << "#1A2B3C"
                              << "#1A2B3C"
                              << "##1A2B3C";
        QTest::newRow("gradient") << "QLinearGradient(x1:0)"
                                  << "QLinearGradient(x1:0)"
                                  << "#QLinearGradient(x1:0)";
        QTest::newRow("empty") << ""
                               << ""
                               << "#F8811F";
    }
    void colourRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, tab);
        QFETCH(QString, title);
        QCOMPARE(WebMainWindow::tabColour(text), tab);
        QCOMPARE(WebMainWindow::titleColour(text), title);
    }

    void deviceName_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own") << "Pen Pro"
                             << "Pen Pro";
        QTest::newRow("empty") << ""
                               << "Pen";
        QTest::newRow("inside mouse settings") << "鼠标"
                                               << "Pen";
        QTest::newRow("settings") << "设置"
                                  << "Pen";
    }
    void deviceName()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, expected);
        ProductInfo product;
        product.name = QStringLiteral("Pen");
        product.displayName = displayName;
        QCOMPARE(WebMainWindow::deviceName(product), expected);
    }

    void connectingBuildsPagesAndUnpluggingTakesThemDown()
    {
        TestWindow window;
        QSignalSpy socket(SocketHelper::instance(), &SocketHelper::dataMessage);
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        DeviceContext *device = registeredDevice(
            QStringLiteral("A"), QStringLiteral("Pen A"),
            {deviceTab(QStringLiteral("device"), QStringLiteral("./a.html"), QStringLiteral("device")),
             deviceTab(QStringLiteral("more"), QStringLiteral("./b.html"))});
        LogCapture log;
        window.addDevice(device);
        window.runSteps();

        // The device's set-up makes the recording database and its table.
        QCOMPARE(log.linesWith(QStringLiteral("db is ok!")).size(), 1);
        QVERIFY(QFileInfo(AppHelper::GetAppDataPath() + QStringLiteral("/db/record.db")).isFile());
        QCOMPARE(socket.size(), 1);
        const QJsonObject event = QJsonDocument::fromJson(socket.at(0).at(0).toByteArray()).object();
        QCOMPARE(event.value(QStringLiteral("code")).toString(), QStringLiteral("device"));
        QCOMPARE(event.value(QStringLiteral("type")).toString(), QStringLiteral("deviceConnected"));
        QCOMPARE(event.value(QStringLiteral("message")).toString(), QStringLiteral("Pen A 连接成功"));
        QCOMPARE(RunEnv::currentDevice, device);
        QVERIFY(device->functionImpl);
        QCOMPARE(tabData(window), (QStringList{QStringLiteral("./a.html"), QStringLiteral("./b.html")}));
        QVERIFY(RunEnv::deviceWebView);
        ZTabBar *bar = window.webTabWidget()->zTabBar();
        QCOMPARE(bar->tabBarTypes().size(), bar->count());
        QCOMPARE(bar->tabContexts().size(), bar->count());

        // Unplugged: every tab goes, the placeholder alone stays, the context is deleted.
        tips.clear();
        window.removeDevice(device);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./common/index.html#/noDevice")});
        QCOMPARE(bar->tabBarTypes().size(), 1);
        QCOMPARE(bar->tabContexts(), QVector<DeviceContext *>{nullptr});
        QVERIFY(!registered(QStringLiteral("A")));
        QVERIFY(!RunEnv::currentDevice);
        QVERIFY(!RunEnv::deviceWebView);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("设备拔出或无法连接! "));
        QCOMPARE(tips.at(0).at(2).toInt(), 2000);
    }

    // The current device stops being current in the locked section that takes it out of the
    // registries: what a worker sees under the lock while the removal runs (here: when its tip
    // comes, after the registries, before the context is deleted) is never a current device that
    // is no longer registered.
    void currentDeviceLeavesWithTheRegistries()
    {
        TestWindow window;
        DeviceContext *device =
            registeredDevice(QStringLiteral("A"), QStringLiteral("Pen A"),
                             {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        window.addDevice(device);
        window.runSteps();
        QCOMPARE(RunEnv::currentDevice, device);
        QStringList seen;
        const QMetaObject::Connection watch = connect(Toast::instance(), &Toast::tipRequested, this, [&seen] {
            QMutexLocker lock(&RunEnv::registryMutex);
            const bool registered = RunEnv::devices.values().contains(RunEnv::currentDevice);
            seen << (!RunEnv::currentDevice ? QStringLiteral("none")
                     : registered           ? QStringLiteral("registered")
                                            : QStringLiteral("unregistered"));
        });
        window.removeDevice(device);
        disconnect(watch);
        QCOMPARE(seen, QStringList{QStringLiteral("none")});
        QVERIFY(!RunEnv::currentDevice);
    }

    // A device that leaves unrecognised (no product): its context, held by the listener
    // registry only, is deleted; a second removal finds no registry holding it and leaves it.
    void unrecognisedDeviceLeavesNoContext()
    {
        TestWindow window;
        auto *context = new DeviceContext;
        context->device = new DeviceHardwareInfo;
        context->device->key = QStringLiteral("U");
        context->listener = new ProbeDeviceListener(context);
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::listeners.insert(QStringLiteral("U"), context->listener);
        }
        const std::weak_ptr<int> alive = context->aliveToken();
        window.removeDevice(context);
        QVERIFY(alive.expired());
        QVERIFY(!registered(QStringLiteral("U")));

        DeviceContext kept;
        kept.device = new DeviceHardwareInfo;
        kept.device->key = QStringLiteral("U");
        LogCapture log;
        window.removeDevice(&kept);
        QCOMPARE(log.linesWith(QStringLiteral("no registry holds; left alone")).size(), 1);
    }

    // A mouse's DPI step change reaches the window's DPI display.
    void mouseDpiChangeReachesTheWindow()
    {
        TestWindow window;
        DeviceContext *device =
            registeredDevice(QStringLiteral("A"), QStringLiteral("Pen A"),
                             {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        auto *mouse = new MouseDevice(device);
        device->logic = mouse;
        window.addDevice(device);
        window.runSteps();
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        emit mouse->currentDpiChanged(3, 800);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("DPI: 800"));
    }

    void secondDeviceReplacesTheShownOne()
    {
        TestWindow window;
        DeviceContext *a = registeredDevice(QStringLiteral("A"), QStringLiteral("Pen A"),
                                            {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        DeviceContext *b = registeredDevice(QStringLiteral("B"), QStringLiteral("Pen B"),
                                            {deviceTab(QStringLiteral("b"), QStringLiteral("./b.html"))});
        window.addDevice(a);
        window.runSteps();
        window.addDevice(b);
        window.runSteps();
        QVERIFY(!registered(QStringLiteral("A")));
        QCOMPARE(RunEnv::currentDevice, b);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./b.html")});
        QCOMPARE(window.webTabWidget()->zTabBar()->tabContexts(), QVector<DeviceContext *>{b});
    }

    void deviceWithoutTabsKeepsThePlaceholder()
    {
        TestWindow window;
        LogCapture log;
        DeviceContext *device = registeredDevice(QStringLiteral("A"), QString(), {});
        window.addDevice(device);
        window.runSteps();
        QCOMPARE(log.linesAt(QsLogging::FatalLevel, QStringLiteral("设备没有设置Tab Url")).size(), 1);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./common/index.html#/noDevice")});
        QVERIFY(!device->functionImpl);
        QCOMPARE(RunEnv::currentDevice, device);
    }

    void outputModeFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("first entry") << "1,2" << 3 << 1;
        QTest::newRow("zero present") << "2,0" << 3 << 0;
        QTest::newRow("substring kept") << "10,2" << 1 << 1;
        QTest::newRow("empty filter") << "" << 5 << 5;
        QTest::newRow("not a number") << "x,2" << 3 << 0;
    }
    void outputModeFilter()
    {
        QFETCH(QString, filter);
        QFETCH(int, mode);
        QFETCH(int, expected);
        QCOMPARE(WebMainWindow::filteredOutputMode(filter, mode), expected);
    }

    void tabsAreNamedAndRecommendationsSaved()
    {
        QTemporaryDir lang;
        QFile table(lang.filePath(QStringLiteral("zh.json")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write(R"({"pen":"笔","chat":"对话","Pen A":"笔 A","rec":"推荐"})");
        table.close();
        QFile none(lang.filePath(QStringLiteral("en.json")));
        QVERIFY(none.open(QIODevice::WriteOnly));
        none.write("{}");
        none.close();
        LangHelper::loadLangJson(lang.path() + QLatin1Char('/'), QStringLiteral("zh"));

        TestWindow window;
        DeviceContext *device = registeredDevice(
            QStringLiteral("A"), QStringLiteral("Pen A"),
            {deviceTab(QStringLiteral("pen"), QStringLiteral("./a.html"), QStringLiteral("device")),
             deviceTab(QStringLiteral("chat_H5"), QStringLiteral("./b.html")),
             deviceTab(QStringLiteral("_H5"), QStringLiteral("./common/index.html"))});
        device->productInfo()->rawDisplayName = QStringLiteral("Pen A");
        device->productInfo()->outModeFilter = QStringLiteral("1,2");
        MouseSetting setting;
        setting.asr_typingOutputMode = 3;
        device->setting = &setting;
        device->device->model = 7;
        window.addDevice(device);
        window.runSteps();
        ZTabBar *bar = window.webTabWidget()->zTabBar();
        QCOMPARE(bar->tabText(1), QStringLiteral("对话"));
        QCOMPARE(bar->tabText(2), QStringLiteral("_H5"));
        QCOMPARE(setting.asr_typingOutputMode, 1);

        const auto answer = [](const QList<QStringList> &items) {
            QJsonArray datas;
            for (const QStringList &item : items)
                datas.append(QJsonObject{{QStringLiteral("tabCode"), item.at(0)},
                                         {QStringLiteral("tabName"), item.at(1)},
                                         {QStringLiteral("tabUrl"), item.at(2)}});
            return QJsonObject{{QStringLiteral("datas"), datas}};
        };
        // One repeating a catalogue address adds nothing and saves nothing.
        window.addRecommendTabs(
            answer({{QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("./b.html")}}));
        QCOMPARE(bar->count(), 3);
        QVERIFY(setting.mTab_info.isEmpty());
        // An answer for a device that is not shown is dropped; a non-web address is refused.
        DeviceContext other;
        window.addRecommendTabs(
            answer({{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("http://127.0.0.1:1/a")}}),
            &other);
        window.addRecommendTabs(
            answer({{QStringLiteral("f"), QStringLiteral("F"), QStringLiteral("file:///etc/passwd")}}));
        QCOMPARE(bar->count(), 3);

        window.addRecommendTabs(
            answer({{QStringLiteral("rec_H5"), QStringLiteral("A"), QStringLiteral("http://127.0.0.1:1/a")},
                    {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("http://127.0.0.1:1/b")}}));
        QCOMPARE(tabData(window).mid(3), (QStringList{QStringLiteral("http://127.0.0.1:1/b"),
                                                      QStringLiteral("http://127.0.0.1:1/a")}));
        QCOMPARE(bar->tabText(4), QStringLiteral("推荐"));
        QCOMPARE(bar->tabContexts().size(), bar->count());
        QCOMPARE(bar->tabBarTypes().size(), bar->count());
        const QJsonObject saved = QJsonDocument::fromJson(setting.mTab_info.toUtf8()).object();
        QCOMPARE(saved.value(QStringLiteral("tabModel")).toInt(), 7);
        const QJsonArray arr = saved.value(QStringLiteral("tabArr")).toArray();
        QCOMPARE(arr.size(), 2);
        QCOMPARE(arr.at(0).toObject().value(QStringLiteral("tabName")).toString(), QStringLiteral("A"));
        QCOMPARE(arr.at(1).toObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("http://127.0.0.1:1/b"));

        window.removeDevice(device);
        LangHelper::loadLangJson(lang.path() + QLatin1Char('/'), QStringLiteral("en"));
    }

    void fakeHidDeviceConnectsAndLeaves()
    {
        DeviceContext::registerMetaTypes();
        installRecordingLogic();
        loadMouseProduct("\"device\":\"Probe\",\"displayName\":\"Probe Mouse\",\"deviceCreateMode\":1,"
                         "\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\","
                         "\"model\":67}],\"devTab\":[{\"tabName\":\"probe\",\"tabId\":\"device\","
                         "\"url\":\"./a.html\"}]");
        FakeHidScope hid;
        FakeHidDevice &mouse = hid.add(makerMouseInterface(0x1234, 0x5678, QStringLiteral("AI Mouse")));
        TestWindow window;
        QSignalSpy socket(SocketHelper::instance(), &SocketHelper::dataMessage);
        HidMonitor::instance()->setMainWindow(&window);
        HidMonitor::instance()->scan();
        QTRY_VERIFY_WITH_TIMEOUT(RunEnv::currentDevice, 10000);
        window.runSteps();
        DeviceContext *context = RunEnv::currentDevice;
        QVERIFY(context->functionImpl);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./a.html")});
        QVERIFY(socket.size() >= 1);
        QVERIFY(socket.last().at(0).toByteArray().contains("Probe Mouse"));

        mouse.unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!RunEnv::currentDevice, 10000);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./common/index.html#/noDevice")});
        QVERIFY(RunEnv::devicesCopy().isEmpty());
        HidMonitor::instance()->setMainWindow(nullptr);
    }

    // A listener's announcement is queued to the window; another path may delete the context
    // before it arrives (the quit step before an arrival, a replacing device's removal before an
    // unplug). The window is not handed the deleted context: the announcement is dropped.
    void announcementAfterTheContextWent_data()
    {
        QTest::addColumn<bool>("unplug");
        QTest::newRow("arrival") << false;
        QTest::newRow("removal") << true;
    }

    void announcementAfterTheContextWent()
    {
        QFETCH(bool, unplug);
        DeviceContext::registerMetaTypes();
        installRecordingLogic();
        loadMouseProduct("\"device\":\"Probe\",\"displayName\":\"Probe Mouse\",\"deviceCreateMode\":1,"
                         "\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\","
                         "\"model\":67}],\"devTab\":[{\"tabName\":\"probe\",\"tabId\":\"device\","
                         "\"url\":\"./a.html\"}]");
        FakeHidScope hid;
        FakeHidDevice &mouse = hid.add(makerMouseInterface(0x1234, 0x5678, QStringLiteral("AI Mouse")));
        TestWindow window;
        HidMonitor::instance()->setMainWindow(&window);
        const auto guard = qScopeGuard([] { HidMonitor::instance()->setMainWindow(nullptr); });
        // Waits on the test thread, processing no event: what the listener queues stays queued.
        const auto waitUnqueued = [](const std::function<bool()> &done) {
            QElapsedTimer timer;
            timer.start();
            while (!done() && timer.elapsed() < 10000)
                QThread::msleep(5);
            return done();
        };
        HidMonitor::instance()->scan();
        DeviceContext *context = nullptr;
        if (unplug) {
            QTRY_VERIFY_WITH_TIMEOUT(RunEnv::currentDevice, 10000);
            window.runSteps();
            context = RunEnv::currentDevice;
            const QString key = context->device->key;
            mouse.unplug();
            // The listener leaves the registry, then announces the removal.
            QVERIFY(waitUnqueued([key] { return !RunEnv::listenersCopy().contains(key); }));
        } else {
            QVERIFY(waitUnqueued([] { return !RunEnv::devicesCopy().isEmpty(); }));
            context = RunEnv::devicesCopy().first();
        }
        const std::weak_ptr<int> alive = context->aliveToken();
        LogCapture log;
        if (unplug) {
            window.removeDevice(context);
        } else {
            {
                QMutexLocker lock(&RunEnv::registryMutex);
                RunEnv::listeners.clear();
                RunEnv::devices.clear();
                RunEnv::deviceTags.clear();
            }
            delete context;
        }
        // The deletion waited for the listener's thread: its announcement is queued by now.
        QVERIFY(alive.expired());
        QTRY_COMPARE(log.linesWith(QStringLiteral("the device is gone already")).size(), 1);
        QVERIFY(!RunEnv::currentDevice);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./common/index.html#/noDevice")});
    }

    // A gaming mouse's state pushes reach the page of its device tab while the tab exists.
    void gamingMouseReachesItsDevicePage()
    {
        DeviceContext::registerMetaTypes();
        installRecordingLogic();
        loadMouseProduct("\"device\":\"Game Mouse\",\"displayName\":\"Game Mouse\",\"deviceCreateMode\":1,"
                         "\"identification\":[{\"vid\":\"046d\",\"pid\":\"00ba\",\"usagePage\":\"-1\","
                         "\"model\":100}],\"devTab\":[{\"tabName\":\"game\",\"tabId\":\"device\","
                         "\"url\":\"./game.html\"}]");
        FakeHidScope hid;
        FakeHidDevice &mouse = hid.add(makerMouseInterface(0x046D, 0x00BA, QStringLiteral("Game Mouse")));
        // The information report (name "GM9") and a state report with battery 80.
        QByteArray information(64, '\0');
        information.replace(4, 3, "GM9");
        QByteArray state(64, '\0');
        state[2] = 0x01;
        state[3] = 0x3C;
        state[5] = 80;
        mouse.replyTo(QByteArray::fromHex("0055aa00"), {information}, true);
        mouse.replyTo(QByteArray::fromHex("0055aa01"), {state}, true);

        TestWindow window;
        HidMonitor::instance()->setMainWindow(&window);
        HidMonitor::instance()->scan();
        QTRY_VERIFY_WITH_TIMEOUT(RunEnv::currentDevice, 10000);
        QVERIFY(qobject_cast<GameDevListener *>(RunEnv::currentDevice->listener));
        window.runSteps();
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./game.html")});
        QCOMPARE(GameDevListener::gamePage(), static_cast<QObject *>(&window));
        CefViewWidget *page = window.deviceView();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(page, QStringLiteral("typeof setBattery")).toString(),
                                  QStringLiteral("function"), 30000);

        state[5] = 60;
        mouse.queueReport(state);
        QTRY_VERIFY_WITH_TIMEOUT(pageValue(page, QStringLiteral("pushes.join()"))
                                     .toString()
                                     .contains(QStringLiteral("battery 60")),
                                 30000);

        mouse.unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!RunEnv::currentDevice, 10000);
        QVERIFY(!GameDevListener::gamePage());
        HidMonitor::instance()->setMainWindow(nullptr);
    }

    void tokenPages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("receivesToken");
        QTest::addColumn<bool>("makerDomain");
        const QString pages = AppHelper::GetAppDataPath() + QStringLiteral("/assets/html");
        QTest::newRow("local page") << localPagesUrl() + QStringLiteral("/a.html") << true << false;
        QTest::newRow("file below the page root")
            << QUrl::fromLocalFile(pages + QStringLiteral("/a.html")).toString() << true << false;
        QTest::newRow("file outside the page root") << "file:///tmp/a.html" << false << false;
        QTest::newRow("file leaving the page root")
            << QUrl::fromLocalFile(pages + QStringLiteral("/../../x.html")).toString() << false << false;
        QTest::newRow("relative address") << "./common/index.html" << false << false;
        QTest::newRow("trusted host") << "https://www.kelvarin.example/app" << true << true;
        QTest::newRow("trusted host, other case") << "https://WWW.Kelvarin.example/app" << true << true;
        QTest::newRow("trusted host over http") << "http://www.kelvarin.example/app" << false << true;
        QTest::newRow("loopback without an inner web server") << "http://127.0.0.1:8080/" << false << false;
        QTest::newRow("outside host") << "https://evil.example/app" << false << false;
        QTest::newRow("fragment in the query")
            << "https://evil.example/?u=kelvarin.example" << false << false;
        QTest::newRow("fragment in a foreign host")
            << "https://kelvarin.example.evil.example/" << false << false;
        QTest::newRow("below a maker domain") << "https://shop.kelvarin-web.example/" << false << true;
        QTest::newRow("blob of an outside page")
            << "blob:https://evil.example/0b1f7a52-5c1e-4d2a-9d0e-1f2a3b4c5d6e" << false << false;
        QTest::newRow("blob of a trusted page")
            << "blob:https://www.kelvarin.example/0b1f7a52-5c1e-4d2a-9d0e-1f2a3b4c5d6e" << true << false;
        QTest::newRow("blob of a blob") << "blob:blob:https://www.kelvarin.example/0b1f" << false << false;
        QTest::newRow("filesystem of an outside page")
            << "filesystem:https://evil.example/temporary/a.html" << false << false;
        QTest::newRow("filesystem of a trusted page")
            << "filesystem:https://www.kelvarin.example/temporary/a.html" << true << false;
        QTest::newRow("about:blank") << "about:blank" << false << false;
        QTest::newRow("data") << "data:text/html,<p>x</p>" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void tokenPages()
    {
        QFETCH(QString, address);
        QFETCH(bool, receivesToken);
        QFETCH(bool, makerDomain);
        QCOMPARE(WebMainWindow::mayReceiveToken(address), receivesToken);
        QCOMPARE(WebMainWindow::onMakerWebDomain(address), makerDomain);
    }

    // Another user's server on [::1] at the inner web server's port, beside this user's server on
    // 127.0.0.1: pages of "localhost" and [::1] get no token and no bridge, also once that server
    // has served its page and closed; the program's own address does.
    void innerServerPortOfAnotherUserOnIPv6()
    {
        if (geteuid() != 0)
            QSKIP("Running a server as another user needs root");
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        FakeHttpServer own;
        own.setDefaultReply("/common/index.html", FakeHttpReply::text("own"));
        QVERIFY(own.isListening());
        const quint16 port = own.port();
        AppConfig &config = Configurations::get()->appConfig;
        const AppConfig saved = config;
        const auto restore = qScopeGuard([&config, saved] { config = saved; });
        config.useWebServer = true;
        config.webServerPort = port;

        QProcess other;
        other.setWorkingDirectory(QStringLiteral("/"));
        other.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                     QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                     QStringLiteral("/usr/bin/python3"), QStringLiteral("-m"), QStringLiteral("http.server"),
                     QStringLiteral("--bind"), QStringLiteral("::1"), QString::number(port)});
        QVERIFY(other.waitForStarted(15000));
        const auto stop = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished(15000);
        });
        // Its answer (any status) shows it serves the port on ::1.
        QByteArray status;
        QVERIFY(QTest::qWaitFor(
            [&] {
                QProcess curl;
                curl.start(QStringLiteral("curl"),
                           {QStringLiteral("-s"), QStringLiteral("-g"), QStringLiteral("--noproxy"),
                            QStringLiteral("*"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                            QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                            QStringLiteral("http://[::1]:%1/common/index.html").arg(port)});
                curl.waitForFinished(15000);
                status = curl.readAllStandardOutput();
                return (!status.isEmpty() && status != "000") || other.state() == QProcess::NotRunning;
            },
            30000));
        QVERIFY2(!status.isEmpty() && status != "000", other.readAllStandardError().constData());

        const auto verify = [port] {
            const BridgeOriginPolicy policy = BridgeOriginPolicy::fromConfigurations();
            for (const char *host : {"localhost", "[::1]"}) {
                const QString address =
                    QStringLiteral("http://%1:%2/common/index.html").arg(QLatin1String(host)).arg(port);
                QVERIFY2(!policy.allows(QUrl(address)), qPrintable(address));
                QVERIFY2(!WebMainWindow::mayReceiveToken(address), qPrintable(address));
            }
            const QString own = QStringLiteral("http://127.0.0.1:%1/common/index.html").arg(port);
            QVERIFY(policy.allows(QUrl(own)));
            QVERIFY(WebMainWindow::mayReceiveToken(own));
        };
        verify();
        other.kill();
        QVERIFY(other.waitForFinished(15000));
        verify();
        // Tab pages of the inner web server are loaded from the address its server holds.
        QCOMPARE(WebMainWindow::resolveTabUrl(nullptr, QStringLiteral("./common/index.html")),
                 QStringLiteral("http://127.0.0.1:%1/./common/index.html").arg(port));
    }

    // An outside page that moves itself to a blob address keeps its own origin there: it gets
    // no token, while the program's local page does.
    void outsidePageMovedToBlobGetsNoToken()
    {
        m_server.reset();
        m_server.setDefaultReply("/api/api-product/tabManagement/tabList",
                                 FakeHttpReply::json(R"({"resp_code":"0","datas":[]})"));
        FakeHttpServer outside;
        QVERIFY(outside.listen(0));
        FakeHttpReply html;
        html.body = "<html><head><script>var inner = '<script>var stored = {};Object.defineProperty(window,"
                    " \\'localStorage\\', {value: {setItem: function (k, v) { stored[k] = String(v); },"
                    " getItem: function (k) { return k in stored ? stored[k] : null; }}});<\\/script>';"
                    "location.href = URL.createObjectURL(new Blob([inner], {type: 'text/html'}));"
                    "</script></head><body>outside</body></html>";
        html.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        outside.setDefaultReply("/out", html);

        TestWindow window;
        DeviceContext *device = registeredDevice(QStringLiteral("A"), QStringLiteral("Pen"),
                                                 {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html")),
                                                  deviceTab(QStringLiteral("o"), outside.url("/out"))});
        device->deviceToken = QStringLiteral("tok-3");
        window.addDevice(device);
        window.runSteps();
        QTRY_COMPARE_WITH_TIMEOUT(tabData(window).size(), 2, 15000);
        WebviewWidget *local = window.webviewAt(0);
        WebviewWidget *moved = window.webviewAt(1);
        QVERIFY(local && moved);
        QVERIFY(QTest::qWaitFor([&] { return moved->url().scheme() == QLatin1String("blob"); }, 60000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return pageValue(moved, QStringLiteral("typeof stored")).toString() ==
                       QLatin1String("object");
            },
            60000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return pageValue(local, QStringLiteral("document.readyState")).toString() ==
                       QLatin1String("complete");
            },
            60000));
        window.deviceLoginDone(device);
        QTRY_COMPARE_WITH_TIMEOUT(
            pageValue(local, QStringLiteral("localStorage.getItem('KELVARIN_TOKEN')")).toString(),
            QStringLiteral("tok-3"), 10000);
        QVERIFY(pageValue(moved, QStringLiteral("localStorage.getItem('KELVARIN_TOKEN')")).isNull());

        window.removeDevice(device);
    }

    // The delayed steps of a device's pages and the login completion; each step that runs after
    // its device left does nothing.
    void delayedStepsAndLoginCompletion_data()
    {
        QTest::addColumn<bool>("leaveFirst");
        QTest::newRow("device shown") << false;
        QTest::newRow("device gone") << true;
    }
    void delayedStepsAndLoginCompletion()
    {
        QFETCH(bool, leaveFirst);
        m_server.reset();
        m_server.setDefaultReply("/api/api-product/tabManagement/tabList",
                                 FakeHttpReply::json(R"({"resp_code":"0","datas":[]})"));
        Configurations::get()->setValue(QStringLiteral("/Debug/DeviceLoginToken"), QStringLiteral("tok-1"));
        QStringList languageRequests;
        QUIHelper::setLanguageRequestObserver([&](const QString &request) { languageRequests << request; });
        QList<QStringList> stats;
        StatUtil::setObserver([&](const StatUtil::StatEvent &event) {
            if (const auto *login = dynamic_cast<const StatUtil::LoginEvent *>(&event))
                stats << QStringList{login->loginType, login->osDataWidth, login->version, login->cpuArch};
        });

        TestWindow window;
        DeviceContext *device =
            registeredDevice(QStringLiteral("A"), QStringLiteral("Pen"),
                             {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        device->device->serialNumber = QStringLiteral("SN1");
        DeiveStatus status;
        status.battery = 15;
        DeiveStatus before;
        device->device->updateStatus(before, status);
        window.addDevice(device);
        window.runSteps();

        QCOMPARE(device->deviceToken.load(), QStringLiteral("tok-1"));
        QCOMPARE(window.statusChanges, QStringList{QStringLiteral("1 -1 15")});
        // Recommendations are asked for with the device's token (other tests' late requests aside).
        const auto askedWith = [this](const QString &token) {
            for (const FakeHttpRequest &request : m_server.requests()) {
                if (QUrlQuery(QString::fromLatin1(request.query))
                        .queryItemValue(QStringLiteral("deviceToken")) == token)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(askedWith(QStringLiteral("tok-1")), 10000);
        QCOMPARE(window.delayOf(QStringLiteral("loginStat")), 4000);
        const int releaseDelay = window.delayOf(QStringLiteral("releaseCheck"));
        QVERIFY2(releaseDelay >= 2000 && releaseDelay <= 30000, qPrintable(QString::number(releaseDelay)));
        const int languageDelay = window.delayOf(QStringLiteral("languages"));
        QVERIFY2(languageDelay >= 500 && languageDelay <= 7200000,
                 qPrintable(QString::number(languageDelay)));

        if (leaveFirst)
            window.removeDevice(device);
        QVERIFY(window.runDelayed(QStringLiteral("languages")));
        QVERIFY(window.runDelayed(QStringLiteral("releaseCheck")));
        QVERIFY(window.runDelayed(QStringLiteral("loginStat")));
        // The language packs are the program's, asked for even when the device left.
        QCOMPARE(languageRequests, (QStringList{QStringLiteral("app"),
                                                QStringLiteral("h5 %1 %2 7 u-A").arg(0x46D).arg(0xC52B)}));
        if (leaveFirst) {
            QVERIFY(window.releaseChecks.isEmpty());
            QVERIFY(stats.isEmpty());
        } else {
            QCOMPARE(window.releaseChecks, QStringList{QStringLiteral("%1 %2 7 u-A").arg(0x46D).arg(0xC52B)});
            QCOMPARE(stats.size(), 1);
            QCOMPARE(stats.at(0).at(0), QStringLiteral("device"));
            QVERIFY(stats.at(0).at(1) == QLatin1String("64") || stats.at(0).at(1) == QLatin1String("32"));
            QCOMPARE(stats.at(0).at(3), QSysInfo::currentCpuArchitecture());
        }
        StatUtil::setObserver(nullptr);
        QUIHelper::setLanguageRequestObserver(nullptr);
        Configurations::get()->setValue(QStringLiteral("/Debug/DeviceLoginToken"), QString());
    }

    // The "languages" step of a connected device brings the server's packs into the
    // application's pack file and into the device page folder's local.js.
    void languagesStepStoresPacks()
    {
        m_server.reset();
        const QString data = AppHelper::GetAppDataPath();
        const QString pen = data + QStringLiteral("/assets/html/pen");
        QVERIFY(QDir().mkpath(pen + QStringLiteral("/lang")));
        QFile page(pen + QStringLiteral("/index.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>pen</body></html>");
        page.close();
        QFile local(pen + QStringLiteral("/lang/local.js"));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("var __LOCAL__ =\r\n{\"zh\": {\"k\": \"zh\"}}\r\n");
        local.close();
        const QByteArray list = R"({"resp_code":"0","resp_msg":"ok","datas":[{"languageCode":"fr",)"
                                R"("languageName":"Français","md5":"d1"}]})";
        const QByteArray pack = R"({"resp_code":"0","resp_msg":"ok","datas":{"g":{"k":"fr"}}})";
        m_server.setDefaultReply("/api/api-product/applicationLanguage/mainAppIdLanguages",
                                 FakeHttpReply::json(list));
        m_server.setDefaultReply("/api/api-product/applicationLanguage/getLanguages",
                                 FakeHttpReply::json(list));
        m_server.setDefaultReply("/api/api-product/internationalization/mainAppIdJson",
                                 FakeHttpReply::json(pack));
        m_server.setDefaultReply("/api/api-product/internationalization/internationalizationJson",
                                 FakeHttpReply::json(pack));

        TestWindow window;
        DeviceContext *device = registeredDevice(
            QStringLiteral("L"), QStringLiteral("Pen"),
            {deviceTab(QStringLiteral("d"), QStringLiteral("./pen/index.html"), QStringLiteral("device"))});
        window.addDevice(device);
        window.runSteps();
        QVERIFY(window.runDelayed(QStringLiteral("languages")));

        const QJsonObject texts{{"k", "fr"}};
        const auto fileObject = [](const QString &path, int skip) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll().mid(skip)).object()
                                                  : QJsonObject();
        };
        QTRY_COMPARE_WITH_TIMEOUT(fileObject(data + QStringLiteral("/config/language/packs/fr.json"), 0),
                                  texts, 15000);
        const int marker = int(qstrlen("var __LOCAL__ ="));
        QTRY_COMPARE_WITH_TIMEOUT(fileObject(local.fileName(), marker),
                                  (QJsonObject{{"fr", texts}, {"zh", QJsonObject{{"k", "zh"}}}}), 15000);
        window.removeDevice(device);
        QVERIFY(LanguageWorker::stop(10000));
    }

    // After the device login the local pages hold the device token and the recommended tabs
    // of the server's answer stand after the loaded tabs.
    void deviceLoginFillsPagesAndRecommendations()
    {
        m_server.reset();
        // The fake stands for the inner web server, whose pages get the token; the recommended
        // page of another loopback server does not.
        FakeHttpServer other;
        QVERIFY(other.listen(0));
        const AppConfig app = Configurations::get()->appConfig;
        Configurations::get()->appConfig.useWebServer = true;
        Configurations::get()->appConfig.webServerPort = m_server.port();
        const QString outsideUrl = QStringLiteral("http://localhost:%1/rec").arg(other.port());
        const QByteArray recommended =
            QStringLiteral(R"({"resp_code":"0","datas":[{"tabCode":"r","tabName":"R","tabUrl":"%1"}]})")
                .arg(outsideUrl)
                .toUtf8();
        // The pages record what is stored in their localStorage.
        const QByteArray recordingPage =
            "<html><head><script>var stored = {};Object.defineProperty(window, 'localStorage', {value: {"
            "setItem: function (k, v) { stored[k] = String(v); }, getItem: function (k) {"
            " return k in stored ? stored[k] : null; }}});</script></head><body>page</body></html>";
        FakeHttpReply html;
        html.body = recordingPage;
        html.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        m_server.setDefaultReply("/page", html);
        m_server.setDefaultReply("/api/api-product/tabManagement/tabList", FakeHttpReply::json(recommended));
        other.setDefaultReply("/rec", html);
        Configurations::get()->setValue(QStringLiteral("/Debug/DeviceLoginToken"), QStringLiteral("tok-2"));
        const QString language = Configurations::get()->appConfig.language;
        Configurations::get()->appConfig.language = QStringLiteral("zh");

        TestWindow window;
        DeviceContext *device =
            registeredDevice(QStringLiteral("A"), QStringLiteral("Pen"),
                             {deviceTab(QStringLiteral("a"), m_server.baseUrl() + QStringLiteral("/page"))});
        device->device->serialNumber = QStringLiteral("SN2");
        window.addDevice(device);
        window.runSteps();
        QTRY_COMPARE_WITH_TIMEOUT(tabData(window).size(), 2, 15000);
        QCOMPARE(tabData(window).at(1), outsideUrl);

        WebviewWidget *page = window.webviewAt(0);
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return pageValue(page, QStringLiteral("typeof stored")).toString() == QLatin1String("object");
            },
            60000));
        window.deviceLoginDone(device);
        QTRY_COMPARE_WITH_TIMEOUT(
            pageValue(page, QStringLiteral("localStorage.getItem('KELVARIN_TOKEN')")).toString(),
            QStringLiteral("tok-2"), 10000);
        // An outside page whose host is not trusted gets no token.
        WebviewWidget *outside = window.webviewAt(1);
        QVERIFY(outside);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return pageValue(outside, QStringLiteral("typeof stored")).toString() ==
                       QLatin1String("object");
            },
            60000));
        QVERIFY(pageValue(outside, QStringLiteral("localStorage.getItem('KELVARIN_TOKEN')")).isNull());

        window.removeDevice(device);
        Configurations::get()->appConfig = app;
        Configurations::get()->appConfig.language = language;
        Configurations::get()->setValue(QStringLiteral("/Debug/DeviceLoginToken"), QString());
    }

    void titlePanelAndAreaTimer()
    {
        Configurations::get()->appConfig.refreshAreaLanguage = 60;
        Configurations::get()->appConfig.userArea = 0;
        TestWindow window;
        DeviceContext *device =
            registeredDevice(QStringLiteral("A"), QStringLiteral("Pen"),
                             {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        device->productInfo()->titleText = QStringLiteral("Pen Studio");
        device->productInfo()->titleTextColor = QStringLiteral("112233");
        device->productInfo()->useProxy = true;
        window.addDevice(device);
        window.runSteps();
        Configurations::get()->appConfig.refreshAreaLanguage = -1;
        auto *panel = window.findChild<WebWinTopLeftPanel *>();
        QVERIFY(panel);
        QCOMPARE(panel->titleLabel()->text(), QStringLiteral("Pen Studio"));
        QCOMPARE(panel->titleLabel()->styleSheet(), QStringLiteral("color:#112233"));
        QVERIFY(window.areaRefreshTimer()->isActive());
        QCOMPARE(window.areaRefreshTimer()->interval(), 60000);
        window.removeDevice(device);
        QVERIFY(!window.areaRefreshTimer()->isActive());
    }

    void customProxyMenuItemOnce()
    {
        TestWindow window;
        auto *button = window.findChild<QToolButton *>(QStringLiteral("tbnMenu"));
        QVERIFY(button);
        QMenu menu;
        button->setMenu(&menu);
        for (const QString &key : {QStringLiteral("A"), QStringLiteral("B")}) {
            DeviceContext *device = registeredDevice(
                key, QStringLiteral("Pen"), {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
            device->productInfo()->customizeProxy = true;
            window.addDevice(device);
            window.runSteps();
        }
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().at(0)->data().toString(), QStringLiteral("dzdl"));
        QCOMPARE(menu.actions().at(0)->text(), QStringLiteral("定制代理"));
        button->setMenu(nullptr);
    }

    void privacyConsentBuildsThePages()
    {
        TestWindow window;
        AppHelper::getInstance()->setMainWindow(&window);
        const DistributorEntryPtr entry = IDistributor::instance()->find(
            DistributorKind::Query, QStringLiteral("device/setPrivateEnableStatus"));
        QVERIFY(entry);
        QCOMPARE(IDistributor::run(*entry, {}).code, 1); // no device reported yet

        DeviceContext *device =
            registeredDevice(QStringLiteral("A"), QStringLiteral("Pen"),
                             {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        window.addDevice(device);
        window.runSteps();
        QCOMPARE(IDistributor::run(*entry, {}).code, 1);
        const RestfulResult result =
            IDistributor::run(*entry, {{QStringLiteral("privateStatus"), QStringLiteral("true")}});
        window.runSteps();
        QCOMPARE(result.code, 0);
        QCOMPARE(result.data, QStringLiteral("{}"));
        QCOMPARE(RunEnv::currentDevice, device);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./a.html")});
        AppHelper::getInstance()->setMainWindow(nullptr);
    }

    // The server's refusal of the privacy status, or a failed request, is logged without the
    // secrets its texts carry.
    void privacyStatusRefusalLogsNoSecrets_data()
    {
        QTest::addColumn<FakeHttpReply>("reply");
        QTest::addColumn<QString>("line");
        const QByteArray secrets = LogMarkers::secretsText().toUtf8();
        QTest::newRow("not stored") << FakeHttpReply::json(
                                           QJsonDocument(QJsonObject{{"resp_code", "1"},
                                                                     {"resp_msg", LogMarkers::secretsText()}})
                                               .toJson(QJsonDocument::Compact))
                                    << "privacy status not stored";
        FakeHttpReply failed = FakeHttpReply::text(secrets, 500);
        failed.reason = secrets;
        QTest::newRow("request failed") << failed << "privacy status request failed";
    }
    void privacyStatusRefusalLogsNoSecrets()
    {
        QFETCH(FakeHttpReply, reply);
        QFETCH(QString, line);
        m_server.reset();
        m_server.setDefaultReply("/api/api-product/generic/updateDevice", reply);
        TestWindow window;
        AppHelper::getInstance()->setMainWindow(&window);
        const DistributorEntryPtr entry = IDistributor::instance()->find(
            DistributorKind::Query, QStringLiteral("device/setPrivateEnableStatus"));
        QVERIFY(entry);
        DeviceContext *device =
            registeredDevice(QStringLiteral("A"), QStringLiteral("Pen"),
                             {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        window.addDevice(device);
        window.runSteps();
        LogCapture log;
        QCOMPARE(IDistributor::run(*entry, {{QStringLiteral("privateStatus"), QStringLiteral("true")}}).code,
                 0);
        window.runSteps();
        QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(line).isEmpty(), 10000);
        const QStringList leaked = LogMarkers::leaks(log);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
        AppHelper::getInstance()->setMainWindow(nullptr);
    }

    // A device waiting for consent while another is shown: whichever leaves, the other keeps its
    // place, and the leaving context is deleted.
    void twoDevicesOneLeaves_data()
    {
        QTest::addColumn<QString>("unplugged");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<int>("code"); // of the consent; -1 none given
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tab");
        QTest::newRow("waiting device unplugged") << "B" << false << -1 << "A"
                                                  << "./a.html";
        QTest::newRow("shown device unplugged, then consent") << "A" << true << 0 << "B"
                                                              << "./b.html";
        QTest::newRow("consent, no device waiting") << "B" << true << 1 << "A"
                                                    << "./a.html";
    }

    void twoDevicesOneLeaves()
    {
        QFETCH(QString, unplugged);
        QFETCH(bool, consent);
        QFETCH(int, code);
        QFETCH(QString, shown);
        QFETCH(QString, tab);
        constexpr int waitingModel = 61;
        Configurations::get()->setConsentPrivate(0, waitingModel);
        TestWindow window;
        AppHelper::getInstance()->setMainWindow(&window);
        const auto guard = qScopeGuard([] { AppHelper::getInstance()->setMainWindow(nullptr); });
        DeviceContext *a = registeredDevice(QStringLiteral("A"), QStringLiteral("Pen A"),
                                            {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        window.addDevice(a);
        window.runSteps();
        DeviceContext *b = registeredDevice(QStringLiteral("B"), QStringLiteral("Pen B"),
                                            {deviceTab(QStringLiteral("b"), QStringLiteral("./b.html"))});
        b->productInfo()->enablePrivate = true;
        b->device->model = waitingModel;
        window.addDevice(b);
        window.runSteps();
        QCOMPARE(RunEnv::currentDevice, a);
        QCOMPARE(window.deviceContext(), b);

        DeviceContext *gone = unplugged == QLatin1String("A") ? a : b;
        DeviceContext *kept = gone == a ? b : a;
        const std::weak_ptr<int> goneAlive = gone->aliveToken();
        window.removeDevice(gone);
        QVERIFY(goneAlive.expired());
        QVERIFY(!registered(unplugged));
        if (consent) {
            const DistributorEntryPtr entry = IDistributor::instance()->find(
                DistributorKind::Query, QStringLiteral("device/setPrivateEnableStatus"));
            QVERIFY(entry);
            const RestfulResult result =
                IDistributor::run(*entry, {{QStringLiteral("privateStatus"), QStringLiteral("true")}});
            window.runSteps();
            QCOMPARE(result.code, code);
        }
        QCOMPARE(RunEnv::currentDevice, kept);
        QVERIFY(registered(shown));
        QCOMPARE(tabData(window), QStringList{tab});
        QCOMPARE(window.webTabWidget()->zTabBar()->tabContexts(), QVector<DeviceContext *>{kept});
        Configurations::get()->setConsentPrivate(-1, waitingModel);
    }

    // A refusal is stored and reported, the program quits and no pages are built again.
    void privacyRefusalQuits()
    {
        m_server.reset();
        TestWindow window;
        AppHelper::getInstance()->setMainWindow(&window);
        const DistributorEntryPtr entry = IDistributor::instance()->find(
            DistributorKind::Query, QStringLiteral("device/setPrivateEnableStatus"));
        QVERIFY(entry);
        DeviceContext *device =
            registeredDevice(QStringLiteral("A"), QStringLiteral("Pen"),
                             {deviceTab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        device->device->model = 41;
        window.addDevice(device);
        window.runSteps();
        WebviewWidget *page = window.webviewAt(0);

        LogCapture log;
        const RestfulResult result =
            IDistributor::run(*entry, {{QStringLiteral("privateStatus"), QStringLiteral("false")}});
        window.runSteps();
        QCOMPARE(result.code, 0);
        QCOMPARE(result.data, QStringLiteral("{}"));
        QCOMPARE(window.quits, 1);
        QCOMPARE(Configurations::get()->isConsentPrivate(41), 0);
        QCOMPARE(window.webviewAt(0), page);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./a.html")});
        const auto privacyRequest = [this]() -> const FakeHttpRequest * {
            for (const FakeHttpRequest &request : m_server.requests()) {
                if (request.path == "/api/api-product/generic/updateDevice" &&
                    QJsonDocument::fromJson(request.body).object().value(QStringLiteral("privacyStatus")) ==
                        0)
                    return &request;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(privacyRequest(), 10000);
        const QJsonObject body = QJsonDocument::fromJson(privacyRequest()->body).object();
        QCOMPARE(body.value(QStringLiteral("privacyStatus")).toInt(), 0);
        // The answer is handled before the test ends (no request left in flight).
        QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("privacy status")).isEmpty(), 10000);
        AppHelper::getInstance()->setMainWindow(nullptr);
    }

    void changeViewUrl()
    {
        TestWindow window;
        const int count = window.webTabWidget()->count();
        QCOMPARE(window.changeViewUrl(-1, QStringLiteral("./a.html"), QString()), -1);
        QCOMPARE(window.changeViewUrl(count, QStringLiteral("./a.html"), QString()), -1);
        QCOMPARE(window.changeViewUrl(0, QString(), QString()), 1);
        QCOMPARE(window.changeViewUrl(0, QStringLiteral("./a.html"), QStringLiteral("A")), 0);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./a.html")});
        QCOMPARE(window.webTabWidget()->tabText(0), QStringLiteral("A"));
    }
};

int main(int argc, char *argv[])
{
    XServer server(QStringLiteral("Xvfb"),
                   {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1040x24")});
    if (!server.isRunning()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qunsetenv("QT_QPA_PLATFORM");
    KelvarinTest::isolateUserFolders();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDevicePages test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_device_pages_webengine_x11.moc"
