#include "ScriptedTcpPeer.h"

#include <QTimer>

namespace KelvarinTest {

ScriptedTcpPeer::ScriptedTcpPeer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *socket = m_server.nextPendingConnection();
        if (!socket)
            return;
        if (m_client) {
            // One client per script.
            socket->abort();
            socket->deleteLater();
            return;
        }
        m_client = socket;
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedTcpPeer::clientReadyRead);
        runSteps();
    });
}

ScriptedTcpPeer::~ScriptedTcpPeer()
{
    if (m_client)
        m_client->abort();
}

bool ScriptedTcpPeer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedTcpPeer::send(const QByteArray &bytes)
{
    addStep({Step::Send, bytes, 0});
}

void ScriptedTcpPeer::pause(int msec)
{
    addStep({Step::Pause, QByteArray(), msec});
}

void ScriptedTcpPeer::expectLine()
{
    addStep({Step::ExpectLine, QByteArray(), 0});
}

void ScriptedTcpPeer::close()
{
    addStep({Step::Close, QByteArray(), 0});
}

void ScriptedTcpPeer::addStep(const Step &step)
{
    m_steps.append(step);
    if (m_client && !m_waiting && m_next == m_steps.size() - 1)
        runSteps();
}

QList<QByteArray> ScriptedTcpPeer::receivedLines() const
{
    QList<QByteArray> lines;
    int start = 0;
    int end;
    while ((end = m_received.indexOf('\n', start)) >= 0) {
        QByteArray line = m_received.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
        start = end + 1;
    }
    return lines;
}

void ScriptedTcpPeer::runSteps()
{
    while (m_client && !m_waiting && m_next < m_steps.size()) {
        const Step step = m_steps.at(m_next++);
        switch (step.kind) {
        case Step::Send:
            m_client->write(step.bytes);
            m_client->flush();
            break;
        case Step::Pause:
            m_waiting = true;
            QTimer::singleShot(step.msec, this, [this] {
                m_waiting = false;
                runSteps();
            });
            break;
        case Step::ExpectLine:
            ++m_linesWanted;
            if (receivedLines().size() < m_linesWanted)
                m_waiting = true;
            break;
        case Step::Close:
            m_client->disconnectFromHost();
            break;
        }
    }
}

void ScriptedTcpPeer::clientReadyRead()
{
    m_received += m_client->readAll();
    if (m_waiting && m_steps.value(m_next - 1).kind == Step::ExpectLine &&
        receivedLines().size() >= m_linesWanted) {
        m_waiting = false;
        runSteps();
    }
}

} // namespace KelvarinTest
