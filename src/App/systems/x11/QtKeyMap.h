#pragma once

// Virtual-key codes the keyboard hook reports (0x41 'A', 0x70 F1, 0x11 Ctrl ...) to Qt key values,
// for building key sequences from hook events.
namespace QtKeyMap {

// The Qt key of a virtual-key code, 0 when the table has none.
int qtKeyFromVirtualKey(int virtualKey);

} // namespace QtKeyMap
