#include "form/IMainWindow.h"
#include "Startup.h"
#include "config/BaseSetting.h"
#include "form/IWebPageHost.h"
#include "form/dialog/BrowserSettingsDialog.h"
#include "form/dialog/FirmwareUpgradeDialog.h"
#include "form/dialog/UpgradeDialog.h"
#include "systems/x11/X11KeyInjector.h"

#include "BlueToothHelperInteface.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "Tool/Util.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "config/DeviceInstallationDefaults.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/common/UsbOtaHelper.h"
#include "qui/LanguageWorker.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "systems/MouseEventHelper.h"
#include "systems/SystemEvents.h"
#include "systems/WindowsVersion.h"
#include "util/AppHelper.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/LogStat.h"
#include "util/PluginLoader.h"
#include "util/ProxyServer.h"
#include "util/UpgradeHelper.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QScreen>
#include <QVariantAnimation>

#include <atomic>
#include <exception>
#include <memory>

namespace IMainWindowTray {

const char *const logoIcon = ":/logo/logo.png";
const char *const transparentIcon = ":/resource/image/transparent.png";
const char *const title = "Zarn";

// The tray actions: member, UI-text key and default text.
struct ActionText
{
    QAction *IMainWindow::*member;
    const char *key;
    const char *defaultText;
};

} // namespace IMainWindowTray

// The tray and window icons are in a resource of the program's static library.
void initMainWindowResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(main_window);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// How long quitting waits for the language worker to finish the pack it stores.
constexpr int languageWorkerStopMs = 3000;
// After the wait for the saves, the time their cancelled network steps get to end.
constexpr int saveCancelMarginMs = 10000;

// The screen's logical DPI as a percentage of 96, truncated.
int scalePercentOf(const QScreen *screen)
{
    return static_cast<int>(screen->logicalDotsPerInchX() * 100 / 96);
}

} // namespace

IMainWindow::IMainWindow(QWidget *parent) : ResizeableWindow(parent)
{
    initMainWindowResources();
    auto monotonic = std::make_shared<QElapsedTimer>();
    monotonic->start();
    m_clock = [monotonic]() { return monotonic->elapsed(); };
    m_schedule = [this](int delayMs, std::function<void()> step) {
        QTimer::singleShot(delayMs, this, std::move(step));
    };
    installPasteHooks();

    m_blueToothScanTimer.setSingleShot(true);
    m_blueToothScanTimer.setInterval(500);
    connect(&m_blueToothScanTimer, &QTimer::timeout, this, []() {
        QLOG_DEBUG() << "Run BlueToothMonitor";
        BlueToothMonitor::getInstance()->start(false);
    });

    UpgradeHelper *upgrade = UpgradeHelper::instance();
    connect(upgrade, &UpgradeHelper::newVersion, this, &IMainWindow::upgrade_newVersion);
    connect(upgrade, &UpgradeHelper::downloadProgress, this, &IMainWindow::upgrade_downloadProgress);
    connect(upgrade, &UpgradeHelper::downloadComplete, this, &IMainWindow::upgrade_downloadComplete);
    connect(upgrade, &UpgradeHelper::downloadStop, this, [this](const QString &) { upgrade_downloadStop(); });
    FirmwareUpgradeHelper *firmware = FirmwareUpgradeHelper::instance();
    connect(firmware, &FirmwareUpgradeHelper::newVersion, this, &IMainWindow::firmwareUpgrade_newVersion);
    connect(firmware, &FirmwareUpgradeHelper::downloadComplete, this,
            &IMainWindow::firmwareUpgrade_downloadComplete);
    connect(firmware, &FirmwareUpgradeHelper::messageTip, this, &IMainWindow::firmwareUpgrade_messageTip);
    UsbOtaHelper *ota = UsbOtaHelper::instance();
    connect(ota, &UsbOtaHelper::checkOtaResult, this, &IMainWindow::firmwareUpgrade_checkOtaResult,
            Qt::QueuedConnection);
    connect(ota, &UsbOtaHelper::upgradeProgress, this, &IMainWindow::firmwareUpgrade_upgradeProgress);

    SystemEvents *events = SystemEvents::instance();
    connect(events, &SystemEvents::devicesChanged, this, &IMainWindow::onDevicesChanged);
    connect(events, &SystemEvents::suspending, this, &IMainWindow::onSuspending);
    connect(events, &SystemEvents::resumed, this, &IMainWindow::onResumed);
    connect(events, &SystemEvents::sessionEndQueried, this, &IMainWindow::onSessionEndQueried);
    connect(events, &SystemEvents::sessionEnding, this, &IMainWindow::onSessionEnding);

    initSysTray();
}

IMainWindow::~IMainWindow()
{
    // A Ctrl+V whose release was still due must not leave Control held down.
    m_pastes.releaseHeldKeys();
    if (privacyWindow) {
        privacyWindow->close();
        privacyWindow->deleteLater();
    }
    qDebug() << "IMainWindoww destructor called!";
    delete browserSettingsDialog.data();
}

QString IMainWindow::deviceEventAudioInput()
{
    return QStringLiteral("{ \"source\": \"audio_input\", \"type\": \"1\" }");
}

// ---- Tray ----

void IMainWindow::initSysTray()
{
    openAction = new QAction(this);
    quitAction = new QAction(this);
    scanAction = new QAction(this);
    checkUpdateAction = new QAction(this);
    showProgressAction = new QAction(this);
    settingsAction = new QAction(this);
    browserSettingsAction = new QAction(this);
    translateTrayActions();
    connect(openAction, &QAction::triggered, this, &IMainWindow::openTriggered);
    connect(quitAction, &QAction::triggered, this, &IMainWindow::quitApplication);
    connect(scanAction, &QAction::triggered, this, &IMainWindow::btnMenu_Scan_clicked);
    connect(checkUpdateAction, &QAction::triggered, this, &IMainWindow::checkUpgradeTriggered);
    connect(showProgressAction, &QAction::triggered, this, &IMainWindow::showProgressTriggered);
    connect(settingsAction, &QAction::triggered, this, &IMainWindow::showDeviceSnTriggered);
    connect(browserSettingsAction, &QAction::triggered, this, &IMainWindow::showBrowserSettingsTriggered);

    trayMenu = new QMenu(this);
    trayMenu->addActions(standardTrayActions());

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &IMainWindow::activatedSysTrayIcon);

    connect(this, &IMainWindow::lowBatteryWarning, this, [this]() {
        if (trayBlink->state() == QAbstractAnimation::Running)
            return;
        trayBlink->start();
        trayIcon->setToolTip(LangHelper::getUIString(QStringLiteral("i18n_low_battery_warning"),
                                                     QStringLiteral("设备电量低，请及时充电")));
    });
    connect(this, &IMainWindow::lowBatteryRecovery, this, [this]() {
        if (trayBlink->state() == QAbstractAnimation::Running)
            trayBlink->stop();
        trayIcon->setIcon(QIcon(QLatin1String(IMainWindowTray::logoIcon)));
        trayIcon->setToolTip(QLatin1String(IMainWindowTray::title));
    });

    trayIcon->setIcon(QIcon(QLatin1String(IMainWindowTray::logoIcon)));

    trayBlink = new QVariantAnimation(this);
    trayBlink->setStartValue(0);
    trayBlink->setEndValue(2);
    trayBlink->setLoopCount(-1);
    trayBlink->setDuration(500);
    connect(trayBlink, &QVariantAnimation::valueChanged, this, &IMainWindow::sltVariantChanged);

    setWindowIcon(QIcon(QLatin1String(IMainWindowTray::logoIcon)));
    setWindowTitle(QLatin1String(IMainWindowTray::title));
    trayIcon->setToolTip(QLatin1String(IMainWindowTray::title));
    trayIcon->setVisible(true);

    if (QScreen *screen = QGuiApplication::screenAt(geometry().center())) {
        m_screen = screen;
        RunEnv::screenRect = screen->availableGeometry();
        RunEnv::scalePercent = scalePercentOf(screen);
        QLOG_DEBUG() << "【首次获取主显示器分辨率】为 " << screen->size()
                     << " , 【当前主显示器字体缩放】百分比:" << RunEnv::scalePercent << "%";
    }
}

void IMainWindow::translateTrayActions()
{
    using IMainWindowTray::ActionText;
    static const ActionText texts[] = {
        {&IMainWindow::openAction, "dk", "打开"},
        {&IMainWindow::quitAction, "quit", "退出"},
        {&IMainWindow::scanAction, "smlysb", "扫描蓝牙设备"},
        {&IMainWindow::checkUpdateAction, "jcgx", "检查更新"},
        {&IMainWindow::showProgressAction, "xsgxjd", "显示更新进度"},
        {&IMainWindow::settingsAction, "i18n_menuBtn_tips", "设置"},
        {&IMainWindow::browserSettingsAction, "i18n_browser_settings", "内置浏览器设置"},
    };
    for (const ActionText &text : texts) {
        if (QAction *action = this->*text.member)
            action->setText(
                LangHelper::getUIString(QLatin1String(text.key), QString::fromUtf8(text.defaultText)));
    }
}

QList<QAction *> IMainWindow::standardTrayActions() const
{
    QList<QAction *> actions{openAction};
    if (!Configurations::get()->appConfig.isHiddenUpdate)
        actions << checkUpdateAction;
    actions << scanAction << browserSettingsAction << quitAction;
    return actions;
}

void IMainWindow::onLangChanged()
{
    translateTrayActions();
}

void IMainWindow::sltVariantChanged(QVariant value)
{
    const char *icon = value.toInt() == 1 ? IMainWindowTray::transparentIcon : IMainWindowTray::logoIcon;
    trayIcon->setIcon(QIcon(QLatin1String(icon)));
}

void IMainWindow::activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (isHidden())
        show();
    if (!isActiveWindow())
        setWindowState(Qt::WindowActive);
    Toast::setSuppressed(false);
    if (privacyWindow)
        privacyWindow->close();
    if (Configurations::get()->appConfig.isConsentPrivate == 1 && upgradeDialog)
        upgradeDialog->show();
}

void IMainWindow::openTriggered(bool)
{
    if (isHidden())
        show();
    if (!isActiveWindow())
        setWindowState(Qt::WindowActive);
    Toast::setSuppressed(false);
    emit triggerFloatBallShow(false);
}

void IMainWindow::btnMenu_Close_clicked(bool)
{
    if (upgradeDialog)
        upgradeDialog->hide();
    // Hidden without a tray, nothing would bring the window back.
    if (!hasTray()) {
        btnMenu_Min_clicked();
        return;
    }
    hide();
    emit triggerFloatBallShow(true);
}

namespace {

std::function<bool()> &trayProbe()
{
    static std::function<bool()> probe;
    return probe;
}

} // namespace

bool IMainWindow::hasTray()
{
    const std::function<bool()> &probe = trayProbe();
    return probe ? probe() : QSystemTrayIcon::isSystemTrayAvailable();
}

void IMainWindow::setTrayProbe(std::function<bool()> probe)
{
    trayProbe() = std::move(probe);
}

void IMainWindow::showAtStart(bool hidden)
{
    if (!hidden) {
        show();
    } else if (hasTray()) {
        hide();
    } else {
        QLOG_INFO() << "no tray shows the program: the hidden start leaves the window minimised";
        showMinimized();
    }
}

void IMainWindow::btnMenu_Min_clicked(bool)
{
    showMinimized();
    emit triggerFloatBallShow(true);
}

void IMainWindow::btnMenu_Max_clicked(bool)
{
    if (m_isMaximized) {
        m_isMaximized = false;
        setGeometry(m_normalGeometry);
        return;
    }
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_normalGeometry = geometry();
    m_isMaximized = true;
    setGeometry(screen->availableGeometry());
}

void IMainWindow::btnMenu_Scan_clicked(bool)
{
    BlueToothMonitor::getInstance()->start(true);
    HidMonitor::instance()->scan();
}

void IMainWindow::showDeviceSnTriggered(bool)
{
    if (RunEnv::currentDevice)
        onOpenPevroSetting();
}

// ---- Hooks of the pages, filled in by the concrete window ----

void IMainWindow::changeSceen(QScreen *) {}

void IMainWindow::showGptDialog(WebWindow *, QString) {}

void IMainWindow::onDeviceEvent(QString) {}

void IMainWindow::onOpenPevroSetting() {}

// ---- Typing into the focused window ----

// Dictated text is private: the typing log lines carry lengths, never the text.

namespace {

constexpr int kVkReturn = 0x0D;

// A queued context may belong to a device removed since; only registered ones are used.
bool isRegistered(DeviceContext *context)
{
    if (!context)
        return false;
    QMutexLocker locker(&RunEnv::registryMutex);
    for (DeviceContext *registered : qAsConst(RunEnv::devices)) {
        if (registered == context)
            return true;
    }
    return false;
}

// The registered device of the key; nullptr when none.
DeviceContext *registeredByKey(const QString &key)
{
    if (key.isEmpty())
        return nullptr;
    QMutexLocker locker(&RunEnv::registryMutex);
    for (DeviceContext *registered : qAsConst(RunEnv::devices)) {
        if (registered->device && registered->device->key == key)
            return registered;
    }
    return nullptr;
}

int outputMode(DeviceContext *context)
{
    return context->setting ? context->setting->asr_typingOutputMode : 0;
}

} // namespace

X11KeyInjector *IMainWindow::keys()
{
    if (!m_keys) {
        m_keys = std::make_unique<X11KeyInjector>();
        // Text the spare keys cannot carry yet goes by the clipboard, in the process's queue.
        m_keys->setPaster([this](const QString &text, std::function<void()> pasted) {
            m_pastes.pasteByKeys(text, std::move(pasted));
        });
    }
    return m_keys.get();
}

void IMainWindow::installPasteHooks()
{
    PastePipeline::Hooks &hooks = m_pastes.hooks();
    hooks.schedule = [this](int delayMs, std::function<void()> step) {
        m_schedule(delayMs, std::move(step));
    };
    hooks.clock = [this]() { return m_clock(); };
    hooks.writeClipboard = [this](const QString &text) { return writeClipboard(text); };
    hooks.sendKeys = [this](const QVector<X11KeyInjector::KeyEvent> &events) {
        return keys()->sendVirtualKeysNow(events);
    };
    hooks.isRegistered = isRegistered;
    hooks.pastesByDevice = [](DeviceContext *context) {
        return pastesByDevice(outputMode(context), context->device ? context->device->key : QString());
    };
}

void IMainWindow::typingSlot(DeviceContext *context, QString newChar, QString oldChar, QString curWholeText,
                             int)
{
    if (newChar == oldChar)
        return;
    if (!isRegistered(context)) {
        QLOG_WARN() << "typingSlot: the device is gone; text of length" << newChar.size() << "dropped";
        return;
    }
    QLOG_TRACE() << "typingSlot  ::typing newChar length = " << newChar.size()
                 << " OldChar length = " << oldChar.size();
    const bool marked = context->selectedAction.load() != nullptr;
    if (marked) {
        IWebPageHost *host = IWebPageHost::installed();
        const QString mark = host ? host->currentViewMark() : QString();
        if (mark.contains(QLatin1String("WebJs"))) {
            QLOG_TRACE() << "MainWindow::typingSlot" << mark;
            if (host->webjs_setString(curWholeText))
                return;
        }
    }
    const int mode = outputMode(context);
    if (mode == 1 || (mode == 3 && googleEngineActive) || marked)
        dynamicOutput(context, newChar, oldChar);
    else
        copyAndPasteLater(context, newChar);
}

void IMainWindow::dynamicOutput(DeviceContext *, QString newChar, QString oldChar)
{
    const QVector<uint> newText = newChar.toUcs4();
    const QVector<uint> oldText = oldChar.toUcs4();
    QLOG_TRACE() << "dynamic output mode: newChar length:" << newText.size()
                 << ", oldChar length:" << oldText.size();
    const int shorter = qMin(newText.size(), oldText.size());
    int prefix = 0;
    while (prefix < shorter && QChar::toLower(newText[prefix]) == QChar::toLower(oldText[prefix]))
        ++prefix;
    const int delCount = oldText.size() - prefix;
    QLOG_TRACE() << "delCount:" << delCount;
    if (delCount > 0)
        sendBackspaces(delCount);
    const int typed = newText.size() - prefix;
    if (typed <= 0)
        return;
    const int sent = keys()->typeText(QString::fromUcs4(newText.constData() + prefix, typed));
    QLOG_TRACE() << "typed" << typed << "characters," << sent << "key events";
}

void IMainWindow::sendBackspaces(int count)
{
    const int sent = keys()->sendBackspaces(count);
    if (sent < 2 * count)
        QLOG_DEBUG() << "SendInput failed:" << sent << "of" << 2 * count << "backspace events sent";
}

void IMainWindow::copyAndPasteLater(DeviceContext *context, QString text)
{
    m_pastes.paste(context, text);
}

QString IMainWindow::pastePartnerMarker()
{
    const QVariant value = Configurations::get()->value(QStringLiteral("/Setting/PastePartnerMarker"));
    return value.isValid() ? value.toString() : InstallationDefaults::pastePartnerMarker();
}

bool IMainWindow::pastesByDevice(int outputMode, const QString &deviceKey)
{
    if (outputMode != 0 && outputMode != 3 && outputMode != 4)
        return false;
    const QString marker = pastePartnerMarker();
    return marker.isEmpty() || !deviceKey.contains(marker, Qt::CaseInsensitive);
}

void IMainWindow::vkPasteSlot()
{
    m_pastes.vkPaste();
}

void IMainWindow::setClipboard(QString text)
{
    m_pastes.setClipboard(text);
}

bool IMainWindow::writeClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

void IMainWindow::typingEnterSlot(DeviceContext *context)
{
    if (!context)
        return;
    if (!isRegistered(context)) {
        QLOG_WARN() << "typingEnterSlot: the device is gone";
        return;
    }
    IWebPageHost *host = IWebPageHost::installed();
    if (host && host->currentViewMark().contains(QLatin1String("WebJs"))) {
        try {
            host->webjs_submit1();
            QLOG_TRACE() << "typingEnterSlot - 1. webjs_submit";
        } catch (...) {
        }
    }
    context->selectedAction.store(nullptr);
    const int sent = keys()->sendVirtualKeys({{kVkReturn, true}, {kVkReturn, false}});
    QLOG_TRACE() << "typingEnterSlot - 2. SendInput count: " << sent;
    if (context->listener)
        context->listener->enter();
}

// ---- Update, firmware and browser-setting prompts ----

QList<QAction *> IMainWindow::downloadTrayActions() const
{
    return {openAction, showProgressAction, scanAction, browserSettingsAction, quitAction};
}

void IMainWindow::rebuildTrayMenu(const QList<QAction *> &actions)
{
    trayMenu->clear();
    trayMenu->addActions(actions);
}

void IMainWindow::releaseUpgradeDialog()
{
    if (!upgradeDialog)
        return;
    upgradeDialog->hide();
    upgradeDialog->deleteLater();
    upgradeDialog = nullptr;
}

void IMainWindow::checkUpgradeTriggered(bool)
{
    UpgradeHelper::instance()->checkUpdate(false, false);
}

void IMainWindow::showProgressTriggered(bool)
{
    if (upgradeDialog)
        upgradeDialog->show();
}

void IMainWindow::showBrowserSettingsTriggered(bool)
{
    if (!RunEnv::currentDevice)
        return;
    auto *dialog = qobject_cast<BrowserSettingsDialog *>(browserSettingsDialog.data());
    if (!dialog) {
        // Parentless; the window's destructor deletes it.
        dialog = new BrowserSettingsDialog(nullptr);
        browserSettingsDialog = dialog;
        connect(dialog, &BrowserSettingsDialog::updateBrowserSetting, this,
                &IMainWindow::updateBrowserSetting);
    }
    const Configurations *config = Configurations::get();
    const QString gpuKey = QStringLiteral("/Setting/EnableGpu");
    const bool enabled = config->contains(gpuKey) && config->value(gpuKey).toBool();
    dialog->paramMap.insert(QStringLiteral("enableGpu"), enabled ? QStringLiteral("1") : QStringLiteral("0"));
    dialog->loadEnableGpu();
    dialog->show();
}

void IMainWindow::upgrade_newVersion(QString version, bool isMandatory, QString title, QString content)
{
    show();
    raise();
    activateWindow();
    if ((firmwareDialog && firmwareDialog->isVisible()) || (upgradeDialog && upgradeDialog->isVisible()))
        return;
    auto *dialog = new UpgradeDialog(this);
    upgradeDialog = dialog;
    dialog->showNewVersion(version, isMandatory, title, content);
    dialog->show();
}

void IMainWindow::upgrade_downloadComplete(QString path)
{
    releaseUpgradeDialog();
    if (QFileInfo::exists(path)) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("quitAndOpenTimer"));
        timer->setSingleShot(true);
        timer->setInterval(quitAndOpenDelayMs);
        connect(timer, &QTimer::timeout, this, [this, timer, path]() {
            timer->deleteLater();
            quitAndOpen(path);
        });
        timer->start();
    } else {
        QLOG_ERROR() << "下载出错: 找不到文件 " << path;
        LogStat::instance()->sendErrorEvent(QStringLiteral("下载出错: 找不到文件"), QsLogging::ErrorLevel);
    }
    rebuildTrayMenu(standardTrayActions());
}

void IMainWindow::upgrade_downloadProgress(double percent)
{
    if (!trayMenu->actions().contains(showProgressAction))
        rebuildTrayMenu(downloadTrayActions());
    if (auto *dialog = qobject_cast<UpgradeDialog *>(upgradeDialog.data()))
        dialog->setDownloadProgress(int(percent * 100));
}

void IMainWindow::upgrade_downloadStop()
{
    releaseUpgradeDialog();
    rebuildTrayMenu(standardTrayActions());
}

bool IMainWindow::quitAndOpen(const QString &path)
{
    const QFileInfo file(path);
    const QString verified = UpgradeHelper::instance()->verifiedDownload();
    const QString folder = QFileInfo(UpgradeHelper::downloadFolder()).canonicalFilePath();
    const bool accepted = !verified.isEmpty() && file.isFile() && !folder.isEmpty() &&
                          file.canonicalFilePath() == QFileInfo(verified).canonicalFilePath() &&
                          file.canonicalPath() == folder;
    if (!accepted) {
        QLOG_ERROR() << "quitAndOpen: not the verified download, not opened:" << path;
        return false;
    }
    if (m_quitting)
        return false;
    const QString target = file.canonicalFilePath();
    // The installer starts once the program has left its event loop.
    connect(qApp, &QCoreApplication::aboutToQuit, qApp, [target]() {
        if (!AppHelper::openLocalPath(target))
            QLOG_ERROR() << "quitAndOpen: the installer could not be opened:" << target;
    });
    quitApplication();
    return true;
}

void IMainWindow::firmwareUpgrade_newVersion(QString version, QString title, QString content,
                                             QString deviceKey)
{
    // The offer is for the device that asked, current or not; one that named none is the current one's.
    DeviceContext *context = deviceKey.isEmpty()
                                 ? (RunEnv::currentDevice ? RunEnv::currentDevice : m_deviceContext)
                                 : registeredByKey(deviceKey);
    if (!context || !context->device) {
        QLOG_INFO() << "firmware announcement" << version << "dropped: its device is not registered";
        return;
    }
    if (upgradeDialog && upgradeDialog->isVisible())
        return;
    if (firmwareBusy()) {
        QLOG_INFO() << "firmware announcement" << version
                    << "dropped: a firmware prompt, download or update is on";
        return;
    }
    firmwareVersion = version;
    firmwareTitle = title;
    firmwareContent = content;
    firmwareDeviceKey = deviceKey;
    if (context->device->isBluetooth())
        showFirmwareDialog();
    else
        UsbOtaHelper::instance()->checkOta(*context->device);
}

bool IMainWindow::firmwareBusy() const
{
    return (firmwareDialog && firmwareDialog->isVisible()) || m_pluginFirmwareUpdating ||
           FirmwareUpgradeHelper::instance()->isDownloading() || UsbOtaHelper::instance()->isUpdating() ||
           UsbOtaHelper::instance()->lastProbe();
}

void IMainWindow::firmwareUpgrade_checkOtaResult(bool success)
{
    if (success)
        showFirmwareDialog();
}

void IMainWindow::showFirmwareDialog()
{
    QLOG_DEBUG() << "firmwareUpgrade_newVersion found : " << firmwareTitle;
    show();
    if (firmwareDialog && firmwareDialog->isVisible())
        return;
    auto *dialog = new FirmwareUpgradeDialog(this);
    firmwareDialog = dialog;
    dialog->setNewVersion(firmwareVersion, false, firmwareTitle, firmwareContent);
    dialog->setDeviceKey(firmwareDeviceKey);
    dialog->show();
}

void IMainWindow::firmwareUpgrade_downloadComplete(QString path, int fileSize)
{
    QLOG_DEBUG() << "imain downloadComplete";
    auto *dialog = qobject_cast<FirmwareUpgradeDialog *>(firmwareDialog.data());
    if (dialog)
        dialog->setProgress(0);
    // Only the device the file was verified for, while it is still registered, takes it.
    const VerifiedFirmware firmware = FirmwareUpgradeHelper::instance()->verifiedFirmware();
    DeviceContext *context = registeredByKey(firmware.deviceKey);
    if (!firmware.isValid() || firmware.path != path || !context || !context->device) {
        QLOG_WARN() << "firmware not handed over: the device it was verified for is not registered";
        if (dialog)
            dialog->setProgress(-1);
        return;
    }
    if (context->device->isBluetooth()) {
        BlueToothHelperInteface *plugin = availablePlugin(&blueToothHelperLoader, "Blufin");
        if (!plugin) {
            QLOG_WARN() << "firmware not handed over: no Bluetooth LE plug-in";
            if (dialog)
                dialog->setProgress(-1);
            return;
        }
        m_pluginFirmwareUpdating = true;
        plugin->upgradeFirmware(context->device->bleDevice.id, path, fileSize);
    } else {
        UsbOtaHelper::instance()->openUsb(firmware, *context->device);
    }
}

void IMainWindow::firmwareUpgrade_upgradeProgress(int percent)
{
    if (percent < 0 || percent >= 100)
        m_pluginFirmwareUpdating = false;
    if (auto *dialog = qobject_cast<FirmwareUpgradeDialog *>(firmwareDialog.data()))
        dialog->setProgress(percent);
    if (percent != 100)
        return;
    // The device page's firmware notice; the page window is reached by name.
    if (QObject *window = FirmwareUpgradeHelper::instance()->mainWindow())
        QMetaObject::invokeMethod(window, "showFirmwareUpgrade", Qt::DirectConnection, Q_ARG(bool, false));
}

void IMainWindow::firmwareUpgrade_messageTip(int code)
{
    QString text;
    if (code == -1)
        text = QStringLiteral("固件校验失败");
    else if (code == 3)
        text = QStringLiteral("固件下载失败");
    if (auto *dialog = qobject_cast<FirmwareUpgradeDialog *>(firmwareDialog.data()))
        dialog->showError(text);
}

void IMainWindow::firmwareUpgrade_doUpgrade(int model, int version, QString deviceKey)
{
    QLOG_DEBUG() << "firmwareUpgrade_doUpgrade :" << model;
    FirmwareUpgradeHelper::instance()->checkFirmwareSync(model, version, false, deviceKey);
}

void IMainWindow::updateBrowserSetting(QMap<QString, QString> paramMap)
{
    if (!paramMap.contains(QStringLiteral("enableGpu")))
        return;
    const QString gpuKey = QStringLiteral("/Setting/EnableGpu");
    Configurations *config = Configurations::get();
    const bool stored = config->contains(gpuKey) && config->value(gpuKey).toBool();
    const bool wanted = paramMap.value(QStringLiteral("enableGpu")).toInt() != 0;
    if (wanted == stored)
        return;
    config->setValue(gpuKey, wanted);
    // The browser reads the setting at start-up only.
    if (QUIHelper::askQuestion(LangHelper::getUIString(QStringLiteral("ifrestart"),
                                                       QStringLiteral("修改生效需要重启程序，是否重启?"))) !=
        QMessageBox::Yes)
        return;
    QMetaObject::invokeMethod(this, &IMainWindow::restartApplication, Qt::QueuedConnection);
}

// ---- Window events ----

void IMainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized()) {
            QLOG_DEBUG() << "Window is minimized";
            emit triggerFloatBallShow(true);
        } else {
            QLOG_DEBUG() << "Window is restored or maximized";
            emit triggerFloatBallShow(false);
        }
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        emit triggerFloatBallShow(false);
    }
    ResizeableWindow::changeEvent(event);
}

void IMainWindow::moveEvent(QMoveEvent *event)
{
    ResizeableWindow::moveEvent(event);
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        return;
    if (screen == m_screen && RunEnv::screen)
        return;
    takeScreen(screen);
}

void IMainWindow::takeScreen(QScreen *screen)
{
    m_screen = screen;
    RunEnv::screenRect = screen->availableGeometry();
    if (!RunEnv::screen)
        QLOG_DEBUG() << "init  update app screen";
    else
        QLOG_DEBUG() << "IMainWindow app change to other screen";
    RunEnv::screen = screen;
    RunEnv::scalePercent = scalePercentOf(screen);
    QLOG_DEBUG() << "当前获取屏幕分辨率为 " << screen->size()
                 << " , 当前字体缩放百分比:" << RunEnv::scalePercent << "%";
    changeSceen(screen);
}

void IMainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    btnMenu_Close_clicked();
}

// ---- System notices ----

void IMainWindow::onDevicesChanged()
{
    const qint64 now = m_clock();
    if (m_lastDeviceChange >= 0 && now - m_lastDeviceChange < 500) {
        QLOG_DEBUG() << "防抖, 跳出 - " << (now - m_lastDeviceChange);
        return;
    }
    m_lastDeviceChange = now;
    QLOG_DEBUG() << "DBT_DEVNODES_CHANGED";
    onDeviceEvent(deviceEventAudioInput());
    HidMonitor::instance()->restartTimer(WindowsVersion::isBelowWindows10() ? 3000 : 500);
    if (!Configurations::get()->appConfig.blueToothOff && BlueToothMonitor::isSupported())
        m_blueToothScanTimer.start();
}

void IMainWindow::onSuspending(int reason)
{
    QLOG_DEBUG() << "System will suspend:" << reason;
}

void IMainWindow::onResumed()
{
    QLOG_DEBUG() << "System resume";
}

void IMainWindow::onSessionEndQueried()
{
    QLOG_DEBUG() << "WM_QUERYENDSESSION System is ending the session.";
}

void IMainWindow::onSessionEnding()
{
    QLOG_DEBUG() << "WM_ENDSESSION System is ending the session.";
    if (m_quitting)
        return;
    m_quitting = true;
    saveForQuit();
    QCoreApplication::quit();
}

// ---- Privacy window and mouse gesture ----

void IMainWindow::setPrivacyWindowHidden(bool hidden)
{
    if (!privacyWindow)
        return;
    if (hidden)
        privacyWindow->close();
    else if (Configurations::get()->appConfig.isConsentPrivate != 1)
        privacyWindow->setHidden(false);
}

void IMainWindow::activateMouseEvent(FunctionImpl *function)
{
    qDebug() << "MouseDevice::activateMouseEvent()";
    if (!function)
        return;
    MouseEventHelper *helper = MouseEventHelper::getInstance();
    // The gesture leaves the dispatcher that had it.
    if (m_scrollTarget && m_scrollTarget != function)
        disconnect(helper, nullptr, m_scrollTarget.data(), nullptr);
    m_scrollTarget = function;
    const auto queuedOnce = static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(helper, &MouseEventHelper::leftButtonScrollUp, function, &FunctionImpl::handleLeftButtonScrollUp,
            queuedOnce);
    connect(helper, &MouseEventHelper::leftButtonScrollDown, function,
            &FunctionImpl::handleLeftButtonScrollDown, queuedOnce);
    if (helper->isRegistered()) {
        QLOG_DEBUG() << "MouseDevice::activateMouseEvent() 已经被注册";
        return;
    }
    helper->moveToThread(QCoreApplication::instance()->thread());
    QMetaObject::invokeMethod(helper, "registerEvents", Qt::QueuedConnection);
    qDebug() << "MouseDevice::activateMouseEvent() register mouse events";
}

// ---- Quit ----

void IMainWindow::stopLocalProxy()
{
    ProxyServer::getInstance()->stop();
}

void IMainWindow::saveForQuit()
{
    stopLocalProxy();
    DeviceConfigHelper::getInstance()->saveAllSettings();
    if (Configurations::get()->appConfig.isFirstOpened)
        Configurations::get()->setFirstOpened(false);
}

QVector<IMainWindow::QuitStep> IMainWindow::quitSteps()
{
    // The Bluetooth LE links to drop, taken now: the worker must not read contexts that the GUI
    // thread deletes once the worker's time is up.
    QStringList blueToothIds;
    if (BlueToothMonitor::isSupported()) {
        for (DeviceContext *context : RunEnv::devicesCopy()) {
            if (context && context->device && context->device->isBluetooth())
                blueToothIds << context->device->bleDevice.id;
        }
    }

    QVector<QuitStep> steps;
    steps.append({QStringLiteral("stop the local proxy"), QuitStep::Gui, [this]() { stopLocalProxy(); }, 0});
    steps.append({QStringLiteral("hide the window and the tray icon"), QuitStep::Gui,
                  [this]() {
                      hide();
                      trayIcon->hide();
                  },
                  0});
    steps.append({QStringLiteral("tell the upgrade service to quit"), QuitStep::Worker,
                  []() {
                      UpgradeHelper::sendQuitToUpgradeService(3000);
                      QLOG_DEBUG() << "Quit";
                  },
                  0});
    steps.append({QStringLiteral("empty the web-bridge registry"), QuitStep::Worker,
                  []() { IDistributor::instance()->clear(); }, 0});
    steps.append({QStringLiteral("write the device settings"), QuitStep::Worker,
                  []() { DeviceConfigHelper::getInstance()->saveAllSettings(); }, 0});
    steps.append({QStringLiteral("stop the language worker"), QuitStep::Worker,
                  []() { LanguageWorker::stop(languageWorkerStopMs); }, languageWorkerStopMs + 1000});
    steps.append({QStringLiteral("stop select-to-translate"), QuitStep::Gui,
                  []() { GetwordTranslateImpl::getInstance()->stop(); }, 0});
    steps.append({QStringLiteral("clear the first-start flag"), QuitStep::Gui,
                  []() {
                      if (Configurations::get()->appConfig.isFirstOpened)
                          Configurations::get()->setFirstOpened(false);
                      QLOG_DEBUG() << "Quit";
                  },
                  0});
    steps.append({QStringLiteral("drop the Bluetooth LE links"), QuitStep::Worker,
                  [blueToothIds]() {
                      if (blueToothIds.isEmpty())
                          return;
                      BlueToothHelperInteface *plugin = availablePlugin(&blueToothHelperLoader, "Blufin");
                      if (!plugin)
                          return;
                      for (const QString &id : blueToothIds)
                          plugin->disconnectDevice(id);
                  },
                  0});
    // The transport's thread reads the device through statics that go with the program.
    steps.append({QStringLiteral("end a running firmware update"), QuitStep::Gui,
                  []() { UsbOtaHelper::instance()->cancel(QStringLiteral("the program quits")); }, 0});
    steps.append({QStringLiteral("delete the device contexts"), QuitStep::Gui,
                  [this]() {
                      QMap<QString, DeviceContext *> devices;
                      {
                          QMutexLocker lock(&RunEnv::registryMutex);
                          devices.swap(RunEnv::devices);
                          for (DeviceContext *context : qAsConst(devices)) {
                              for (auto it = RunEnv::listeners.begin(); it != RunEnv::listeners.end();) {
                                  if (context && (it.value() == context->listener ||
                                                  it.value() == context->systemListener))
                                      it = RunEnv::listeners.erase(it);
                                  else
                                      ++it;
                              }
                          }
                          // Cleared with the registries: no reader finds a current device that
                          // is no longer registered.
                          RunEnv::currentDevice = nullptr;
                      }
                      m_deviceContext = nullptr;
                      // An open recording session is saved as at an unplug, its device still there.
                      for (DeviceContext *context : qAsConst(devices)) {
                          if (context && context->functionImpl)
                              context->functionImpl->saveOpenSession();
                      }
                      for (DeviceContext *context : qAsConst(devices))
                          delete context;
                  },
                  0});
    // The saves of recordings and meetings (those the deleted devices started too) own what they
    // need: they end on their threads, the network steps cancelled at the limit.
    const int saveWait = m_quitSaveWaitMs;
    steps.append({QStringLiteral("wait for the saves"), QuitStep::Worker,
                  [saveWait]() {
                      if (PendingSaves::running() > 0)
                          QLOG_INFO() << "Quit: waiting for" << PendingSaves::running() << "saves";
                      PendingSaves::finish(saveWait);
                  },
                  saveWait + saveCancelMarginMs});
    steps.append({QStringLiteral("release the window and end the event loop"), QuitStep::Gui,
                  [this]() {
                      deleteLater();
                      QCoreApplication::quit();
                  },
                  0});
    return steps;
}

void IMainWindow::quitApplication(bool)
{
    if (m_quitting)
        return;
    m_quitting = true;
    m_quitSteps = quitSteps();
    runQuitStep(0);
}

void IMainWindow::restartApplication()
{
    if (m_quitting)
        return;
    QLOG_INFO() << "restart: quitting, then starting again";
    Startup::requestRestart();
    quitApplication();
}

void IMainWindow::runQuitStep(int index)
{
    if (index < 0 || index >= m_quitSteps.size())
        return;
    m_currentQuitStep = index;
    const QuitStep step = m_quitSteps.at(index);
    QLOG_DEBUG() << "Quit step:" << step.name.toUtf8().constData();
    if (step.thread == QuitStep::Gui) {
        if (step.run)
            step.run();
        runQuitStep(index + 1);
        return;
    }
    // The worker reports back through the application object, which outlives the window.
    auto finished = std::make_shared<std::atomic_bool>(false);
    QPointer<IMainWindow> self(this);
    Util::runInThread([run = step.run, finished, self, index]() {
        if (run)
            run();
        if (!finished->exchange(true)) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, index]() {
                    if (self)
                        self->quitStepDone(index, false);
                },
                Qt::QueuedConnection);
        }
    });
    const int timeout = step.timeoutMs > 0 ? step.timeoutMs : m_quitStepTimeoutMs;
    QTimer::singleShot(timeout, this, [this, finished, index]() {
        if (!finished->exchange(true))
            quitStepDone(index, true);
    });
}

void IMainWindow::quitStepDone(int index, bool timedOut)
{
    if (index != m_currentQuitStep)
        return;
    if (timedOut)
        QLOG_WARN() << "Quit step timed out, going on without it:"
                    << m_quitSteps.at(index).name.toUtf8().constData();
    runQuitStep(index + 1);
}

void IMainWindow::showMouseKeyStatus(int, DeviceContext *) {}

void IMainWindow::onOpenEverything() {}
