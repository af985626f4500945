#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AsrEngine/XFResultAssembler.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>

#include <functional>

class AsrSocketSession;
class QWebSocket;

// The recogniser of iFlytek's international streaming dictation: an HMAC-SHA256 signed URL,
// JSON text frames with the request parameters and Base64 audio, and the dictation result
// assembly. Sessions older than the age limit are ended and carried on over a fresh connection.
class XFNationalEngine : public IAsrEngine
{
    Q_OBJECT
public:
    XFNationalEngine(const QString &url, const QString &appId, const QString &appKey,
                     const QString &appSecret, QObject *parent = nullptr);
    ~XFNationalEngine() override;

    static QString hmacSha256Base64(const QByteArray &key, const QByteArray &message);

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    QString getContent() override { return m_result.content(); }
    QString displayName() override;
    void setContext(DeviceContext *context) override { setContextWithProductProxy(context, m_socket); }

    QString buildAuthUrl();
    void initParams();
    // Sends one frame (status 0, 1 or, when last, 2 with empty audio).
    void sendFrame(const QByteArray &chunk, bool last);
    QJsonObject params() const { return m_params; }
    AsrSocketSession *session() const { return m_session; }
    QWebSocket *socket() const { return m_socket; }
    // The time the URL is signed with (tests inject a clock).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

public slots:
    void OnConnected();
    void OnUnConnected();
    void OnTextMessageReceived(QString msg) override;
    void OnError(QAbstractSocket::SocketError error);

private:
    void connectIdentifyServer();

    QJsonObject m_params;
    bool m_firstFrameSent = false;
    QMutex m_connectMutex;
    XFResultAssembler m_result;
    QDateTime m_connectedAt;
    QWebSocket *m_socket = nullptr;        // owned
    AsrSocketSession *m_session = nullptr; // owned
    std::function<QDateTime()> m_now;
};
