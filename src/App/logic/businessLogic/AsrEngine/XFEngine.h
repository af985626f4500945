#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AsrEngine/XFResultAssembler.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>

class AsrSocketSession;
class QWebSocket;

// The iFlytek streaming dictation recogniser ("iat"): one WebSocket whose URL carries an
// HMAC-SHA256 signature; each chunk goes as a JSON frame {"common", "business", "data"} with the
// PCM in Base64; word lists come back and are assembled into sentences, with dynamic correction
// ("wpgs") when the device's settings ask for it. Sessions older than the age limit are ended
// and carried on over a fresh connection, keeping the texts.
class XFEngine : public IAsrEngine
{
    Q_OBJECT
public:
    // appKey is the service's API key, appSecret its API secret.
    XFEngine(const QString &url, const QString &appId, const QString &appKey, const QString &appSecret,
             QObject *parent = nullptr);
    ~XFEngine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    QString getContent() override;
    QString displayName() override;
    void setContext(DeviceContext *context) override;
    void setProxy(const QString &proxy) override;

    // The service URL with the signed query ("authorization", "host", "date", every value
    // percent-encoded) for the current time, or for the given one.
    QString buildAuthUrl() const;
    QString buildAuthUrl(const QDateTime &time) const;

    // The frame template of the current connection.
    QJsonObject params() const { return m_params; }
    AsrSocketSession *session() const { return m_session; }
    QWebSocket *socket() const { return m_socket; }
    QDateTime connectedAt() const { return m_connectedAt; }

public slots:
    void OnConnected();
    void OnUnConnected();
    void OnTextMessageReceived(QString msg) override;
    void OnError(QAbstractSocket::SocketError error);

protected:
    QWebSocket *webSocket() const override { return m_socket; }

private:
    // Opens the connection on the signed URL (the session's open step; socket thread).
    void connectIdentifyServer();
    void initParams();
    // kind 1: an audio chunk; kind 2: the end frame (empty audio).
    void sendFrame(const QByteArray &pcm, int kind);

    QMutex m_connectMutex;
    int m_refusedOpens = 0;     // connection attempts refused for want of a usable URL
    XFResultAssembler m_result; // everyText, allText
    QDateTime m_connectedAt;
    QWebSocket *m_socket = nullptr;        // owned
    AsrSocketSession *m_session = nullptr; // owned; keeps the pending audio
    QJsonObject m_params;
    bool m_firstFrameSent = false;
};
