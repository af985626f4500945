#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>

class QTcpSocket;
class QTimer;

namespace Server {

// Outcome of reading a client's first line from what it has sent so far.
enum class AuthLine
{
    Incomplete, // no line end yet and still within the limit
    Complete,   // *line holds the text before the first "\n" (a trailing "\r" removed)
    TooLong     // no line end within maxLength bytes
};
AuthLine readAuthLine(const QByteArray &received, int maxLength, QByteArray *line);

// A TCP server on 127.0.0.1 and [::1] that pushes blocks to its clients. A client is let in once its first
// line is the local access token; until then, and if it fails, it receives nothing. What a client
// sends after the token is dropped. write() may be called from any thread; the bytes are queued
// to the server's thread.
class SocketServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit SocketServer(QObject *parent = nullptr);
    ~SocketServer() override;

    // Listens on 127.0.0.1:port and [::1]:port (127.0.0.1 alone without IPv6); false (logged,
    // nothing listening) when either cannot be taken.
    bool startServer(quint16 port);
    // Sends the bytes to every authenticated client, in call order.
    void write(const QByteArray &data);
    // Stops listening and drops every client.
    void stop();

    int authenticatedCount() const { return m_authenticated.size(); }

    // How long a new client has to send the token (default 5000 ms).
    void setAuthTimeout(int ms) { m_authTimeoutMs = ms; }
    int authTimeout() const { return m_authTimeoutMs; }
    // Bytes a client may have waiting to be sent; beyond it new blocks are dropped for that
    // client (default 4 MiB).
    void setClientBufferLimit(qint64 bytes) { m_bufferLimit = bytes; }

signals:
    // true when a client has been let in, false when a let-in client has gone.
    void clientChange(bool isAdd);

private:
    void onNewConnection(QTcpServer *listener);
    void onPendingReadyRead(QTcpSocket *socket);
    void dropPending(QTcpSocket *socket);
    void onAuthenticatedGone(QTcpSocket *socket);
    void writeHere(const QByteArray &data);

    struct Pending
    {
        QTimer *timer = nullptr;
        QByteArray received;
    };
    // The listener on [::1]; its clients are this server's.
    QTcpServer *m_ipv6 = nullptr;
    QHash<QTcpSocket *, Pending> m_pending;
    QHash<QTcpSocket *, bool> m_authenticated; // value: a drop was already warned about
    int m_authTimeoutMs = 5000;
    qint64 m_bufferLimit = 4 * 1024 * 1024;
};

} // namespace Server
