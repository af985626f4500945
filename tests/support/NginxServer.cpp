#include "NginxServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace KelvarinTest {

namespace {

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QString nginxProgram()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    return path;
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(500);
}

} // namespace

bool NginxServer::available(bool tls)
{
    return !nginxProgram().isEmpty() &&
           (!tls || !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty());
}

NginxServer::~NginxServer()
{
    stop();
}

bool NginxServer::addFile(const QString &relativePath, const QByteArray &content)
{
    const QString path = QDir(rootDir()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool NginxServer::addGeneratedFile(const QString &relativePath, qint64 size)
{
    const QString path = QDir(rootDir()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    quint32 state = 0x9e3779b9u;
    for (qint64 written = 0; written < size;) {
        for (char &c : chunk) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        const qint64 n = qMin<qint64>(chunk.size(), size - written);
        if (file.write(chunk.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

bool NginxServer::makeCertificate()
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"),
                   m_dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), certificatePath()});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

bool NginxServer::start(bool tls)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(tls))
            return true;
        stop();
    }
    return false;
}

bool NginxServer::startOnce(bool tls)
{
    if (!available(tls)) {
        m_error = QStringLiteral("nginx or openssl is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QDir(m_dir.path()).mkpath(QStringLiteral("www"));
    QDir(m_dir.path()).mkpath(QStringLiteral("logs"));
    if (tls && !QFileInfo::exists(certificatePath()) && !makeCertificate())
        return false;

    m_port = freePort();
    m_tlsPort = tls ? freePort() : 0;
    // One process without a master, in the foreground, everything inside the temporary folder.
    QByteArray conf = "daemon off;\n"
                      "master_process off;\n"
                      "worker_processes 1;\n"
                      "pid " +
                      m_dir.filePath(QStringLiteral("nginx.pid")).toUtf8() +
                      ";\n"
                      "error_log " +
                      m_dir.filePath(QStringLiteral("logs/error.log")).toUtf8() +
                      " info;\n"
                      "events { worker_connections 256; }\n"
                      "http {\n"
                      "  access_log off;\n"
                      "  default_type application/octet-stream;\n"
                      "  sendfile on;\n"
                      "  keepalive_requests 100000;\n"
                      "  client_body_temp_path " +
                      m_dir.filePath(QStringLiteral("tmp_body")).toUtf8() +
                      ";\n"
                      "  proxy_temp_path " +
                      m_dir.filePath(QStringLiteral("tmp_proxy")).toUtf8() +
                      ";\n"
                      "  fastcgi_temp_path " +
                      m_dir.filePath(QStringLiteral("tmp_fastcgi")).toUtf8() +
                      ";\n"
                      "  uwsgi_temp_path " +
                      m_dir.filePath(QStringLiteral("tmp_uwsgi")).toUtf8() +
                      ";\n"
                      "  scgi_temp_path " +
                      m_dir.filePath(QStringLiteral("tmp_scgi")).toUtf8() +
                      ";\n"
                      "  server {\n"
                      "    listen 127.0.0.1:" +
                      QByteArray::number(m_port) + ";\n";
    if (tls) {
        conf += "    listen 127.0.0.1:" + QByteArray::number(m_tlsPort) +
                " ssl;\n"
                "    ssl_certificate " +
                certificatePath().toUtf8() +
                ";\n"
                "    ssl_certificate_key " +
                m_dir.filePath(QStringLiteral("key.pem")).toUtf8() + ";\n";
    }
    conf += "    root " + rootDir().toUtf8() +
            ";\n"
            "  }\n"
            "}\n";
    const QString confPath = m_dir.filePath(QStringLiteral("nginx.conf"));
    QFile file(confPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(conf) != conf.size()) {
        m_error = QStringLiteral("cannot write ") + confPath;
        return false;
    }
    file.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(nginxProgram(), {QStringLiteral("-p"), m_dir.path(), QStringLiteral("-c"), confPath,
                                     QStringLiteral("-e"), m_dir.filePath(QStringLiteral("logs/error.log"))});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error =
                QStringLiteral("nginx ended: ") + QString::fromLocal8Bit(m_process.readAll()) + errorLog();
            return false;
        }
        if (accepts(m_port) && (!tls || accepts(m_tlsPort)))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("nginx does not listen: ") + errorLog();
    return false;
}

void NginxServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString NginxServer::errorLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("logs/error.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

} // namespace KelvarinTest
