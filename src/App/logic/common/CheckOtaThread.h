#pragma once

#include <QMutex>
#include <QThread>

#include <atomic>
#include <functional>

struct DeviceHardwareInfo;
typedef struct hid_device_ hid_device;

// A one-shot probe of a device's update interface: it writes the probe frame and waits for
// the answer of a device that can take a firmware update. It gives exactly one result and
// closes its handle once; it deletes itself when its owner connects finished to deleteLater.
class CheckOtaThread : public QThread
{
    Q_OBJECT
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;
    // How long the answer may take from the moment the probe frame was written.
    static constexpr qint64 TimeoutMs = 3000;
    static constexpr int ReadTimeoutMs = 500;

    // Opens the update interface (interface number + 1) at once, on the calling thread.
    explicit CheckOtaThread(const DeviceHardwareInfo &info, QObject *parent = nullptr, Clock clock = Clock());
    ~CheckOtaThread() override;

    // Writes the probe frame; call right after start.
    void checkFirmwareCode();

signals:
    void signalResult(bool success);

protected:
    void run() override;

private:
    void finish(bool result);
    void closeHandle();

    std::atomic<bool> m_done{false};
    std::atomic<bool> m_resultSent{false};
    int m_vendorId = 0;
    int m_productId = 0;
    int m_interfaceNumber = 0;
    QMutex m_handleMutex;
    hid_device *m_handle = nullptr;
    std::atomic<int> m_notOpened{1};
    // When the probe frame was written; -1 before.
    std::atomic<qint64> m_probeTime{-1};
    Clock m_clock;
};
