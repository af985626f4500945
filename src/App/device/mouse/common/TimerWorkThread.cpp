#include "device/mouse/common/TimerWorkThread.h"

#include "ProgramThread.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

TimerWorkThread::TimerWorkThread(std::function<void()> onLongPress) : m_onLongPress(std::move(onLongPress))
{
    qDebug() << "TimerWorkThread::TimerWorkThread";
}

TimerWorkThread::~TimerWorkThread()
{
    if (!m_thread)
        return;
    // The timer goes with its thread's last events.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

std::atomic<bool> &TimerWorkThread::pressing()
{
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool> &TimerWorkThread::longPress()
{
    static std::atomic<bool> flag{false};
    return flag;
}

void TimerWorkThread::start()
{
    pressing() = true;
    QMutexLocker lock(&m_mutex);
    if (!m_thread) {
        m_thread = new ProgramThread();
        m_thread->setObjectName(QStringLiteral("MouseLongPress"));
        m_timer = new QTimer();
        m_timer->setSingleShot(true);
        m_timer->setInterval(LongPressMs);
        m_timer->moveToThread(m_thread);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { decide(); });
        QObject::connect(m_thread, &QThread::finished, m_timer, &QObject::deleteLater);
        m_thread->start();
    }
    QTimer *timer = m_timer;
    QMetaObject::invokeMethod(
        timer, [timer] { timer->start(); }, Qt::QueuedConnection);
}

void TimerWorkThread::decide()
{
    if (pressing()) {
        longPress() = true;
        qDebug() << "onTimeout";
        if (m_onLongPress)
            m_onLongPress();
        pressing() = false;
    }
    ++m_decisions;
}
