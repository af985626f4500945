#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>

class AudioRecordVO;
class BarVolume;
class QLabel;

// The floating box of a running recording: how long it has been running and a meter of the
// input level.
class RecordVolumeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RecordVolumeDialog(QWidget *parent = nullptr);
    ~RecordVolumeDialog() override;

    // The clock the elapsed time is measured with (tests); null restores the local time.
    void setClock(std::function<QDateTime()> now);

    QString timeText() const;
    BarVolume *volume() const { return m_volume; }
    // The level of the last update and the number of updates received.
    int lastLevel() const { return m_lastLevel; }
    int levelCount() const { return m_levelCount; }

public slots:
    // Shows the dialog, the time since recordTime ("yyyy-MM-dd hh:mm:ss") and the level. The
    // record may be gone when a queued call arrives: only the values it carries are read.
    void recording(AudioRecordVO *record, int db, const QString &recordTime);
    // Updates only the level.
    void recordingVol(int db);

private:
    QLabel *lbRecordTime;
    BarVolume *m_volume;
    std::function<QDateTime()> m_now;
    int m_lastLevel = 0;
    int m_levelCount = 0;
};
