#pragma once

#include <Qt>

#include <functional>

// A listener of the global keyboard hook: the key message (0x100 key down, 0x101 key up,
// 0x104 system key down, 0x105 system key up), the virtual-key code and the modifier keys held
// when the event happened. The hook ignores the result.
using KeyHookCallback = std::function<bool(int message, int virtualKey, Qt::KeyboardModifiers modifiers)>;

namespace KeyHookMessage {
constexpr int KeyDown = 0x100;
constexpr int KeyUp = 0x101;
constexpr int SysKeyDown = 0x104;
constexpr int SysKeyUp = 0x105;
} // namespace KeyHookMessage
