#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>

#include <functional>

class AsrSocketSession;
class QWebSocket;

// The recogniser of the AIUI v2 interaction service: a URL signed over host, date and request
// line, JSON text frames with a header, parameters and Base64 audio, and "iat" results whose text
// is a Base64 recognition JSON. One connection per init serves one stream; the service's last
// frame (header.status 2) closes it. The device serial of every frame is the installation setting
// "AiuiV2Sn" of "config/engine_defaults.ini".
class AIUIV2Engine : public IAsrEngine
{
    Q_OBJECT
public:
    struct Frame
    {
        enum Outcome
        {
            NotObject,
            Refused, // header.code neither 0 nor 10000
            Accepted
        };
        Outcome outcome = NotObject;
        int code = 0;
        QString sid;
        int headerStatus = 0;
        bool hasIat = false;
        bool iatIsObject = false; // the decoded iat text is a JSON object
        int iatSeq = 0;
        int iatStatus = 0;
        QString text;         // the recognised text of the frame
        QStringList semantic; // which semantic parts are present (logged by size)
        int ttsBytes = -1;    // decoded length of payload.tts.audio; -1 when absent
    };
    static Frame parseFrame(const QByteArray &message);
    static QString hmacSha256Base64(const QByteArray &key, const QByteArray &message);

    AIUIV2Engine(const QString &url, const QString &appId, const QString &appKey, const QString &appSecret,
                 QObject *parent = nullptr);
    ~AIUIV2Engine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    QString getContent() override { return m_allText + m_sentenceText + m_everyText; }
    QString displayName() override;
    void setContext(DeviceContext *context) override { setContextWithProductProxy(context, m_socket); }

    QString buildAuthUrl();
    QJsonObject buildFrame(const QByteArray &pcm, int status) const;
    // kind 1: audio (status 0 for the first frame of a stream, then 1); 2: the last frame.
    void sendFrame(const QByteArray &pcm, int kind);

    QString deviceSerial() const { return m_deviceSerial; }
    void setDeviceSerial(const QString &serial) { m_deviceSerial = serial; }
    AsrSocketSession *session() const { return m_session; }
    QWebSocket *socket() const { return m_socket; }
    // The time the URL is signed with (tests inject a clock).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

public slots:
    void onConnected();
    void onUnConnected();
    void OnTextMessageReceived(QString msg) override;
    void onError(QAbstractSocket::SocketError error);

private:
    void connectIdentifyServer();

    bool m_firstFrameSent = false;
    QMutex m_connectMutex;
    QString m_everyText;
    QString m_sentenceText;
    QString m_allText;
    QString m_deviceSerial;
    QWebSocket *m_socket = nullptr;        // owned
    AsrSocketSession *m_session = nullptr; // owned
    std::function<QDateTime()> m_now;
};
