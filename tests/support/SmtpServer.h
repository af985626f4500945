#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace KelvarinTest {

// A real SMTP server (Debian's python3-aiosmtpd, tests/support/smtp_server.py) on a free port of
// 127.0.0.1 for the test's lifetime: plain, STARTTLS or implicit TLS with a throw-away certificate
// made by openssl, AUTH PLAIN and LOGIN for one user. It records what each connection sent.
class SmtpServer
{
public:
    enum Mode
    {
        Plain,
        StartTls,
        Ssl
    };
    enum DataReply
    {
        Accept,
        TemporaryFailure,
        CloseConnection
    };

    struct Options
    {
        Mode mode = Plain;
        QByteArray user;
        QByteArray password;
        // Addresses whose RCPT TO is answered 550.
        QStringList refusedRecipients;
        // The answer to the end of the data: 250, 451, or closing the connection.
        DataReply dataReply = Accept;
    };

    // What one connection sent; auth is -1 before any AUTH, then 0 refused or 1 accepted.
    struct Session
    {
        int connection = 0;
        QString ehloName;
        bool ehloOverTls = false;
        int ehloCount = 0;
        QString authMechanism;
        int auth = -1;
        QString mailFrom;
        QStringList recipients;
        QList<QByteArray> data;
    };

    // Whether python3-aiosmtpd and openssl are installed.
    static bool available();

    SmtpServer() = default;
    ~SmtpServer();
    SmtpServer(const SmtpServer &) = delete;
    SmtpServer &operator=(const SmtpServer &) = delete;

    // Starts the server and waits until it listens; false with errorString() on failure.
    bool start();
    bool start(const Options &options);
    void stop();

    quint16 port() const { return m_port; }
    // The server's self-signed certificate (TLS modes), for the client's trusted CAs.
    QSslCertificate certificate() const { return m_certificate; }
    QString errorString() const { return m_error; }
    // Sessions in the order their connections first did something.
    QList<Session> sessions();
    // What the server wrote to stderr so far.
    QString output();

private:
    bool makeCertificate();
    bool startOnce(const Options &options);
    void readEvents();

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_pending;
    QByteArray m_stderr;
    QList<Session> m_sessions;
    QSslCertificate m_certificate;
    quint16 m_port = 0;
    bool m_ready = false;
    QString m_error;
};

} // namespace KelvarinTest
