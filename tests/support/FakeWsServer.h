#pragma once

// FakeWsServer: a scripted WebSocket service on 127.0.0.1 for recogniser (and other WebSocket
// client) tests. It speaks real WebSocket (QWebSocketServer), optionally over TLS, and logs
// everything that arrived.
//
// Use:
//     KelvarinTest::FakeWsServer server;                    // listens on an ephemeral port
//     server.setGreeting({FakeWsReply::text(R"({"action":"started"})")}); // sent on every connect
//     server.enqueue({FakeWsReply::text(R"({"result":"a"})")});          // answers the next frame
//     server.enqueue({FakeWsReply::text("bye"), FakeWsReply::close(1000)},
//                    FakeWsServer::textEquals("--end--"));             // answers the end frame
//     engine.setUrl(server.url("/v2/iat?appid=x"));                     // "ws://127.0.0.1:<port>/..."
//     ... drive the client ...
//     QVERIFY(server.waitForFrames(5));
//     QCOMPARE(server.frames().at(4).data, QByteArray("--end--"));
//     QCOMPARE(server.handshakes().at(0).query.queryItemValue("appid"), QString("x"));
//
// Replies: a frame is answered by the first queued entry whose match accepts it (a frame that no
// entry matches is only logged); each entry is a list of replies sent in order. A reply may wait
// (delayMs), be held until releaseHeld(), close the connection with a code, or drop it. For a
// protocol that needs decisions, setHandler replaces the queue. sendText / sendBinary /
// closeConnection act directly on a connection (numbered from 1 in accept order).
//
// Handshakes: setHandshakeMode(Refuse) answers the upgrade with 403; Stall accepts the TCP
// connection but never answers the upgrade (a client time-out test; over TLS the TLS handshake
// still completes).
// TLS: makeTestCertificate() creates a self-signed certificate for 127.0.0.1 with the openssl
// program in a folder of the test's; listenTls() then serves "wss://". Clients that should
// trust it add the certificate to their socket's CA list.
//
// Each frame and handshake carries the server's monotonic time (ms since the server started)
// for ordering and logs; tests check pacing through the client's programmed intervals, not
// through these times.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace KelvarinTest {

// One completed WebSocket handshake.
struct FakeWsHandshake
{
    int connection = 0;                   // from 1
    QString path;                         // request path
    QUrlQuery query;                      // request query (decoded items)
    QMap<QByteArray, QByteArray> headers; // request headers, names as sent
    QString origin;
    quint16 peerPort = 0; // the client's port
    qint64 atMs = 0;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
};

// One message that arrived (a whole message; fragments are joined by the codec).
struct FakeWsFrame
{
    int connection = 0;
    bool binary = false;
    QByteArray data; // text messages in UTF-8
    qint64 atMs = 0;

    QString text() const { return QString::fromUtf8(data); }
};

// One scripted action.
struct FakeWsReply
{
    enum Kind
    {
        Text,
        Binary,
        Close, // close handshake with closeCode and closeReason
        Drop   // abort the TCP connection without a close frame
    };
    Kind kind = Text;
    QByteArray data;
    int closeCode = 1000;
    QString closeReason;
    int delayMs = 0;   // wait before this reply (and the ones after it)
    bool hold = false; // wait until releaseHeld()

    static FakeWsReply text(const QByteArray &utf8);
    static FakeWsReply binary(const QByteArray &bytes);
    static FakeWsReply close(int code = 1000, const QString &reason = QString());
    static FakeWsReply drop();
    FakeWsReply &withDelay(int ms)
    {
        delayMs = ms;
        return *this;
    }
    FakeWsReply &held()
    {
        hold = true;
        return *this;
    }
};

using FakeWsMatch = std::function<bool(const FakeWsFrame &)>;

class FakeWsServer : public QObject
{
    Q_OBJECT
public:
    enum HandshakeMode
    {
        Accept,
        Refuse,
        Stall
    };

    // Starts listening on 127.0.0.1 (plain "ws").
    explicit FakeWsServer(QObject *parent = nullptr);
    ~FakeWsServer() override;

    // Restarts as a "wss" server with the certificate and key (the old listener is closed).
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key);
    // A self-signed certificate for 127.0.0.1 and localhost made with openssl in the folder;
    // false when openssl failed.
    static bool makeTestCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key);

    bool isListening() const;
    bool isTls() const { return m_tls; }
    quint16 port() const;
    QString baseUrl() const; // "ws://127.0.0.1:<port>" or "wss://…"
    QString url(const QString &pathAndQuery) const { return baseUrl() + pathAndQuery; }

    void setHandshakeMode(HandshakeMode mode);
    // Decides every upgrade request before it is answered (also over TLS): the check gets the
    // request target (path and query, as sent) and the headers and returns 0 to accept or the
    // HTTP status of the refusal (e.g. 401). Refusals are counted.
    using HandshakeCheck =
        std::function<int(const QUrl &target, const QMap<QByteArray, QByteArray> &headers)>;
    void setHandshakeCheck(HandshakeCheck check) { m_check = std::move(check); }
    int refusedHandshakes() const { return m_refused; }
    // The reason phrase of refusals ("Refused" unless set).
    void setRefusalReason(const QByteArray &reason) { m_refusalReason = reason; }
    // Sent to every connection as soon as it is accepted.
    void setGreeting(const QList<FakeWsReply> &replies) { m_greeting = replies; }
    void enqueue(const QList<FakeWsReply> &replies, FakeWsMatch match = FakeWsMatch());
    void enqueue(const FakeWsReply &reply, FakeWsMatch match = FakeWsMatch())
    {
        enqueue(QList<FakeWsReply>{reply}, std::move(match));
    }
    // Answers every frame the match accepts, ahead of the handler and the queue (a protocol's
    // fixed step, e.g. the reply to a start frame on every connection); an empty list removes it.
    void setStandingReply(const QList<FakeWsReply> &replies, FakeWsMatch match)
    {
        m_standing = replies;
        m_standingMatch = std::move(match);
    }
    // Decides the replies to every frame; the queue is then not used.
    void setHandler(std::function<QList<FakeWsReply>(const FakeWsFrame &)> handler)
    {
        m_handler = std::move(handler);
    }
    static FakeWsMatch textEquals(const QByteArray &utf8);
    static FakeWsMatch textContains(const QByteArray &utf8);
    static FakeWsMatch isBinary();

    // Direct actions on a connection (from 1); false when it is not open.
    bool sendText(int connection, const QByteArray &utf8);
    bool sendBinary(int connection, const QByteArray &bytes);
    bool closeConnection(int connection, int code = 1000, const QString &reason = QString());
    bool dropConnection(int connection);
    void releaseHeld();
    // The oldest connection the Stall mode holds goes on to its handshake (acceptStalled) or is
    // closed before it (dropStalled); false when none is held.
    bool acceptStalled();
    bool dropStalled();
    int stalledCount() const { return m_stalled.size(); }

    const QList<FakeWsHandshake> &handshakes() const { return m_handshakes; }
    const QList<FakeWsFrame> &frames() const { return m_frames; }
    QList<FakeWsFrame> framesOf(int connection) const;
    int connectionCount() const { return m_handshakes.size(); } // completed handshakes
    int openConnectionCount() const;
    // TCP connections that reached the server, also refused, stalled and failed TLS handshakes.
    int tcpConnectionCount() const { return m_tcpConnections; }
    // The close code of a closed connection (the client's, or the one the server sent); -1 while open.
    int closeCode(int connection) const { return m_closeCodes.value(connection, -1); }
    int heldCount() const { return m_held.size(); }

    bool waitForFrames(int count, int timeoutMs = 15000);
    bool waitForConnections(int count, int timeoutMs = 15000);
    bool waitForTcpConnections(int count, int timeoutMs = 15000);
    // Until the connection is closed (by either side).
    bool waitForClosed(int connection, int timeoutMs = 15000);

    // Forgets the log, the queue, the greeting, the handler and held replies (open connections
    // stay; connection numbers keep counting).
    void reset();

signals:
    void frameArrived(int index);
    void clientConnected(int connection);
    void clientDisconnected(int connection);

private:
    struct Entry
    {
        FakeWsMatch match;
        QList<FakeWsReply> replies;
    };
    struct Held
    {
        int connection;
        QList<FakeWsReply> replies;
    };
    void makeServer(bool tls, const QSslConfiguration &config);
    void onNewConnection();
    void onTcpConnection();
    // An accepted (for TLS: encrypted) connection: its upgrade is checked, then handled.
    void takeUpgrade(QTcpSocket *socket);
    void checkHandshake(QTcpSocket *socket);
    void onFrame(int connection, bool binary, const QByteArray &data);
    void play(int connection, QList<FakeWsReply> replies);
    void perform(int connection, const FakeWsReply &reply);
    QWebSocket *socketOf(int connection) const;
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);

    QTcpServer *m_tcp = nullptr;          // accepts (and for TLS encrypts), then hands over to m_server
    QWebSocketServer *m_server = nullptr; // the codec
    QList<QTcpSocket *> m_stalled;
    QElapsedTimer m_clock;
    bool m_tls = false;
    HandshakeMode m_mode = Accept;
    QMap<int, QWebSocket *> m_sockets;
    // Closed connections waiting for their deferred deletion, which the event loop may never
    // reach before the program ends: the destructor deletes those still here.
    QList<QPointer<QWebSocket>> m_closed;
    QList<FakeWsHandshake> m_handshakes;
    QList<FakeWsFrame> m_frames;
    QList<FakeWsReply> m_greeting;
    QList<FakeWsReply> m_standing;
    FakeWsMatch m_standingMatch;
    QList<Entry> m_queue;
    std::function<QList<FakeWsReply>(const FakeWsFrame &)> m_handler;
    QList<Held> m_held;
    QMap<int, int> m_closeCodes;
    int m_connectionSerial = 0;
    int m_tcpConnections = 0;
    HandshakeCheck m_check;
    int m_refused = 0;
    QByteArray m_refusalReason = QByteArrayLiteral("Refused");
};

} // namespace KelvarinTest
