#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <functional>

// A seam for tests: a save names the points it passes (e.g. "wav committed"), and the hook, set
// from any thread, is called on the save's thread as each is reached.
class SaveStepHook
{
public:
    using Hook = std::function<void(const char *step)>;

    void set(Hook hook)
    {
        QMutexLocker lock(&m_mutex);
        m_hook = std::move(hook);
    }

    void reach(const char *step)
    {
        Hook hook;
        {
            QMutexLocker lock(&m_mutex);
            hook = m_hook;
        }
        if (hook)
            hook(step);
    }

private:
    QMutex m_mutex;
    Hook m_hook;
};
