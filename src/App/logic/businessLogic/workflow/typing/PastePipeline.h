#pragma once

#include "systems/x11/X11KeyInjector.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class DeviceContext;

// Typing through the clipboard, for every owner of typed output (the main window, the "sdk"
// handler). A text is copied, then pasted PasteDelayMs after its copy: by the device itself
// where the owner's route says so, else with a simulated Ctrl+V. Clipboard writes are at least
// ClipboardSpacingMs apart, and a Ctrl+V asked for while a write is due comes after it. A copy
// the clipboard refused is not pasted.
//
// The process has one clipboard, so every pipeline's pastes share one queue, in arrival order:
// a text that arrives while any pipeline's paste is due, or others wait, joins it and is copied
// NextCopyDelayMs after the paste before it, by its own pipeline. A pipeline that goes takes
// its waiting texts along and hands the turn on.
//
// A receiver reads its keys when it can, so a Ctrl+V into another program's window is done once
// that program fetched the clipboard (X11ClipboardFetches): only then has it read the keys typed
// before (X11SpareKeys::markRead), and only then may the clipboard change. A receiver that
// fetches nothing within FetchWaitMs is logged and a tip shows; the unread text keeps the
// clipboard while the receiver's window keeps the focus (checked every FocusCheckMs), and the
// queue goes on once another window has it (at once when that window is not known). Windows of this process read the clipboard without
// a request: for them the gap alone stands.
//
// Delays run on the owner's scheduler (single-shot timers that die with the owner), never
// sleeps. GUI thread only. Texts reach the log only as lengths.
class PastePipeline
{
public:
    static constexpr int ClipboardSpacingMs = 100;
    static constexpr int PasteDelayMs = 100;
    static constexpr int NextCopyDelayMs = 150;
    static constexpr int KeyPauseMs = 50;
    static constexpr int PasteAttempts = 2;
    static constexpr int FetchWaitMs = 10000;
    static constexpr int FocusCheckMs = 500;
    static constexpr int FetchTipDurationMs = 5000;

    // Runs step once after delayMs.
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;
    // Puts the text on the system clipboard; false when the clipboard did not take it.
    using ClipboardWriter = std::function<bool(const QString &text)>;
    // Sends key events at once, ahead of text a key injector holds back; the number sent.
    using KeySender = std::function<int(const QVector<X11KeyInjector::KeyEvent> &events)>;

    struct Hooks
    {
        Scheduler schedule;
        Clock clock;
        ClipboardWriter writeClipboard;
        KeySender sendKeys;
        // Whether the context is still a registered device (queued contexts may be gone).
        std::function<bool(DeviceContext *)> isRegistered;
        // Whether the registered device pastes itself, through its listener.
        std::function<bool(DeviceContext *)> pastesByDevice;
        // Ctrl+V could not be simulated in any attempt.
        std::function<void()> pasteFailed;
    };

    explicit PastePipeline(Hooks hooks = Hooks());
    ~PastePipeline();
    PastePipeline(const PastePipeline &) = delete;
    PastePipeline &operator=(const PastePipeline &) = delete;

    Hooks &hooks() { return m_hooks; }

    // Copies the text, or queues it behind a pending paste, and pastes it after its copy. The
    // context lives at the call (GUI thread); its alive token is checked when the paste is due.
    void paste(DeviceContext *context, const QString &text);
    // The same with a simulated Ctrl+V whatever the device (text the key route could not type);
    // pasted runs once the Ctrl+V was released or the paste was given up.
    void pasteByKeys(const QString &text, std::function<void()> pasted);
    // Puts the text on the clipboard, spaced from the previous write; no paste.
    void setClipboard(const QString &text);
    // A simulated Ctrl+V (press, pause, release), tried PasteAttempts times; after the
    // clipboard writes still due.
    void vkPaste();

    // Releases Ctrl+V when its release is still due (the owner is going).
    void releaseHeldKeys();

    // This pipeline's texts whose paste is due, and those waiting in the queue for their copy.
    const QStringList &pending() const { return m_toPaste; }
    QStringList queued() const;

private:
    struct Queued
    {
        PastePipeline *owner;
        DeviceContext *context;   // not owned; null with byKeys
        std::weak_ptr<int> alive; // the context's token: the paste uses it only while it lives
        QString text;
        bool byKeys;
        std::function<void()> pasted;
    };

    void enqueue(Queued entry);
    void copyNow(const Queued &entry);
    void pasteNext(DeviceContext *context, const std::weak_ptr<int> &alive);
    void pasteDone();
    // A Ctrl+V went out: the receiver's fetch is awaited when it is another program.
    static void awaitFetch();
    static void onFetched();
    // FetchWaitMs without the fetch is reported; from then on the turn passes once the window
    // the paste went to lost the focus. On the timers of the pipeline given.
    static void boundFetchWait(PastePipeline *on);
    static void checkReceiverFocus(int wait);
    static void endFetchWait();
    // The holder of the turn lets the first queued text's pipeline copy it after the gap.
    static void passTurn();
    void takeTurn();
    void pasteCommand(DeviceContext *context, const std::weak_ptr<int> &alive);
    // typed: the Ctrl+V of the pending pasteByKeys, whose pasted runs at its end.
    void vkPaste(bool typed);
    void vkPasteAttempt(int failures, bool typed);
    void writeSpaced(const QString &text, std::function<void(bool)> done);

    Hooks m_hooks;
    QStringList m_toPaste;
    qint64 m_nextWrite = -1;        // the earliest time of the next clipboard write
    int m_pendingWrites = 0;        // clipboard writes still due
    QList<bool> m_pastesAfterWrite; // Ctrl+V requests waiting for those writes (typed or not)
    bool m_lastWriteFailed = false;
    bool m_copyFailed = false; // the write of the pending paste's text failed
    bool m_keysDown = false;   // Ctrl+V pressed, its release still due
    bool m_byKeys = false;     // the pending paste goes by Ctrl+V whatever the device
    std::function<void()> m_pasted;

    // The process's queue: the pipeline whose paste is due or whose gap after it runs (on its
    // timers), and the texts waiting for their copy.
    static PastePipeline *s_turn;
    static QList<Queued> s_queue;
    // A Ctrl+V into another program's window not fetched yet; the turn passes once it is.
    static bool s_fetchAwaited;
    static bool s_turnAfterFetch;
    static int s_fetchWaits; // the bound of the newest wait is the one that counts
    static quint32 s_receiver; // the X window focused at the awaited Ctrl+V; 0 when unknown
};
