#include "SmtpServer.h"

#include "TestMain.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>

namespace KelvarinTest {

namespace SmtpServerDetail {

// Debian's interpreter, which has python3-aiosmtpd, whatever else is first on PATH.
const QString python = QStringLiteral("/usr/bin/python3");

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QString scriptPath()
{
    return sourceDir() + QStringLiteral("/tests/support/smtp_server.py");
}

} // namespace SmtpServerDetail

bool SmtpServer::available()
{
    if (!QFileInfo::exists(SmtpServerDetail::python) ||
        QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return false;
    QProcess probe;
    probe.start(SmtpServerDetail::python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

SmtpServer::~SmtpServer()
{
    stop();
}

bool SmtpServer::makeCertificate()
{
    if (!m_certificate.isNull())
        return true;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                   QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), m_dir.filePath(QStringLiteral("cert.pem"))});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl req failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("cert.pem")), QSsl::Pem);
    if (certificates.isEmpty()) {
        m_error = QStringLiteral("no certificate written");
        return false;
    }
    m_certificate = certificates.first();
    return true;
}

bool SmtpServer::start()
{
    return start(Options());
}

bool SmtpServer::start(const Options &options)
{
    if (!available()) {
        m_error = QStringLiteral("python3-aiosmtpd or openssl is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (options.mode != Plain && !makeCertificate())
        return false;
    // Another process may take the probed port first: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(options))
            return true;
        stop();
    }
    return false;
}

bool SmtpServer::startOnce(const Options &options)
{
    m_port = SmtpServerDetail::freeLoopbackPort();
    m_pending.clear();
    m_sessions.clear();
    m_ready = false;
    static const char *const modes[] = {"plain", "starttls", "ssl"};
    static const char *const dataReplies[] = {"250", "451", "close"};
    QStringList arguments{SmtpServerDetail::scriptPath(),
                          QStringLiteral("--port"),
                          QString::number(m_port),
                          QStringLiteral("--mode"),
                          QString::fromLatin1(modes[options.mode]),
                          QStringLiteral("--data-reply"),
                          QString::fromLatin1(dataReplies[options.dataReply])};
    if (options.mode != Plain) {
        arguments << QStringLiteral("--cert") << m_dir.filePath(QStringLiteral("cert.pem"))
                  << QStringLiteral("--key") << m_dir.filePath(QStringLiteral("key.pem"));
    }
    // The credentials go through the environment, not the command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SMTP_TEST_USER"), QString::fromUtf8(options.user));
    environment.insert(QStringLiteral("SMTP_TEST_PASSWORD"), QString::fromUtf8(options.password));
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    for (const QString &address : options.refusedRecipients)
        arguments << QStringLiteral("--refuse-rcpt") << address;

    m_process.start(SmtpServerDetail::python, arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(20000);
    while (!m_ready && !deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("SMTP server ended: ") + output();
            return false;
        }
        m_process.waitForReadyRead(200);
        readEvents();
    }
    if (!m_ready)
        m_error = QStringLiteral("SMTP server does not listen: ") + output();
    return m_ready;
}

void SmtpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    readEvents();
}

void SmtpServer::readEvents()
{
    m_pending += m_process.readAllStandardOutput();
    m_stderr += m_process.readAllStandardError();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QJsonObject event = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        const QString kind = event.value(QStringLiteral("event")).toString();
        if (kind == QLatin1String("ready")) {
            m_ready = true;
            continue;
        }
        const int connection = event.value(QStringLiteral("conn")).toInt();
        int index = 0;
        while (index < m_sessions.size() && m_sessions.at(index).connection != connection)
            ++index;
        if (index == m_sessions.size()) {
            Session session;
            session.connection = connection;
            m_sessions.append(session);
        }
        Session &session = m_sessions[index];
        if (kind == QLatin1String("ehlo")) {
            session.ehloName = event.value(QStringLiteral("name")).toString();
            session.ehloOverTls = event.value(QStringLiteral("tls")).toBool();
            ++session.ehloCount;
        } else if (kind == QLatin1String("auth")) {
            session.authMechanism = event.value(QStringLiteral("mechanism")).toString();
            session.auth = event.value(QStringLiteral("success")).toBool() ? 1 : 0;
        } else if (kind == QLatin1String("mail")) {
            session.mailFrom = event.value(QStringLiteral("address")).toString();
        } else if (kind == QLatin1String("rcpt")) {
            session.recipients << event.value(QStringLiteral("address")).toString();
        } else if (kind == QLatin1String("data")) {
            session.data << QByteArray::fromBase64(event.value(QStringLiteral("data")).toString().toLatin1());
        }
    }
}

QList<SmtpServer::Session> SmtpServer::sessions()
{
    readEvents();
    return m_sessions;
}

QString SmtpServer::output()
{
    readEvents();
    return QString::fromLocal8Bit(m_stderr);
}

} // namespace KelvarinTest
