#pragma once

#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

class DeviceContext;
class GameDevListener;

namespace KelvarinTest {

// The gaming mouse's information report: name "GM9" and the sensor id (bytes 24 and 25).
QByteArray gameInformationReport(int sensor);
// A state report: length 0x3C, battery 80, DPI gear 1 of list 1, report rate 1000, custom key
// slot 0 (0x10 0x01), DPI mask 0x7F, lighting effect 0x01, colour planes 0x01 0x45 0x67,
// lighting bytes 0x25, byte 50 0x5A; set(bytes) changes it.
QByteArray gameStateReport(const std::function<void(QByteArray &)> &set = nullptr);
// A report that is not a state report: once it is read, every report before it is decoded.
QByteArray gameSentinelReport();
// The configuration report of a state report, built by hand.
QByteArray gameConfigOf(const QByteArray &stateReport);

// A scripted gaming mouse (FakeHidDevice) with its context and GameDevListener, as the HID
// monitor makes them; the listener is entered in the registry. The mouse answers the
// information request with the sensor id and the first state request with firstState.
struct GameMouseRig
{
    explicit GameMouseRig(int sensor = 3, const QByteArray &firstState = gameStateReport());
    ~GameMouseRig();
    GameMouseRig(const GameMouseRig &) = delete;
    GameMouseRig &operator=(const GameMouseRig &) = delete;

    // Starts the listener and waits until the mouse is recognised.
    bool startAndRecognise();
    // Queues the reports and a sentinel and waits until all have been decoded.
    bool feed(const QList<QByteArray> &reports);

    FakeHidScope hid;
    FakeHidDevice &device;
    DeviceContext *context = nullptr;
    GameDevListener *listener = nullptr;
    std::unique_ptr<ListenerSignals> signals_;
};

} // namespace KelvarinTest
