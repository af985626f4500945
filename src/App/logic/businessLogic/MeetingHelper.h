#pragma once

#include <QObject>

// The meeting state of a device's meeting assistant.
class MeetingHelper : public QObject
{
    Q_OBJECT
public:
    // Values of state().
    enum State
    {
        NoMeeting = -1,
        Running = 0,
        RunningWithText = 1,
        Saving = 2,
        Saved = 3, // also: a summary is being generated (set by the meeting page)
        SummaryDone = 4
    };

    explicit MeetingHelper(QObject *parent = nullptr) : QObject(parent) {}

    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    // A meeting runs (state 0 or 1).
    bool isMeetingActive() const { return m_state == Running || m_state == RunningWithText; }

private:
    int m_state = NoMeeting;
};
