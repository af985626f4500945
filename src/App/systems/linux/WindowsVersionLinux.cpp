#include "systems/WindowsVersion.h"

namespace WindowsVersion {

bool isBelowWindows10()
{
    return false;
}

Windows11Check checkWindows11()
{
    return Windows11Check::NotWindows11;
}

} // namespace WindowsVersion
