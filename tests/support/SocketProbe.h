// Looks at this process's own TCP sockets from outside Qt.
#pragma once

#include <QtGlobal>

namespace KelvarinTest {

// Whether this process's TCP socket bound to the local port has TCP_NODELAY set; false when no
// such socket is open.
bool tcpNoDelay(quint16 localPort);

} // namespace KelvarinTest
