// The snapshot shortcut pressed on the desktop (xdotool) after "sdk/init", with the main window
// and the device monitors wired as the program's start-up wires them.
#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "Startup.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XServer.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/WebMainWindow.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/screenshot/ScreenShotScreen.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <atomic>
#include <memory>

using namespace KelvarinTest;

namespace {

constexpr int kSentinel = 0x78; // F9: pressed after each case, it shows the hook saw the case's keys
const QString probeListener = QStringLiteral("zz-probe"); // after "SystemShortCut" in name order

} // namespace

class TestSdkShortcut : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserContext> m_browser;
    std::atomic_int m_sentinels{0};
    std::unique_ptr<FakeHidScope> m_hid;
    FakeHidDevice *m_device = nullptr;
    std::unique_ptr<WebMainWindow> m_window;

    // Presses the keys, then the sentinel, and waits until the hook has handed the sentinel on.
    bool press(const QString &keys)
    {
        const int before = m_sentinels;
        return XDisplayTools::xdotool({QStringLiteral("key"), keys}) &&
               XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("F9")}) &&
               QTest::qWaitFor([&] { return m_sentinels > before; }, 10000);
    }

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        const QString pages = AppHelper::GetAppDataPath() + QStringLiteral("/assets/html");
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/common")));
        QFile page(pages + QStringLiteral("/common/index.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>page</body></html>");
        page.close();
        BrowserSettings settings;
        settings.dataFolder = AppHelper::GetAppDataPath();
        BrowserConfig config = BrowserConfig::build(settings);
        m_browser = std::make_unique<BrowserContext>(config);
        m_browser->addLocalFolderResource(pages, localPagesUrl());
        Startup::registerMetaTypes();
        installRecordingLogic();
        // The catalogue "sdk/init" loads: one mouse product.
        const QString product = AppHelper::GetAppDataPath() + QStringLiteral("/config/device/mouse/probe");
        QVERIFY(QDir().mkpath(product));
        QFile catalogue(product + QStringLiteral("/device.json"));
        QVERIFY(catalogue.open(QIODevice::WriteOnly));
        catalogue.write(R"({"device":"Probe","displayName":"Probe Mouse","deviceCreateMode":1,)"
                        R"("identification":[{"vid":"1234","pid":"5678","usagePage":"-1","model":67}],)"
                        R"("devTab":[{"tabName":"probe","tabId":"device","url":"./common/index.html"}]})");
        catalogue.close();
        OsHelperWin::getInstance()->addKeyHookListener(
            probeListener, [this](int message, int virtualKey, Qt::KeyboardModifiers) {
                if (virtualKey == kSentinel && message == KeyHookMessage::KeyUp)
                    ++m_sentinels;
                return false;
            });
    }

    void cleanupTestCase()
    {
        OsHelperWin::getInstance()->removeKeyHookListener(probeListener);
        WebMainWindow::releaseWebViews();
        m_browser.reset();
    }

    // Ctrl+Alt+X reaches the first device's dispatcher once per press (key down only); another
    // key, a part of the chord or an empty shortcut never.
    void snapshotShortcutAfterSdkInit()
    {
        m_hid = std::make_unique<FakeHidScope>();
        FakeHidInterface mouse;
        mouse.vendorId = 0x1234;
        mouse.productId = 0x5678;
        mouse.manufacturer = QStringLiteral("Maker");
        mouse.product = QStringLiteral("AI Mouse");
        mouse.usagePage = 0xff00;
        m_device = &m_hid->add(mouse);
        m_window = std::make_unique<WebMainWindow>();
        AppHelper::getInstance()->setMainWindow(m_window.get());
        HidMonitor::instance()->setMainWindow(m_window.get());
        QObject::connect(HidMonitor::instance(), &HidMonitor::newDevice, m_window.get(),
                         &IMainWindow::addDevice);

        // As a page asks it: the settings are loaded and the device found.
        const DistributorEntryPtr init =
            IDistributor::instance()->find(DistributorKind::Query, QStringLiteral("sdk/init"));
        QVERIFY(init);
        QCOMPARE(IDistributor::run(*init, {}).message, QStringLiteral("初始化完成"));
        QTRY_VERIFY_WITH_TIMEOUT(RunEnv::currentDevice && RunEnv::currentDevice->functionImpl, 20000);
        DeviceContext *context = RunEnv::currentDevice;
        QVERIFY(context->setting);
        context->setting->setValue(QStringLiteral("snapshot_shortcut"), QStringLiteral("Ctrl+Alt+X"));

        LogCapture log(QsLogging::DebugLevel);
        const auto calls = [&log] { return log.linesWith(QStringLiteral("唤起功能")).size(); };
        QVERIFY(press(QStringLiteral("ctrl+alt+x")));
        QCOMPARE(calls(), 1);
        QCOMPARE(int(context->currentAction), int(KA_SnapshotTranslation));
        QCOMPARE(int(context->currentFlags.load()), int(KF_Stop));
        QCOMPARE(context->currentMessage, QStringLiteral("Start Snapshot Translation"));
        for (const char *other : {"ctrl+alt+z", "ctrl+x", "alt+x", "x", "F1"})
            QVERIFY(press(QLatin1String(other)));
        QCOMPARE(calls(), 1);
        QVERIFY(press(QStringLiteral("ctrl+alt+x")));
        QCOMPARE(calls(), 2);
        context->setting->setValue(QStringLiteral("snapshot_shortcut"), QString());
        QVERIFY(press(QStringLiteral("ctrl+alt+x")));
        QCOMPARE(calls(), 2);

        // The selection screen the shortcut opened, then the device.
        delete context->functionImpl->screenShotScreen();
        m_device->unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!RunEnv::currentDevice, 20000);
    }

    void cleanup()
    {
        // The device's listener ends before the fake backend goes.
        if (m_device)
            m_device->unplug();
        QTRY_VERIFY_WITH_TIMEOUT(RunEnv::devicesCopy().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                QMutexLocker lock(&RunEnv::registryMutex);
                return RunEnv::listeners.isEmpty();
            }(),
            20000);
        m_device = nullptr;
        m_hid.reset();
        HidMonitor::instance()->setMainWindow(nullptr);
        AppHelper::getInstance()->setMainWindow(nullptr);
        m_window.reset();
    }
};

int main(int argc, char *argv[])
{
    // An X server of the test's own, with the extensions the keyboard hook and xdotool use.
    XServer server(QStringLiteral("Xvfb"),
                   {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1040x24"),
                    QStringLiteral("+extension"), QStringLiteral("RECORD"), QStringLiteral("+extension"),
                    QStringLiteral("XTEST")});
    if (!server.isRunning()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qunsetenv("QT_QPA_PLATFORM");
    KelvarinTest::isolateUserFolders();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSdkShortcut test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_sdk_shortcut_webengine_x11.moc"
