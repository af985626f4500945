#pragma once

#include "logic/businessLogic/workflow/typing/PastePipeline.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class DeviceContext;
class X11KeyInjector;

// The bridge's "sdk" handler. Once an outside client has taken the devices over (initSdk), it
// does for each device what the main window does otherwise: announces connections and removals
// to the client's socket, forwards the device's key data, gives the device its function
// dispatcher and settles its recognition language, and types the recognised text into the
// focused window by keystrokes or through the clipboard.
//
// Lives on the GUI thread; every slot and routine runs there. Delays are single-shot timers
// (the scheduler), never sleeps. A context is used only while it is registered in
// RunEnv::devices: queued typing and delayed steps of a removed device are dropped.
// Typed, pasted and copied texts reach the log only as lengths.
class Handle_Server : public QObject
{
    Q_OBJECT
public:
    // Runs step once after delayMs on this object's thread; dropped when the object goes first.
    using Scheduler = PastePipeline::Scheduler;
    using Clock = PastePipeline::Clock;
    using ClipboardWriter = PastePipeline::ClipboardWriter;

    static constexpr int GetWordStartDelayMs = 3000;
    static constexpr int TipDurationMs = 2000;
    static constexpr int PasteTipDurationMs = 5000;

    // The process-wide handler, made on first use (on the GUI thread).
    static Handle_Server *instance();

    explicit Handle_Server(QObject *parent = nullptr);
    ~Handle_Server() override;

    // The device the client last got: the last one added, after a removal the first left in key
    // order, or null.
    static DeviceContext *currentSdkContext();

    // The client takes the devices over: factories initialised, device settings loaded, the
    // monitors' device signals connected to addDevice and removeDevice, devices scanned.
    void initSdk();
    // Copies the text (or queues it behind a pending paste) and pastes it 100 ms after the copy:
    // by the device itself where the main window's paste route says so
    // (IMainWindow::pastesByDevice), else with Ctrl+V. PastePipeline: in the process's one
    // paste queue, with the main window's pastes.
    void pasteText(DeviceContext *context, const QString &text);
    const PastePipeline &pastes() const { return m_pastes; }
    // Replaces oldText, typed last time, by newText: backspaces over what differs, then types
    // the rest. Both compared exactly, by code point.
    void typeByKeys(DeviceContext *context, const QString &newText, const QString &oldText);
    // Starts the program again as a detached process without arguments (the running
    // executable when program is empty); false when it could not be started.
    static bool restartDetached(const QString &program = QString());

    bool initialised = false;

    // Tests: the timers of the delayed steps, the clock of the clipboard spacing and the
    // clipboard; empty functions restore the real ones.
    void setScheduler(Scheduler scheduler);
    void setClock(Clock clock);
    void setClipboardWriter(ClipboardWriter writer);
    // Forgets that the paste-failure tip was shown (tests).
    static void resetPasteTip();

public slots:
    void addDevice(DeviceContext *context);
    void removeDevice(DeviceContext *context);
    void onDataKey(QString msg);
    void setClipboard(QString text);
    void vkPasteSlot();
    void typingSlot(DeviceContext *context, QString newChar, QString oldChar,
                    QString curWholeText = QString(), int isFinish = -1);
    void typingEnterSlot(DeviceContext *context);

private:
    static bool isRegistered(DeviceContext *context);
    // The key under which a registry holds the context (as device or listener); null when none.
    static QString registeredKey(DeviceContext *context);
    // Removes a context known to be alive (GUI thread): its own registry entries, the client's
    // event, its functions; then deletes it.
    void removeLiveDevice(DeviceContext *context);
    void settleRecognitionLanguage(DeviceContext *context);
    void registerShortcutListener();
    void connectTypingNode(DeviceContext *context);
    void schedule(int delayMs, std::function<void()> step);
    X11KeyInjector *keys();

    std::unique_ptr<X11KeyInjector> m_keys;
    PastePipeline m_pastes;
    bool m_removalConnected = false;

    static std::atomic<DeviceContext *> s_currentSdkContext;
    static std::atomic_bool s_pasteTipShown;
};
