#pragma once

#include <QWidget>

class AudioRecordVO;

// The small dialog of a running recording: its level and time. This form keeps the last level
// and the count of levels received; the look is added on top of it.
class RecordVolumeDialog : public QWidget
{
    Q_OBJECT
public:
    explicit RecordVolumeDialog(QWidget *parent = nullptr);

    int lastLevel() const { return m_lastLevel; }
    int levelCount() const { return m_levelCount; }

public slots:
    void recording(AudioRecordVO *record, int db);
    void recordingVol(int db);

private:
    int m_lastLevel = 0;
    int m_levelCount = 0;
};
