#include "form/floating/RecordVolumeDialog.h"

RecordVolumeDialog::RecordVolumeDialog(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("RecordVolumeDialog"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(200, 60);
}

void RecordVolumeDialog::recording(AudioRecordVO *, int db)
{
    recordingVol(db);
}

void RecordVolumeDialog::recordingVol(int db)
{
    m_lastLevel = db;
    ++m_levelCount;
}
