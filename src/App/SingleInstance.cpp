#include "SingleInstance.h"

#include "QsLog.h"
#include "qui/Toast.h"
#include "systems/InstanceProcess.h"
#include "util/LogStat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace SingleInstanceWords {
const QByteArray activate = QByteArrayLiteral("activate");
const QByteArray echo = QByteArrayLiteral("echo");
} // namespace SingleInstanceWords

SingleInstanceGuard::SingleInstanceGuard(const QString &instanceName)
    : m_serverName(serverNameFor(runtimeFolder(), instanceName)),
      m_lockFilePath(lockFilePathFor(runtimeFolder(), instanceName))
{}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (!m_recorded)
        return;
    QFile lock(m_lockFilePath);
    if (lock.open(QIODevice::ReadOnly) &&
        lock.readAll().trimmed().toLongLong() == InstanceProcess::currentId()) {
        lock.close();
        lock.remove();
    }
}

QString SingleInstanceGuard::runtimeFolder()
{
    // XDG_RUNTIME_DIR, or a private folder of the user's that Qt makes in the temporary folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

QString SingleInstanceGuard::serverNameFor(const QString &folder, const QString &instanceName)
{
    return folder + QLatin1Char('/') + instanceName;
}

QString SingleInstanceGuard::lockFilePathFor(const QString &folder, const QString &instanceName)
{
    return folder + QLatin1Char('/') + instanceName + QStringLiteral(".pid");
}

SingleInstanceGuard::Outcome SingleInstanceGuard::check(bool hidden)
{
    if (isOtherAlive(hidden))
        return Outcome::AlreadyRunning;

    m_memory.setKey(m_serverName);
    if (m_memory.attach(QSharedMemory::ReadWrite) && InstanceProcess::segmentHolders(m_memory) == 1) {
        // Left behind by an instance that ended without releasing it; detaching removes it.
        QLOG_DEBUG() << "The shared memory of an ended instance is released";
        m_memory.detach();
    }
    if (m_memory.isAttached()) {
        const Outcome outcome = endStaleInstance();
        if (outcome == Outcome::AlreadyRunning)
            return outcome;
        const QString key = m_serverName;
        QTimer::singleShot(followUpDelayMs, [key] {
            QSharedMemory memory(key);
            if (!memory.create(1, QSharedMemory::ReadWrite)) {
                QLOG_ERROR() << "无法创建共享内存!";
                LogStat::instance()->sendErrorEvent(QStringLiteral("无法创建共享内存!"),
                                                    QsLogging::ErrorLevel);
            }
        });
        recordOwnProcess();
        return outcome;
    }
    if (!m_memory.create(1, QSharedMemory::ReadWrite)) {
        QLOG_ERROR() << "无法创建共享内存!" << m_memory.errorString();
        LogStat::instance()->sendErrorEvent(QStringLiteral("无法创建共享内存!"), QsLogging::ErrorLevel);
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

SingleInstanceGuard::Outcome SingleInstanceGuard::endStaleInstance()
{
    QLOG_DEBUG() << "Kelvarin is not alive.";
    qint64 recorded = 0;
    QFile lock(m_lockFilePath);
    if (lock.open(QIODevice::ReadOnly))
        recorded = lock.read(32).trimmed().toLongLong();
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QLOG_DEBUG() << "终止进程:" << programName << ", 本进程 " << InstanceProcess::currentId();

    switch (InstanceProcess::identify(recorded)) {
    case InstanceProcess::Kind::OwnInstance:
        QLOG_DEBUG() << "终止进程: " << programName << ", " << recorded;
        if (!InstanceProcess::terminate(recorded)) {
            QLOG_WARN() << "The unanswering instance" << recorded << "could not be ended";
        }
        break;
    case InstanceProcess::Kind::Foreign:
        QLOG_WARN() << "Process" << recorded
                    << "holds the instance but is not ours to end; treated as running";
        return Outcome::AlreadyRunning;
    case InstanceProcess::Kind::Gone:
        QLOG_DEBUG() << "The earlier instance has already ended";
        break;
    }
    return Outcome::StaleInstance;
}

void SingleInstanceGuard::recordOwnProcess()
{
    QSaveFile lock(m_lockFilePath);
    if (!lock.open(QIODevice::WriteOnly)) {
        QLOG_WARN() << "Cannot record the instance in" << m_lockFilePath << lock.errorString();
        return;
    }
    lock.write(QByteArray::number(InstanceProcess::currentId()) + '\n');
    m_recorded = lock.commit();
    if (!m_recorded) {
        QLOG_WARN() << "Cannot record the instance in" << m_lockFilePath << lock.errorString();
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
