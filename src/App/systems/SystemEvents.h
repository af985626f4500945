#pragma once

#include <QObject>

// The desktop session's notices that the main window reacts to: devices coming and going,
// suspend and resume, and the end of the session. One object per process, on the GUI thread.
// The backing watches the system once start() has run; until then (and in tests) the signals
// come only from whoever emits them.
class SystemEvents : public QObject
{
    Q_OBJECT
public:
    static SystemEvents *instance();

    // Starts watching the system; a second call does nothing. false when no watcher could start.
    // Call it once sessionEnding has a receiver: from then on SIGTERM only emits that signal.
    bool start();
    bool isStarted() const { return m_started; }

    // The suspend reasons of suspending().
    enum SuspendReason
    {
        QuerySuspend = 0,
        Suspend = 4
    };

signals:
    // A device node was added or removed.
    void devicesChanged();
    // The system is about to suspend, and came back from a suspend.
    void suspending(int reason);
    void resumed();
    // The session asks whether it may end.
    void sessionEndQueried();
    // The session ends (or the process was asked to terminate): the program should save and leave.
    void sessionEnding();

private:
    SystemEvents() = default;
    bool startBacking();

    bool m_started = false;
};
