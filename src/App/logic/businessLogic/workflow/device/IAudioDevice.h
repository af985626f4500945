#pragma once

#include "device/ContextContainer.h"

#include <QObject>
#include <QString>
#include <QVariant>

// A device's microphone for recordings and subtitles: records into a PCM cache file and
// announces every recorded block.
class IAudioDevice : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    explicit IAudioDevice(QObject *parent = nullptr) : QObject(parent) {}
    ~IAudioDevice() override = default;

    // Prepares the input; called once before the recordings.
    virtual void open() = 0;
    virtual void startRecord(QString name) = 0;
    virtual void stopRecord() = 0;
    // The recorded PCM file's path; empty before open.
    virtual QString pcmFilePath() = 0;

signals:
    void handleData(const char *data, qlonglong len);
    void deviceStateChanged(QString source, QString message, QVariant data);
};
