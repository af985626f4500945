#pragma once

#include <QMutex>

#include <atomic>
#include <functional>

class QThread;
class QTimer;

// The software long press of a mouse key: a press still held after LongPressMs is a long
// press. One timer on one worker thread per device decides every press, so the thread that
// reads the device keeps reading and no thread outlives the device.
//
// The two press flags are shared by every mouse of the process and written from the reading
// thread and the worker thread.
class TimerWorkThread
{
public:
    static constexpr int LongPressMs = 500;

    // Called on the worker thread when a press is decided to be long, with the long-press
    // flag set.
    explicit TimerWorkThread(std::function<void()> onLongPress);
    ~TimerWorkThread();
    TimerWorkThread(const TimerWorkThread &) = delete;
    TimerWorkThread &operator=(const TimerWorkThread &) = delete;

    // A press began: the key is marked held and the decision (re)starts. Any thread.
    void start();
    // Decisions taken so far (long or not).
    int decisions() const { return m_decisions; }

    // The key is held.
    static std::atomic<bool> &pressing();
    // The current press is a long press.
    static std::atomic<bool> &longPress();

private:
    void decide();

    std::function<void()> m_onLongPress;
    QMutex m_mutex;
    QThread *m_thread = nullptr;
    QTimer *m_timer = nullptr;
    std::atomic<int> m_decisions{0};
};
