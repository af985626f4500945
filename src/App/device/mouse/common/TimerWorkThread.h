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
// The press state is shared by every mouse of the process. The reading thread and the worker
// thread change it only by compare-and-exchange, so of a release and a decision that meet
// exactly one acts, and a long press is started before it is stopped.
class TimerWorkThread
{
public:
    static constexpr int LongPressMs = 500;

    enum PressState : int
    {
        Idle,
        Pressed,          // held, not decided yet
        Starting,         // decided long, its start is being sent
        StartingReleased, // released while the start was sent: the deciding thread stops it
        Long              // a long press is running
    };
    // What a release ends.
    enum class Release
    {
        Short,    // a press released before the decision (or no press)
        LongStop, // a running long press: the releasing side stops it
        Deferred  // a long press still starting: the deciding side stops it
    };

    // Called on the worker thread: with true when a press is decided to be long, then with
    // false when the key was released while that start was sent.
    explicit TimerWorkThread(std::function<void(bool start)> onLongPress);
    ~TimerWorkThread();
    TimerWorkThread(const TimerWorkThread &) = delete;
    TimerWorkThread &operator=(const TimerWorkThread &) = delete;

    // (Re)starts the decision of the current press. Any thread.
    void start();
    // The time a press must be held to be long (LongPressMs unless set; tests shorten it).
    void setInterval(int ms);
    // Decisions taken so far (long or not).
    int decisions() const { return m_decisions; }

    static std::atomic<int> &pressState();
    // The key went down: true when its decision is to be (re)started, false when a long press
    // is still running (its release was lost) and the press is a long-press start at once.
    static bool pressDown();
    // The key went up.
    static Release release();

private:
    void decide();

    std::function<void(bool)> m_onLongPress;
    QMutex m_mutex;
    QThread *m_thread = nullptr;
    QTimer *m_timer = nullptr;
    std::atomic<int> m_decisions{0};
    std::atomic<int> m_intervalMs{LongPressMs};
};
