#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QJsonObject>
#include <QMutex>

class AsrSocketSession;
class QWebSocket;

// The recogniser of a FunASR server in its "2pass" mode: a JSON start frame, raw PCM as binary
// frames and {"is_speaking":false} to end; the server answers with fast online pieces and
// punctuated offline sentences. Sessions older than the age limit are ended and carried on over
// a fresh connection; once the end frame has gone out the engine closes the connection itself
// when the offline result has arrived (the server need not close it).
class FunASREngine : public IAsrEngine
{
    Q_OBJECT
public:
    struct Message
    {
        QString text;
        bool isFinal = false; // "is_final", or an offline sentence ("stamp_sents")
    };
    // A message that is not a JSON object reads as an empty one.
    static Message parseMessage(const QByteArray &message);
    // "scheme://host[:port]" of the URL ("wss" kept whatever its case; no port: the scheme's
    // default); path, query and fragment are dropped.
    static QString serverUrlOf(const QString &url);
    static QJsonObject startFrame();
    static QJsonObject endFrame();

    FunASREngine(const QString &url, const QString &appId, const QString &appKey, QObject *parent = nullptr);
    ~FunASREngine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    // The finished sentences followed by the online pieces of the sentence in progress.
    QString getContent() override;
    QString displayName() override;
    void setContext(DeviceContext *context) override { setContextWithProductProxy(context, m_socket); }

    QString serverUrl() const { return m_serverUrl; }
    QString onlineText() const { return m_onlineText; }
    QString interimText() const { return m_interimText; }
    AsrSocketSession *session() const { return m_session; }
    QWebSocket *socket() const { return m_socket; }

public slots:
    void onConnected();
    void onDisconnected();
    void OnTextMessageReceived(QString msg) override;
    void onBinaryMessageReceived(QByteArray message);
    void onError(QAbstractSocket::SocketError error);

private:
    void connectToServer();
    void initAsrParams();
    void endAsrParams();

    QMutex m_connectMutex;
    int m_receiveCount = 0;
    QString m_serverUrl;
    QString m_onlineText;
    QString m_interimText;
    QString m_sentenceOnline;              // online pieces since the last offline sentence
    QString m_finishedText;                // offline sentences of this session
    QWebSocket *m_socket = nullptr;        // owned
    AsrSocketSession *m_session = nullptr; // owned
};
