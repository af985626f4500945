#include "util/LoopbackListener.h"

#include <QFile>

#include <unistd.h>

namespace {

const QByteArray anyV4 = "00000000";
const QByteArray loopbackV4 = "0100007F";
const QByteArray anyV6 = "00000000000000000000000000000000";
const QByteArray mappedLoopbackV4 = "0000000000000000FFFF00000100007F";
const QByteArray loopbackV6 = "00000000000000000000000001000000";

bool isAddress(const QByteArray &address, const QByteArray &hex)
{
    return address.compare(hex, Qt::CaseInsensitive) == 0;
}

// Whether a socket bound to the address receives what is sent to host: "127.0.0.1", "::1"
// (also in brackets) or "localhost" (both). Any other host is received by nothing counted here.
bool receives(const QByteArray &address, const QString &host)
{
    const bool v4 = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
    const bool v6 =
        host == QLatin1String("::1") || host == QLatin1String("[::1]") || host == QLatin1String("localhost");
    if (isAddress(address, anyV6))
        return v4 || v6;
    if (v4 &&
        (isAddress(address, loopbackV4) || isAddress(address, anyV4) || isAddress(address, mappedLoopbackV4)))
        return true;
    return v6 && isAddress(address, loopbackV6);
}

} // namespace

QList<LoopbackListener::Row> LoopbackListener::rows(const QByteArray &table)
{
    QList<Row> result;
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) { // the first line holds the column names
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8)
            continue;
        const QByteArray &local = fields.at(1);
        const int colon = local.lastIndexOf(':');
        if (colon < 0 || local.size() - colon - 1 != 4)
            continue;
        Row row;
        bool ok = false;
        row.localPort = local.mid(colon + 1).toInt(&ok, 16);
        if (!ok)
            continue;
        row.localAddress = local.left(colon);
        row.state = fields.at(3);
        const qint64 uid = fields.at(7).toLongLong(&ok);
        row.uid = ok && uid >= 0 ? uid : -1;
        row.line = lines.at(i).trimmed();
        result << row;
    }
    return result;
}

QList<qint64> LoopbackListener::owners(const QByteArray &table, int port, Protocol protocol,
                                       const QString &host)
{
    // A UDP socket receives in any state: a connected one bound beside another on the port even
    // gets the datagrams from its peer's port first. TCP connections and TIME_WAIT rows (owned by
    // root whoever held them) receive no new connection.
    const auto receivesInState = [protocol](const Row &row) {
        return protocol == Protocol::Udp || row.state == QByteArrayLiteral("0A");
    };
    QList<qint64> result;
    for (const Row &row : rows(table)) {
        if (row.localPort == port && receivesInState(row) && receives(row.localAddress, host))
            result << row.uid;
    }
    return result;
}

bool LoopbackListener::ownedByThisUser(Protocol protocol, int port, QString *why)
{
    return ownedByThisUser(protocol, QStringLiteral("127.0.0.1"), port, why);
}

bool LoopbackListener::ownedByThisUser(Protocol protocol, const QString &host, int port, QString *why)
{
    const QString name = protocol == Protocol::Tcp ? QStringLiteral("tcp") : QStringLiteral("udp");
    QList<qint64> found;
    for (const QString &suffix : {QString(), QStringLiteral("6")}) {
        QFile file(QStringLiteral("/proc/net/") + name + suffix);
        if (file.open(QIODevice::ReadOnly))
            found += owners(file.readAll(), port, protocol, host);
    }
    const qint64 self = qint64(::geteuid());
    QString reason;
    if (found.isEmpty())
        reason = QStringLiteral("nothing listens on %1 port %2").arg(name).arg(port);
    for (const qint64 uid : found) {
        if (uid != self) {
            reason = QStringLiteral("%1 port %2 belongs to user %3, not to this user (%4)")
                         .arg(name)
                         .arg(port)
                         .arg(uid)
                         .arg(self);
            break;
        }
    }
    if (why)
        *why = reason;
    return reason.isEmpty();
}
