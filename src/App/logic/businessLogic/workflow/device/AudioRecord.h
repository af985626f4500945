#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QDateTime>
#include <QIODevice>
#include <QPointer>
#include <QThread>

class DeviceContext;
class QAudioInput;

// The computer's microphone (or the input the product names) as the audio source of a voice
// function: Qt's audio input pushes 16 kHz mono 16-bit blocks into it, which go to the callback.
// For products with "closeflow_by_emptydata" a silent block asks the device logic to stop.
// Used for one run: openInput starts capture, start does nothing, stop ends it.
class AudioRecord : public QIODevice, public IRecordDevice, public ContextContainer
{
public:
    explicit AudioRecord(DeviceContext *context);
    ~AudioRecord() override;

    // Looks the input up on a worker thread, then opens it on this object's thread, unless
    // stop has come first or the recorder is gone by then.
    void openInput();

    void start() override {}
    void stop() override;
    void setRecordCallback(IRecordCallback *callback) override { m_callback = callback; }

    // The input's buffer size for a "/Debug/BufferSize" value.
    static int inputBufferSize(int configuredBufferSize) { return 5 * configuredBufferSize; }
    // Null until the input is opened.
    QAudioInput *input() const { return m_input; }
    // The worker of openInput while it exists (it looks the input up, then goes).
    QThread *opener() const { return m_opener; }

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    void openOnOwnThread(const QAudioFormat &format, const QAudioDeviceInfo &device, int bufferSize);
    void requestStop();

    QAudioInput *m_input = nullptr;
    QPointer<QThread> m_opener;
    QDateTime m_startTime;
    IRecordCallback *m_callback = nullptr;
    bool m_stopped = false;
};
