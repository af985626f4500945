#include "OsHelperWin.h"

#include "linux/LinuxOsHelper.h"

IOsHelper *OsHelperWin::getInstance()
{
    static LinuxOsHelper helper;
    return &helper;
}
