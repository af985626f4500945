#include "FakeHidDevice.h"
#include "FakeUsbOtaDevice.h"
#include "FakeWordCapture.h"
#include "LangHelper.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/IMainWindow.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/common/UsbOtaHelper.h"
#include "qui/LanguageWorker.h"
#include "qui/Toast.h"
#include "systems/SystemEvents.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"
#include "util/VerifiedFirmware.h"

#include <QAction>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMutexLocker>
#include <QScreen>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantAnimation>

#include <atomic>
#include <memory>

namespace {

// The main window base with the page side left out; it records what the base asks of the pages.
class TestMainWindow : public IMainWindow
{
    Q_OBJECT
public:
    using IMainWindow::IMainWindow;

    void addDevice(DeviceContext *) override {}
    void removeDevice(DeviceContext *) override {}
    void onStatusCodeChanged(DeviceContext *, StatusCodeType) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void addPlaceholderTab() override {}
    void removePlaceholderTab() override {}
    void onDeviceEvent(QString event) override { deviceEvents << event; }
    void onOpenPevroSetting() override { ++settingsPagesOpened; }
    void changeSceen(QScreen *screen) override { screenChanges << screen; }

    QVector<QuitStep> quitSteps() override
    {
        QVector<QuitStep> steps = IMainWindow::quitSteps();
        if (extraStep.run)
            steps.insert(2, extraStep);
        return steps;
    }

    using IMainWindow::activatedSysTrayIcon;
    using IMainWindow::blueToothScanTimer;
    using IMainWindow::browserSettingsAction;
    using IMainWindow::btnMenu_Close_clicked;
    using IMainWindow::btnMenu_Min_clicked;
    using IMainWindow::checkUpdateAction;
    using IMainWindow::openAction;
    using IMainWindow::openTriggered;
    using IMainWindow::privacyWindow;
    using IMainWindow::quitAction;
    using IMainWindow::scanAction;
    using IMainWindow::setClock;
    using IMainWindow::setQuitStepTimeout;
    using IMainWindow::settingsAction;
    using IMainWindow::showDeviceSnTriggered;
    using IMainWindow::showProgressAction;
    using IMainWindow::sltVariantChanged;
    using IMainWindow::trayBlink;
    using IMainWindow::trayIcon;
    using IMainWindow::trayMenu;

    QStringList deviceEvents;
    int settingsPagesOpened = 0;
    QList<QScreen *> screenChanges;
    QuitStep extraStep;
};

// A context whose deletion is seen.
class WatchedContext : public DeviceContext
{
public:
    explicit WatchedContext(bool *deleted) : m_deleted(deleted) {}
    ~WatchedContext() override { *m_deleted = true; }

private:
    bool *m_deleted;
};

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage logoImage()
{
    return iconImage(QIcon(QStringLiteral(":/logo/logo.png")));
}

bool fullyTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

QString settingsFolder()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/setting/");
}

// Runs the application's event loop until something ends it; false after the time-out. (A nested
// loop would not do: once ended, the application ends every later nested loop at once.)
bool runUntilQuit(std::function<void()> start, int timeoutMs = 20000)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut]() {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(timeoutMs);
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(start), Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    return !timedOut && code == 0;
}

bool quitAndWait(IMainWindow *window)
{
    return runUntilQuit([window]() { window->quitApplication(); });
}

} // namespace

class TestMainWindowBase : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void trayMenuHoldsTheStandardEntries_data();
    void trayMenuHoldsTheStandardEntries();
    void languageChangeRetranslatesTheActions();
    void trayClicks();
    void lowBatteryBlinksTheTrayIcon();
    void floatBallFollowsTheWindow_data();
    void floatBallFollowsTheWindow();
    void deviceSettingsNeedADevice();
    void privacyWindow_data();
    void privacyWindow();
    void movingTakesTheScreenOnce();

    void deviceChangesAreDebounced_data();
    void deviceChangesAreDebounced();

    void quitRunsTheStepsInOrder();
    void withoutATrayTheWindowComesBackAndQuits_data();
    void withoutATrayTheWindowComesBackAndQuits();
    void quitGoesOnWithoutABlockedStep();
    void quitEndsARunningFirmwareUpdate();
    void sessionEndSavesFirst();

private:
    std::unique_ptr<TestMainWindow> m_window;
};

void TestMainWindowBase::init()
{
    Configurations::get()->appConfig.isHiddenUpdate = false;
    Configurations::get()->appConfig.blueToothOff = false;
    Configurations::get()->appConfig.isConsentPrivate = -1;
    // A tray host shows the icon unless a test says otherwise.
    IMainWindow::setTrayProbe([] { return true; });
    m_window = std::make_unique<TestMainWindow>();
    m_window->setGeometry(100, 100, 400, 300);
}

void TestMainWindowBase::cleanup()
{
    m_window.reset();
    IMainWindow::setTrayProbe(nullptr);
    BlueToothMonitor::setAdapterCheck(nullptr);
    RunEnv::currentDevice = nullptr;
}

void TestMainWindowBase::trayMenuHoldsTheStandardEntries_data()
{
    QTest::addColumn<bool>("hiddenUpdate");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("standard") << false
                              << QStringList{"打开", "检查更新", "扫描蓝牙设备", "内置浏览器设置", "退出"};
    QTest::newRow("update hidden") << true << QStringList{"打开", "扫描蓝牙设备", "内置浏览器设置", "退出"};
}

void TestMainWindowBase::trayMenuHoldsTheStandardEntries()
{
    QFETCH(bool, hiddenUpdate);
    QFETCH(QStringList, entries);
    m_window.reset();
    Configurations::get()->appConfig.isHiddenUpdate = hiddenUpdate;
    m_window = std::make_unique<TestMainWindow>();

    QStringList texts;
    for (QAction *action : m_window->trayMenu->actions())
        texts << action->text();
    QCOMPARE(texts, entries);
    QCOMPARE(m_window->trayIcon->contextMenu(), m_window->trayMenu);
    QCOMPARE(m_window->trayIcon->toolTip(), QStringLiteral("Zarn"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Zarn"));
    QCOMPARE(iconImage(m_window->trayIcon->icon()), logoImage());
    QVERIFY(m_window->trayIcon->isVisible());

    // The entries reach their slots: "open" shows the window, "scan" scans.
    m_window->hide();
    m_window->trayMenu->actions().first()->trigger();
    QVERIFY(m_window->isVisible());
}

void TestMainWindowBase::languageChangeRetranslatesTheActions()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("en.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"dk": "Open", "quit": "Quit", "smlysb": "Scan", "xsgxjd": "Progress",
                   "i18n_menuBtn_tips": "Settings", "i18n_browser_settings": "Browser settings"})");
    file.close();
    LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("en"));
    m_window->onLangChanged();
    const QList<QAction *> actions = {m_window->openAction,           m_window->quitAction,
                                      m_window->scanAction,           m_window->checkUpdateAction,
                                      m_window->showProgressAction,   m_window->settingsAction,
                                      m_window->browserSettingsAction};
    QStringList texts;
    for (QAction *action : actions)
        texts << action->text();
    // "jcgx" has no entry: its default stays.
    QCOMPARE(texts,
             (QStringList{"Open", "Quit", "Scan", "检查更新", "Progress", "Settings", "Browser settings"}));
    // Back to the default texts for the later cases.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{}");
    file.close();
    LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("en"));
    m_window->onLangChanged();
    QCOMPARE(m_window->openAction->text(), QStringLiteral("打开"));
}

void TestMainWindowBase::trayClicks()
{
    m_window->hide();
    Toast::setSuppressed(true);
    m_window->activatedSysTrayIcon(QSystemTrayIcon::DoubleClick);
    m_window->activatedSysTrayIcon(QSystemTrayIcon::Context);
    QVERIFY(m_window->isHidden());
    QVERIFY(Toast::isSuppressed());

    auto privacy = new QWidget;
    privacy->setAttribute(Qt::WA_DeleteOnClose);
    privacy->show();
    m_window->privacyWindow = privacy;
    m_window->activatedSysTrayIcon(QSystemTrayIcon::Trigger);
    QVERIFY(m_window->isVisible());
    QVERIFY(!Toast::isSuppressed());
    QTRY_VERIFY(!m_window->privacyWindow);
}

void TestMainWindowBase::lowBatteryBlinksTheTrayIcon()
{
    QSystemTrayIcon *tray = m_window->trayIcon;
    QCOMPARE(m_window->trayBlink->duration(), 500);
    QCOMPARE(m_window->trayBlink->loopCount(), -1);

    // A recovery while nothing blinks still resets icon and tooltip.
    m_window->sltVariantChanged(1);
    QVERIFY(fullyTransparent(iconImage(tray->icon())));
    tray->setToolTip(QStringLiteral("other"));
    emit m_window->lowBatteryRecovery();
    QCOMPARE(iconImage(tray->icon()), logoImage());
    QCOMPARE(tray->toolTip(), QStringLiteral("Zarn"));

    emit m_window->lowBatteryWarning();
    QCOMPARE(m_window->trayBlink->state(), QAbstractAnimation::Running);
    QCOMPARE(tray->toolTip(), QStringLiteral("设备电量低，请及时充电"));
    // The animation's value 1 shows the transparent image, 0 and 2 the logo.
    QTRY_VERIFY(fullyTransparent(iconImage(tray->icon())));
    QTRY_COMPARE(iconImage(tray->icon()), logoImage());

    // A second warning changes nothing.
    tray->setToolTip(QStringLiteral("kept"));
    emit m_window->lowBatteryWarning();
    QCOMPARE(tray->toolTip(), QStringLiteral("kept"));
    QCOMPARE(m_window->trayBlink->state(), QAbstractAnimation::Running);

    emit m_window->lowBatteryRecovery();
    QCOMPARE(m_window->trayBlink->state(), QAbstractAnimation::Stopped);
    QCOMPARE(iconImage(tray->icon()), logoImage());
    QCOMPARE(tray->toolTip(), QStringLiteral("Zarn"));
}

void TestMainWindowBase::floatBallFollowsTheWindow_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("startMinimized");
    QTest::addColumn<bool>("isShow");
    QTest::addColumn<bool>("visibleAfter");
    QTest::newRow("close to tray") << "close button" << false << true << false;
    QTest::newRow("close from the window manager") << "close event" << false << true << false;
    QTest::newRow("minimise") << "minimise" << false << true << true;
    QTest::newRow("open") << "open" << false << false << true;
    QTest::newRow("restore") << "restore" << true << false << true;
    QTest::newRow("activation") << "activate" << false << false << true;
}

void TestMainWindowBase::floatBallFollowsTheWindow()
{
    QFETCH(QString, way);
    QFETCH(bool, startMinimized);
    QFETCH(bool, isShow);
    QFETCH(bool, visibleAfter);
    m_window->show();
    if (startMinimized)
        m_window->showMinimized();
    QSignalSpy spy(m_window.get(), &IMainWindow::triggerFloatBallShow);
    if (way == QLatin1String("close button")) {
        m_window->btnMenu_Close_clicked();
    } else if (way == QLatin1String("close event")) {
        QVERIFY(!m_window->close()); // refused: hidden instead
    } else if (way == QLatin1String("minimise")) {
        m_window->btnMenu_Min_clicked();
    } else if (way == QLatin1String("open")) {
        m_window->hide();
        m_window->openTriggered();
    } else if (way == QLatin1String("activate")) {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    } else {
        m_window->showNormal();
    }
    QVERIFY(!spy.isEmpty());
    for (const QList<QVariant> &emitted : qAsConst(spy))
        QCOMPARE(emitted.first().toBool(), isShow);
    QCOMPARE(m_window->isVisible(), visibleAfter);
}

void TestMainWindowBase::deviceSettingsNeedADevice()
{
    m_window->showDeviceSnTriggered();
    QCOMPARE(m_window->settingsPagesOpened, 0);
    DeviceContext context;
    RunEnv::currentDevice = &context;
    m_window->showDeviceSnTriggered();
    QCOMPARE(m_window->settingsPagesOpened, 1);
}

void TestMainWindowBase::privacyWindow_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("consent");
    QTest::addColumn<bool>("visible");
    QTest::newRow("hide") << true << -1 << false;
    QTest::newRow("show again without consent") << false << 0 << true;
    QTest::newRow("consent given stays hidden") << false << 1 << false;
}

void TestMainWindowBase::privacyWindow()
{
    QFETCH(bool, hidden);
    QFETCH(int, consent);
    QFETCH(bool, visible);
    m_window->setPrivacyWindowHidden(hidden); // without a window: nothing
    QWidget privacy;
    hidden ? privacy.show() : privacy.hide();
    m_window->privacyWindow = &privacy;
    Configurations::get()->appConfig.isConsentPrivate = consent;
    m_window->setPrivacyWindowHidden(hidden);
    QCOMPARE(privacy.isVisible(), visible);
}

void TestMainWindowBase::movingTakesTheScreenOnce()
{
    RunEnv::screen = nullptr;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->move(150, 120);
    QTRY_COMPARE(m_window->screenChanges.size(), 1);
    QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(m_window->screenChanges.first(), screen);
    QCOMPARE(RunEnv::screen, screen);
    QCOMPARE(RunEnv::screenRect, screen->availableGeometry());
    QCOMPARE(RunEnv::scalePercent, static_cast<int>(screen->logicalDotsPerInchX() * 100 / 96));
    m_window->move(160, 130);
    QTest::qWait(50);
    QCOMPARE(m_window->screenChanges.size(), 1);
}

void TestMainWindowBase::deviceChangesAreDebounced_data()
{
    QTest::addColumn<bool>("adapter");
    QTest::addColumn<bool>("blueToothOff");
    QTest::addColumn<int>("scans");
    QTest::newRow("adapter") << true << false << 1;
    QTest::newRow("no adapter") << false << false << 0;
    QTest::newRow("Bluetooth switched off") << true << true << 0;
}

void TestMainWindowBase::deviceChangesAreDebounced()
{
    QFETCH(bool, adapter);
    QFETCH(bool, blueToothOff);
    QFETCH(int, scans);
    KelvarinTest::FakeHidScope hid;
    BlueToothMonitor::setAdapterCheck([adapter]() { return adapter; });
    Configurations::get()->appConfig.blueToothOff = blueToothOff;
    qint64 now = 10000;
    m_window->setClock([&now]() { return now; });
    QSignalSpy blueToothScans(BlueToothMonitor::getInstance(), &BlueToothMonitor::startScan);
    KelvarinTest::LogCapture log(QsLogging::DebugLevel);
    SystemEvents *events = SystemEvents::instance();
    const QTimer &hidTimer = HidMonitor::instance()->scanTimer();

    emit events->devicesChanged();
    now += 200;
    emit events->devicesChanged();

    QCOMPARE(m_window->deviceEvents, QStringList{R"({ "source": "audio_input", "type": "1" })"});
    QCOMPARE(log.linesWith(QStringLiteral("DBT_DEVNODES_CHANGED")).size(), 1);
    QCOMPARE(log.linesWith(QStringLiteral("防抖, 跳出 - ")).size(), 1);
    QVERIFY(log.linesWith(QStringLiteral("防抖, 跳出 - ")).first().contains(QLatin1String("200")));
    QVERIFY(hidTimer.isActive());
    QVERIFY(hidTimer.isSingleShot());
    QCOMPARE(hidTimer.interval(), 500);
    QCOMPARE(m_window->blueToothScanTimer().isActive(), scans == 1);
    QCOMPARE(m_window->blueToothScanTimer().interval(), 500);
    QVERIFY(m_window->blueToothScanTimer().isSingleShot());
    QTRY_COMPARE(blueToothScans.size(), scans);
    QTRY_VERIFY(!hidTimer.isActive());
    QCOMPARE(log.linesWith(QStringLiteral("Run BlueToothMonitor")).size(), scans);

    // 600 ms after the first change the reaction starts again.
    now += 400;
    emit events->devicesChanged();
    QCOMPARE(m_window->deviceEvents.size(), 2);
    QCOMPARE(log.linesWith(QStringLiteral("DBT_DEVNODES_CHANGED")).size(), 2);
    QVERIFY(hidTimer.isActive());
    QTRY_COMPARE(blueToothScans.size(), 2 * scans);
    QTRY_VERIFY(!hidTimer.isActive());
}

void TestMainWindowBase::quitRunsTheStepsInOrder()
{
    // A device with a settings record, a Bluetooth LE device without the plug-in, and a listening
    // upgrade service.
    QVERIFY(QDir().mkpath(settingsFolder()));
    const QString settingsFile = settingsFolder() + QStringLiteral("quit-mouse.json");
    {
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"key":"quit-mouse","deviceName":"mouse"})");
    }
    DeviceConfigHelper::getInstance()->loadAllDeviceSettings();
    QVERIFY(QFile::remove(settingsFile));
    bool firstDeleted = false;
    bool secondDeleted = false;
    auto *first = new WatchedContext(&firstDeleted);
    auto *second = new WatchedContext(&secondDeleted);
    second->device = new DeviceHardwareInfo;
    second->device->bleDevice.id = QStringLiteral("ble-id");
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.insert(QStringLiteral("a"), first);
        RunEnv::devices.insert(QStringLiteral("b"), second);
    }
    RunEnv::currentDevice = first;
    BlueToothMonitor::setAdapterCheck([]() { return true; });
    Configurations::get()->appConfig.isFirstOpened = true;

    QLocalServer::removeServer(UpgradeHelper::serviceName());
    QLocalServer service;
    QVERIFY(service.listen(UpgradeHelper::serviceName()));
    QByteArray received;
    connect(&service, &QLocalServer::newConnection, &service, [&]() {
        QLocalSocket *socket = service.nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, socket,
                [&received, socket]() { received += socket->readAll(); });
    });

    // Select-to-translate runs for the first device.
    const auto wordCapture = KelvarinTest::FakeWordCapture::install();
    GetwordTranslateImpl::getInstance()->start(first);
    QVERIFY(GetwordTranslateImpl::getInstance()->isRunning());

    // The language worker runs.
    LanguageWorker::submit(QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("m"), QString());
    QVERIFY(LanguageWorker::instance());

    m_window->show();
    QPointer<TestMainWindow> window(m_window.release());
    KelvarinTest::LogCapture log(QsLogging::DebugLevel);
    // A worker reading the current device under the registry lock meanwhile never finds one that
    // is no longer registered.
    std::atomic_bool quitDone{false};
    std::atomic_int unregisteredSeen{0};
    QThread *watcher = QThread::create([&quitDone, &unregisteredSeen] {
        while (!quitDone) {
            {
                QMutexLocker lock(&RunEnv::registryMutex);
                if (RunEnv::currentDevice && !RunEnv::devices.values().contains(RunEnv::currentDevice))
                    ++unregisteredSeen;
            }
            QThread::yieldCurrentThread();
        }
    });
    watcher->start();
    // A second call while the first one's worker runs does nothing.
    QVERIFY(runUntilQuit([window]() {
        window->quitApplication();
        window->quitApplication();
    }));
    QTRY_VERIFY(!window);
    quitDone = true;
    QVERIFY(watcher->wait(20000));
    delete watcher;
    QCOMPARE(unregisteredSeen.load(), 0);

    QStringList steps;
    for (const QString &line : log.linesWith(QStringLiteral("Quit step:")))
        steps << line.section(QStringLiteral("Quit step:"), 1).trimmed();
    QCOMPARE(steps,
             (QStringList{"stop the local proxy", "hide the window and the tray icon",
                          "tell the upgrade service to quit", "empty the web-bridge registry",
                          "write the device settings", "stop the language worker", "stop select-to-translate",
                          "clear the first-start flag", "drop the Bluetooth LE links",
                          "end a running firmware update", "delete the device contexts", "wait for the saves",
                          "release the window and end the event loop"}));
    QCOMPARE(log.linesWith(QStringLiteral("Quit step")).size(), 13);
    QCOMPARE(LanguageWorker::instance(), nullptr);
    QVERIFY(!GetwordTranslateImpl::getInstance()->isRunning());
    QCOMPARE(wordCapture->count(QStringLiteral("EnableHighlightCapture 0")), 1);
    QCOMPARE(wordCapture->count(QStringLiteral("RemoveHighlightReadyCallback")), 1);
    KelvarinTest::FakeWordCapture::uninstall();
    QVERIFY(QFile::exists(settingsFile));
    QCOMPARE(Configurations::get()->appConfig.isFirstOpened, false);
    QCOMPARE(
        QSettings(Configurations::filePath(), QSettings::IniFormat).value("/Setting/isFirstOpened").toBool(),
        false);
    QVERIFY(firstDeleted);
    QVERIFY(secondDeleted);
    QVERIFY(RunEnv::devicesCopy().isEmpty());
    QCOMPARE(RunEnv::currentDevice, nullptr);
    QTRY_VERIFY(!received.isEmpty());
    QCOMPARE(QJsonDocument::fromJson(received).object(),
             (QJsonObject{{"command", "quit"}, {"params", QJsonObject()}}));
    QVERIFY(received.contains('\n')); // indented
}

void TestMainWindowBase::withoutATrayTheWindowComesBackAndQuits_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

// With a tray, × and a hidden start leave the window in the tray; without one, both leave it
// minimised on the task bar. The quit entry the main menu shows runs the quit sequence.
void TestMainWindowBase::withoutATrayTheWindowComesBackAndQuits()
{
    QFETCH(bool, tray);
    IMainWindow::setTrayProbe([tray] { return tray; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->btnMenu_Close_clicked();
    QCOMPARE(m_window->isVisible(), !tray);
    QCOMPARE(m_window->isMinimized(), !tray);

    m_window->hide();
    m_window->setWindowState(Qt::WindowNoState);
    m_window->showAtStart(true);
    QCOMPARE(m_window->isVisible(), !tray);
    QCOMPARE(m_window->isMinimized(), !tray);

    QCOMPARE(m_window->quitMenuAction()->text(), QStringLiteral("退出"));
    QPointer<TestMainWindow> window(m_window.release());
    QVERIFY(runUntilQuit([window] { window->quitMenuAction()->trigger(); }));
    QTRY_VERIFY(!window);
}

void TestMainWindowBase::quitGoesOnWithoutABlockedStep()
{
    auto gate = std::make_shared<QSemaphore>(0);
    m_window->extraStep = {QStringLiteral("blocked"), IMainWindow::QuitStep::Worker,
                           [gate]() { gate->tryAcquire(1, 30000); }, 0};
    m_window->setQuitStepTimeout(300);
    QPointer<TestMainWindow> window(m_window.release());
    KelvarinTest::LogCapture log(QsLogging::DebugLevel);
    QVERIFY(quitAndWait(window));
    QTRY_VERIFY(!window);
    QCOMPARE(log.linesWith(QStringLiteral("Quit step timed out, going on without it: blocked")).size(), 1);
    QCOMPARE(log.linesWith(QStringLiteral("release the window")).size(), 1);
    gate->release();
    QTest::qWait(100); // the released worker ends and reports into nothing
}

// A quit while the device is written ends the update as failed and releases the update interface
// before the event loop ends.
void TestMainWindowBase::quitEndsARunningFirmwareUpdate()
{
    KelvarinTest::FakeHidScope hid;
    KelvarinTest::FakeHidInterface interface;
    interface.vendorId = 0x1234;
    interface.productId = 0x5678;
    interface.interfaceNumber = 1;
    KelvarinTest::FakeHidDevice &device = hid.add(interface);
    KelvarinTest::FakeUsbOtaDevice ota(device);
    // The 51st write's answer has not come when the user quits.
    ota.setOverride([](int code, int nth, QList<QByteArray> *) { return code == 5 && nth == 51; });

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray image(55 * 200, '\x3c');
    VerifiedFirmware firmware;
    firmware.path = dir.filePath(QStringLiteral("fw.bin"));
    QFile file(firmware.path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    file.close();
    firmware.size = image.size();
    firmware.md5 = QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex();
    firmware.model = 42;
    firmware.deviceKey = QStringLiteral("quitting-mouse");
    DeviceHardwareInfo info;
    info.vendorId = 0x1234;
    info.productId = 0x5678;
    info.interfaceNumber = 0;
    info.model = 42;

    UsbOtaHelper *engine = UsbOtaHelper::instance();
    QSignalSpy progress(engine, &UsbOtaHelper::upgradeProgress);
    engine->openUsb(firmware, info);
    QTRY_COMPARE_WITH_TIMEOUT(ota.count(5), 51, 20000);
    const int writes = device.writes().size();

    KelvarinTest::LogCapture log(QsLogging::DebugLevel);
    QPointer<TestMainWindow> window(m_window.release());
    QVERIFY(quitAndWait(window));
    QTRY_VERIFY(!window);
    QVERIFY(!engine->isUpdating());
    QVERIFY(!engine->transport());
    QCOMPARE(device.closeCount(), device.openCount());
    QCOMPARE(progress.count(), 51 + 1);
    QCOMPARE(progress.last().first().toInt(), -1);
    QCOMPARE(device.writes().size(), writes);
    QVERIFY(!log.linesWith(QStringLiteral("USB firmware update failed: \"the program quits\"")).isEmpty());
}

void TestMainWindowBase::sessionEndSavesFirst()
{
    QVERIFY(QDir().mkpath(settingsFolder()));
    const QString settingsFile = settingsFolder() + QStringLiteral("session-mouse.json");
    {
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"key":"session-mouse","deviceName":"mouse"})");
    }
    DeviceConfigHelper::getInstance()->loadAllDeviceSettings();
    QVERIFY(QFile::remove(settingsFile));
    Configurations::get()->appConfig.isFirstOpened = true;

    QVERIFY(runUntilQuit([]() { emit SystemEvents::instance()->sessionEnding(); }));
    QVERIFY(QFile::exists(settingsFile));
    QCOMPARE(Configurations::get()->appConfig.isFirstOpened, false);
    QVERIFY(m_window->isQuitting());
}

KELVARIN_TEST_MAIN(TestMainWindowBase)
#include "tst_app_main_window.moc"
