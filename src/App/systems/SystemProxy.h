#pragma once

#include <QString>

// The desktop's own proxy setting, which other programs follow.
class ISystemProxy
{
public:
    virtual ~ISystemProxy() = default;

    // Whether this desktop has a proxy setting the program can change.
    virtual bool isSupported() = 0;
    // Points plain and secure web traffic at host:port, loopback bypassed. The user's own
    // setting found at the first call is kept for restore(). False when not applied.
    virtual bool enable(const QString &host, int port) = 0;
    // Puts back the setting kept by enable(); false when there was none to put back.
    virtual bool restore() = 0;
    // At start: puts back the setting an earlier run kept and never restored (it ended
    // abnormally); false when there was none.
    virtual bool recover() { return false; }

    // The backing in use: the platform's, unless a test installed another.
    static ISystemProxy *current();
    // Installs a backing (not owned); null returns to the platform's.
    static void install(ISystemProxy *proxy);
};
