#pragma once

#include <QString>

#include <functional>
#include <memory>

class QThread;

// The saves of recordings and meetings that are still running: each owns what it needs and runs
// on a thread of its own, so the device, its dispatcher or the window may go meanwhile. The quit
// waits for them, bounded; at the limit their network steps are cancelled and the saves end
// with what they have (files and rows kept, the upload left for a retry). Thread-safe.
class PendingSaves
{
public:
    class Save;
    using SavePtr = std::shared_ptr<Save>;

    // How long the quit waits for the running saves before it cancels them.
    static constexpr int QuitWaitMs = 20000;

    // Registers a save about to start; thread (may be null) is the thread that runs it: the quit
    // also waits for that thread to end once the save has. Call forget(thread) before the thread
    // object is deleted.
    static SavePtr begin(const QString &what, QThread *thread = nullptr);
    // The save has done its work (called on its thread, last).
    static void end(const SavePtr &save);
    // The thread object is about to be deleted (its owner's thread).
    static void forget(QThread *thread);
    // Runs work as a save on a new thread, which deletes itself once finished (through the event
    // loop of the thread calling start).
    static void start(const QString &what, std::function<void()> work);

    // The save the calling thread runs (set by Scope); null outside a save.
    static SavePtr current();
    // The calling thread's save has been cancelled (false outside a save).
    static bool cancelled();
    static bool cancelled(const SavePtr &save);

    // Makes save the calling thread's current save while it lives.
    class Scope
    {
    public:
        explicit Scope(SavePtr save);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        SavePtr m_previous;
    };

    // Runs onCancel (on the cancelling thread) when save is cancelled while this lives; at once
    // when it is cancelled already. A null save never cancels.
    class CancelHook
    {
    public:
        CancelHook(SavePtr save, std::function<void()> onCancel);
        ~CancelHook();
        CancelHook(const CancelHook &) = delete;
        CancelHook &operator=(const CancelHook &) = delete;

    private:
        SavePtr m_save;
        quint64 m_id = 0;
    };

    // Saves that have not ended.
    static int running();
    // Waits until every save has ended, at most waitMs; then cancels those left and waits for
    // them to end. Also waits for the threads of ended saves. True when none had to be
    // cancelled. Never on the GUI thread: saves may wait for the network.
    static bool finish(int waitMs);
};
