#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace KelvarinTest {

// A TCP peer on a free port of 127.0.0.1 that plays a script against the first client: writes
// (each its own write, optionally a pause apart), waits for lines from the client, closes, or
// stays silent. For what real servers never do: split or merged replies, stray bytes, silence.
class ScriptedTcpPeer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedTcpPeer(QObject *parent = nullptr);
    ~ScriptedTcpPeer() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }

    // Script steps, run in order once a client connects.
    void send(const QByteArray &bytes);
    void pause(int msec);
    // Waits until the client has sent one more complete line.
    void expectLine();
    void close();

    bool hasClient() const { return !m_client.isNull(); }
    // Whether every step has run.
    bool scriptDone() const { return m_next >= m_steps.size() && !m_waiting; }
    // Everything the client sent, and its complete lines (without line ends).
    QByteArray received() const { return m_received; }
    QList<QByteArray> receivedLines() const;

private:
    struct Step
    {
        enum Kind
        {
            Send,
            Pause,
            ExpectLine,
            Close
        } kind;
        QByteArray bytes;
        int msec = 0;
    };

    void addStep(const Step &step);
    void runSteps();
    void clientReadyRead();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QList<Step> m_steps;
    int m_next = 0;
    int m_linesWanted = 0;
    bool m_waiting = false;
    QByteArray m_received;
};

} // namespace KelvarinTest
