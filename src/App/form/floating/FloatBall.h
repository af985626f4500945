#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class RecordLabel;
class TextWidget;

// A meeting's progress as the meeting page receives it (compact JSON).
struct MeetingRecordInfo
{
    QString filePath;
    QString title;
    QString content; // the latest recognised text
    QString id;
    int duration = 0;
    qint64 timestamp = -1;
    int status = -1; // 0 started, 1 text, 2 stopped, 3 loaded

    QJsonObject toJsonObject() const;
    QString toJson() const;
};

// The meeting float ball: a small bar at the right edge of the screen with the blinking
// recording dot, the meeting's running time and buttons for the subtitles, the main window and
// stopping. It reports the meeting's progress to the main window's meeting page and feeds the
// hidden transcript box.
class FloatBall : public QWidget
{
    Q_OBJECT
public:
    // Seconds since the epoch.
    using Clock = std::function<qint64()>;

    explicit FloatBall(QWidget *parent = nullptr);
    ~FloatBall() override;

    // The clock of the running time (tests); an empty clock restores the system's.
    static void setClock(Clock clock);
    // Elapsed seconds as "hh:mm:ss"; hours go on past 23, a negative time shows as 0.
    static QString elapsedText(qint64 seconds);

    qint64 startTime() const { return m_startTime; }
    const MeetingRecordInfo &record() const { return m_record; }
    QString title() const { return m_record.title; }
    QString waveFilePath() const { return m_lastFilePath; }
    TextWidget *textWidget() const { return m_textWidget; }
    QTimer *clockTimer() const { return m_timer; }
    RecordLabel *recordLabel() const { return m_lblRecording; }
    QLabel *durationLabel() const { return m_lblDuration; }
    QPushButton *subtitleButton() const { return m_pbSubtitle; }
    QPushButton *scaleButton() const { return m_pbScale; }
    QPushButton *powerButton() const { return m_pbPower; }

public slots:
    void startMeeting(qlonglong timestamp, QString title);
    void stopMeeting();
    void onMeetingText(QString text);
    void loadMeetingRecord(QString filePath, QString codeID, int duration);
    void onStartMeeting(qlonglong timestamp);
    void onClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_pbSubtitle_clicked();
    void on_pbScale_clicked();
    void on_pbPower_clicked();
    void onTimer();

private:
    // Right edge 40 px inside the available area under the cursor, bottom on its middle line.
    void place();
    // The record with that status to the main window's meeting page.
    void report(int status);
    void showMainWindow();

    QHBoxLayout *m_horizontalLayout;
    QWidget *m_widget;
    QHBoxLayout *m_horizontalLayout_3;
    QWidget *m_widget_2;
    QHBoxLayout *m_horizontalLayout_2;
    RecordLabel *m_lblRecording;
    QHBoxLayout *m_expandWidget;
    QLabel *m_lblDuration;
    QPushButton *m_pbSubtitle;
    QPushButton *m_pbScale;
    QPushButton *m_pbPower;
    TextWidget *m_textWidget;
    qint64 m_startTime = 0;
    QString m_lastFilePath;
    MeetingRecordInfo m_record;
    QTimer *m_timer;
};
