#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>

class DomainFilterManager;
class ProxyListener;
class ProxyWorker;
struct ProxyOutbox;
class QTcpSocket;

// One client of the local forward proxy: a CONNECT tunnel, or one plain HTTP request passed on
// in origin form. Bytes are relayed in bounded chunks; a side is not read while the other
// side's write queue is over its bound.
class ProxyConnection : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int headLimit = 65536;        // longest request head, bytes
        int headTimeoutMs = 5000;     // from accepting the client to the end of its head
        int connectTimeoutMs = 10000; // upstream connection set-up
        qint64 writeBound = 1 << 20;  // most bytes queued towards one side
        // The proxy's own listener: no request is passed on to it, however its address is written.
        QHostAddress ownAddress;
        quint16 ownPort = 0;
    };

    ProxyConnection(QTcpSocket *clientSocket, DomainFilterManager *filter, const Limits &limits,
                    QObject *parent = nullptr);
    ~ProxyConnection() override;

    // Serves the buffered request once its head is complete.
    void processRequest();
    // The host of a CONNECT request in the buffer; empty when it names none.
    QString extractHost() const;

signals:
    void requestLogged(const QString &request);
    void finished();

private slots:
    void onReadyRead();
    void onServerConnected();
    void onServerReadyRead();
    void onClientDisconnected();
    void onServerDisconnected();
    void onError(QAbstractSocket::SocketError socketError);

private:
    void connectUpstream(const QString &host, quint16 port);
    void onConnectTimeout();
    void onHeadTimeout();
    bool reachesOwnListener() const;
    void relay(QTcpSocket *from, QTcpSocket *to);
    void refuse(const QByteArray &status);
    void closeBoth();
    void checkFinished();
    void logText(const QString &text);

    QTcpSocket *m_clientSocket;
    QTcpSocket *m_serverSocket = nullptr;
    QByteArray m_buffer;
    bool m_isHttps = false;
    DomainFilterManager *m_domainFilter;
    QString m_host;

    Limits m_limits;
    QTimer m_headTimer;
    QTimer m_connectTimer;
    bool m_relaying = false;   // the request went upstream; bytes now flow both ways
    bool m_refused = false;    // answered or closed without going upstream
    bool m_clientDone = false; // the client closed and everything it sent was passed on
    bool m_serverDone = false; // the upstream closed and everything it sent was passed on
    bool m_finished = false;
};

// The local forward proxy on 127.0.0.1, and the desktop's proxy setting pointing at it. The
// listener accepts on a thread of its own and hands each client to one of a few worker threads
// in turn; a connection is created, served and deleted on its worker, and its log lines reach
// requestLogged on the server's thread.
class ProxyServer : public QObject
{
    Q_OBJECT
public:
    // The process-wide server, created on the application thread's side and never destroyed.
    static ProxyServer *getInstance();

    explicit ProxyServer(QObject *parent = nullptr);
    ~ProxyServer() override;

    void setDomainFilter(DomainFilterManager *filter);
    bool isRunning() const;
    // Listens on 127.0.0.1 at the port (0: any free port, see port()). A running server fails.
    bool start(int port);
    // Closes the listener and every connection, ends the worker threads and puts the desktop
    // proxy setting back; nothing when the server is not running.
    void stop();
    // The port of the last start.
    int port() const { return m_port; }
    // Why the last start failed (the listener's error text); empty after a successful one.
    QString errorString() const { return m_errorString; }
    // Client connections held, counted from their acceptance until their worker has closed
    // them; at most the connection limit of the last start.
    int connectionCount() const { return m_connectionCount.load(); }

signals:
    void statusChanged(bool running);
    void requestLogged(const QString &request);

public slots:
    void setSystemProxy(bool enabled);

private:
    friend class ProxyListener;
    // On the listener's thread: admits the client within the limit and hands it to a worker.
    void takeConnection(ProxyListener &listener, qintptr descriptor);
    void drainNotes(ProxyOutbox &outbox, quint64 run);
    void connectionEnded(quint64 run);

    DomainFilterManager *m_domainFilter = nullptr;
    // The threads of the running server: the listener's, which accepts, and the workers. This
    // thread starts and joins them.
    ProxyWorker *m_acceptor = nullptr;
    ProxyListener *m_listener = nullptr; // lives on m_acceptor's thread while running
    QList<ProxyWorker *> m_workers;
    // Clients held: raised on the listener's thread when one is admitted, lowered on this one
    // once its worker has told every log line of it. Only this thread's lowering lets a new
    // client in, so the count never falls short of the clients held.
    std::atomic<int> m_connectionCount{0};
    // The limit was reached and logged since the count last fell.
    std::atomic<bool> m_limitReported{false};
    quint64 m_run = 0; // the run whose ends count; an end told after a stop belongs to none
    int m_port = 8080;
    bool m_isRunning = false;
    QString m_errorString;

    ProxyConnection::Limits m_limits;
    int m_connectionLimit = 256;
    bool m_systemProxyOn = false;
};
