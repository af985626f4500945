#pragma once

#include "FakeHidDevice.h"
#include "FakeMainWindow.h"

#include <QByteArray>

#include <memory>

class DeviceContext;
class FunctionImpl;

namespace KelvarinTest {

// A fake HID AI mouse (or pointer) connected as the main window connects a device: its reports go through
// the HID listener and the mouse logic to a dispatcher over a FakeMainWindow, and its voice key
// runs the function type given to connect. The context (with the dispatcher) and the window
// are deleted by disconnect or the destructor.
class HidMouseRig
{
public:
    HidMouseRig() = default;
    ~HidMouseRig();
    HidMouseRig(const HidMouseRig &) = delete;
    HidMouseRig &operator=(const HidMouseRig &) = delete;

    // Loads the mouse product, connects the fake device and waits until the listener has
    // recognised it; false when that fails.
    bool connect(int functionType);
    // The same with a presentation pointer whose M key (0x72 press, 0x73 release) runs the
    // function type.
    bool connectPointer(int mKeyFunction);
    void disconnect();

    // A key report of the mouse: 0x21 presses the voice key, 0x22 releases it.
    static QByteArray keyReport(int key);

    // Set before connect: the product recognises the mouse before it answers (create mode 1), so
    // that no report has reached the logic when connect returns; the identification request
    // gets no reply.
    bool recogniseBeforeAnswer = false;

    FakeHidDevice *device = nullptr;
    DeviceContext *context = nullptr;
    FakeMainWindow *window = nullptr;
    FunctionImpl *dispatcher = nullptr;

private:
    bool connectProduct(bool pointer, int functionType);

    std::unique_ptr<FakeHidScope> m_hid;
};

} // namespace KelvarinTest
