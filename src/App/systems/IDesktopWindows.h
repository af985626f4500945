#pragma once

#include <QVector>

// The top-level windows of the desktop, as the window system identifies them.
class IDesktopWindows
{
public:
    using WindowId = quint64;

    virtual ~IDesktopWindows() = default;

    // The top-level windows owned by the process.
    virtual QVector<WindowId> topLevelWindowsOf(qint64 pid) = 0;
    // The top-level window the user works in; 0 when there is none or no desktop.
    virtual WindowId foregroundWindow() = 0;
    // Makes the top-level window the one the user works in; false when the desktop refused or
    // there is no desktop.
    virtual bool activateWindow(WindowId window)
    {
        Q_UNUSED(window)
        return false;
    }

    // Whether a compositing manager runs, so that see-through parts of a window show what lies
    // beneath; false when none runs or there is no desktop.
    virtual bool hasCompositor() { return false; }

    // The desktop's windows; tests may install their own (null restores it).
    static IDesktopWindows *instance();
    static void setInstance(IDesktopWindows *windows);
};
