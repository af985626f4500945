#include "form/IWebPageHost.h"

#include <atomic>

namespace {
std::atomic<IWebPageHost *> s_host{nullptr};
}

void IWebPageHost::install(IWebPageHost *host)
{
    s_host.store(host);
}

IWebPageHost *IWebPageHost::installed()
{
    return s_host.load();
}
