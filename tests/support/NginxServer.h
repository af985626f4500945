#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace KelvarinTest {

// A real nginx serving static files from its own folder for the test's lifetime: plain HTTP on
// a free port of 127.0.0.1 and, optionally, HTTPS on another with a fresh self-signed
// certificate for "localhost" and 127.0.0.1.
class NginxServer
{
public:
    // Whether nginx (and openssl, for TLS) are installed.
    static bool available(bool tls = false);

    NginxServer() = default;
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // Writes a file below the served folder (before or after start).
    bool addFile(const QString &relativePath, const QByteArray &content);
    // A file of size deterministic bytes, written in chunks.
    bool addGeneratedFile(const QString &relativePath, qint64 size);

    // Starts nginx and waits until it accepts connections; false with errorString() on failure.
    bool start(bool tls = false);
    void stop();

    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return m_tlsPort; }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QString tlsUrl(const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_tlsPort).arg(path);
    }
    // The certificate clients must trust for tlsUrl().
    QString certificatePath() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString rootDir() const { return m_dir.filePath(QStringLiteral("www")); }
    QString errorString() const { return m_error; }
    // nginx's error log so far.
    QString errorLog() const;

private:
    bool startOnce(bool tls);
    bool makeCertificate();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QString m_error;
};

} // namespace KelvarinTest
