#include "systems/SystemProxy.h"

#include "systems/linux/GSettingsSystemProxy.h"

#include <atomic>

namespace {
std::atomic<ISystemProxy *> installedProxy{nullptr};
} // namespace

ISystemProxy *ISystemProxy::current()
{
    if (ISystemProxy *installed = installedProxy.load())
        return installed;
    static GSettingsSystemProxy platform;
    return &platform;
}

void ISystemProxy::install(ISystemProxy *proxy)
{
    installedProxy.store(proxy);
}
