#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class DeviceContext;
class IAudioCapture;
class QThread;

// A microphone source that captures from the system's input directly (not through Qt's audio
// input): 16 kHz mono 16-bit PCM in chunks of at least chunkSize bytes. Stand-alone: its owner
// calls initAudioClient, then drives it through IRecordDevice. After stop a new initAudioClient
// is needed before capturing again.
class WinCoreAudioInput : public QObject, public IRecordDevice, public ContextContainer
{
    Q_OBJECT

public:
    explicit WinCoreAudioInput(DeviceContext *context);
    ~WinCoreAudioInput() override;

    // Selects the input by the device's input-device or product name (else the default input)
    // and opens a paused one-second capture stream on it.
    void initAudioClient();

    void start() override;
    void stop() override;
    void setRecordCallback(IRecordCallback *callback) override { m_callback = callback; }

    bool isInitialised() const;
    int chunkSize() const { return m_chunkSize; }

    // How long stop waits for the capture thread before leaving it to end by itself.
    static constexpr int JoinTimeoutMs = 3000;
    // The longest wait of one read, so that a stop request is seen soon.
    static constexpr int ReadTimeoutMs = 100;

private slots:
    void sendBuffer(const QByteArray &pcm);

private:
    struct Session;
    static void captureLoop(const std::shared_ptr<Session> &session);

    std::shared_ptr<Session> m_session;
    IRecordCallback *m_callback = nullptr;
    QThread *m_captureThread = nullptr;
    int m_chunkSize = 1280;
};
