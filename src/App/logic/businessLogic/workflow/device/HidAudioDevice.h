#pragma once

#include "logic/businessLogic/workflow/device/IAudioDevice.h"

#include <QAudio>

class AudioFile;
class DeviceContext;
class QAudioInput;

// The device's microphone as a system audio input (its own sound-card interface, or the default
// input), recorded through Qt's audio input into an AudioFile.
class HidAudioDevice : public IAudioDevice
{
    Q_OBJECT
public:
    explicit HidAudioDevice(DeviceContext *context);
    ~HidAudioDevice() override;

    // Makes the device factories give each context they build a HidAudioDevice.
    static void install();

    void open() override;
    void startRecord(QString name) override;
    void stopRecord() override;
    QString pcmFilePath() override;

private:
    void release();

    QAudioInput *m_input = nullptr;
    AudioFile *m_audioFile = nullptr;
};
