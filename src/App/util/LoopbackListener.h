#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Who would receive what this program sends to a loopback port, from the kernel's socket
// tables (/proc/net/tcp, tcp6, udp, udp6): the listening TCP sockets, or the UDP sockets in
// any state (connected ones too), bound at that port to an address that receives it (for
// 127.0.0.1: 127.0.0.1, 0.0.0.0, :: or ::ffff:127.0.0.1; for ::1: ::1 or ::).
class LoopbackListener
{
public:
    enum class Protocol
    {
        Tcp,
        Udp
    };

    struct Row
    {
        QByteArray localAddress; // hex, as the table writes it
        int localPort = -1;
        QByteArray state; // hex, e.g. "0A" (TCP LISTEN), "07" (UDP unconnected), "01" (connected)
        qint64 uid = -1;
        QByteArray line;
    };

    LoopbackListener() = delete;

    // The rows of one table text; rows it cannot read are left out.
    static QList<Row> rows(const QByteArray &table);
    // The owners (uids) of the sockets of one table text that would receive what is sent to host
    // at port: host "127.0.0.1", "::1" (or "[::1]"), or "localhost" (both; a client may try
    // either). Sockets on ::1 never count for 127.0.0.1.
    static QList<qint64> owners(const QByteArray &table, int port, Protocol protocol,
                                const QString &host = QStringLiteral("127.0.0.1"));
    // Whether only sockets of this program's user would receive what is sent to 127.0.0.1 at
    // port, and at least one would; otherwise false with the reason in *why.
    static bool ownedByThisUser(Protocol protocol, int port, QString *why = nullptr);
    // As above, for what is sent to host (as owners reads it).
    static bool ownedByThisUser(Protocol protocol, const QString &host, int port, QString *why = nullptr);
};
