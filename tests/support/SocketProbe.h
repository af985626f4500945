// Looks at the TCP sockets of this process, or of a process tree, from outside Qt.
#pragma once

#include <QList>
#include <QtGlobal>

namespace KelvarinTest {

// Whether this process's TCP socket bound to the local port has TCP_NODELAY set; false when no
// such socket is open.
bool tcpNoDelay(quint16 localPort);

// The process and every process it started, directly or further down.
QList<qint64> processTree(qint64 root);

// The local ports of the listening TCP sockets (IPv4 and IPv6) that any of the processes holds,
// each once, in ascending order.
QList<quint16> listeningTcpPorts(const QList<qint64> &pids);

} // namespace KelvarinTest
