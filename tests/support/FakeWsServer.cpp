#include "FakeWsServer.h"

#include "LowDelay.h"

#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace KelvarinTest {

namespace {

// Accepts TLS connections: each is a QSslSocket that starts the server side of the handshake.
class TlsTcpServer : public QTcpServer
{
public:
    explicit TlsTcpServer(const QSslConfiguration &config, QObject *parent)
        : QTcpServer(parent), m_config(config)
    {}

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(m_config);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_config;
};

} // namespace

QByteArray FakeWsHandshake::header(const QByteArray &name) const
{
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QByteArray();
}

FakeWsReply FakeWsReply::text(const QByteArray &utf8)
{
    FakeWsReply r;
    r.kind = Text;
    r.data = utf8;
    return r;
}

FakeWsReply FakeWsReply::binary(const QByteArray &bytes)
{
    FakeWsReply r;
    r.kind = Binary;
    r.data = bytes;
    return r;
}

FakeWsReply FakeWsReply::close(int code, const QString &reason)
{
    FakeWsReply r;
    r.kind = Close;
    r.closeCode = code;
    r.closeReason = reason;
    return r;
}

FakeWsReply FakeWsReply::drop()
{
    FakeWsReply r;
    r.kind = Drop;
    return r;
}

FakeWsMatch FakeWsServer::textEquals(const QByteArray &utf8)
{
    return [utf8](const FakeWsFrame &f) { return !f.binary && f.data == utf8; };
}

FakeWsMatch FakeWsServer::textContains(const QByteArray &utf8)
{
    return [utf8](const FakeWsFrame &f) { return !f.binary && f.data.contains(utf8); };
}

FakeWsMatch FakeWsServer::isBinary()
{
    return [](const FakeWsFrame &f) { return f.binary; };
}

FakeWsServer::FakeWsServer(QObject *parent) : QObject(parent)
{
    m_clock.start();
    makeServer(false, QSslConfiguration());
    m_tcp->listen(QHostAddress::LocalHost, 0);
}

FakeWsServer::~FakeWsServer()
{
    for (QWebSocket *socket : qAsConst(m_sockets)) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    qDeleteAll(m_stalled);
    for (const QPointer<QWebSocket> &socket : qAsConst(m_closed))
        delete socket.data();
}

void FakeWsServer::makeServer(bool tls, const QSslConfiguration &config)
{
    delete m_tcp;
    m_tcp = nullptr;
    delete m_server;
    m_tls = tls;
    // The codec takes connections this server accepted (and, for TLS, encrypted), so that
    // upgrades can be checked and stalled alike in both modes.
    m_server = new QWebSocketServer(QStringLiteral("FakeWsServer"), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeWsServer::onNewConnection);
    connect(m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *auth) { auth->setAllowed(m_mode != Refuse); });
    m_tcp = tls ? new TlsTcpServer(config, this) : new QTcpServer(this);
    connect(m_tcp, &QTcpServer::newConnection, this, &FakeWsServer::onTcpConnection);
}

bool FakeWsServer::listenTls(const QSslCertificate &certificate, const QSslKey &key)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    makeServer(true, config);
    return m_tcp->listen(QHostAddress::LocalHost, 0);
}

bool FakeWsServer::makeTestCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key)
{
    const QString certPath = QDir(folder).filePath(QStringLiteral("fakews-cert.pem"));
    const QString keyPath = QDir(folder).filePath(QStringLiteral("fakews-key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        qWarning() << "openssl failed:" << openssl.readAllStandardError();
        return false;
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    const QList<QSslCertificate> certs = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QSslKey readKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (certs.isEmpty() || readKey.isNull())
        return false;
    *certificate = certs.first();
    *key = readKey;
    return true;
}

bool FakeWsServer::isListening() const
{
    return m_tcp && m_tcp->isListening();
}

quint16 FakeWsServer::port() const
{
    return m_tcp->serverPort();
}

QString FakeWsServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_tls ? QLatin1String("wss") : QLatin1String("ws"))
        .arg(port());
}

void FakeWsServer::setHandshakeMode(HandshakeMode mode)
{
    m_mode = mode;
}

void FakeWsServer::enqueue(const QList<FakeWsReply> &replies, FakeWsMatch match)
{
    m_queue.append(Entry{std::move(match), replies});
}

void FakeWsServer::onTcpConnection()
{
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        ++m_tcpConnections;
        if (m_mode == Stall) {
            socket->setParent(nullptr);
            m_stalled.append(socket);
            continue;
        }
        auto *ssl = qobject_cast<QSslSocket *>(socket);
        if (ssl && !ssl->isEncrypted()) {
            // A client that refuses the certificate never gets further.
            connect(ssl, &QSslSocket::encrypted, this, [this, ssl] { takeUpgrade(ssl); });
            continue;
        }
        takeUpgrade(socket);
    }
}

bool FakeWsServer::acceptStalled()
{
    if (m_stalled.isEmpty())
        return false;
    QTcpSocket *socket = m_stalled.takeFirst();
    socket->setParent(this);
    takeUpgrade(socket);
    return true;
}

bool FakeWsServer::dropStalled()
{
    if (m_stalled.isEmpty())
        return false;
    QTcpSocket *socket = m_stalled.takeFirst();
    socket->abort();
    socket->deleteLater();
    return true;
}

void FakeWsServer::takeUpgrade(QTcpSocket *socket)
{
    if (!m_check) {
        m_server->handleConnection(socket);
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { checkHandshake(socket); });
    if (socket->bytesAvailable() > 0)
        checkHandshake(socket);
}

void FakeWsServer::checkHandshake(QTcpSocket *socket)
{
    // Peeked, so that the codec reads the whole request once it is accepted.
    const QByteArray head = socket->peek(64 * 1024);
    const int end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    socket->disconnect(this);
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QMap<QByteArray, QByteArray> headers;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            headers.insert(lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed());
    }
    const QUrl target = QUrl::fromEncoded(QByteArray("http://127.0.0.1") + requestLine.value(1));
    const int status = m_check(target, headers);
    if (status == 0) {
        m_server->handleConnection(socket);
        return;
    }
    ++m_refused;
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + m_refusalReason +
                  "\r\nContent-Length: 0\r\n"
                  "Connection: close\r\n\r\n");
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void FakeWsServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(nullptr);
        LowDelay::setBelow(socket);
        const int connection = ++m_connectionSerial;
        m_sockets.insert(connection, socket);
        FakeWsHandshake handshake;
        handshake.connection = connection;
        handshake.path = socket->requestUrl().path();
        handshake.query = QUrlQuery(socket->requestUrl());
        const QNetworkRequest request = socket->request();
        for (const QByteArray &name : request.rawHeaderList())
            handshake.headers.insert(name, request.rawHeader(name));
        handshake.origin = socket->origin();
        handshake.peerPort = socket->peerPort();
        handshake.atMs = m_clock.elapsed();
        m_handshakes.append(handshake);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, connection](const QString &text) { onFrame(connection, false, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, connection](const QByteArray &data) { onFrame(connection, true, data); });
        connect(socket, &QWebSocket::disconnected, this, [this, connection, socket] {
            m_closeCodes.insert(connection, socket->closeCode());
            m_sockets.remove(connection);
            m_closed.removeAll(QPointer<QWebSocket>());
            m_closed.append(socket);
            socket->deleteLater();
            emit clientDisconnected(connection);
        });
        emit clientConnected(connection);
        if (!m_greeting.isEmpty())
            play(connection, m_greeting);
    }
}

void FakeWsServer::onFrame(int connection, bool binary, const QByteArray &data)
{
    FakeWsFrame frame;
    frame.connection = connection;
    frame.binary = binary;
    frame.data = data;
    frame.atMs = m_clock.elapsed();
    m_frames.append(frame);
    emit frameArrived(m_frames.size() - 1);

    QList<FakeWsReply> replies;
    if (!m_standing.isEmpty() && m_standingMatch && m_standingMatch(frame)) {
        replies = m_standing;
    } else if (m_handler) {
        replies = m_handler(frame);
    } else {
        for (int i = 0; i < m_queue.size(); ++i) {
            if (!m_queue.at(i).match || m_queue.at(i).match(frame)) {
                replies = m_queue.takeAt(i).replies;
                break;
            }
        }
    }
    if (!replies.isEmpty())
        play(connection, replies);
}

void FakeWsServer::play(int connection, QList<FakeWsReply> replies)
{
    while (!replies.isEmpty()) {
        FakeWsReply reply = replies.first();
        if (reply.hold) {
            replies.first().hold = false;
            m_held.append(Held{connection, replies});
            return;
        }
        if (reply.delayMs > 0) {
            replies.first().delayMs = 0;
            QTimer::singleShot(reply.delayMs, this,
                               [this, connection, replies] { play(connection, replies); });
            return;
        }
        replies.removeFirst();
        perform(connection, reply);
    }
}

void FakeWsServer::perform(int connection, const FakeWsReply &reply)
{
    switch (reply.kind) {
    case FakeWsReply::Text:
        sendText(connection, reply.data);
        break;
    case FakeWsReply::Binary:
        sendBinary(connection, reply.data);
        break;
    case FakeWsReply::Close:
        closeConnection(connection, reply.closeCode, reply.closeReason);
        break;
    case FakeWsReply::Drop:
        dropConnection(connection);
        break;
    }
}

QWebSocket *FakeWsServer::socketOf(int connection) const
{
    return m_sockets.value(connection, nullptr);
}

bool FakeWsServer::sendText(int connection, const QByteArray &utf8)
{
    QWebSocket *socket = socketOf(connection);
    if (!socket)
        return false;
    socket->sendTextMessage(QString::fromUtf8(utf8));
    socket->flush();
    return true;
}

bool FakeWsServer::sendBinary(int connection, const QByteArray &bytes)
{
    QWebSocket *socket = socketOf(connection);
    if (!socket)
        return false;
    socket->sendBinaryMessage(bytes);
    socket->flush();
    return true;
}

bool FakeWsServer::closeConnection(int connection, int code, const QString &reason)
{
    QWebSocket *socket = socketOf(connection);
    if (!socket)
        return false;
    socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    return true;
}

bool FakeWsServer::dropConnection(int connection)
{
    QWebSocket *socket = socketOf(connection);
    if (!socket)
        return false;
    socket->abort();
    return true;
}

void FakeWsServer::releaseHeld()
{
    const QList<Held> held = m_held;
    m_held.clear();
    for (const Held &h : held)
        play(h.connection, h.replies);
}

QList<FakeWsFrame> FakeWsServer::framesOf(int connection) const
{
    QList<FakeWsFrame> result;
    for (const FakeWsFrame &f : m_frames) {
        if (f.connection == connection)
            result.append(f);
    }
    return result;
}

int FakeWsServer::openConnectionCount() const
{
    return m_sockets.size();
}

bool FakeWsServer::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

bool FakeWsServer::waitForFrames(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_frames.size() >= count; }, timeoutMs);
}

bool FakeWsServer::waitForConnections(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_handshakes.size() >= count; }, timeoutMs);
}

bool FakeWsServer::waitForTcpConnections(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_tcpConnections >= count; }, timeoutMs);
}

bool FakeWsServer::waitForClosed(int connection, int timeoutMs)
{
    return waitUntil(
        [this, connection] { return connection <= m_connectionSerial && !m_sockets.contains(connection); },
        timeoutMs);
}

void FakeWsServer::reset()
{
    m_handshakes.clear();
    m_frames.clear();
    m_greeting.clear();
    m_standing.clear();
    m_standingMatch = nullptr;
    m_queue.clear();
    m_handler = nullptr;
    m_held.clear();
    m_closeCodes.clear();
    m_tcpConnections = 0;
    m_check = nullptr;
    m_refused = 0;
}

} // namespace KelvarinTest
