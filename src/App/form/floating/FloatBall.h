#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The floating meeting ball: shown while a meeting runs, with the last finished sentence; after
// the save it holds the meeting's recording.
class FloatBall : public QWidget
{
    Q_OBJECT
public:
    explicit FloatBall(QWidget *parent = nullptr);

    // Shows the ball for the meeting.
    void startMeeting(qint64 startTime, const QString &title);
    void stopMeeting();
    // A finished sentence (the chat line's JSON text).
    void onMeetingText(const QString &text);
    // The saved meeting's WAV, server id and length in seconds.
    void loadMeetingRecord(const QString &waveFilePath, const QString &code, int duration);

    qint64 startTime() const { return m_startTime; }
    QString title() const { return m_title; }
    QString lastText() const { return m_lastText; }
    QString waveFilePath() const { return m_waveFilePath; }
    QString code() const { return m_code; }
    int duration() const { return m_duration; }

private:
    QLabel *m_label;
    qint64 m_startTime = 0;
    QString m_title;
    QString m_lastText;
    QString m_waveFilePath;
    QString m_code;
    int m_duration = 0;
};
