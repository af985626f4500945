#include "Util.h"

#include "ProgramThread.h"
#include "QsLog.h"

#include <QObject>
#include <QThread>

#include <exception>

namespace UtilDetail {

// Calls the job; anything it throws is logged and stops there.
void runGuarded(const std::function<void()> &job)
{
    try {
        job();
    } catch (const std::exception &e) {
        QLOG_FATAL() << "多线程执行出现异常" << e.what();
    } catch (...) {
        QLOG_FATAL() << "多线程执行出现异常";
    }
}

// The shared background thread and an object living in it that receives the jobs.
class BackgroundThread
{
public:
    BackgroundThread() : m_thread(new ProgramThread), m_receiver(new QObject)
    {
        m_thread->setObjectName(QStringLiteral("Util background"));
        m_receiver->moveToThread(m_thread);
    }

    ~BackgroundThread()
    {
        m_thread->quit();
        // A job that never ends keeps its thread; deleting a running thread would abort.
        if (!m_thread->wait(5000))
            return;
        delete m_receiver;
        delete m_thread;
    }

    void post(std::function<void()> job)
    {
        QMetaObject::invokeMethod(
            m_receiver, [job = std::move(job)]() { runGuarded(job); }, Qt::QueuedConnection);
        m_thread->start();
    }

private:
    QThread *m_thread;
    QObject *m_receiver;
};

BackgroundThread &backgroundThread()
{
    static BackgroundThread thread;
    return thread;
}

} // namespace UtilDetail

QThread *Util::runInThread(std::function<void()> job, QObject *context)
{
    QThread *thread = new ProgramThread;
    auto run = [thread, job = std::move(job)]() {
        UtilDetail::runGuarded(job);
        thread->quit();
    };
    if (context) {
        context->moveToThread(thread);
        QObject::connect(thread, &QThread::started, context, run);
    } else {
        QObject::connect(thread, &QThread::started, run);
    }
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

void Util::runInBackgroundThread(std::function<void()> job)
{
    UtilDetail::backgroundThread().post(std::move(job));
}
