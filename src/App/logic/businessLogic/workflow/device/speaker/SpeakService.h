#pragma once

#include "logic/businessLogic/workflow/device/speaker/WaveFormat.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>

class IAudioCapture;

// Captures what the computer plays (the monitor of the default output) as 32-bit float stereo
// at the output's rate, on the thread it was moved to, and hands the raw bytes over in chunks
// of 100 fragments of 10 ms. One service serves one capture run.
class SpeakService : public QObject
{
    Q_OBJECT
public:
    // The longest wait of one read, after which the loop looks at its stop request again.
    static constexpr int ReadTimeoutMs = 2000;
    static constexpr int FragmentsPerChunk = 100;

    // What the owner's thread uses to end this service's run: thread-safe.
    class Control
    {
    public:
        // Ends the capture loop: a waiting read returns at once.
        void requestStop();
        bool stopRequested() const { return m_stop.load(); }

    private:
        friend class SpeakService;
        std::atomic<bool> m_stop{false};
        std::mutex m_mutex;
        IAudioCapture *m_capture = nullptr; // guarded by m_mutex
    };

    explicit SpeakService(QObject *parent = nullptr);
    ~SpeakService() override;

    std::shared_ptr<Control> control() const { return m_control; }

signals:
    void initReady(WaveFormat format);
    void resultReady(const QByteArray &data);
    void finished();

public slots:
    void init();
    void onCapture();
    void onStopCapture();
    void unInit();

private:
    void setCapture(std::unique_ptr<IAudioCapture> capture);

    const std::shared_ptr<Control> m_control;
    std::unique_ptr<IAudioCapture> m_capture;
    int m_frameBytes = 0;
    int m_chunkBytes = 0;
    bool m_ready = false;
    bool m_captured = false;
};
