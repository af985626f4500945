#include "util/server/SocketServer.h"

#include "LowDelay.h"
#include "QsLog.h"
#include "util/LocalAccessToken.h"
#include "util/server/LoopbackAddresses.h"

#include <QMetaObject>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace Server {

namespace {
constexpr int kMaxAuthLine = 256;
// What a client's socket may hold unread; the kernel keeps the rest until it is drained.
constexpr qint64 kReadBuffer = 64 * 1024;
} // namespace

AuthLine readAuthLine(const QByteArray &received, int maxLength, QByteArray *line)
{
    const int end = received.indexOf('\n');
    if (end < 0)
        return received.size() > maxLength ? AuthLine::TooLong : AuthLine::Incomplete;
    if (end > maxLength)
        return AuthLine::TooLong;
    QByteArray text = received.left(end);
    if (text.endsWith('\r'))
        text.chop(1);
    if (line)
        *line = text;
    return AuthLine::Complete;
}

SocketServer::SocketServer(QObject *parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, [this] { onNewConnection(this); });
}

SocketServer::~SocketServer()
{
    stop();
}

bool SocketServer::startServer(quint16 port)
{
    // Both loopback addresses or none: a client that tries [::1] for "localhost" first must never
    // reach another program holding the port there. A port the system picks (0) is picked again
    // when [::1] has it taken.
    const bool ipv6 = ipv6LoopbackAvailable();
    const int attempts = port == 0 ? 8 : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (!listen(QHostAddress::LocalHost, port)) {
            QLOG_WARN() << "Socket server cannot listen on 127.0.0.1 port" << port << ":" << errorString();
            return false;
        }
        if (!ipv6) {
            QLOG_INFO() << "Socket server listens on 127.0.0.1 port" << serverPort() << "(no IPv6)";
            return true;
        }
        if (!m_ipv6) {
            m_ipv6 = new QTcpServer(this);
            connect(m_ipv6, &QTcpServer::newConnection, this, [this] { onNewConnection(m_ipv6); });
        }
        if (m_ipv6->listen(QHostAddress::LocalHostIPv6, serverPort())) {
            QLOG_INFO() << "Socket server listens on 127.0.0.1 and [::1] port" << serverPort();
            return true;
        }
        if (attempt == attempts)
            QLOG_WARN() << "Socket server cannot listen on [::1] port" << serverPort() << ":"
                        << m_ipv6->errorString();
        close();
    }
    return false;
}

void SocketServer::write(const QByteArray &data)
{
    if (QThread::currentThread() == thread()) {
        writeHere(data);
        return;
    }
    QPointer<SocketServer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, data] {
            if (self)
                self->writeHere(data);
        },
        Qt::QueuedConnection);
}

void SocketServer::writeHere(const QByteArray &data)
{
    for (auto it = m_authenticated.begin(); it != m_authenticated.end(); ++it) {
        QTcpSocket *socket = it.key();
        if (socket->bytesToWrite() + data.size() > m_bufferLimit) {
            if (!it.value()) {
                QLOG_WARN() << "Socket client on port" << serverPort()
                            << "is too slow; blocks for it are dropped";
                it.value() = true;
            }
            continue;
        }
        socket->write(data);
    }
}

void SocketServer::stop()
{
    close();
    if (m_ipv6)
        m_ipv6->close();
    const auto pending = m_pending.keys();
    for (QTcpSocket *socket : pending)
        dropPending(socket);
    const auto clients = m_authenticated.keys();
    m_authenticated.clear();
    for (QTcpSocket *socket : clients) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        emit clientChange(false);
    }
}

void SocketServer::onNewConnection(QTcpServer *listener)
{
    while (QTcpSocket *socket = listener->nextPendingConnection()) {
        Pending pending;
        pending.timer = new QTimer(socket);
        pending.timer->setSingleShot(true);
        connect(pending.timer, &QTimer::timeout, this, [this, socket] {
            QLOG_WARN() << "Socket client on port" << serverPort() << "sent no token in time";
            dropPending(socket);
        });
        pending.timer->start(m_authTimeoutMs);
        m_pending.insert(socket, pending);
        socket->setReadBufferSize(kReadBuffer);
        LowDelay::set(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onPendingReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_pending.contains(socket))
                dropPending(socket);
            else
                onAuthenticatedGone(socket);
        });
    }
}

void SocketServer::onPendingReadyRead(QTcpSocket *socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end()) {
        // Clients have nothing to say after the token: what they send is dropped.
        socket->skip(socket->bytesAvailable());
        return;
    }
    // The line is read up to one byte past its limit; more is never held.
    it->received += socket->read(kMaxAuthLine + 1 - it->received.size());
    QByteArray line;
    switch (readAuthLine(it->received, kMaxAuthLine, &line)) {
    case AuthLine::Incomplete:
        return;
    case AuthLine::TooLong:
        QLOG_WARN() << "Socket client on port" << serverPort() << "sent an over-long first line";
        dropPending(socket);
        return;
    case AuthLine::Complete:
        break;
    }
    if (!LocalAccessToken::matches(line)) {
        QLOG_WARN() << "Socket client on port" << serverPort() << "sent a wrong token";
        dropPending(socket);
        return;
    }
    delete it->timer;
    m_pending.erase(it);
    socket->skip(socket->bytesAvailable());
    m_authenticated.insert(socket, false);
    emit clientChange(true);
}

void SocketServer::dropPending(QTcpSocket *socket)
{
    if (!m_pending.remove(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SocketServer::onAuthenticatedGone(QTcpSocket *socket)
{
    if (!m_authenticated.remove(socket))
        return;
    socket->disconnect(this);
    socket->deleteLater();
    emit clientChange(false);
}

} // namespace Server
