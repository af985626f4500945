#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QMutex>

#include <functional>

class AsrSocketSession;
class QWebSocket;

// The recogniser of iFlytek's real-time long-form transcription: one signed connection opened by
// init, raw PCM as binary messages, {"end":true} to end, and JSON results whose "data" is a JSON
// text. A closed connection stays closed until init; audio and the end wait for it.
class XFLongEngine : public IAsrEngine
{
    Q_OBJECT
public:
    struct Message
    {
        QString code;
        QString action;
        QString text; // every "w" of every "cw" of every "ws" of every cn.st.rt entry
        int type = 0; // cn.st.type: 0 a finished sentence, 1 an intermediate hypothesis
    };
    enum Outcome
    {
        NotObject,
        ServiceError,
        NotResult,
        Result
    };
    static Outcome parseMessage(const QByteArray &message, Message *out);
    // md = MD5 hex of appId + ts; signa = Base64 of HMAC-SHA1(appKey, md).
    static QString md(const QString &appId, const QString &ts);
    static QString signa(const QString &appKey, const QString &md);

    XFLongEngine(const QString &url, const QString &appId, const QString &appKey, QObject *parent = nullptr);
    ~XFLongEngine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    QString getContent() override { return m_interimText; }
    QString displayName() override;
    void setContext(DeviceContext *context) override { setContextWithProductProxy(context, m_socket); }

    QString buildAuthUrl();
    AsrSocketSession *session() const { return m_session; }
    QWebSocket *socket() const { return m_socket; }
    void setClock(std::function<qint64()> unixSeconds) { m_unixSeconds = std::move(unixSeconds); }

public slots:
    void OnConnected();
    void OnUnConnected();
    void OnTextMessageReceived(QString msg) override;
    void OnError(QAbstractSocket::SocketError error);

private:
    void connectIdentifyServer();

    QMutex m_connectMutex;
    QString m_interimText;
    bool m_endAnswered = false; // the end frame's final came: nothing more of the session
    QWebSocket *m_socket = nullptr;        // owned
    AsrSocketSession *m_session = nullptr; // owned
    std::function<qint64()> m_unixSeconds;
};
