#include "logic/client/ServerRecordQueue.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QWaitCondition>

#include <deque>

namespace {

struct Waiter
{
    QPointer<QObject> context; // null for a thread blocked in waitForTurn
    bool direct = false;
    ServerRecordQueue::Post post;
};

struct Queues
{
    QMutex mutex;
    QSet<qint64> busy;
    QHash<qint64, std::deque<Waiter>> waiting;
};

// Never destroyed: turns may be released while the program ends.
Queues &queues()
{
    static Queues *instance = new Queues;
    return *instance;
}

} // namespace

void ServerRecordQueue::Turn::release()
{
    {
        QMutexLocker lock(&queues().mutex);
        if (m_released)
            return;
        m_released = true;
    }
    next(m_createTime);
}

void ServerRecordQueue::next(qint64 createTime)
{
    Waiter waiter;
    {
        Queues &all = queues();
        QMutexLocker lock(&all.mutex);
        auto found = all.waiting.find(createTime);
        if (found == all.waiting.end() || found->empty()) {
            all.waiting.remove(createTime);
            all.busy.remove(createTime);
            return;
        }
        waiter = std::move(found->front());
        found->pop_front();
    }
    // Released (again through next) when the waiter drops it unused.
    const TurnPtr turn = std::make_shared<Turn>(createTime);
    if (waiter.direct) {
        waiter.post(turn);
        return;
    }
    if (QObject *context = waiter.context.data()) {
        Post post = std::move(waiter.post);
        QMetaObject::invokeMethod(
            context, [post, turn] { post(turn); }, Qt::QueuedConnection);
    }
}

void ServerRecordQueue::whenFree(qint64 createTime, QObject *context, Post post)
{
    {
        Queues &all = queues();
        QMutexLocker lock(&all.mutex);
        if (all.busy.contains(createTime)) {
            all.waiting[createTime].push_back(Waiter{QPointer<QObject>(context), false, std::move(post)});
            return;
        }
        all.busy.insert(createTime);
    }
    post(std::make_shared<Turn>(createTime));
}

void ServerRecordQueue::Cancel::cancel()
{
    std::function<void()> wake;
    {
        QMutexLocker lock(&m_mutex);
        m_cancelled = true;
        wake = m_wake;
    }
    if (wake)
        wake();
}

bool ServerRecordQueue::Cancel::isCancelled() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelled;
}

ServerRecordQueue::TurnPtr ServerRecordQueue::waitForTurn(qint64 createTime, int timeoutMs,
                                                          const CancelPtr &cancel)
{
    struct Slot
    {
        QMutex mutex;
        QWaitCondition handed;
        TurnPtr turn;
        bool abandoned = false;
    };
    const auto slot = std::make_shared<Slot>();
    {
        Queues &all = queues();
        QMutexLocker lock(&all.mutex);
        if (!all.busy.contains(createTime)) {
            all.busy.insert(createTime);
            lock.unlock();
            return std::make_shared<Turn>(createTime);
        }
        all.waiting[createTime].push_back(Waiter{QPointer<QObject>(), true, [slot](TurnPtr turn) {
                                                     QMutexLocker own(&slot->mutex);
                                                     // A waiter that gave up leaves the turn to pass on.
                                                     if (slot->abandoned)
                                                         return;
                                                     slot->turn = std::move(turn);
                                                     slot->handed.wakeAll();
                                                 }});
    }
    if (cancel) {
        // The wake takes the slot's mutex: a cancel between the check below and the wait still
        // wakes the waiter.
        QMutexLocker lock(&cancel->m_mutex);
        cancel->m_wake = [slot] {
            QMutexLocker own(&slot->mutex);
            slot->handed.wakeAll();
        };
    }
    TurnPtr turn;
    {
        QMutexLocker own(&slot->mutex);
        const QDeadlineTimer deadline(timeoutMs);
        while (!slot->turn && !deadline.hasExpired() && !(cancel && cancel->isCancelled()))
            slot->handed.wait(&slot->mutex, deadline);
        if (!slot->turn)
            slot->abandoned = true;
        turn = std::move(slot->turn);
    }
    if (cancel) {
        QMutexLocker lock(&cancel->m_mutex);
        cancel->m_wake = nullptr;
    }
    return turn;
}
