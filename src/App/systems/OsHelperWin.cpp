#include "OsHelperWin.h"

#include "linux/LinuxOsHelper.h"

namespace {
IOsHelper *s_replacement = nullptr;
}

IOsHelper *OsHelperWin::getInstance()
{
    if (s_replacement)
        return s_replacement;
    static LinuxOsHelper helper;
    return &helper;
}

void OsHelperWin::setInstance(IOsHelper *helper)
{
    s_replacement = helper;
}
