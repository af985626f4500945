#include "util/server/LoopbackAddresses.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Server {

bool ipv6LoopbackAvailable()
{
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = 0;
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
}

} // namespace Server
