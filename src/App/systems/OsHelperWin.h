#pragma once

#include "IOsHelper.h"

// The name under which the rest of the program reaches the OS helper. It picks the
// implementation of the platform the program was built for.
class OsHelperWin
{
public:
    // The process-wide instance, built on first use and destroyed at process exit
    // (which removes every keyboard-hook listener).
    static IOsHelper *getInstance();
    // Replaces the instance (tests); null restores the platform's. Not owned.
    static void setInstance(IOsHelper *helper);
};
