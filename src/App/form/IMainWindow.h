#pragma once

#include "device/DeviceEnums.h"
#include "form/ResizeableWindow.h"
#include "logic/businessLogic/workflow/typing/PastePipeline.h"
#include "logic/common/PendingSaves.h"

#include <QMap>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class DeviceContext;
class X11KeyInjector;
class FunctionImpl;
class QAction;
class QMenu;
class QScreen;
class QVariantAnimation;
class WebWindow;

// The base of the program's one main window. It fixes what the rest of the program calls on
// "the main window" (the device slots the monitors connect to, the typing and clipboard slots,
// the update and firmware slots, quitApplication) and owns what does not depend on the pages:
// the tray icon and its menu with the low-battery blinking, window-state reactions, the screen the
// window is on, the system's device-change, power and session notices, and the quit sequence.
class IMainWindow : public ResizeableWindow
{
    Q_OBJECT
public:
    explicit IMainWindow(QWidget *parent = nullptr);
    ~IMainWindow() override;

    // Called by the bridge when the privacy consent was answered: true closes the privacy
    // window, false shows it again unless the current model's consent is given.
    void setPrivacyWindowHidden(bool hidden);
    // Hands the desktop-wide left-button wheel gesture to the function's handlers: exactly one
    // dispatcher, the last one activated, gets each gesture (a dispatcher that goes takes its
    // connection along). The hook is registered once per process.
    void activateMouseEvent(FunctionImpl *function);

    // Asks the device page to refresh its recording list; -1 without a device page.
    virtual int updateSoundRecording() { return -1; }
    // The "SystemShortCut" keyboard-hook listener: true when the key started a function; the
    // base window has no shortcuts.
    virtual bool systemShortCut(int message, int virtualKey, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(message)
        Q_UNUSED(virtualKey)
        Q_UNUSED(modifiers)
        return false;
    }

    // One step of the quit sequence. Gui steps run on the GUI thread; worker steps (the blocking
    // ones) run on a thread of their own, and the sequence goes on without them after timeoutMs.
    struct QuitStep
    {
        enum Thread
        {
            Gui,
            Worker
        };
        QString name;
        Thread thread = Gui;
        std::function<void()> run;
        int timeoutMs = 0; // worker steps; 0 for the default
    };
    bool isQuitting() const { return m_quitting; }

    // Messages of the device-change handling.
    static QString deviceEventAudioInput();

    // The paste route of both paste pipelines: the device pastes itself for output modes 0, 3
    // and 4 unless its key holds the partner marker word ("/Setting/PastePartnerMarker",
    // compared ignoring case), which is always pasted with a simulated Ctrl+V.
    static QString pastePartnerMarker();
    static bool pastesByDevice(int outputMode, const QString &deviceKey);

    // The tray menu's actions by member, in the order of the standard list.
    QList<QAction *> standardTrayActions() const;
    // The tray menu while a desktop package downloads.
    QList<QAction *> downloadTrayActions() const;

    // Shows the firmware prompt for firmwareVersion, firmwareTitle and firmwareContent unless
    // one is visible.
    void showFirmwareDialog();
    // A firmware prompt, download or update (USB or plug-in) is on: announcements are dropped.
    bool firmwareBusy() const;
    // Ends the program through the quit sequence and then opens the downloaded installer with
    // the desktop's handler. Only the file the upgrade helper verified last, in its download
    // folder and still unchanged, is taken; false (nothing happens) for any other path.
    bool quitAndOpen(const QString &path);
    // Waits before a verified installer is handed over.
    static constexpr int quitAndOpenDelayMs = 1000;

signals:
    void lowBatteryWarning();
    void lowBatteryRecovery();
    // true when the window goes out of sight (tray, minimised), false when it comes back.
    void triggerFloatBallShow(bool isShow);

public slots:
    // GUI thread, with a live context: the monitors hand a device over only while its context
    // lives (DeviceContext::runWhileAlive).
    virtual void addDevice(DeviceContext *context) = 0;
    virtual void removeDevice(DeviceContext *context) = 0;
    virtual void onStatusCodeChanged(DeviceContext *context, StatusCodeType codeType) = 0;
    virtual void deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus) = 0;
    virtual void changeSceen(QScreen *screen);
    virtual void showGptDialog(WebWindow *dialog, QString url = QString());
    virtual void onLangChanged();
    virtual void addPlaceholderTab() = 0;
    virtual void removePlaceholderTab() = 0;
    // Passes a device event text to the meeting page; nothing without pages.
    virtual void onDeviceEvent(QString event);
    // Opens the device-settings page; nothing without pages.
    virtual void onOpenPevroSetting();
    // A key-status code of the device for the device page; nothing without pages.
    virtual void showMouseKeyStatus(int val, DeviceContext *context);
    // The file search; nothing without it.
    virtual void onOpenEverything();
    // Checks the firmware of the device of the key (empty: a check that names no device, whose
    // file is handed to none).
    void firmwareUpgrade_doUpgrade(int model, int version, QString deviceKey = QString());
    // Ends the program (below); a call while quitting does nothing.
    void quitApplication(bool checked = false);
    // Whether a tray host shows the tray icon (QSystemTrayIcon::isSystemTrayAvailable), or the
    // probe's answer once one is set (null: the system's again).
    static bool hasTray();
    static void setTrayProbe(std::function<bool()> probe);
    // Shows the window as the program starts: a hidden start leaves it in the tray, or minimised
    // where no tray shows a way back.
    void showAtStart(bool hidden);
    // The action that ends the program (tray menu, main menu).
    QAction *quitMenuAction() const { return quitAction; }
    // Ends the program through the quit sequence and has the start-up run it again once its
    // teardown has released the single-instance guard; a call while quitting does nothing.
    void restartApplication();
    // Typing into the focused window (the typing stage's signals arrive here queued).
    virtual void setClipboard(QString text);
    virtual void vkPasteSlot();
    virtual void typingSlot(DeviceContext *context, QString newChar, QString oldChar, QString curWholeText,
                            int isFinish = 0);
    virtual void typingEnterSlot(DeviceContext *context);
    // Toggles between maximised (the available geometry of the window's screen) and the
    // geometry it had before.
    virtual void btnMenu_Max_clicked(bool checked = false);

protected slots:
    void btnMenu_Min_clicked(bool checked = false);
    void btnMenu_Close_clicked(bool checked = false);
    void btnMenu_Scan_clicked(bool checked = false);
    void openTriggered(bool checked = false);
    void checkUpgradeTriggered(bool checked = false);
    void showProgressTriggered(bool checked = false);
    void showDeviceSnTriggered(bool checked = false);
    void activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void showBrowserSettingsTriggered(bool checked = false);
    void upgrade_newVersion(QString version, bool isMandatory, QString title, QString content);
    void upgrade_downloadComplete(QString path);
    void upgrade_downloadProgress(double percent);
    void upgrade_downloadStop();
    void firmwareUpgrade_newVersion(QString version, QString title, QString content, QString deviceKey);
    void firmwareUpgrade_downloadComplete(QString path, int fileSize);
    void firmwareUpgrade_upgradeProgress(int percent);
    void firmwareUpgrade_messageTip(int code);
    void firmwareUpgrade_checkOtaResult(bool success);
    void sltVariantChanged(QVariant value);
    void updateBrowserSetting(QMap<QString, QString> paramMap);

    // System notices (the Windows messages of the design).
    void onDevicesChanged();
    void onSuspending(int reason);
    void onResumed();
    void onSessionEndQueried();
    void onSessionEnding();

protected:
    void initSysTray();
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Closing (title bar, window manager, Alt+F4) hides the window to the tray.
    void closeEvent(QCloseEvent *event) override;

    // The quit sequence in order; a subclass adds its steps at their place.
    virtual QVector<QuitStep> quitSteps();
    // The time-out of a worker step without its own.
    void setQuitStepTimeout(int milliseconds) { m_quitStepTimeoutMs = milliseconds; }
    // How long the quit waits for running saves before it cancels their network steps.
    void setQuitSaveWait(int milliseconds) { m_quitSaveWaitMs = milliseconds; }
    // The monotonic clock of the device-change debounce and the clipboard spacing, in milliseconds.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Runs a step of the typing output after a delay in milliseconds (a single-shot timer).
    using TypingScheduler = std::function<void(int, std::function<void()>)>;
    void setTypingScheduler(TypingScheduler scheduler) { m_schedule = std::move(scheduler); }

    // The keystroke route: backspaces over the part of oldChar that differs, then the rest of
    // newChar, both counted in characters (code points), the common start compared ignoring case.
    void dynamicOutput(DeviceContext *context, QString newChar, QString oldChar);
    void sendBackspaces(int count);
    // The clipboard route (PastePipeline): the text goes to the clipboard (or waits behind any
    // pending paste of the process) and is pasted 100 ms after its copy; clipboard writes are at
    // least 100 ms apart.
    void copyAndPasteLater(DeviceContext *context, QString text);
    // Puts the text on the system clipboard; false when the clipboard did not take it.
    virtual bool writeClipboard(const QString &text);
    const QTimer &blueToothScanTimer() const { return m_blueToothScanTimer; }

    DeviceContext *m_deviceContext = nullptr;
    QScreen *m_screen = nullptr;
    QAction *openAction = nullptr;
    QAction *quitAction = nullptr;
    QAction *scanAction = nullptr;
    QAction *checkUpdateAction = nullptr;
    QAction *showProgressAction = nullptr;
    QAction *settingsAction = nullptr;
    QAction *browserSettingsAction = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *trayMenu = nullptr;
    QVariantAnimation *trayBlink = nullptr;
    bool m_isMaximized = false;
    QRect m_normalGeometry;
    // The privacy window (a WebWindow), the update and firmware prompts and the browser
    // settings window; guarded, since each may close and release itself.
    QPointer<QWidget> privacyWindow;
    QPointer<QWidget> upgradeDialog;
    QPointer<QWidget> firmwareDialog;

public:
    // Set by the function dispatcher while the voice language's engine is the Google recogniser.
    bool googleEngineActive = false;

protected:
    QString firmwareVersion;
    QString firmwareTitle;
    QString firmwareContent;
    QString firmwareDeviceKey; // the device of the offer the prompt shows
    QPointer<QWidget> browserSettingsDialog;

private:
    void translateTrayActions();
    void rebuildTrayMenu(const QList<QAction *> &actions);
    void releaseUpgradeDialog();
    void takeScreen(QScreen *screen);
    void runQuitStep(int index);
    void quitStepDone(int index, bool timedOut);
    void stopLocalProxy();
    void saveForQuit();

    X11KeyInjector *keys();
    void installPasteHooks();

    QTimer m_blueToothScanTimer;
    std::function<qint64()> m_clock;
    TypingScheduler m_schedule;
    std::unique_ptr<X11KeyInjector> m_keys;
    PastePipeline m_pastes;
    // The dispatcher the wheel gesture goes to.
    QPointer<FunctionImpl> m_scrollTarget;
    qint64 m_lastDeviceChange = -1;
    bool m_quitting = false;
    // The plug-in flashes a file handed over; its progress 100 or -1 ends it.
    bool m_pluginFirmwareUpdating = false;
    int m_quitStepTimeoutMs = 5000;
    int m_quitSaveWaitMs = PendingSaves::QuitWaitMs;
    QVector<QuitStep> m_quitSteps;
    int m_currentQuitStep = -1;
};
