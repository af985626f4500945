#pragma once

#include "WinRtBleDevice.h"
#include "device/IDeviceListener.h"

#include <QByteArray>
#include <QMutex>
#include <QPointer>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

// The listener of one Bluetooth LE device. It has no thread: the plug-in's notifications reach
// onReceiveBleData on the GUI thread, in order, through the receiver's inbox (one queued
// hand-over per batch, not per notification), where they are sorted into audio frames
// (notifyRowdata), the MultiCode answer (kept in the hardware record) and device reports, which
// recognise the device and then go to its logic. Commands go out through the plug-in.
class WinRtBleListener : public IDeviceListener
{
    Q_OBJECT
public:
    // Every device report reaches the logic as a payload of this size, padded with zeros.
    static constexpr int PayloadSize = 32;

    // Sends nothing: the monitor sends the first command once the notifications are connected.
    explicit WinRtBleListener(DeviceContext *context);
    ~WinRtBleListener() override;

    void startListen() override;
    // Later notifications are dropped; the context may go.
    void stopListen() override;
    // Hands the frame to the plug-in, which writes it on a thread of its own.
    void write(const QByteArray &frame) override;
    void refresh() override;
    void paste() override;
    void enter() override;
    void scale(bool on) override;
    void edge(bool on) override;
    void smooth(bool on) override;
    void fingerLeftSwing(int value) override;
    void fingerRightSwing(int value) override;
    void osReport() override;
    void writeCommand2700() override;
    void writeCommand24(char value) override;

    using Receiver = std::function<void(const WinRtBleDevice &, const QByteArray &)>;
    // Takes the plug-in's notifications on any thread (connect it directly to the plug-in's
    // signal). It holds no pointer to the listener that another thread reads: notifications
    // that arrive after the listener is gone are dropped on the GUI thread.
    Receiver receiver();

public slots:
    // One notification of the plug-in; those of other devices are ignored.
    void onReceiveBleData(const WinRtBleDevice &device, const QByteArray &data);

private:
    struct Inbox
    {
        QMutex mutex;
        QVector<QPair<WinRtBleDevice, QByteArray>> items;
        QThread *thread = nullptr;           // the listener's (GUI) thread
        QPointer<WinRtBleListener> listener; // read on that thread only
    };
    static void push(const std::shared_ptr<Inbox> &inbox, const WinRtBleDevice &device,
                     const QByteArray &data);
    static void drain(const std::shared_ptr<Inbox> &inbox);

    void handleReport(DeviceContext *context, const QByteArray &data);
    // Writes the frame, then logs the text followed by its hexadecimal form.
    void writeLogged(const char *text, const QByteArray &frame);

    std::shared_ptr<Inbox> m_inbox;
    std::atomic_bool m_stopped{false};
};
