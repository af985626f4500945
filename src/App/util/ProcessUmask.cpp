#include "util/ProcessUmask.h"

#include <sys/stat.h>

#include <atomic>

namespace ProcessUmask {

namespace {
std::atomic<int> started{-1};
} // namespace

void restrict()
{
    const mode_t previous = ::umask(S_IRWXG | S_IRWXO);
    int expected = -1;
    if (!started.compare_exchange_strong(expected, int(previous)))
        ::umask(previous);
}

mode_t user()
{
    const int kept = started.load();
    if (kept >= 0)
        return mode_t(kept);
    // umask can only be read by setting it.
    const mode_t present = ::umask(S_IRWXG | S_IRWXO);
    ::umask(present);
    return present;
}

QFileDevice::Permissions userFilePermissions()
{
    const mode_t mask = user();
    QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    if (!(mask & S_IRGRP))
        permissions |= QFileDevice::ReadGroup;
    if (!(mask & S_IWGRP))
        permissions |= QFileDevice::WriteGroup;
    if (!(mask & S_IROTH))
        permissions |= QFileDevice::ReadOther;
    if (!(mask & S_IWOTH))
        permissions |= QFileDevice::WriteOther;
    return permissions;
}

} // namespace ProcessUmask
