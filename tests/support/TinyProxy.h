#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace KelvarinTest {

// A real tinyproxy forward proxy for the test's lifetime: its own configuration in a temporary
// folder, foreground mode, listening on a free port of 127.0.0.1, optionally with basic auth.
class TinyProxy
{
public:
    // Whether the tinyproxy program is installed.
    static bool available();

    TinyProxy() = default;
    ~TinyProxy();
    TinyProxy(const TinyProxy &) = delete;
    TinyProxy &operator=(const TinyProxy &) = delete;

    // Starts the proxy and waits until it accepts connections; false with errorString() on failure.
    bool start(const QByteArray &user = QByteArray(), const QByteArray &password = QByteArray());
    void stop();

    quint16 port() const { return m_port; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString errorString() const { return m_error; }
    // What the proxy has written so far.
    QString output();

private:
    bool startOnce(const QByteArray &user, const QByteArray &password);

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace KelvarinTest
