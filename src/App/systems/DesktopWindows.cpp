#include "systems/IDesktopWindows.h"
#include "systems/x11/X11DesktopWindows.h"

#include <atomic>

namespace DesktopWindows {
std::atomic<IDesktopWindows *> installed{nullptr};
} // namespace DesktopWindows

IDesktopWindows *IDesktopWindows::instance()
{
    if (IDesktopWindows *windows = DesktopWindows::installed.load())
        return windows;
    static X11DesktopWindows desktop;
    return &desktop;
}

void IDesktopWindows::setInstance(IDesktopWindows *windows)
{
    DesktopWindows::installed.store(windows);
}
