#include "SerialWorker.h"

#include "QsLog.h"

#include <exception>

SerialWorker::SerialWorker(const char *name) : m_name(name) {}

SerialWorker::~SerialWorker()
{
    stop();
}

bool SerialWorker::post(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping)
        return false;
    m_jobs.push_back(std::move(job));
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_wake.notify_one();
    return true;
}

void SerialWorker::stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
        thread.swap(m_thread);
        m_wake.notify_all();
    }
    if (thread.joinable())
        thread.join();
}

void SerialWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            job();
        } catch (const std::exception &e) {
            QLOG_ERROR() << m_name << "job failed:" << e.what();
        } catch (...) {
            QLOG_ERROR() << m_name << "job failed";
        }
    }
}
