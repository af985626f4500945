#include "logic/businessLogic/cefProxy/IDistributor.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <exception>
#include <vector>

// The handler sources register from static objects; each defines a "…Linked" constant that the
// registry references below, so that the linker keeps the object file of a static library.
// Add one extern line and one term per handler source.

namespace {

struct Registry
{
    QMutex mutex;
    DistributorRegistry map;
};

Registry &registryState()
{
    static Registry state;
    return state;
}

int linkedHandlers()
{
    static const int linked = 0;
    return linked;
}

} // namespace

IDistributor *IDistributor::instance()
{
    static IDistributor distributor;
    return &distributor;
}

void IDistributor::registerMethod(const QString &name, const QString &description, DistributorHandler handler,
                                  bool synchronous)
{
    auto entry = std::make_shared<DistributorEntry>();
    entry->kind = DistributorKind::Query;
    entry->name = name.trimmed();
    entry->description = description;
    entry->handler = std::move(handler);
    entry->synchronous = synchronous;

    Registry &state = registryState();
    const DistributorKey key(entry->kind, entry->name);
    {
        QMutexLocker lock(&state.mutex);
        if (!state.map.contains(key)) {
            state.map.insert(key, std::move(entry));
            return;
        }
    }
    QLOG_FATAL().noquote() << QStringLiteral("Method is duplicated - ") + key.second;
}

DistributorEntryPtr IDistributor::find(int kind, const QString &name) const
{
    Q_UNUSED(linkedHandlers())
    Registry &state = registryState();
    QMutexLocker lock(&state.mutex);
    return state.map.value(DistributorKey(kind, name.trimmed()));
}

DistributorRegistry IDistributor::registry() const
{
    Q_UNUSED(linkedHandlers())
    Registry &state = registryState();
    QMutexLocker lock(&state.mutex);
    return state.map;
}

void IDistributor::clear()
{
    DistributorRegistry dropped;
    Registry &state = registryState();
    {
        QMutexLocker lock(&state.mutex);
        dropped.swap(state.map);
    }
    // The entries (and whatever their handlers hold) go here, outside the lock.
}

namespace {

thread_local std::vector<std::function<void()>> pendingAfterAnswer;

} // namespace

void IDistributor::afterAnswer(std::function<void()> action)
{
    pendingAfterAnswer.push_back(std::move(action));
}

void IDistributor::runAfterAnswer()
{
    std::vector<std::function<void()>> actions;
    actions.swap(pendingAfterAnswer);
    for (const std::function<void()> &action : actions) {
        if (action)
            action();
    }
}

RestfulResult IDistributor::run(const DistributorEntry &entry, QMap<QString, QVariant> items, bool *threw)
{
    pendingAfterAnswer.clear();
    RestfulResult result;
    if (threw)
        *threw = false;
    try {
        result = entry.handler(nullptr, &items);
    } catch (...) {
        QLOG_FATAL().noquote() << "Exception Happen!!" << entry.name;
        result = RestfulResult();
        if (threw)
            *threw = true;
    }
    return result;
}

namespace {

// The jobs dispatchReporting has handed to the worker pool that have not ended yet.
struct PendingJobs
{
    QMutex mutex;
    QWaitCondition ended;
    int count = 0;

    // At exit: waits for the jobs still queued or running.
    ~PendingJobs()
    {
        QMutexLocker lock(&mutex);
        while (count > 0)
            ended.wait(&mutex);
    }
};

PendingJobs &pendingJobs()
{
    static PendingJobs jobs;
    return jobs;
}

// Counts one job from its dispatch until it has run, or has been dropped without running.
class JobCount
{
public:
    JobCount()
    {
        PendingJobs &jobs = pendingJobs();
        QMutexLocker lock(&jobs.mutex);
        ++jobs.count;
    }
    JobCount(const JobCount &) = delete;
    JobCount &operator=(const JobCount &) = delete;
    ~JobCount()
    {
        PendingJobs &jobs = pendingJobs();
        QMutexLocker lock(&jobs.mutex);
        if (--jobs.count == 0)
            jobs.ended.wakeAll();
    }
};

} // namespace

QThreadPool *IDistributor::workerPool()
{
    // Never destroyed, and its idle threads wait for work until the program ends: a worker
    // thread that ended at exit could outlive QtCore's per-thread data key, which QtCore deletes
    // as it is unloaded, and then that thread's data would never be freed. The program waits at
    // exit for the pending jobs instead (PendingJobs, made along with the pool).
    static QThreadPool *const pool = [] {
        pendingJobs();
        auto *made = new QThreadPool;
        made->setMaxThreadCount(workerLimit);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return pool;
}

void IDistributor::dispatch(DistributorEntryPtr entry, QMap<QString, QVariant> items,
                            std::function<void(const RestfulResult &)> done)
{
    dispatchReporting(std::move(entry), std::move(items),
                      [done = std::move(done)](const RestfulResult &result, bool) { done(result); });
}

void IDistributor::dispatchReporting(DistributorEntryPtr entry, QMap<QString, QVariant> items,
                                     std::function<void(const RestfulResult &, bool)> done)
{
    if (!entry || !entry->handler)
        return;
    auto runOnce = [](const DistributorEntry &e, QMap<QString, QVariant> i,
                      const std::function<void(const RestfulResult &, bool)> &d) {
        bool threw = false;
        const RestfulResult result = run(e, std::move(i), &threw);
        d(result, threw);
        runAfterAnswer();
    };
    if (entry->synchronous) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            runOnce(*entry, std::move(items), done);
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [runOnce, entry = std::move(entry), items = std::move(items), done = std::move(done)]() mutable {
                runOnce(*entry, std::move(items), done);
            },
            Qt::QueuedConnection);
        return;
    }
    QThreadPool *pool = workerPool();
    auto count = std::make_shared<JobCount>();
    pool->start([runOnce, count = std::move(count), entry = std::move(entry), items = std::move(items),
                 done = std::move(done)]() mutable {
        // The job's copies go first: the count ends last, with nothing of the job left to run.
        const std::shared_ptr<JobCount> ending = std::move(count);
        const DistributorEntryPtr job = std::move(entry);
        const std::function<void(const RestfulResult &, bool)> answer = std::move(done);
        runOnce(*job, std::move(items), answer);
    });
}

bool IDistributor::truth(const QVariant &value)
{
    const QString text = value.toString();
    return !text.isEmpty() && text != QLatin1String("0") &&
           text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}
