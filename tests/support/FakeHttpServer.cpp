#include "FakeHttpServer.h"
#include "FakeWsServer.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace KelvarinTest {

namespace FakeHttpServerDetail {

const qint64 kChunk = 64 * 1024;
const qint64 kMaxQueued = 4 * kChunk;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The value of a parameter (name=value or name="value") in a header value such as
// Content-Type or Content-Disposition; null when absent.
QByteArray headerParameter(const QByteArray &value, const QByteArray &name)
{
    const QList<QByteArray> params = value.split(';');
    for (int i = 1; i < params.size(); ++i) {
        const QByteArray p = params.at(i).trimmed();
        const int eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != name.toLower())
            continue;
        QByteArray v = p.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        return v.isNull() ? QByteArray("") : v;
    }
    return QByteArray();
}

HeaderList parseHeaderLines(const QByteArray &block)
{
    HeaderList headers;
    const QList<QByteArray> lines = block.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // The value as sent: only the blanks after the colon are dropped.
        QByteArray value = line.mid(colon + 1);
        int start = 0;
        while (start < value.size() && (value.at(start) == ' ' || value.at(start) == '\t'))
            ++start;
        headers.append(qMakePair(line.left(colon).trimmed(), value.mid(start)));
    }
    return headers;
}

} // namespace FakeHttpServerDetail

using namespace FakeHttpServerDetail;

QByteArray headerValue(const HeaderList &headers, const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    for (const auto &h : headers) {
        if (h.first.toLower() == lower)
            return h.second;
    }
    return QByteArray();
}

bool FakeHttpRequest::hasHeader(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &h : headers) {
        if (h.first.toLower() == lower)
            return true;
    }
    return false;
}

FakeHttpReply FakeHttpReply::json(const QByteArray &body, int status)
{
    FakeHttpReply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json;charset=UTF-8")));
    return r;
}

FakeHttpReply FakeHttpReply::text(const QByteArray &body, int status)
{
    FakeHttpReply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain;charset=UTF-8")));
    return r;
}

FakeHttpReply FakeHttpReply::generated(qint64 size, bool sendLength)
{
    FakeHttpReply r;
    r.generatedSize = size;
    r.sendLength = sendLength;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    return r;
}

FakeHttpReply FakeHttpReply::held()
{
    FakeHttpReply r;
    r.hold = true;
    return r;
}

FakeHttpReply &FakeHttpReply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

FakeHttpReply &FakeHttpReply::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

QByteArray MultipartPart::name() const
{
    return headerParameter(header("Content-Disposition"), "name");
}

QByteArray MultipartPart::fileName() const
{
    return headerParameter(header("Content-Disposition"), "filename");
}

QList<MultipartPart> parseMultipart(const QByteArray &contentType, const QByteArray &body, bool *ok)
{
    if (ok)
        *ok = false;
    QList<MultipartPart> parts;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    int pos = body.indexOf(delimiter);
    if (pos < 0)
        return parts;
    pos += delimiter.size();
    for (;;) {
        if (body.mid(pos, 2) == "--") {
            if (ok)
                *ok = true;
            return parts;
        }
        if (body.mid(pos, 2) != "\r\n")
            return parts;
        pos += 2;
        const int headEnd = body.indexOf("\r\n\r\n", pos);
        const int next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            return parts;
        MultipartPart part;
        if (headEnd >= 0 && headEnd <= next) {
            part.headers = parseHeaderLines(body.mid(pos, headEnd - pos));
            part.body = body.mid(headEnd + 4, next - headEnd - 4);
        } else if (body.mid(pos, 2) == "\r\n") {
            part.body = body.mid(pos + 2, next - pos - 2);
        } else {
            return parts;
        }
        parts.append(part);
        pos = next + 2 + delimiter.size();
    }
}

QByteArray generatedBytes(qint64 offset, qint64 len)
{
    static const QByteArray pattern = [] {
        QByteArray p(int(kChunk + 26), Qt::Uninitialized);
        for (int i = 0; i < p.size(); ++i)
            p[i] = char('a' + i % 26);
        return p;
    }();
    QByteArray out;
    out.reserve(int(len));
    while (len > 0) {
        const qint64 n = qMin(len, kChunk);
        out.append(pattern.constData() + offset % 26, int(n));
        offset += n;
        len -= n;
    }
    return out;
}

struct FakeHttpServer::Connection
{
    enum State
    {
        Head,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        Answering
    };

    QTcpSocket *socket = nullptr;
    int serial = 0;
    QByteArray buffer;
    State state = Head;
    FakeHttpRequest current;
    qint64 remaining = 0;
    QCryptographicHash hash{QCryptographicHash::Sha1};
    bool closeAfterReply = false;
    // generated body still to send
    qint64 genOffset = 0;
    qint64 genSize = -1;
    bool closeWhenSent = false;
};

namespace {

struct TestTlsIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

const TestTlsIdentity &testTlsIdentity()
{
    static const TestTlsIdentity identity = [] {
        TestTlsIdentity made;
        QTemporaryDir dir;
        if (!dir.isValid() || !FakeWsServer::makeTestCertificate(dir.path(), &made.certificate, &made.key))
            qWarning() << "FakeHttpServer: no test certificate";
        return made;
    }();
    return identity;
}

// Hands out server-side TLS sockets; the handshake starts as the connection is queued.
class TlsTcpServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;
    QSslConfiguration config;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(config);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

} // namespace

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

bool FakeHttpServer::listen(quint16 port)
{
    m_server->close();
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool FakeHttpServer::listenIPv6()
{
    m_server->close();
    return m_server->listen(QHostAddress::LocalHostIPv6, 0);
}

FakeHttpServer::~FakeHttpServer()
{
    closeConnections();
}

bool FakeHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QString FakeHttpServer::baseUrl() const
{
    const QString host = m_server->serverAddress() == QHostAddress::LocalHostIPv6
                             ? QStringLiteral("[::1]")
                             : QStringLiteral("127.0.0.1");
    return QStringLiteral("%1://%2:%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port());
}

bool FakeHttpServer::listenTls()
{
    const TestTlsIdentity &identity = testTlsIdentity();
    if (identity.certificate.isNull())
        return false;
    closeConnections();
    auto *server = new TlsTcpServer(this);
    server->config = QSslConfiguration::defaultConfiguration();
    server->config.setLocalCertificate(identity.certificate);
    server->config.setPrivateKey(identity.key);
    server->config.setPeerVerifyMode(QSslSocket::VerifyNone);
    delete m_server;
    m_server = server;
    m_tls = true;
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QSslCertificate FakeHttpServer::certificate() const
{
    return m_tls ? testTlsIdentity().certificate : QSslCertificate();
}

void FakeHttpServer::trustCertificate() const
{
    if (!m_tls)
        return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    if (!cas.contains(testTlsIdentity().certificate)) {
        cas.append(testTlsIdentity().certificate);
        config.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(config);
    }
}

void FakeHttpServer::enqueue(const QByteArray &path, const FakeHttpReply &reply)
{
    m_queues[path].append(reply);
}

void FakeHttpServer::setDefaultReply(const QByteArray &path, const FakeHttpReply &reply)
{
    m_defaults.insert(path, reply);
}

void FakeHttpServer::setHandler(std::function<FakeHttpReply(const FakeHttpRequest &)> handler)
{
    m_handler = std::move(handler);
}

bool FakeHttpServer::waitForRequests(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

void FakeHttpServer::releaseHeld()
{
    const auto held = m_held;
    m_held.clear();
    for (const auto &h : held) {
        if (!h.first)
            continue;
        for (Connection *c : qAsConst(m_connections)) {
            if (c->socket == h.first) {
                FakeHttpReply reply = h.second;
                reply.hold = false;
                answer(c, reply);
                break;
            }
        }
    }
}

void FakeHttpServer::closeConnections()
{
    const auto connections = m_connections;
    for (Connection *c : connections)
        dropConnection(c);
    m_held.clear();
}

bool FakeHttpServer::releaseHeldAt(int index)
{
    if (index < 0 || index >= m_held.size())
        return false;
    const auto held = m_held.takeAt(index);
    if (!held.first)
        return false;
    for (Connection *c : qAsConst(m_connections)) {
        if (c->socket == held.first) {
            FakeHttpReply reply = held.second;
            reply.hold = false;
            answer(c, reply);
            return true;
        }
    }
    return false;
}

void FakeHttpServer::reset()
{
    m_requests.clear();
    m_queues.clear();
    m_defaults.clear();
    m_handler = nullptr;
    m_held.clear();
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *c = new Connection;
        c->socket = socket;
        c->serial = ++m_connectionSerial;
        m_connections.append(c);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] { pumpGenerated(c); });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] { dropConnection(c); });
    }
}

void FakeHttpServer::dropConnection(Connection *c)
{
    if (!m_connections.removeOne(c))
        return;
    QTcpSocket *socket = c->socket;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    delete c;
}

void FakeHttpServer::onReadyRead(Connection *c)
{
    c->buffer.append(c->socket->readAll());
    processBuffer(c);
}

void FakeHttpServer::processBuffer(Connection *c)
{
    for (;;) {
        switch (c->state) {
        case Connection::Head:
            if (!parseHead(c))
                return;
            break;
        case Connection::Answering:
            return;
        default:
            if (!consumeBody(c))
                return;
            if (!m_connections.contains(c))
                return; // its reply dropped the connection
            break;
        }
    }
}

bool FakeHttpServer::parseHead(Connection *c)
{
    const int end = c->buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QByteArray head = c->buffer.left(end);
    c->buffer.remove(0, end + 4);
    const int lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> requestLine = head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ');
    c->current = FakeHttpRequest();
    c->current.connection = c->serial;
    c->current.method = requestLine.value(0);
    c->current.target = requestLine.value(1);
    const int q = c->current.target.indexOf('?');
    c->current.path = q < 0 ? c->current.target : c->current.target.left(q);
    c->current.query = q < 0 ? QByteArray() : c->current.target.mid(q + 1);
    c->current.headers = parseHeaderLines(lineEnd < 0 ? QByteArray() : head.mid(lineEnd + 2));
    c->hash.reset();
    c->closeAfterReply = c->current.header("Connection").trimmed().toLower() == "close";
    if (c->current.header("Transfer-Encoding").toLower().contains("chunked")) {
        c->state = Connection::ChunkSize;
    } else {
        c->remaining = c->current.header("Content-Length").trimmed().toLongLong();
        c->state = Connection::Body;
    }
    return true;
}

// Takes body bytes from the buffer; true when the parser moved on.
bool FakeHttpServer::consumeBody(Connection *c)
{
    auto take = [this, c](qint64 n) {
        const QByteArray bytes = c->buffer.left(int(n));
        c->buffer.remove(0, int(n));
        c->hash.addData(bytes);
        const qint64 room = m_bodyLimit - c->current.body.size();
        if (room > 0)
            c->current.body.append(bytes.left(int(qMin<qint64>(room, bytes.size()))));
        c->current.bodySize += bytes.size();
        c->remaining -= bytes.size();
    };
    switch (c->state) {
    case Connection::Body:
        if (c->remaining > 0) {
            if (c->buffer.isEmpty())
                return false;
            take(qMin<qint64>(c->remaining, c->buffer.size()));
        }
        if (c->remaining > 0)
            return false;
        finishRequest(c);
        return true;
    case Connection::ChunkSize: {
        const int eol = c->buffer.indexOf("\r\n");
        if (eol < 0)
            return false;
        bool ok = false;
        const qint64 size = c->buffer.left(eol).split(';').value(0).trimmed().toLongLong(&ok, 16);
        c->buffer.remove(0, eol + 2);
        if (!ok) {
            dropConnection(c);
            return false;
        }
        c->remaining = size;
        c->state = size == 0 ? Connection::Trailer : Connection::ChunkData;
        return true;
    }
    case Connection::ChunkData:
        if (c->buffer.isEmpty())
            return false;
        take(qMin<qint64>(c->remaining, c->buffer.size()));
        if (c->remaining == 0)
            c->state = Connection::ChunkEnd;
        return true;
    case Connection::ChunkEnd:
        if (c->buffer.size() < 2)
            return false;
        c->buffer.remove(0, 2);
        c->state = Connection::ChunkSize;
        return true;
    case Connection::Trailer: {
        const int eol = c->buffer.indexOf("\r\n");
        if (eol < 0)
            return false;
        c->buffer.remove(0, eol + 2);
        if (eol == 0)
            finishRequest(c);
        return true;
    }
    default:
        return false;
    }
}

void FakeHttpServer::finishRequest(Connection *c)
{
    c->current.bodySha1 = c->hash.result();
    c->state = Connection::Answering;
    m_requests.append(c->current);
    const FakeHttpReply reply = replyFor(c->current);
    emit requestArrived(m_requests.size() - 1);
    answer(c, reply);
}

FakeHttpReply FakeHttpServer::replyFor(const FakeHttpRequest &request)
{
    if (m_handler)
        return m_handler(request);
    auto queue = m_queues.find(request.path);
    if (queue != m_queues.end() && !queue->isEmpty())
        return queue->takeFirst();
    auto def = m_defaults.constFind(request.path);
    if (def != m_defaults.constEnd())
        return *def;
    return FakeHttpReply::text("not found", 404);
}

void FakeHttpServer::answer(Connection *c, FakeHttpReply reply)
{
    if (reply.hold) {
        m_held.append(qMakePair(QPointer<QTcpSocket>(c->socket), reply));
        return;
    }
    if (reply.delayMs > 0) {
        QPointer<QTcpSocket> socket = c->socket;
        const int delay = reply.delayMs;
        reply.delayMs = 0;
        QTimer::singleShot(delay, this, [this, socket, reply] {
            if (!socket)
                return;
            for (Connection *conn : qAsConst(m_connections)) {
                if (conn->socket == socket) {
                    answer(conn, reply);
                    return;
                }
            }
        });
        return;
    }
    if (reply.drop) {
        dropConnection(c);
        return;
    }
    writeReply(c, reply);
}

void FakeHttpServer::writeReply(Connection *c, const FakeHttpReply &reply)
{
    const qint64 length = reply.generatedSize >= 0 ? reply.generatedSize : reply.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                      (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason) + "\r\n";
    bool hasLength = false;
    for (const auto &h : reply.headers) {
        head += h.first + ": " + h.second + "\r\n";
        hasLength = hasLength || h.first.toLower() == "content-length";
    }
    const bool closeAfter = c->closeAfterReply || !reply.sendLength;
    if (reply.sendLength && !hasLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    c->socket->write(head);
    if (reply.generatedSize >= 0) {
        c->genOffset = 0;
        c->genSize = reply.generatedSize;
        c->closeWhenSent = closeAfter;
        pumpGenerated(c);
        return;
    }
    c->socket->write(reply.body);
    if (closeAfter) {
        c->socket->disconnectFromHost();
        return;
    }
    c->state = Connection::Head;
    if (!c->buffer.isEmpty())
        QTimer::singleShot(0, this, [this, socket = QPointer<QTcpSocket>(c->socket)] {
            for (Connection *conn : qAsConst(m_connections)) {
                if (socket && conn->socket == socket)
                    processBuffer(conn);
            }
        });
}

void FakeHttpServer::pumpGenerated(Connection *c)
{
    if (c->genSize < 0)
        return;
    while (c->genOffset < c->genSize && c->socket->bytesToWrite() < kMaxQueued) {
        const qint64 n = qMin(kChunk, c->genSize - c->genOffset);
        c->socket->write(generatedBytes(c->genOffset, n));
        c->genOffset += n;
    }
    if (c->genOffset < c->genSize)
        return;
    c->genSize = -1;
    if (c->closeWhenSent) {
        c->socket->disconnectFromHost();
        return;
    }
    c->state = Connection::Head;
    processBuffer(c);
}

} // namespace KelvarinTest
