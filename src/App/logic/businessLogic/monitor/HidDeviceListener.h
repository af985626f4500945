#pragma once

#include "device/IDeviceListener.h"

#include <QMutex>

#include <atomic>

// The listener of one USB HID device or receiver that is not a gaming mouse. Its thread reads
// the device's input reports, recognises the device from its answers and then sorts every
// report: audio frames go out through notifyRowdata, the MultiCode report into the hardware
// record, device reports to the device logic on this thread. A device that cannot be read any
// more is taken out of the registries and announced with deleteDevice.
//
// Commands may be written from any thread; writes and the closing of the handle are serialised.
class HidDeviceListener : public IDeviceListener
{
    Q_OBJECT
public:
    // Pauses of the read loop, in milliseconds.
    struct Timing
    {
        int refreshDelayMs = 1000;  // before the refresh when the first recognition fails
        int unmatchedPauseMs = 500; // after an answer that recognised nothing
        int keyPauseMs = 50;        // after a device report that carries a key
        int readTimeoutMs = 100;    // longest wait in one read, so that a stop is noticed
    };

    explicit HidDeviceListener(DeviceContext *context);
    ~HidDeviceListener() override;

    void startListen() override;
    // Ends the thread (it notices the request within one read time-out), drops registry entries
    // that still point to this listener or its context, then closes the handle.
    void stopListen() override;
    void write(const QByteArray &frame) override;
    void refresh() override;
    void paste() override;
    void enter() override;
    void writeCommand2700() override;
    void writeCommand24(char value) override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    // Reports read while the device was not recognised yet.
    int unmatchedCount() const { return m_unmatchedCount; }

protected:
    void run() override;

private:
    // Sorts one report of a recognised device; false when the thread is to end.
    bool serveReport(unsigned char *buffer, int result);
    // Sleeps unless the thread is asked to stop; false when it was.
    bool pause(int milliseconds);
    // Reads one report into the 64-byte buffer: its length, 0 when none arrived, -1 on failure.
    int readReport(unsigned char *buffer);

    std::atomic<int> m_unmatchedCount{0};
    Timing m_timing;
    QMutex m_handleMutex; // the handle between writers and stopListen
};
