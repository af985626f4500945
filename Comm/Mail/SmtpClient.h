#pragma once

#include "CommExport.h"
#include "SmtpReplyParser.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

class MimeMessage;
class QTcpSocket;

// Sends MimeMessages to an SMTP server over TCP, TLS from the start (SSL) or STARTTLS, with
// AUTH PLAIN or AUTH LOGIN. Each server reply moves the state machine one step; the waitFor…
// operations run a local event loop until the wanted signal, an error or their time-out.
class COMM_EXPORT SmtpClient : public QObject
{
    Q_OBJECT
public:
    enum ConnectionType
    {
        TcpConnection = 0,
        SslConnection = 1,
        TlsConnection = 2
    };
    Q_ENUM(ConnectionType)

    enum AuthMethod
    {
        AuthPlain = 0,
        AuthLogin = 1
    };
    Q_ENUM(AuthMethod)

    enum SmtpError
    {
        ConnectionTimeoutError = 0,
        ResponseTimeoutError = 1,
        AuthenticationError = 2,
        MailSendingError = 3,
        ServerError = 4,
        ClientError = 5,
        SocketError = 6
    };
    Q_ENUM(SmtpError)

    enum ClientState
    {
        UnconnectedState = 0,
        ConnectingState = 1,
        ConnectedState = 2,
        ReadyState = 3,
        AuthenticatingState = 4,
        MailSendingState = 5,
        DisconnectingState = 6,
        ResetState = 7,

        _EHLO_State = 50,
        _TLS_State = 51,
        _READY_Connected = 52,
        _READY_Authenticated = 53,
        _READY_MailSent = 54,
        _READY_Encrypted = 55,

        _TLS_0_STARTTLS = 60,
        _TLS_1_ENCRYPT = 61,
        _TLS_2_EHLO = 62,

        _AUTH_PLAIN_0 = 70,
        _AUTH_LOGIN_0 = 71,
        _AUTH_LOGIN_1_USER = 72,
        _AUTH_LOGIN_2_PASS = 73,

        _MAIL_0_FROM = 81,
        _MAIL_1_RCPT_INIT = 82,
        _MAIL_2_RCPT = 83,
        _MAIL_3_DATA = 84,
        _MAIL_4_SEND_DATA = 85
    };
    Q_ENUM(ClientState)

    // Wait used when a waitFor… operation is given a time-out of 0 or less.
    static constexpr int DefaultWaitTimeout = 60000;

    explicit SmtpClient(const QString &host = QStringLiteral("localhost"), int port = 25,
                        ConnectionType connectionType = TcpConnection, QObject *parent = nullptr);
    ~SmtpClient() override;

    const QString &getHost() const;
    int getPort() const;
    ConnectionType getConnectionType() const;
    const QString &getName() const;
    void setName(const QString &name);
    const QString &getResponseText() const;
    int getResponseCode() const;
    QTcpSocket *getSocket();
    ClientState getState() const;
    // Credentials waiting for authentication; empty once authenticated.
    const QString &getUser() const;
    bool hasPassword() const;
    int getDefaultWaitTimeout() const;
    void setDefaultWaitTimeout(int msec);

    void connectToHost();
    // Not over TcpConnection: credentials never go out in clear there (AuthenticationError).
    void login(const QString &user, const QString &password, AuthMethod method = AuthPlain);
    // Checks the message (no CR or LF in addresses, names, subject and custom headers, no "<" or
    // ">" in addresses, readable files) before the first command; MailSendingError otherwise.
    void sendMail(MimeMessage *message);
    void quit();
    void reset();

    bool waitForReadyConnected(int msec = 30000);
    bool waitForAuthenticated(int msec = 30000);
    bool waitForMailSent(int msec = 30000);
    bool waitForReset(int msec = 30000);

signals:
    void error(SmtpClient::SmtpError e);
    void stateChanged(SmtpClient::ClientState s);
    void connected();
    void readyConnected();
    void authenticated();
    void mailSent();
    void mailReset();
    void disconnected();

protected slots:
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketError(QAbstractSocket::SocketError error);
    void socketReadyRead();
    void socketEncrypted();

protected:
    void changeState(ClientState state);
    void processResponse();
    void sendMessage(const QString &text);
    void emitError(SmtpClient::SmtpError e);
    bool waitForEvent(int msec, void (SmtpClient::*signal)());
    void setConnectionType(ConnectionType type);
    void login();

private:
    // Logs and writes one command; secret commands are logged masked.
    void writeCommand(const QByteArray &command, bool secret = false);
    void sendNextRecipient();
    void sendData();
    QString checkMessage(const MimeMessage *message) const;

    QTcpSocket *m_socket = nullptr;
    QString m_host;
    int m_port;
    ConnectionType m_connectionType = TcpConnection;
    QString m_name = QStringLiteral("localhost");
    QString m_user;
    QString m_password;
    AuthMethod m_authMethod = AuthPlain;
    QString m_responseText;
    int m_responseCode = 0;
    SmtpReplyParser m_replies;
    ClientState m_state = UnconnectedState;
    bool m_isReadyConnected = false;
    bool m_isAuthenticated = false;
    bool m_isMailSent = false;
    bool m_isReset = false;
    int m_defaultWaitTimeout = DefaultWaitTimeout;

    MimeMessage *m_message = nullptr;
    int m_rcptType = 0;
    int m_rcptIndex = 0;
};
