#include "SocketProbe.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KelvarinTest {

namespace {

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool tcpNoDelay(quint16 localPort)
{
    const QStringList fds =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : fds) {
        bool numeric = false;
        const int fd = name.toInt(&numeric);
        if (!numeric)
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            continue;
        quint16 port = 0;
        if (address.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
        else if (address.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
        else
            continue;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (port != localPort || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 ||
            type != SOCK_STREAM)
            continue;
        int on = 0;
        socklen_t onLength = sizeof on;
        return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &onLength) == 0 && on != 0;
    }
    return false;
}

QList<qint64> processTree(qint64 root)
{
    QList<qint64> tree{root};
    bool grown = true;
    while (grown) {
        grown = false;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric || tree.contains(pid))
                continue;
            const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && tree.contains(fields.at(1).toLongLong())) {
                tree << pid;
                grown = true;
            }
        }
    }
    return tree;
}

QList<quint16> listeningTcpPorts(const QList<qint64> &pids)
{
    // The inodes of the processes' sockets, from the links "socket:[inode]" of their descriptors.
    QSet<QByteArray> inodes;
    for (qint64 pid : pids) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &name : fds.entryList(QDir::NoDotAndDotDot | QDir::System)) {
            const QByteArray path = QFile::encodeName(fds.filePath(name));
            char buffer[64] = {};
            const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer - 1);
            const QByteArray link(buffer, length > 0 ? int(length) : 0);
            if (link.startsWith("socket:[") && link.endsWith(']'))
                inodes.insert(link.mid(8, link.size() - 9));
        }
    }
    // Rows of /proc/net/tcp{,6}: "sl local_address rem_address st ... inode"; state 0A listens.
    QList<quint16> ports;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const QList<QByteArray> lines = readProcFile(QString::fromLatin1(table)).split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 10 || f.at(3) != "0A" || !inodes.contains(f.at(9)))
                continue;
            bool ok = false;
            const quint16 port = quint16(f.at(1).mid(f.at(1).lastIndexOf(':') + 1).toUInt(&ok, 16));
            if (ok && !ports.contains(port))
                ports << port;
        }
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace KelvarinTest
