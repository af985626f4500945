#pragma once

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

    // Waits in this thread, up to timeoutMs, for the row's turn; null when the wait ran out. Only
    // for a thread whose own event loop no earlier post needs (a bridge worker).
    static TurnPtr waitForTurn(qint64 createTime, int timeoutMs);

private:
    static void next(qint64 createTime);
};
