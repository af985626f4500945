#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs jobs one after another, in the order they were posted, on one thread of its own,
// started with the first job. A job that throws is logged and the next one runs.
class SerialWorker
{
public:
    explicit SerialWorker(const char *name);
    ~SerialWorker();
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    // False once stopped: the job is dropped.
    bool post(std::function<void()> job);
    // Drops the queued jobs, waits for the running one and joins the thread.
    void stop();

private:
    void run();

    const char *m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::thread m_thread;
    bool m_stopping = false;
};
