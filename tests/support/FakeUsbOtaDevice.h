#pragma once

#include "FakeHidDevice.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>

namespace KelvarinTest {

// A device in its USB-HID firmware-update mode, on a FakeHidDevice: it answers the probe
// frame and every update frame the way the device does (one 64-byte report per frame, the
// answered code in byte 1, a 32-bit value in bytes 4 to 7). Frames arrive report id first.
//
//     FakeHidDevice &ota = hid.add({"", 0x1234, 0x5678, "", 0, "Maker", "Mouse OTA", 0, 0, 1});
//     FakeUsbOtaDevice device(ota);           // base address 0x20000, version 0x0102
//     device.setOverride([](int code, int nth, QList<QByteArray> *replies) {
//         return code == 5 && nth == 3;                // the third write goes unanswered
//     });
class FakeUsbOtaDevice
{
public:
    static constexpr quint32 DefaultBase = 0x20000;
    static constexpr quint32 DefaultVersion = 0x0102;

    // Sees the code and the count of its frames so far (from 1); returning true sends *replies
    // (empty: silence) instead of the usual answer.
    using Override = std::function<bool(int code, int nth, QList<QByteArray> *replies)>;

    explicit FakeUsbOtaDevice(FakeHidDevice &hid, quint32 base = DefaultBase,
                              quint32 version = DefaultVersion);
    // The device stops answering.
    ~FakeUsbOtaDevice();
    FakeUsbOtaDevice(const FakeUsbOtaDevice &) = delete;
    FakeUsbOtaDevice &operator=(const FakeUsbOtaDevice &) = delete;

    // A 64-byte answer to the code carrying the value.
    static QByteArray answer(int code, quint32 value = 0);
    // The answer of a device that can take an update.
    static QByteArray probeAnswer();

    void setOverride(Override override);

    // Frames of the code written so far.
    int count(int code) const;
    // The written frames of the code, report id first.
    QList<QByteArray> frames(int code) const;

    FakeHidDevice &hid() { return m_hid; }

private:
    QList<QByteArray> reply(const QByteArray &frame);

    FakeHidDevice &m_hid;
    quint32 m_base;
    quint32 m_version;
    Override m_override;
    std::atomic<int> m_counts[16] = {};
};

} // namespace KelvarinTest
