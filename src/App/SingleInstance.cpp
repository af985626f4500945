#include "SingleInstance.h"

#include "QsLog.h"
#include "qui/Toast.h"
#include "systems/InstanceProcess.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SingleInstanceWords {
const QByteArray activate = QByteArrayLiteral("activate");
const QByteArray echo = QByteArrayLiteral("echo");
} // namespace SingleInstanceWords

namespace {

// Makes the folder if needed; true when it is a directory (not a link) of this user's that only
// they may enter. A folder of theirs open to others is closed first.
bool makePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        QLOG_WARN() << "Cannot make the runtime folder" << folder << strerror(errno);
        return false;
    }
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        QLOG_WARN() << "The runtime folder" << folder << "is not this user's own";
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        QLOG_WARN() << "Cannot close the runtime folder" << folder << "to others" << strerror(errno);
        return false;
    }
    return true;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &instanceName)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        QLOG_ERROR() << "No private runtime folder: the single-instance guard cannot run";
        return;
    }
    m_serverName = serverNameFor(folder, instanceName);
    m_lockFilePath = lockFilePathFor(folder, instanceName);
    m_segmentKey = segmentKeyFor(folder, instanceName);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_lockFd < 0)
        return;
    // Removed while still locked, so that a start that opened it meanwhile sees it replaced.
    ::unlink(QFile::encodeName(m_lockFilePath).constData());
    ::close(m_lockFd);
}

QString SingleInstanceGuard::runtimeFolder()
{
    // XDG_RUNTIME_DIR, or a private folder of the user's that Qt makes in the temporary folder;
    // empty when Qt refuses the one it found.
    const QString system = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!system.isEmpty() && makePrivateFolder(system))
        return system;
    // Never the shared temporary folder, where anyone could take the names first: a folder in
    // the user's own cache folder, one per host in case that is shared between machines.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return QString();
    const QString own = cache + QStringLiteral("/kelvarin-runtime-") + QHostInfo::localHostName();
    return makePrivateFolder(own) ? own : QString();
}

QString SingleInstanceGuard::serverNameFor(const QString &folder, const QString &instanceName)
{
    return folder + QLatin1Char('/') + instanceName;
}

QString SingleInstanceGuard::lockFilePathFor(const QString &folder, const QString &instanceName)
{
    return folder + QLatin1Char('/') + instanceName + QStringLiteral(".pid");
}

QString SingleInstanceGuard::segmentKeyFor(const QString &folder, const QString &instanceName)
{
    return folder + QLatin1Char('/') + instanceName + QStringLiteral(".shm");
}

SingleInstanceGuard::Outcome SingleInstanceGuard::check(bool hidden)
{
    if (m_serverName.isEmpty())
        return Outcome::Failed;
    if (isOtherAlive(hidden))
        return Outcome::AlreadyRunning;

    switch (lockInstance()) {
    case Lock::HeldByOther:
        // Alive but silent: still setting up, or busy. Never taken for dead.
        QLOG_INFO() << "Another instance holds" << m_lockFilePath << "and is treated as running";
        return Outcome::AlreadyRunning;
    case Lock::Failed:
        return Outcome::Failed;
    case Lock::Taken:
        break;
    }

    // With the lock taken, every earlier instance has ended.
    m_memory.setNativeKey(m_segmentKey);
    // The segment's key is made from the key file's inode. A leftover segment (of an instance
    // that was killed) keeps its key after the key file is gone, and a new key file may get the
    // old file's inode: made here, before the look, the file finds that leftover so that it is
    // released instead of refusing the new segment.
    QFile keyFile(m_segmentKey);
    if (!keyFile.exists() && !keyFile.open(QIODevice::WriteOnly))
        QLOG_WARN() << "The shared memory's key file cannot be made:" << keyFile.errorString();
    keyFile.close();
    if (m_memory.attach(QSharedMemory::ReadWrite) && InstanceProcess::segmentHolders(m_memory) == 1) {
        // Left behind by an instance that ended without releasing it. Removed here rather than
        // by detaching, which would also delete the key file: the next key file may get another
        // inode, whose key another leftover segment may hold, and the create would then fail.
        QLOG_DEBUG() << "The shared memory of an ended instance is released";
        if (!InstanceProcess::releaseSegment(m_memory))
            QLOG_WARN() << "The shared memory of an ended instance cannot be removed:" << strerror(errno);
        m_memory.detach();
    }
    if (m_memory.isAttached()) {
        QLOG_DEBUG() << "Kelvarin is not alive.";
        const QString key = m_segmentKey;
        QTimer::singleShot(followUpDelayMs, [key] {
            QSharedMemory memory;
            memory.setNativeKey(key);
            if (!memory.create(1, QSharedMemory::ReadWrite)) {
                QLOG_ERROR() << "无法创建共享内存!";
            }
        });
        recordOwnProcess();
        return Outcome::StaleInstance;
    }
    if (!m_memory.create(1, QSharedMemory::ReadWrite)) {
        QLOG_ERROR() << "无法创建共享内存!" << m_memory.errorString();
        return Outcome::Failed;
    }
    recordOwnProcess();
    return Outcome::FirstInstance;
}

bool SingleInstanceGuard::isOtherAlive(bool hidden)
{
    m_socket.connectToServer(m_serverName, QIODevice::ReadWrite);
    if (!m_socket.waitForConnected(connectTimeoutMs))
        return false;

    const QByteArray &word = hidden ? SingleInstanceWords::echo : SingleInstanceWords::activate;
    if (!hidden) {
        QLOG_INFO() << "Failed to start new app: one app already existed, activate it";
    }
    m_socket.write(word);
    bool alive = false;
    if (m_socket.waitForReadyRead(replyTimeoutMs)) {
        const QString reply = QString::fromUtf8(m_socket.readAll());
        QLOG_DEBUG() << "receive Local Server Message: " << reply;
        alive = reply.compare(QString::fromLatin1(word), Qt::CaseInsensitive) == 0;
    } else {
        QLOG_DEBUG() << "Failed to receive response from server:" << m_socket.errorString();
    }
    m_socket.disconnectFromServer();
    return alive;
}

SingleInstanceGuard::Lock SingleInstanceGuard::lockInstance()
{
    const QByteArray path = QFile::encodeName(m_lockFilePath);
    // A lock file removed or replaced between opening and locking is opened again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            QLOG_ERROR() << "Cannot open the instance lock" << m_lockFilePath << strerror(errno);
            return Lock::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Lock::HeldByOther;
            QLOG_ERROR() << "Cannot lock" << m_lockFilePath << strerror(error);
            return Lock::Failed;
        }
        struct stat opened
        {
        };
        struct stat named
        {
        };
        if (::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            m_lockFd = fd;
            return Lock::Taken;
        }
        ::close(fd);
    }
    QLOG_ERROR() << "The instance lock" << m_lockFilePath << "keeps being replaced";
    return Lock::Failed;
}

void SingleInstanceGuard::recordOwnProcess()
{
    const QByteArray id = QByteArray::number(InstanceProcess::currentId()) + '\n';
    if (::ftruncate(m_lockFd, 0) != 0 ||
        ::pwrite(m_lockFd, id.constData(), size_t(id.size()), 0) != id.size()) {
        QLOG_WARN() << "Cannot record the instance in" << m_lockFilePath << strerror(errno);
    }
}

SingleInstanceServer::SingleInstanceServer(const QString &serverName, QObject *parent)
    : QObject(parent), m_serverName(serverName)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceServer::onNewConnection);
}

bool SingleInstanceServer::listen()
{
    QLocalServer::removeServer(m_serverName);
    const bool listening = m_server.listen(m_serverName);
    if (!listening) {
        QLOG_WARN() << "The single-instance server cannot listen:" << m_server.errorString();
    }
    return listening;
}

void SingleInstanceServer::setWindow(QWidget *window)
{
    m_window = window;
}

void SingleInstanceServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SingleInstanceServer::onMessage(QLocalSocket *socket)
{
    const QByteArray received = socket->readAll();
    const QString text = QString::fromUtf8(received);
    QLOG_DEBUG() << "Local Server Get Message: " << text;
    if (text.compare(QString::fromLatin1(SingleInstanceWords::echo), Qt::CaseInsensitive) == 0) {
        socket->write(received);
    } else if (text.compare(QString::fromLatin1(SingleInstanceWords::activate), Qt::CaseInsensitive) == 0) {
        QLOG_DEBUG() << "Invoke Window: " << text;
        Toast::setSuppressed(false);
        if (m_window) {
            if (m_window->isMinimized())
                m_window->showNormal();
            else
                m_window->show();
        }
        socket->write(received);
    }
    socket->flush();
    socket->disconnect(this);
    socket->disconnectFromServer();
}
