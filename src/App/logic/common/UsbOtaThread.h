#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

typedef struct hid_device_ hid_device;

// One HID interface as an enumeration listed it; vendor id 0 marks an empty slot.
struct UsbOtaDeviceEntry
{
    QString path;
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    QString serialNumber;
    QString manufacturer;
    QString product;
    int interfaceNumber = 0;
};

// The HID transport of the USB firmware update: opens one interface chosen by vendor id,
// product id and interface number, hands its 64-byte input reports on and writes 65-byte
// output reports. It knows nothing of the update protocol.
//
// Threads: the owner (GUI) thread opens, closes, writes and stops; the transport's own thread
// only reads. The handle is released by the reading loop once the transport is closed, and
// when the loop ends.
class UsbOtaThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int MaxDevices = 100;
    static constexpr int ReadTimeoutMs = 500;

    explicit UsbOtaThread(QObject *parent = nullptr);
    // Waits for the reading loop (it ends within one read time-out) and releases the handle.
    ~UsbOtaThread() override;

    // Lists every HID interface, at most MaxDevices; the table always has MaxDevices slots.
    static const QVector<UsbOtaDeviceEntry> &hid_device_list_refresh();

    // Finds and opens the interface of the id fields; false (and usb_send_error "nullptr")
    // when there is none or it cannot be opened.
    bool usb_open();
    void usb_close();
    void usb_resume();
    // 1 while no device is open.
    int usb_disconnected() const { return m_disconnected.load(); }
    // Writes one frame of at most 64 bytes as a 65-byte report. A frame written while
    // disconnected is dropped (false, no signal); a failed write gives false and
    // usb_send_error with an empty text.
    bool usb_write(const uint8_t *frame, int length);
    bool usb_write(const QByteArray &frame);
    void usb_stop();
    // Stops the loop and waits for it at most the time. When it still runs, the transport is
    // left to delete itself once the loop has ended (false); the caller must not delete it.
    bool shutdown(int timeoutMs);

    // The interface to open; the owner sets them before usb_open.
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    int interfaceNumber = 0;

signals:
    // One 64-byte input report.
    void new_data(QByteArray report);
    void usb_connect(QString dev_str);
    void usb_disconnect();
    void usb_send_error(QString msg);
    // A report as read, with the opening it was read in; relayed to new_data on the owner's
    // thread only while that opening lasts.
    void reportRead(QByteArray report, quint64 opening, QPrivateSignal);

protected:
    void run() override;

private:
    // Closes the handle (caller holds m_handleMutex).
    void releaseHandleLocked();

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pause{false};
    std::atomic<bool> m_open{false};
    unsigned char m_buffer[64] = {};
    const uint8_t m_reportId = 0;
    qint64 m_lastProbe = 0;
    QMutex m_handleMutex;
    QWaitCondition m_released;
    hid_device *m_handle = nullptr;
    std::atomic<int> m_disconnected{1};
    // Counts openings and closings, so a report read before a closing is never handed to a
    // later opening.
    std::atomic<quint64> m_opening{0};
};
