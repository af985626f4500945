#pragma once

#include "IOtaNotify.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// The Bluetooth LE firmware-update protocol: a start command, the device's first answer with
// the flash base address, one erase per 4096-byte page, the image in 235-byte writes, each
// command awaiting its answer, then the reboot command with the image size and checksum.
// The update runs on one thread of its own, which the object joins before it goes.
class OtaImp
{
public:
    enum State
    {
        Started = 0,  // the device's first answer is still to come
        Busy = 1,     // erasing or writing
        Finished = 2, // also the state before any update
        Stopped = 3,  // an answer did not come, or the update failed
    };
    enum Command
    {
        StartCommand = 1,
        PageErase = 3,
        WriteData = 5,
        Reboot = 9,
    };

    static constexpr int PageSize = 4096;
    static constexpr int ChunkSize = 235;
    static constexpr int DefaultAnswerTimeoutMs = 1000;

    OtaImp();
    ~OtaImp();
    OtaImp(const OtaImp &) = delete;
    OtaImp &operator=(const OtaImp &) = delete;

    // Longest wait for each answer, the first one included.
    void setAnswerTimeout(int ms) { m_answerTimeoutMs = ms > 0 ? ms : DefaultAnswerTimeoutMs; }
    int answerTimeout() const { return m_answerTimeoutMs; }
    // Receives the update's failure lines.
    void setErrorSink(std::function<void(const QString &)> sink) { m_errorSink = std::move(sink); }

    // The image to write (the object keeps its own copy); computes the progress steps.
    void setImage(const QByteArray &image);
    // Starts the update thread; false while an update runs.
    bool start(IOtaNotify *notify);
    // An answer notification from the device.
    void receive(const QByteArray &bytes, IOtaNotify *notify);
    // Ends any wait of a running update and joins its thread.
    void stop();
    bool isRunning() const { return m_running; }

    int state() const { return m_state; }
    int stepsTotal() const { return m_stepsTotal; }
    int stepsDone() const { return m_stepsDone; }
    uint32_t baseAddress() const { return m_baseAddress; }

    // Frames, multi-byte fields little-endian.
    static QByteArray startFrame();
    static QByteArray commandFrame(int command, uint32_t address, const QByteArray &payload);
    static QByteArray rebootFrame(uint32_t imageSize, uint32_t checksum);
    // The checksum of image bytes 256 to the end (the shared firmware-update checksum).
    static uint32_t checksum(const QByteArray &image);
    static QString commandName(int command);
    // The device's first answer: 00 01, two bytes not examined, then the flash base address.
    // False (base untouched) for anything else.
    static bool readFirstAnswer(const QByteArray &answer, uint32_t &baseAddress);

private:
    void run(IOtaNotify *notify);
    bool process(const QByteArray &answer, IOtaNotify *notify);
    bool erase(IOtaNotify *notify);
    bool write(IOtaNotify *notify);
    bool sendCommand(int command, uint32_t address, const QByteArray &payload, IOtaNotify *notify);
    bool send_data_long(IOtaNotify *notify);
    bool waitResponse();
    bool waitFirstAnswer(QByteArray &answer);
    void progressStep(IOtaNotify *notify);
    void fail(IOtaNotify *notify, const QString &reason);
    void joinThread();

    std::atomic<int> m_state{Finished};
    QByteArray m_image;
    int m_imageSize = 0;
    uint32_t m_baseAddress = 0;
    std::atomic<bool> m_answerPending{false};
    int m_stepsDone = 0;
    int m_stepsTotal = 0;

    int m_answerTimeoutMs = DefaultAnswerTimeoutMs;
    std::function<void(const QString &)> m_errorSink;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QByteArray m_firstAnswer;
    bool m_haveFirstAnswer = false;
    bool m_stopping = false;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::mutex m_controlMutex; // start and stop
};
