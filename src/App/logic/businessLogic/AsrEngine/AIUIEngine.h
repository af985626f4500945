#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>

#include <functional>

class AsrSocketSession;
class QWebSocket;

// The recogniser of the AIUI interaction service: the session parameters and a SHA-256 checksum
// travel in the URL, audio goes out as binary PCM messages ended by "--end--", and the service's
// "result" messages are assembled with dynamic correction. It reports its connection state
// through stateChange and stateCheckCompleted.
class AIUIEngine : public IAsrEngine
{
    Q_OBJECT
public:
    // One service message as read by parseMessage.
    struct Message
    {
        QString code;
        QString action;
        bool finished = false; // data.is_finish
        QString resultText;    // every "w" of data.text.ws
        QString pgs;
        bool ls = false;
    };
    enum Outcome
    {
        NotObject,
        ServiceError, // code other than the text "0"
        NotResult,    // action other than "result"
        Result
    };
    static Outcome parseMessage(const QByteArray &message, Message *out);

    AIUIEngine(const QString &url, const QString &appId, const QString &appKey, QObject *parent = nullptr);
    ~AIUIEngine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    QString getContent() override;
    QString displayName() override;
    void getEngineState(AsrEngineState &state, bool &isConnected, QString &message) override;
    void setContext(DeviceContext *context) override { setContextWithProductProxy(context, m_socket); }

    // The signed URL for the current time (rebuilds the session parameters).
    QString buildAuthUrl();
    QJsonObject params() const { return m_params; }
    AsrSocketSession *session() const { return m_session; }
    QWebSocket *socket() const { return m_socket; }
    // Unix seconds for the checksum (tests inject a clock).
    void setClock(std::function<qint64()> unixSeconds) { m_unixSeconds = std::move(unixSeconds); }

public slots:
    void OnTextMessageReceived(QString msg) override;
    void OnConnected();
    void OnUnConnected();
    void OnError(QAbstractSocket::SocketError error);

protected:
    QWebSocket *webSocket() const override { return m_socket; }

private:
    void connectIdentifyServer();
    AsrResult assemble(const Message &message);

    QMutex m_connectMutex;
    QString m_everyText;
    bool m_endAnswered = false; // the end frame's last result came: nothing more of the session
    QString m_allText;
    QDateTime m_connectedAt;
    QWebSocket *m_socket = nullptr;        // owned
    AsrSocketSession *m_session = nullptr; // owned
    QJsonObject m_params;
    std::function<qint64()> m_unixSeconds;
};
