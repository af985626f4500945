#pragma once

#include "logic/businessLogic/workflow/device/IAudioDevice.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace KelvarinTest {

// A device microphone for recording sessions: feed() announces a block and, while a recording
// runs, appends it to the PCM cache file (pcmPath); every call is logged in calls.
class FakeAudioDevice : public IAudioDevice
{
    Q_OBJECT
public:
    explicit FakeAudioDevice(const QString &pcmPath, QObject *parent = nullptr);

    void open() override;
    void startRecord(QString name) override;
    void stopRecord() override;
    QString pcmFilePath() override { return m_pcmPath; }

    // Emits handleData with the block, as the capture thread would.
    void feed(const QByteArray &block);

    QStringList calls;

private:
    QString m_pcmPath;
    QFile m_file;
};

} // namespace KelvarinTest
