#include "device/mouse/common/TimerWorkThread.h"

#include "ProgramThread.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

TimerWorkThread::TimerWorkThread(std::function<void(bool)> onLongPress)
    : m_onLongPress(std::move(onLongPress))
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

std::atomic<int> &TimerWorkThread::pressState()
{
    static std::atomic<int> state{Idle};
    return state;
}

bool TimerWorkThread::pressDown()
{
    std::atomic<int> &state = pressState();
    for (;;) {
        int current = state.load();
        switch (current) {
        case Idle:
            if (state.compare_exchange_weak(current, Pressed))
                return true;
            break;
        case Pressed:
            return true;
        case Long:
            return false;
        default:
            // A decision is sending its start: wait the few steps until it settles.
            QThread::yieldCurrentThread();
            break;
        }
    }
}

TimerWorkThread::Release TimerWorkThread::release()
{
    std::atomic<int> &state = pressState();
    for (;;) {
        int current = state.load();
        switch (current) {
        case Starting:
            if (state.compare_exchange_weak(current, StartingReleased))
                return Release::Deferred;
            break;
        case StartingReleased:
            return Release::Deferred;
        case Long:
            if (state.compare_exchange_weak(current, Idle))
                return Release::LongStop;
            break;
        default: // Idle or Pressed
            if (state.compare_exchange_weak(current, Idle))
                return Release::Short;
            break;
        }
    }
}

void TimerWorkThread::start()
{
    QMutexLocker lock(&m_mutex);
    if (!m_thread) {
        m_thread = new ProgramThread();
        m_thread->setObjectName(QStringLiteral("MouseLongPress"));
        m_timer = new QTimer();
        m_timer->setSingleShot(true);
        m_timer->moveToThread(m_thread);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { decide(); });
        QObject::connect(m_thread, &QThread::finished, m_timer, &QObject::deleteLater);
        m_thread->start();
    }
    QTimer *timer = m_timer;
    const int interval = m_intervalMs;
    QMetaObject::invokeMethod(
        timer, [timer, interval] { timer->start(interval); }, Qt::QueuedConnection);
}

void TimerWorkThread::setInterval(int ms)
{
    m_intervalMs = ms;
}

void TimerWorkThread::decide()
{
    std::atomic<int> &state = pressState();
    int expected = Pressed;
    if (state.compare_exchange_strong(expected, Starting)) {
        qDebug() << "onTimeout";
        if (m_onLongPress)
            m_onLongPress(true);
        expected = Starting;
        if (!state.compare_exchange_strong(expected, Long)) {
            // Released while the start went out: only this side may stop it, and the next
            // press waits until it has.
            if (m_onLongPress)
                m_onLongPress(false);
            expected = StartingReleased;
            state.compare_exchange_strong(expected, Idle);
        }
    }
    ++m_decisions;
}
