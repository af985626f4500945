#include "SocatUdpReceiver.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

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
    // A fixed port may be held for a moment by a test of another build on this machine: a bind
    // that finds it in use is tried again until the time-out.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (startOnce(port, deadline))
            return true;
        if (!m_error.contains(QLatin1String("Address already in use")) || deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
}

bool SocatUdpReceiver::startOnce(quint16 port, const QDeadlineTimer &deadline)
{
    // -d -d announces "starting data transfer loop" once the socket is bound.
    m_process.start(QStringLiteral("socat"),
                    {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("-u"),
                     QStringLiteral("UDP-RECV:%1,bind=127.0.0.1").arg(port), QStringLiteral("STDOUT")});
    if (!m_process.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime())))) {
        m_error = m_process.errorString();
        return false;
    }
    QByteArray log;
    while (!log.contains("starting data transfer loop")) {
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
