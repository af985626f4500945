#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// Posts of one row's server record go one at a time, in arrival order. A post holds its row's
// turn until its answer is handled (the server's id stored in the row's code), so the next post
// finds that id and carries it instead of creating another record. Rows are named by their
// createTime.
class ServerRecordQueue
{
public:
    // Held by a post in flight. release() (or the last copy going) lets the row's next post go.
    class Turn
    {
    public:
        explicit Turn(qint64 createTime) : m_createTime(createTime) {}
        ~Turn() { release(); }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        void release();
        qint64 createTime() const { return m_createTime; }

    private:
        qint64 m_createTime;
        bool m_released = false;
    };
    using TurnPtr = std::shared_ptr<Turn>;
    using Post = std::function<void(TurnPtr)>;

    // Runs post with the row's turn: at once in this thread when no post of the row is in flight,
    // else queued to context's thread once the earlier posts are done. A context that goes while
    // the post waits drops it (its turn passes on).
    static void whenFree(qint64 createTime, QObject *context, Post post);

    // Ends a waitForTurn early; cancel() may be called from any thread, before or during the wait.
    class Cancel
    {
    public:
        void cancel();
        bool isCancelled() const;

    private:
        friend class ServerRecordQueue;
        mutable QMutex m_mutex;
        bool m_cancelled = false;
        std::function<void()> m_wake;
    };
    using CancelPtr = std::shared_ptr<Cancel>;

    // Waits in this thread, up to timeoutMs, for the row's turn; null when the wait ran out or
    // cancel (optional) was cancelled. Only for a thread whose own event loop no earlier post
    // needs (a bridge worker, a meeting's save thread).
    static TurnPtr waitForTurn(qint64 createTime, int timeoutMs, const CancelPtr &cancel = nullptr);

private:
    static void next(qint64 createTime);
};
