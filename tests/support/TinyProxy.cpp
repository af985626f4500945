#include "TinyProxy.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace KelvarinTest {

namespace TinyProxyDetail {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace TinyProxyDetail

bool TinyProxy::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("tinyproxy")).isEmpty();
}

TinyProxy::~TinyProxy()
{
    stop();
}

bool TinyProxy::start(const QByteArray &user, const QByteArray &password)
{
    // Another process may take the probed port first: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(user, password))
            return true;
        stop();
    }
    return false;
}

bool TinyProxy::startOnce(const QByteArray &user, const QByteArray &password)
{
    if (!available()) {
        m_error = QStringLiteral("tinyproxy is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_port = TinyProxyDetail::freeLoopbackPort();
    QByteArray conf = "Port " + QByteArray::number(m_port) +
                      "\n"
                      "Listen 127.0.0.1\n"
                      "Timeout 60\n"
                      "MaxClients 50\n"
                      "Allow 127.0.0.1\n"
                      "LogLevel Info\n";
    if (!user.isEmpty())
        conf += "BasicAuth " + user + ' ' + password + '\n';
    const QString confPath = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(confPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(conf) != conf.size()) {
        m_error = QStringLiteral("cannot write ") + confPath;
        return false;
    }
    file.close();

    m_output.clear();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), confPath});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("tinyproxy ended: ") + output();
            return false;
        }
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("tinyproxy does not listen: ") + output();
    return false;
}

void TinyProxy::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_output += m_process.readAll();
}

QString TinyProxy::output()
{
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

} // namespace KelvarinTest
