#pragma once

#include "device/IDeviceListener.h"

#include <QString>

#include <atomic>
#include <functional>

// The listener of a device whose extra keys arrive as ordinary keyboard input. It listens to
// the global keyboard hook under the device key, turns the keys of the device into key events
// with press, release and click counting, and hands them to the device's logic.
//
// The hook calls the handler on the GUI thread; registration and removal happen there too,
// whichever thread starts or stops the listener.
class SystemMsgListener : public IDeviceListener
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    // Letters pressed and released within this time with two of Ctrl, Alt and Shift count as
    // the Ctrl+Alt+Shift combination.
    static constexpr qint64 ComboWindowMs = 50;
    static constexpr int ComboModifiers = 0x0E000000; // Shift | Ctrl | Alt

    explicit SystemMsgListener(DeviceContext *context);
    ~SystemMsgListener() override;

    void startListen() override;
    void stopListen() override;

    // The key handler of the hook: one key message (0x100 down, 0x101 up), the virtual-key code
    // and the Qt modifier bits. Never swallows the key.
    bool handleKey(int message, int key, int modifiers);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    bool isRegistered() const { return m_registered; }

    int lastKeyCode() const { return m_lastKey; }
    int lastMessageCode() const { return m_lastMessage; }
    int lastStatus() const { return m_lastStatus; }
    qint64 pressTime() const { return m_pressTime; }
    int savedModifiers() const { return m_savedModifiers; }
    int clickCount() const { return m_clickCount; }

private:
    // Registers the hook under the device key taken at the start, unless stopped since.
    void registerHook(const QString &name);
    QString hookName() const;

    int m_lastKey = 0;
    int m_lastMessage = 0;
    int m_lastReleasedKey = 0;
    qint64 m_pressTime = 0;
    int m_savedModifiers = 0;
    int m_lastStatus = 3;
    int m_clickCount = 0;

    Clock m_clock;
    std::atomic_bool m_stopped{false};
    std::atomic_bool m_registered{false};
};
