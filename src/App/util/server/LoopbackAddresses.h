#pragma once

namespace Server {

// Whether this host has the IPv6 loopback address ([::1]) to listen on. The local servers listen
// on both loopback addresses, since clients resolve "localhost" to either; without IPv6 they
// listen on 127.0.0.1 alone.
bool ipv6LoopbackAvailable();

} // namespace Server
