#include "logic/common/PendingSaves.h"

#include "QsLog.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class PendingSaves::Save
{
public:
    QString what;
    QThread *thread = nullptr; // until forgotten
    bool ended = false;
    bool cancelled = false;
    QMap<quint64, std::function<void()>> hooks;
};

namespace {

struct Registry
{
    QMutex mutex;
    QWaitCondition changed;
    QList<PendingSaves::SavePtr> saves; // until ended and their thread forgotten
    quint64 nextHook = 0;

    bool anyRunning() const
    {
        for (const PendingSaves::SavePtr &save : saves) {
            if (!save->ended)
                return true;
        }
        return false;
    }

    void drop(const PendingSaves::SavePtr &save)
    {
        if (save->ended && !save->thread)
            saves.removeAll(save);
    }
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

thread_local PendingSaves::SavePtr currentSave;

} // namespace

PendingSaves::SavePtr PendingSaves::begin(const QString &what, QThread *thread)
{
    auto save = std::make_shared<Save>();
    save->what = what;
    save->thread = thread;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.saves.append(save);
    return save;
}

void PendingSaves::end(const SavePtr &save)
{
    if (!save)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    save->ended = true;
    save->hooks.clear();
    r.drop(save);
    r.changed.wakeAll();
}

void PendingSaves::forget(QThread *thread)
{
    if (!thread)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const QList<SavePtr> saves = r.saves;
    for (const SavePtr &save : saves) {
        if (save->thread == thread) {
            save->thread = nullptr;
            // A thread deleted without having run its save: nothing is left to wait for.
            save->ended = true;
            save->hooks.clear();
            r.drop(save);
        }
    }
    r.changed.wakeAll();
}

void PendingSaves::start(const QString &what, std::function<void()> work)
{
    auto holder = std::make_shared<SavePtr>();
    QThread *thread = QThread::create([holder, work = std::move(work)] {
        const SavePtr save = *holder;
        {
            Scope scope(save);
            work();
        }
        end(save);
    });
    *holder = begin(what, thread);
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        forget(thread);
        thread->deleteLater();
    });
    thread->start();
}

PendingSaves::SavePtr PendingSaves::current()
{
    return currentSave;
}

bool PendingSaves::cancelled()
{
    return cancelled(currentSave);
}

bool PendingSaves::cancelled(const SavePtr &save)
{
    if (!save)
        return false;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return save->cancelled;
}

PendingSaves::Scope::Scope(SavePtr save) : m_previous(std::move(currentSave))
{
    currentSave = std::move(save);
}

PendingSaves::Scope::~Scope()
{
    currentSave = std::move(m_previous);
}

PendingSaves::CancelHook::CancelHook(SavePtr save, std::function<void()> onCancel) : m_save(std::move(save))
{
    if (!m_save || !onCancel)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (m_save->cancelled) {
        onCancel();
        return;
    }
    if (m_save->ended)
        return;
    m_id = ++r.nextHook;
    m_save->hooks.insert(m_id, std::move(onCancel));
}

PendingSaves::CancelHook::~CancelHook()
{
    if (!m_save || !m_id)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    m_save->hooks.remove(m_id);
}

int PendingSaves::running()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    int count = 0;
    for (const SavePtr &save : qAsConst(r.saves)) {
        if (!save->ended)
            ++count;
    }
    return count;
}

bool PendingSaves::finish(int waitMs)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const QDeadlineTimer deadline(waitMs);
    while (r.anyRunning()) {
        if (!r.changed.wait(&r.mutex, deadline))
            break;
    }
    const bool clean = !r.anyRunning();
    if (!clean) {
        for (const SavePtr &save : qAsConst(r.saves)) {
            if (save->ended)
                continue;
            QLOG_WARN() << "A save did not end within" << waitMs
                        << "ms, its network steps are cancelled:" << save->what;
            save->cancelled = true;
            const QMap<quint64, std::function<void()>> hooks = save->hooks;
            save->hooks.clear();
            for (const std::function<void()> &hook : hooks)
                hook();
        }
        // Cancelled saves keep what they have written and end without the network.
        while (r.anyRunning())
            r.changed.wait(&r.mutex);
    }
    // The threads end right after their saves.
    for (const SavePtr &save : qAsConst(r.saves)) {
        if (save->thread)
            save->thread->wait();
    }
    return clean;
}
