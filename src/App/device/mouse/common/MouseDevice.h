#pragma once

#include "device/DeiveStatus.h"
#include "device/IDeviceLogic.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWaitCondition>

#include <functional>
#include <memory>

struct KeyAction;
class QSize;
class TimerWorkThread;

// The device logic of the AI mice (and the base of the pod mouse and keyboard logic): turns
// reported keys, keyboard-hook keys and SDK-mode keys into function requests, reads the status
// part of every report and sends the mouse's commands (light, open-URL mode, indicator, DPI).
//
// Runs on the thread that delivers the key: a HID listener's thread, the GUI thread (Bluetooth
// LE), the keyboard-hook path, or the long-press timer's thread.
class MouseDevice : public IDeviceLogic
{
    Q_OBJECT
public:
    explicit MouseDevice(DeviceContext *context);
    ~MouseDevice() override;

    KeyState *keyState(int which) override;
    bool fillRecordProduct(int kind, AudioRecordVO *record) override;
    BaseSetting *createSetting() override;
    void releaseDevice() override;
    void onLinkData(int first, int second) override;
    // Every path returns false.
    bool resolveKey(const DeviceKeyEvent &event) override;
    bool resolveSdkKey(const DeviceKeyEvent &event) override;
    bool resolveSystemKey(const DeviceKeyEvent &event) override;
    bool resolveSystemKeyRelease(const DeviceKeyEvent &event) override;
    bool handleCombineKey(const DeviceKeyEvent &event) override;
    void onStatusData(const unsigned char *data, int size) override;

    // A DPI change: sent at once when the sensor is known, else when the status report that a
    // refresh asks for arrives within DpiRetryMs (from the thread that delivers it), else
    // dropped.
    class DpiChange
    {
    public:
        explicit DpiChange(int dpi, int retryMs);
        // Blocks until the change was sent or dropped (at the latest when the retry interval has
        // passed); true when the command was written. Any thread but the report's.
        bool wait();

        enum State
        {
            Pending,
            Sent,
            Dropped
        };
        // Settles a pending change; false when it had settled already.
        bool settle(State state);

    private:
        friend class MouseDevice;

        QMutex m_mutex;
        QWaitCondition m_settled;
        State m_state = Pending;
        const int m_dpi;
        const QDeadlineTimer m_deadline;
    };
    using DpiChangePtr = std::shared_ptr<DpiChange>;
    static constexpr int DpiRetryMs = 1000;

    // Selects the DPI step of the value (see DpiChange): before any status report, asks the
    // device for one. The change's outcome, which a caller may wait for outside any lock the
    // report's thread takes.
    virtual DpiChangePtr changeDpi(int dpi);
    void setDpi(int dpi) { changeDpi(dpi); }
    virtual int currentDpi();
    // The DPI values of the sensor known at the first status report.
    virtual QList<QString> dpiList();

    // A page changed a device setting: "dpi", "openUrl" or "enablelight" in the name
    // (ignoring case) picks what the wanted status is applied to.
    void onSettingChanged(const DeiveStatus &wanted, const QString &name);
    DeiveStatus deviceStatus() const;
    void setLight(bool on);
    void setOpenUrl(bool on);
    // The command of the DPI value for the current sensor; empty (logged and reported) when
    // the sensor has no such step.
    QByteArray dpiCommand(int dpi);
    static bool isMakerDevice(const QString &manufacturer, const QString &uuid);

    // The connection kind the catalogue entry gives the device: Bluetooth, wired or USB.
    struct ConnectionKind
    {
        int blueTooth;
        int usb;
        int wired;
    };
    static ConnectionKind connectionKind(const DeviceContext *context);

    void startAiVoice();
    void stopAiVoice();
    void startPressTimer();
    // How long the software long press waits (500 ms unless set; tests shorten it).
    void setLongPressInterval(int ms);

    // The model number of the device's identification answer.
    int model() const;

    // ---- AI pages (MouseDeviceAiPage.cpp) ----

    // Selects the key action: marks it as the context's selected action, switches the main
    // window to its AI view when it has tabs and the call is not from a key, the action's extra
    // holds "winPop" or the product sends long presses to the AI page, and opens action "1"
    // addresses (http and https only) in the system browser. Runs on the key's thread.
    virtual void selectAction(KeyAction *action, bool fromKey);
    // The AI page of the function value 21: the cloud-desktop client (model 2287), or the
    // product's search action with the key chord or local notice some models need.
    virtual void openAiPage();
    // Types Alt+Shift+Z+X into the system; a chord that does not go through shows a tip once.
    void sendAiPageHotkey();
    // The local UDP notice of the type, with an empty text.
    void sendLocalNotice(int type);
    // Makes (or reuses) the hidden web windows of the "searchClick" and "translateClick" actions
    // opened in the program's windows, sized to 0.8 of the screen under the cursor. GUI thread.
    void preloadPage() override;
    // Shows the image search of the uploaded picture (mode 0 to 3) in the AI view.
    void openImageSearch(int mode, const QString &pictureAddress);
    // The preloaded window of the key action, or null.
    QWidget *preloadedWindow(const QString &actionKey) const override;
    // The address of the key action for this device: the catalogue's, or the one preloading
    // extended for it (version or serial query). Any thread.
    QString actionUrl(const KeyAction *action) const;

    // The address a partner's web tab shows (partner code from the tab's encryptParam).
    QString partnerPageUrl(const QString &address, const QString &partnerCode) const;
    // The address of a key action's page with the signed device identity appended.
    QString partnerKeyUrl(const QString &address, bool longPress) const;

    // Sends virtual-key events into the system and answers how many went through. XTest on the
    // X display by default; tests install a recorder (an empty function restores the default).
    struct KeyStroke
    {
        int virtualKey;
        bool press;
    };
    using KeyEventSender = std::function<int(const QVector<KeyStroke> &)>;
    static void setKeyEventSender(KeyEventSender sender);

signals:
    // The current DPI step changed (index in the sensor's table and its value; -1 and -1 for a
    // sensor without steps). The main window shows it in the pages.
    void currentDpiChanged(int index, int dpi);

protected:
    // The typing output mode the system supports (and the Windows 11 mark) of a new setting.
    static void applySystemOutputMode(BaseSetting *setting);
    void setCurrentDpi(int sensorId, int code);
    // Builds the DPI list of the sensor once; called with m_dpiMutex held.
    void calculateDpis();

private:
    // The long-press timer's thread: the AI key's long-press start, or its stop when the key
    // was released while the start was sent.
    void onLongPressDecided(bool start);
    void resolveSinglePress(int key);
    void resolveRepeatPress(int key, int clickInterval);
    void cycleMKeyFunction(bool forward);
    void resolveShortcut(const DeviceKeyEvent &event);
    // A typing-like request by the press status: 0 toggles, 1 starts, others stop.
    void pressRequest(int type, int pressStatus, const QString &startText, const QString &stopText);
    void request(int type, int flags, const QString &message);
    void startChat();
    KeyAction *searchAction() const;
    bool hasKeyActions() const;
    void writeCommand(const QByteArray &command);
    void setStoredDpi(int dpi);
    bool dpiKnown() const;
    // Writes the command and stores the value; true when there was a command to write.
    bool applyDpi(int dpi);
    // Sends the changes that waited for the sensor, or drops those past their retry interval.
    void sendPendingDpis(QList<DpiChangePtr> pending);

protected:
    // The sensor and DPI state: the listener thread writes it from status reports, the GUI
    // thread reads it.
    mutable QMutex m_dpiMutex;
    unsigned char m_opticalIc = 0xFF;
    int m_currentDpi = 0;
    int m_currentDpiIndex = 0;
    unsigned char m_currentDpiCode = 0xFF;
    bool m_dpiKnown = false;
    QList<QString> m_dpiList;
    bool m_dpiListBuilt = false;
    // The changes asked for before the first status report.
    QList<DpiChangePtr> m_pendingDpis;

private:
    bool m_enableOpenUrl = false;
    bool m_enableLight = false;
    bool m_keyFunctionRunning = false;
    std::unique_ptr<TimerWorkThread> m_worker;
    // The preloaded web windows by key action; owned, deleted with the logic.
    QHash<QString, QPointer<QWidget>> m_preloaded;
    // The extended action addresses by key; the shared catalogue record stays as loaded.
    mutable QMutex m_actionUrlMutex;
    QHash<QString, QString> m_actionUrls;
    void preloadAction(KeyAction *action, const QString &address, const QSize &size);
    void deletePreloadedWindows();
};
