#pragma once

#include "systems/IDesktopWindows.h"

// The desktop's top-level windows through the X11 protocol (xcb): owners from
// _NET_WM_PID, the foreground window from the window manager's _NET_ACTIVE_WINDOW,
// or the input focus where no window manager publishes it; activation likewise. Each call opens its own
// connection to $DISPLAY, so any thread may call.
class X11DesktopWindows : public IDesktopWindows
{
public:
    QVector<WindowId> topLevelWindowsOf(qint64 pid) override;
    WindowId foregroundWindow() override;
    // With a window manager a _NET_ACTIVE_WINDOW request to it; without one the window is
    // raised and given the input focus directly.
    bool activateWindow(WindowId window) override;
    bool hasCompositor() override;
};
