#include "systems/WindowsVersion.h"

#include <atomic>

namespace WindowsVersion {

namespace {
std::atomic<int> belowOverride{-1};
}

bool isBelowWindows10()
{
    const int below = belowOverride.load();
    return below >= 0 ? below == 1 : false;
}

void overrideBelowWindows10(int below)
{
    belowOverride.store(below < 0 ? -1 : (below ? 1 : 0));
}

Windows11Check checkWindows11()
{
    return Windows11Check::NotWindows11;
}

} // namespace WindowsVersion
