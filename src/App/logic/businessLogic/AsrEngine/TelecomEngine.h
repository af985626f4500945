#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AsrEngine/TelecomFrames.h"

#include <QMap>
#include <QMutex>

#include <functional>

class AsrSocketSession;
class QWebSocket;

// The telecom operator's speech service: the connection is signed in its URL (apiKey, appSign,
// traceId, timestamp); after the handshake the service sends 200, the engine answers with the
// start frame, and audio waits until the service's ready message (10000 without data). Audio
// goes as Base64 in JSON frames, the end as {"rec_status":2}. One connection per init.
class TelecomEngine : public IAsrEngine
{
    Q_OBJECT
public:
    // What tells the two telecom recognisers apart besides authentication.
    struct Variant
    {
        QString name; // "TelecomEngine"
        bool inverseTextNormalization = true;
        bool startsOnConnect = false; // start frame on connected, audio without a ready message
        QMap<int, QString> codes;     // log texts of the service codes
        QList<int> refusals;          // codes that refuse the session
    };

    TelecomEngine(const QString &url, const QString &appId, const QString &appKey, const QString &appSecret,
                  QObject *parent = nullptr);
    ~TelecomEngine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    QString getContent() override { return m_interimText; }
    QString displayName() override;
    void setContext(DeviceContext *context) override { setContextWithProductProxy(context, m_socket); }

    // url?apiKey=…&appSign=…&traceId=…&timestamp=…; appSign = SHA-256 hex of
    // "appKey-appSecret-traceId-timestamp".
    QString buildRequestUrl();
    static QString appSign(const QString &appKey, const QString &appSecret, const QString &traceId,
                           const QString &timestamp);
    // Sends the start frame when connected; opens the connection when unconnected.
    void initAsrParams();
    // One audio frame, when connected.
    void sendFrame(const QByteArray &pcm);
    bool serverReady() const;

    AsrSocketSession *session() const { return m_session; }
    QWebSocket *socket() const { return m_socket; }
    void setClock(std::function<qint64()> unixSeconds) { m_unixSeconds = std::move(unixSeconds); }
    const QMap<int, QString> &codeMessages() const { return m_codeMessages; }

public slots:
    void OnConnected();
    void OnUnConnected();
    void OnTextMessageReceived(QString msg) override;
    void OnError(QAbstractSocket::SocketError error);

protected:
    TelecomEngine(const QString &url, const QString &appId, const QString &appKey, const QString &appSecret,
                  Engines::EngineType type, Variant variant, QObject *parent);

    virtual void connectIdentifyServer();
    virtual void handleMessage(const TelecomFrames::Message &m);
    // A session the service refused: `error` once per connection with the code's text.
    void reportRefusal(int code);
    void deliver(const QString &text, bool final);
    virtual void logErrorDetails(const QString &, QAbstractSocket::SocketError) {}
    QString errorSource() const { return m_variant.name + QStringLiteral("识别服务"); }

    const Variant m_variant;
    QMutex m_connectMutex;
    QString m_interimText;
    QMap<int, QString> m_codeMessages;
    QWebSocket *m_socket = nullptr;        // owned
    AsrSocketSession *m_session = nullptr; // owned
    std::function<qint64()> m_unixSeconds;
    bool m_refusalReported = false;
    bool m_endAnswered = false; // the end frame's final came: nothing more of the session

private:
    void setUp();
};
