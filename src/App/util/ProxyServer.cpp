#include "util/ProxyServer.h"

#include "LowDelay.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "systems/SystemProxy.h"
#include "util/DomainFilterManager.h"
#include "util/ProxyRequest.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QVector>

#include <memory>
#include <utility>

#include <unistd.h>

namespace {

// Most worker threads: a plain request is mostly the kernel's loopback work, which a few
// threads spread over cores; more add little but descriptors for their event loops.
const int mostWorkers = 4;

// Bytes read from one side at a time; also each socket's read buffer, so a side that is not
// read stops being read from the network as well.
const qint64 relayChunk = 64 * 1024;

// At most a chunk of what the socket holds. Asking for no more than is there spares a chunk-sized
// allocation per read (cut down to the bytes read) and, for one buffered block, the copy.
QByteArray readChunk(QTcpSocket *socket)
{
    return socket->read(qMin(relayChunk, socket->bytesAvailable()));
}

const QByteArray tunnelEstablished("HTTP/1.1 200 Connection Established\r\n\r\n");

QString socketErrorText(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("远程主机关闭连接");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("主机未找到");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("连接超时");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("网络错误");
    default:
        return QStringLiteral("其他错误");
    }
}

QByteArray statusReply(const QByteArray &status)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// An accepted descriptor on its way to a worker: closed unless a socket took it, also when the
// hand-over is dropped undelivered.
struct HandedDescriptor
{
    explicit HandedDescriptor(qintptr descriptor) : descriptor(descriptor) {}
    ~HandedDescriptor()
    {
        if (descriptor >= 0)
            ::close(static_cast<int>(descriptor));
    }
    HandedDescriptor(const HandedDescriptor &) = delete;
    HandedDescriptor &operator=(const HandedDescriptor &) = delete;
    qintptr descriptor;
};

} // namespace

// What a worker tells the server's thread, in the order it happened: its connections' log
// lines and ends. One posted drain carries every note queued before it runs, so the server's
// thread wakes at most once for all that a busy worker has to tell it.
struct ProxyOutbox
{
    struct Note
    {
        QString line;     // a log line, or
        bool end = false; // the end of a connection
    };
    QMutex lock;
    QVector<Note> notes;      // guarded by lock
    bool drainPosted = false; // guarded by lock
};

// A thread with its own event loop: the listener's, or a worker's serving the connections
// handed to it. `connections` is touched on that thread only; the server's thread starts it and
// joins it.
class ProxyWorker
{
public:
    explicit ProxyWorker(const QString &name)
    {
        thread.setObjectName(name);
        context.moveToThread(&thread);
        thread.start();
    }

    QThread thread;
    QObject context; // lives in the thread: the receiver of hand-overs
    QSet<ProxyConnection *> connections;
    const std::shared_ptr<ProxyOutbox> outbox = std::make_shared<ProxyOutbox>();
};

// The listener of one run. It lives on a thread of its own from the start to the stop, accepts
// there and hands each client to the run's workers in turn; what it reads is copied in at the
// start.
class ProxyListener : public QTcpServer
{
public:
    ProxyServer *server = nullptr;
    QList<ProxyWorker *> workers;
    ProxyConnection::Limits limits;
    DomainFilterManager *filter = nullptr;
    int connectionLimit = 0;
    quint64 run = 0;
    int nextWorker = 0;

protected:
    void incomingConnection(qintptr descriptor) override { server->takeConnection(*this, descriptor); }
};

// ---- ProxyConnection ----

ProxyConnection::ProxyConnection(QTcpSocket *clientSocket, DomainFilterManager *filter, const Limits &limits,
                                 QObject *parent)
    : QObject(parent), m_clientSocket(clientSocket), m_domainFilter(filter), m_limits(limits)
{
    m_clientSocket->setParent(this);
    m_clientSocket->setReadBufferSize(relayChunk);
    // Relayed frames may be small and interactive (a WebSocket through the tunnel).
    LowDelay::set(m_clientSocket);
    connect(m_clientSocket, &QTcpSocket::readyRead, this, &ProxyConnection::onReadyRead);
    connect(m_clientSocket, &QTcpSocket::disconnected, this, &ProxyConnection::onClientDisconnected);
    connect(m_clientSocket, &QAbstractSocket::errorOccurred, this, &ProxyConnection::onError);
    connect(m_clientSocket, &QTcpSocket::bytesWritten, this, [this]() {
        if (m_serverSocket)
            relay(m_serverSocket, m_clientSocket);
    });
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &ProxyConnection::onConnectTimeout);
    // The whole head must arrive within the bound, however slowly its bytes come.
    m_headTimer.setSingleShot(true);
    connect(&m_headTimer, &QTimer::timeout, this, &ProxyConnection::onHeadTimeout);
    m_headTimer.start(m_limits.headTimeoutMs);
}

ProxyConnection::~ProxyConnection()
{
    m_headTimer.stop();
    m_connectTimer.stop();
    for (QTcpSocket *socket : {m_clientSocket, m_serverSocket}) {
        if (!socket)
            continue;
        // A finished connection is deleted from the event loop with both sides closed: its
        // sockets go with it as its children rather than each through another posted event.
        if (m_finished)
            continue;
        socket->disconnect(this);
        socket->setParent(nullptr);
        socket->disconnectFromHost();
        socket->deleteLater();
    }
}

QString ProxyConnection::extractHost() const
{
    return ProxyRequest::connectHost(m_buffer);
}

void ProxyConnection::logText(const QString &text)
{
    QLOG_DEBUG() << qUtf8Printable(text);
    emit requestLogged(text);
}

void ProxyConnection::onReadyRead()
{
    if (m_relaying) {
        relay(m_clientSocket, m_serverSocket);
        return;
    }
    // While the upstream connection opens, or after a refusal, the client's bytes wait in
    // its socket.
    if (m_serverSocket || m_refused)
        return;
    m_buffer += readChunk(m_clientSocket);
    if (m_buffer.startsWith("CONNECT"))
        m_isHttps = true;
    processRequest();
}

void ProxyConnection::processRequest()
{
    const ProxyRequest request = ProxyRequest::parse(m_buffer, m_limits.headLimit);
    if (request.kind == ProxyRequest::Incomplete)
        return;
    m_headTimer.stop();
    if (request.kind == ProxyRequest::TooLarge) {
        logText(QStringLiteral("请求头过长: 超过 %1 字节").arg(m_limits.headLimit));
        refuse("431 Request Header Fields Too Large");
        return;
    }

    if (m_isHttps) {
        m_host = extractHost();
        emit requestLogged(QStringLiteral("HTTPS: ") + m_host);
        if (m_domainFilter && m_domainFilter->isBlocked(m_host)) {
            logText(QStringLiteral("阻止访问: ") + m_host);
            refuse(QByteArray());
            return;
        }
        if (request.kind != ProxyRequest::Connect) {
            refuse(QByteArray());
            return;
        }
        // Whatever the client sent behind the request head belongs to the tunnel.
        m_buffer.remove(0, request.headLength);
        connectUpstream(request.host, request.port);
        return;
    }

    if (request.kind != ProxyRequest::Plain) {
        logText(QStringLiteral("不支持的请求"));
        refuse("400 Bad Request");
        return;
    }
    m_host = request.host;
    emit requestLogged(QStringLiteral("HTTP: ") + m_host);
    if (m_domainFilter && m_domainFilter->isBlocked(m_host)) {
        logText(QStringLiteral("阻止访问: ") + m_host);
        refuse("403 Forbidden");
        return;
    }
    m_buffer = request.upstreamHead + m_buffer.mid(request.headLength);
    connectUpstream(request.host, request.port);
}

void ProxyConnection::refuse(const QByteArray &status)
{
    m_refused = true;
    m_buffer.clear();
    if (!status.isEmpty())
        m_clientSocket->write(statusReply(status));
    m_clientSocket->disconnectFromHost();
    checkFinished();
}

void ProxyConnection::connectUpstream(const QString &host, quint16 port)
{
    if (!m_serverSocket) {
        m_serverSocket = new QTcpSocket(this);
        m_serverSocket->setProxy(QNetworkProxy::NoProxy);
        m_serverSocket->setReadBufferSize(relayChunk);
        connect(m_serverSocket, &QTcpSocket::connected, this, &ProxyConnection::onServerConnected);
        connect(m_serverSocket, &QTcpSocket::readyRead, this, &ProxyConnection::onServerReadyRead);
        connect(m_serverSocket, &QTcpSocket::disconnected, this, &ProxyConnection::onServerDisconnected);
        connect(m_serverSocket, &QAbstractSocket::errorOccurred, this, &ProxyConnection::onError);
        connect(m_serverSocket, &QTcpSocket::bytesWritten, this,
                [this]() { relay(m_clientSocket, m_serverSocket); });
    }
    m_connectTimer.start(m_limits.connectTimeoutMs);
    m_serverSocket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void ProxyConnection::onConnectTimeout()
{
    if (!m_serverSocket || m_serverSocket->state() == QAbstractSocket::ConnectedState)
        return;
    const QString text = QStringLiteral("连接 ") + m_host + QStringLiteral(" 失败: ") +
                         socketErrorText(QAbstractSocket::SocketTimeoutError) + QStringLiteral(" - ") +
                         QStringLiteral("%1 ms").arg(m_limits.connectTimeoutMs);
    logText(text);
    closeBoth();
}

void ProxyConnection::onHeadTimeout()
{
    if (m_relaying || m_refused || m_serverSocket)
        return;
    logText(QStringLiteral("请求头超时: %1 ms").arg(m_limits.headTimeoutMs));
    refuse(QByteArray());
}

bool ProxyConnection::reachesOwnListener() const
{
    return m_limits.ownPort != 0 && m_serverSocket->peerPort() == m_limits.ownPort &&
           m_serverSocket->peerAddress().isEqual(m_limits.ownAddress, QHostAddress::TolerantConversion);
}

void ProxyConnection::onServerConnected()
{
    m_connectTimer.stop();
    // Judged by the address reached, so no spelling of it lets the proxy pass requests to itself.
    if (reachesOwnListener()) {
        logText(QStringLiteral("拒绝访问代理自身: %1:%2").arg(m_host).arg(m_limits.ownPort));
        refuse(m_isHttps ? QByteArray() : QByteArray("403 Forbidden"));
        m_serverSocket->abort();
        checkFinished();
        return;
    }
    LowDelay::set(m_serverSocket);
    if (m_isHttps) {
        m_clientSocket->write(tunnelEstablished);
        emit requestLogged(QStringLiteral("HTTPS隧道已建立: ") + m_host);
    }
    m_serverSocket->write(m_buffer);
    m_buffer.clear();
    m_relaying = true;
    relay(m_clientSocket, m_serverSocket);
    relay(m_serverSocket, m_clientSocket);
}

void ProxyConnection::onServerReadyRead()
{
    relay(m_serverSocket, m_clientSocket);
}

void ProxyConnection::relay(QTcpSocket *from, QTcpSocket *to)
{
    if (!m_relaying || !from || !to)
        return;
    while (from->bytesAvailable() > 0 && to->state() == QAbstractSocket::ConnectedState &&
           to->bytesToWrite() < m_limits.writeBound)
        to->write(readChunk(from));

    // A side that has closed and whose bytes have all been passed on closes the other side,
    // which first sends what it still has queued.
    if (from->state() == QAbstractSocket::UnconnectedState && from->bytesAvailable() == 0) {
        bool &done = from == m_clientSocket ? m_clientDone : m_serverDone;
        if (!done) {
            done = true;
            if (to->state() != QAbstractSocket::UnconnectedState)
                to->disconnectFromHost();
        }
    }
    checkFinished();
}

void ProxyConnection::onClientDisconnected()
{
    if (m_relaying) {
        relay(m_clientSocket, m_serverSocket);
        return;
    }
    // The client left before the tunnel was up.
    m_clientDone = true;
    m_connectTimer.stop();
    if (m_serverSocket)
        m_serverSocket->abort();
    checkFinished();
}

void ProxyConnection::onServerDisconnected()
{
    if (m_relaying) {
        relay(m_serverSocket, m_clientSocket);
        return;
    }
    m_clientSocket->disconnectFromHost();
    checkFinished();
}

void ProxyConnection::onError(QAbstractSocket::SocketError socketError)
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (socket == m_clientSocket) {
        // The client closing its side is the end of an orderly exchange.
        if (socketError == QAbstractSocket::RemoteHostClosedError && m_relaying)
            return;
        logText(QStringLiteral("客户端连接错误: ") + m_clientSocket->errorString());
    } else if (socket && socket == m_serverSocket) {
        // The upstream closing after it answered ends the exchange normally: its last bytes
        // still go to the client before it is closed.
        if (socketError == QAbstractSocket::RemoteHostClosedError && m_relaying)
            return;
        const QString text = QStringLiteral("连接 ") + m_host + QStringLiteral(" 失败: ") +
                             socketErrorText(socketError) + QStringLiteral(" - ") +
                             m_serverSocket->errorString();
        logText(text);
    } else {
        return;
    }
    closeBoth();
}

void ProxyConnection::closeBoth()
{
    m_headTimer.stop();
    m_connectTimer.stop();
    m_relaying = false;
    m_clientDone = true;
    m_serverDone = true;
    m_clientSocket->disconnectFromHost();
    if (m_serverSocket)
        m_serverSocket->abort();
    checkFinished();
}

void ProxyConnection::checkFinished()
{
    if (m_finished || m_clientSocket->state() != QAbstractSocket::UnconnectedState)
        return;
    if (m_serverSocket && m_serverSocket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_finished = true;
    m_headTimer.stop();
    m_connectTimer.stop();
    emit finished();
}

// ---- ProxyServer ----

ProxyServer *ProxyServer::getInstance()
{
    static ProxyServer *const server = []() {
        auto *created = new ProxyServer();
        QCoreApplication *app = QCoreApplication::instance();
        if (app && created->thread() != app->thread())
            created->moveToThread(app->thread());
        return created;
    }();
    return server;
}

ProxyServer::ProxyServer(QObject *parent) : QObject(parent) {}

ProxyServer::~ProxyServer()
{
    stop();
}

void ProxyServer::setDomainFilter(DomainFilterManager *filter)
{
    m_domainFilter = filter;
}

bool ProxyServer::isRunning() const
{
    return m_isRunning;
}

bool ProxyServer::start(int port)
{
    QString failure;
    std::unique_ptr<ProxyListener> listener;
    if (m_isRunning) {
        // The running server keeps its port, which the desktop proxy setting names.
        failure = QStringLiteral("already listening on port %1").arg(m_port);
    } else if (port < 0 || port > 65535) {
        m_port = port;
        failure = QStringLiteral("invalid port %1").arg(port);
    } else {
        m_port = port;
        listener = std::make_unique<ProxyListener>();
        // Only this computer's own programs may use the proxy.
        if (!listener->listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
            failure = listener->errorString();
    }
    if (!failure.isNull()) {
        m_errorString = failure;
        const QString text = QStringLiteral("无法启动代理服务器: ") + failure;
        emit requestLogged(text);
        QLOG_WARN() << qUtf8Printable(text);
        return false;
    }
    m_errorString.clear();
    m_port = listener->serverPort();
    m_limits.ownAddress = listener->serverAddress();
    m_limits.ownPort = listener->serverPort();
    const AppConfig config = Configurations::get()->snapshot();
    m_limits.headLimit =
        config.proxyHeadLimit > 0 ? config.proxyHeadLimit : ProxyConnection::Limits().headLimit;
    m_limits.connectTimeoutMs = config.proxyConnectTimeoutMs > 0 ? config.proxyConnectTimeoutMs
                                                                 : ProxyConnection::Limits().connectTimeoutMs;
    m_limits.headTimeoutMs =
        config.proxyHeadTimeoutMs > 0 ? config.proxyHeadTimeoutMs : ProxyConnection::Limits().headTimeoutMs;
    m_connectionLimit = config.proxyConnectionLimit > 0 ? config.proxyConnectionLimit : 256;
    m_limitReported = false;
    m_connectionCount = 0;
    const int workers = qBound(1, QThread::idealThreadCount(), mostWorkers);
    for (int i = 0; i < workers; ++i)
        m_workers.append(new ProxyWorker(QStringLiteral("ProxyWorker")));

    listener->server = this;
    listener->workers = m_workers;
    listener->limits = m_limits;
    listener->filter = m_domainFilter;
    listener->connectionLimit = m_connectionLimit;
    listener->run = m_run;
    ProxyListener *accepting = listener.get();
    connect(accepting, &QTcpServer::acceptError, accepting, [accepting](QAbstractSocket::SocketError error) {
        // The listener stops accepting after an error such as running out of descriptors; it
        // tries again a moment later rather than staying deaf.
        QLOG_WARN() << "Proxy server could not accept a connection:" << error << accepting->errorString();
        QTimer::singleShot(1000, accepting, [accepting]() { accepting->resumeAccepting(); });
    });
    // Accepting has a thread of its own, so a busy thread of the caller's never delays a client.
    m_acceptor = new ProxyWorker(QStringLiteral("ProxyListener"));
    m_listener = listener.release();
    m_listener->moveToThread(&m_acceptor->thread);

    m_isRunning = true;
    emit statusChanged(true);
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("状态: %1").arg(QStringLiteral("运行中")));
    emit requestLogged(QStringLiteral("代理服务器已启动在端口: ") + QString::number(m_port));
    return true;
}

void ProxyServer::stop()
{
    if (!m_isRunning)
        return;
    // The listener closes first, on its own thread, so nothing is handed over after it.
    ProxyWorker *acceptor = m_acceptor;
    ProxyListener *listener = m_listener;
    QMetaObject::invokeMethod(
        &acceptor->context,
        [acceptor, listener]() {
            delete listener;
            acceptor->thread.quit();
        },
        Qt::QueuedConnection);
    acceptor->thread.wait();
    delete acceptor;
    m_acceptor = nullptr;
    m_listener = nullptr;
    // Each worker first takes what was handed to it before, then deletes every connection it
    // holds and ends its loop. Its handlers never block, so the join ends once each has run.
    for (ProxyWorker *worker : qAsConst(m_workers)) {
        QMetaObject::invokeMethod(
            &worker->context,
            [worker]() {
                const QSet<ProxyConnection *> connections = std::exchange(worker->connections, {});
                for (ProxyConnection *connection : connections) {
                    connection->disconnect();
                    delete connection;
                }
                worker->thread.quit();
            },
            Qt::QueuedConnection);
    }
    for (ProxyWorker *worker : qAsConst(m_workers)) {
        worker->thread.wait();
        delete worker;
    }
    m_workers.clear();
    m_connectionCount = 0;
    ++m_run;
    setSystemProxy(false);
    m_isRunning = false;
    emit statusChanged(false);
    const QString text = QStringLiteral("代理服务器已停止");
    emit requestLogged(text);
    QLOG_DEBUG() << qUtf8Printable(text);
}

void ProxyServer::setSystemProxy(bool enabled)
{
    ISystemProxy *system = ISystemProxy::current();
    if (enabled) {
        const QString address = QStringLiteral("127.0.0.1:%1").arg(m_port);
        if (!system->enable(QStringLiteral("127.0.0.1"), m_port)) {
            emit requestLogged(QStringLiteral("系统代理设置失败: ") + address);
            return;
        }
        m_systemProxyOn = true;
        emit requestLogged(QStringLiteral("系统代理已启用：") + address);
        QLOG_DEBUG() << "系统代理已启用:....... " << address;
        return;
    }
    // Only a setting this server made is put back; the user's own is never touched otherwise.
    if (!m_systemProxyOn)
        return;
    m_systemProxyOn = false;
    system->restore();
    const QString text = QStringLiteral("系统代理已禁用");
    emit requestLogged(text);
    QLOG_DEBUG() << qUtf8Printable(text);
}

void ProxyServer::takeConnection(ProxyListener &listener, qintptr descriptor)
{
    auto handed = std::make_shared<HandedDescriptor>(descriptor);
    if (m_connectionCount.load() >= listener.connectionLimit) {
        // Beyond the bound a client is closed at once, so no local program can use up the
        // descriptors the rest of the program needs.
        if (!m_limitReported.exchange(true)) {
            const QString text = QStringLiteral("代理连接数已达上限: %1").arg(listener.connectionLimit);
            QLOG_WARN() << qUtf8Printable(text);
            QMetaObject::invokeMethod(
                this, [this, text]() { emit requestLogged(text); }, Qt::QueuedConnection);
        }
        return;
    }
    ++m_connectionCount;
    ProxyWorker *worker = listener.workers.at(listener.nextWorker);
    listener.nextWorker = (listener.nextWorker + 1) % listener.workers.size();
    const quint64 run = listener.run;
    const ProxyConnection::Limits &limits = listener.limits;
    DomainFilterManager *filter = listener.filter;
    // Runs on the worker: queues a note behind the ones told before, and posts a drain to this
    // thread unless one is on its way already.
    auto tell = [this, run, outbox = worker->outbox](const ProxyOutbox::Note &note) {
        {
            QMutexLocker locker(&outbox->lock);
            outbox->notes.append(note);
            if (outbox->drainPosted)
                return;
            outbox->drainPosted = true;
        }
        QMetaObject::invokeMethod(
            this, [this, run, outbox]() { drainNotes(*outbox, run); }, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        &worker->context,
        [worker, handed, limits, filter, tell]() {
            auto *socket = new QTcpSocket();
            if (!socket->setSocketDescriptor(handed->descriptor)) {
                delete socket;
                tell({QString(), true});
                return;
            }
            handed->descriptor = -1;
            auto *connection = new ProxyConnection(socket, filter, limits);
            worker->connections.insert(connection);
            connect(connection, &ProxyConnection::requestLogged, &worker->context,
                    [tell](const QString &line) {
                        tell({line, false});
                    });
            connect(connection, &ProxyConnection::finished, &worker->context, [worker, connection, tell]() {
                worker->connections.remove(connection);
                connection->deleteLater();
                tell({QString(), true});
            });
        },
        Qt::QueuedConnection);
}

void ProxyServer::drainNotes(ProxyOutbox &outbox, quint64 run)
{
    QVector<ProxyOutbox::Note> notes;
    {
        QMutexLocker locker(&outbox.lock);
        notes.swap(outbox.notes);
        outbox.drainPosted = false;
    }
    for (const ProxyOutbox::Note &note : qAsConst(notes)) {
        if (note.end)
            connectionEnded(run);
        else
            emit requestLogged(note.line);
    }
}

void ProxyServer::connectionEnded(quint64 run)
{
    // A connection of a stopped run was counted off at the stop.
    if (run != m_run)
        return;
    if (--m_connectionCount < m_connectionLimit)
        m_limitReported = false;
}
