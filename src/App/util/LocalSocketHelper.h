#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QStringList>

class QTimer;

// The client side of the maker's desktop program's local socket "myserver" (in the user's
// runtime folder): greets it with the device's authorisation code, reconnects after errors and
// logs what it receives. Greetings wait until a connection to a peer of our own user is up.
class LocalSocketHelper : public QObject
{
    Q_OBJECT
public:
    // The process-wide helper, living on the GUI thread whatever thread asks first.
    static LocalSocketHelper *instance();
    ~LocalSocketHelper() override;

    // The socket path: "<runtime folder>/myserver".
    static QString serverPath();
    // A compact JSON {auth_code, client_type "windows", client_version}.
    static QByteArray greeting(const QString &authCode);

    // Sends the greeting greetingDelay() ms later; any thread.
    void sendAuthCode(QString authCode);

    int greetingDelay() const { return m_greetingDelayMs; }
    int reconnectInterval() const { return m_reconnectIntervalMs; }
    void setIntervals(int greetingDelayMs, int reconnectIntervalMs);

public slots:
    void rcv_data();
    void connect_success();
    void disconnect_from_server();
    void error_proc(QLocalSocket::LocalSocketError state);
    void reconect_to_server();

private:
    explicit LocalSocketHelper(QObject *parent = nullptr);
    void start();
    void connectIfNeeded();
    void flush();
    bool peerIsOurUser() const;

    QLocalSocket *m_socket = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QList<QByteArray> m_pending;
    bool m_peerChecked = false;
    int m_greetingDelayMs = 1000;
    int m_reconnectIntervalMs = 1000;
};
