#pragma once

struct _XDisplay;

// The one table between X key symbols and the virtual-key codes the program uses
// (0x41 'A', 0x11 Ctrl, 0xA2 left Ctrl, 0x70 F1 ...).
namespace X11KeyMap {

// The virtual-key code of a key symbol, 0 when the table has none.
int virtualKeyFromKeysym(unsigned long keysym);

// The key symbol of a virtual-key code, 0 when the table has none. The generic modifier codes
// (0x10 Shift, 0x11 Ctrl, 0x12 Alt) give their left-hand keys.
unsigned long keysymFromVirtualKey(int virtualKey);

// The virtual-key code of a key code of the display (its unshifted symbol), 0 when unknown.
int virtualKeyFromKeycode(_XDisplay *display, int keycode);

// A key code of the display for a virtual-key code, 0 when the keyboard has no such key.
int keycodeFromVirtualKey(_XDisplay *display, int virtualKey);

} // namespace X11KeyMap
