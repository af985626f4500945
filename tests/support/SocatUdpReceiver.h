#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

namespace KelvarinTest {

// A real UDP peer: socat receiving datagrams on 127.0.0.1:<port> and writing their bytes to its
// standard output, which this object collects. Fixed ports need a CTest RESOURCE_LOCK.
class SocatUdpReceiver
{
public:
    SocatUdpReceiver() = default;
    ~SocatUdpReceiver();
    SocatUdpReceiver(const SocatUdpReceiver &) = delete;
    SocatUdpReceiver &operator=(const SocatUdpReceiver &) = delete;

    // Starts socat and waits until it receives; false when it could not bind within the time
    // (see errorText). A port in use is tried again until then.
    bool start(quint16 port, int timeoutMs = 15000);
    // As start, for a TCP listener that takes one connection.
    bool startTcp(quint16 port, int timeoutMs = 15000);
    // As start, for a UDP socket that shares the port (SO_REUSEADDR) and is connected to
    // 127.0.0.1:peerPort.
    bool startConnected(quint16 port, quint16 peerPort, int timeoutMs = 15000);
    // Runs socat as that user (setpriv with its own group; needs root); before start.
    void setUser(const QString &user) { m_user = user; }
    // Every byte received so far.
    QByteArray received();
    // Runs the event loop until at least count bytes have arrived; false after timeoutMs.
    bool waitForBytes(int count, int timeoutMs = 15000);
    QString errorText() const { return m_error; }

    // The bytes converted from the code page to UTF-8 by iconv; empty on failure.
    static QByteArray iconvToUtf8(const QByteArray &bytes, const QByteArray &codePage);

private:
    bool startUntil(const QString &address, bool tcp, int timeoutMs);
    bool startOnce(const QString &address, bool tcp, const QDeadlineTimer &deadline);

    QProcess m_process;
    QByteArray m_received;
    QString m_error;
    QString m_user;
};

} // namespace KelvarinTest
