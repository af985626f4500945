#include "SocatUdpReceiver.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

#include <pwd.h>

namespace KelvarinTest {

SocatUdpReceiver::~SocatUdpReceiver()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SocatUdpReceiver::start(quint16 port, int timeoutMs)
{
    return startUntil(QStringLiteral("UDP-RECV:%1,bind=127.0.0.1").arg(port), false, timeoutMs);
}

bool SocatUdpReceiver::startTcp(quint16 port, int timeoutMs)
{
    return startUntil(QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port), true, timeoutMs);
}

bool SocatUdpReceiver::startConnected(quint16 port, quint16 peerPort, int timeoutMs)
{
    return startUntil(
        QStringLiteral("UDP-CONNECT:127.0.0.1:%1,bind=127.0.0.1:%2,reuseaddr").arg(peerPort).arg(port), false,
        timeoutMs);
}

bool SocatUdpReceiver::startUntil(const QString &address, bool tcp, int timeoutMs)
{
    // A fixed port may be held for a moment by a test of another build on this machine: a bind
    // that finds it in use is tried again until the time-out.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (startOnce(address, tcp, deadline))
            return true;
        if (!m_error.contains(QLatin1String("Address already in use")) || deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
}

bool SocatUdpReceiver::startOnce(const QString &address, bool tcp, const QDeadlineTimer &deadline)
{
    // -d -d announces "starting data transfer loop" once the UDP socket is bound, "listening on"
    // once the TCP socket listens.
    QStringList arguments{QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("-u"), address,
                          QStringLiteral("STDOUT")};
    const QByteArray ready =
        tcp ? QByteArrayLiteral("listening on") : QByteArrayLiteral("starting data transfer loop");
    QString program = QStringLiteral("socat");
    if (!m_user.isEmpty()) {
        const passwd *entry = ::getpwnam(m_user.toLocal8Bit().constData());
        if (!entry) {
            m_error = QStringLiteral("no user ") + m_user;
            return false;
        }
        arguments = QStringList{QStringLiteral("--reuid=%1").arg(entry->pw_uid),
                                QStringLiteral("--regid=%1").arg(entry->pw_gid),
                                QStringLiteral("--clear-groups"), program} +
                    arguments;
        program = QStringLiteral("setpriv");
    }
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime())))) {
        m_error = m_process.errorString();
        return false;
    }
    QByteArray log;
    while (!log.contains(ready)) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QString::fromUtf8(log + m_process.readAllStandardError());
            if (m_process.state() != QProcess::NotRunning) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
            return false;
        }
        m_process.waitForReadyRead(100);
        log += m_process.readAllStandardError();
    }
    return true;
}

QByteArray SocatUdpReceiver::received()
{
    m_received += m_process.readAllStandardOutput();
    return m_received;
}

bool SocatUdpReceiver::waitForBytes(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (received().size() < count) {
        if (deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(50);
        QCoreApplication::processEvents();
    }
    return true;
}

QByteArray SocatUdpReceiver::iconvToUtf8(const QByteArray &bytes, const QByteArray &codePage)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QString::fromLatin1(codePage),
                                          QStringLiteral("-t"), QStringLiteral("UTF-8")});
    if (!iconv.waitForStarted(15000))
        return QByteArray();
    iconv.write(bytes);
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished(15000) || iconv.exitCode() != 0)
        return QByteArray();
    return iconv.readAllStandardOutput();
}

} // namespace KelvarinTest
