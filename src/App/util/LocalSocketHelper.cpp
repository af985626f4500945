#include "util/LocalSocketHelper.h"

#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

LocalSocketHelper *LocalSocketHelper::instance()
{
    static LocalSocketHelper *helper = [] {
        auto *made = new LocalSocketHelper();
        QCoreApplication *app = QCoreApplication::instance();
        if (app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        QMetaObject::invokeMethod(made, &LocalSocketHelper::start, Qt::QueuedConnection);
        return made;
    }();
    return helper;
}

LocalSocketHelper::LocalSocketHelper(QObject *parent) : QObject(parent)
{
    m_reconnectTimer = new QTimer(this);
    connect(m_reconnectTimer, &QTimer::timeout, this, &LocalSocketHelper::reconect_to_server);
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &LocalSocketHelper::error_proc);
    connect(m_socket, &QLocalSocket::connected, this, &LocalSocketHelper::connect_success);
    connect(m_socket, &QLocalSocket::disconnected, this, &LocalSocketHelper::disconnect_from_server);
    connect(m_socket, &QLocalSocket::readyRead, this, &LocalSocketHelper::rcv_data);
}

LocalSocketHelper::~LocalSocketHelper() = default;

QString LocalSocketHelper::serverPath()
{
    return SingleInstanceGuard::runtimeFolder() + QStringLiteral("/myserver");
}

QByteArray LocalSocketHelper::greeting(const QString &authCode)
{
    QJsonObject object;
    object.insert(QStringLiteral("auth_code"), authCode);
    object.insert(QStringLiteral("client_type"), QStringLiteral("windows"));
    object.insert(QStringLiteral("client_version"), QCoreApplication::applicationVersion());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void LocalSocketHelper::setIntervals(int greetingDelayMs, int reconnectIntervalMs)
{
    m_greetingDelayMs = greetingDelayMs;
    m_reconnectIntervalMs = reconnectIntervalMs;
}

void LocalSocketHelper::start()
{
    m_socket->connectToServer(serverPath(), QIODevice::ReadWrite);
}

void LocalSocketHelper::sendAuthCode(QString authCode)
{
    const QByteArray bytes = greeting(authCode);
    QMetaObject::invokeMethod(
        this,
        [this, bytes] {
            QTimer::singleShot(m_greetingDelayMs, this, [this, bytes] {
                m_reconnectTimer->stop();
                m_pending.append(bytes);
                connectIfNeeded();
                flush();
            });
        },
        Qt::QueuedConnection);
}

void LocalSocketHelper::connectIfNeeded()
{
    if (m_socket->state() == QLocalSocket::UnconnectedState) {
        qDebug() << "连接重试中...";
        m_socket->connectToServer(serverPath(), QIODevice::ReadWrite);
    }
}

bool LocalSocketHelper::peerIsOurUser() const
{
    struct ucred cred = {};
    socklen_t length = sizeof(cred);
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == ::getuid();
}

void LocalSocketHelper::flush()
{
    if (m_socket->state() != QLocalSocket::ConnectedState || !m_peerChecked)
        return;
    // Each greeting is its own write, with nothing between them.
    while (!m_pending.isEmpty())
        m_socket->write(m_pending.takeFirst());
    m_socket->flush();
}

void LocalSocketHelper::reconect_to_server()
{
    m_reconnectTimer->stop();
    connectIfNeeded();
}

void LocalSocketHelper::error_proc(QLocalSocket::LocalSocketError state)
{
    qDebug() << "连接服务器失败! 错误码:" << int(state);
    m_peerChecked = false;
    m_socket->abort();
    m_reconnectTimer->start(m_reconnectIntervalMs);
}

void LocalSocketHelper::connect_success()
{
    if (!peerIsOurUser()) {
        qWarning() << "The local socket's peer is not our user; disconnecting";
        m_peerChecked = false;
        m_socket->abort();
        m_reconnectTimer->start(m_reconnectIntervalMs);
        return;
    }
    m_peerChecked = true;
    qDebug() << "连接服务端成功!";
    flush();
}

void LocalSocketHelper::disconnect_from_server()
{
    m_peerChecked = false;
    qDebug() << "disconnect!";
}

void LocalSocketHelper::rcv_data()
{
    qDebug() << "LocalSocketHelper rcv data:" << m_socket->readAll() << " +1";
}
