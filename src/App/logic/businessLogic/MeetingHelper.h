#pragma once

#include "device/ContextContainer.h"

#include <QObject>
#include <QString>

class FloatBall;

// The meeting state of a device's meeting assistant, the meeting's database row and the
// floating meeting ball. GUI thread.
class MeetingHelper : public QObject, public ContextContainer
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

    explicit MeetingHelper(QObject *parent = nullptr);
    ~MeetingHelper() override;

    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    // A meeting runs (state 0 or 1).
    bool isMeetingActive() const { return m_state == Running || m_state == RunningWithText; }
    qint64 startTime() const { return m_startTime; }
    int duration() const { return m_duration; }
    FloatBall *floatBall() const { return m_floatBall; }

    // Inserts the meeting's row (status 1) and shows the ball. Returns the row's createTime:
    // startTime, or the next free second when a row already has it.
    qint64 startMeeting(qint64 startTime, const QString &title);
    void onMeetingText(const QString &text);
    void stopMeeting();
    // Completes the row of the meeting that began at createTime (status 2); false when it was
    // not written. State 3 and the ball follow only when that is the latest meeting and it is
    // being saved.
    bool finishMeeting(qint64 createTime, const QString &waveFilePath, const QString &strChatList,
                       int duration, const QString &code, const QString &ossPath);
    // The row update of finishMeeting alone (any thread); an empty code or ossPath leaves the
    // stored one. False when no row has that createTime.
    static bool completeRow(qint64 createTime, const QString &waveFilePath, const QString &strChatList,
                            int duration, const QString &code, const QString &ossPath);
    // Adds the server record's id and the upload's link to a completed row (any thread); an
    // empty value is left out. False when the row was not written.
    static bool addServerRecord(qint64 createTime, const QString &code, const QString &ossPath);
    // The saved meeting: state 3 and the ball, when that is the latest meeting and it is being
    // saved.
    void showSaved(qint64 createTime, const QString &waveFilePath, const QString &code, int duration);

public slots:
    void onShowBall(bool isShow);

private:
    qint64 m_startTime = 0;
    int m_duration = 0;
    FloatBall *m_floatBall;
    int m_state = NoMeeting;
};
