#pragma once

#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QStringList>

class QWebSocket;

namespace KelvarinTest {

// A WebSocket recogniser for tests of the recogniser base, the work-flow and the dispatcher,
// meant to run against FakeWsServer. It streams each chunk as a binary message and ends a session
// with the text message "--end--"; every text message from the service is read as the shared
// result JSON {"recognizeText": string, "type": 0 or 1} and reported through handleResult and
// the callback. `calls` records init, start, stop and clean in call order.
class FakeAsrEngine : public IAsrEngine
{
    Q_OBJECT
public:
    explicit FakeAsrEngine(const QString &url, QObject *parent = nullptr);
    ~FakeAsrEngine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    QString getContent() override { return m_content; }
    QString displayName() override { return QStringLiteral("FakeAsrEngine"); }
    void setContext(DeviceContext *context) override { setContextWithProductProxy(context, m_socket); }
    void getEngineState(AsrEngineState &state, bool &isConnected, QString &message) override;

    QWebSocket *socket() const { return m_socket; }
    AsrSocketSession *session() const { return m_session; }
    // Makes getEngineState answer with the socket's state (otherwise the base's default).
    void setReportsState(bool reports) { m_reportsState = reports; }

    QStringList calls;
    QStringList errors;    // "from: message" of every error signal
    qint64 audioBytes = 0; // every byte handed to writeAudio
    void setContent(const QString &content) { m_content = content; }

public slots:
    void OnTextMessageReceived(QString msg) override;

private:
    QWebSocket *m_socket = nullptr;
    AsrSocketSession *m_session = nullptr;
    QString m_content;
    bool m_reportsState = false;
};

} // namespace KelvarinTest
