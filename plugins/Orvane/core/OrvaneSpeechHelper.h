#pragma once

#include "MicrosoftAsrHelperInteface.h"

#include <QAbstractSocket>
#include <QAtomicInt>
#include <QList>
#include <QSslError>

#include <functional>

class QWebSocket;

// Microsoft speech recognition over the service's WebSocket protocol. Each startRecognition opens
// one connection (ending the one before), sends "speech.config" and then every chunk as an audio
// message of one request; stopRecognition sends the empty audio message, and the connection is
// closed when the service ends the turn. The service's hypotheses and final phrases are emitted
// as {"recognizeText", "type"} texts; recognitionEnded follows the turn's end, or the end of a
// connection that carried a recognition.
//
// The operations may be called from any thread: each is handed to the helper's own thread in
// call order, so audio from the audio thread keeps its order and the end follows it (a stop on
// the helper's thread with nothing handed over before it runs at once). A
// certificate that is not trusted ends the recognition; nothing is retried.
class OrvaneSpeechHelper : public MicrosoftAsrHelperInteface
{
    Q_OBJECT
public:
    OrvaneSpeechHelper();
    ~OrvaneSpeechHelper() override;

    void startRecognition() override;
    void stopRecognition() override;
    void writeAudio(const QByteArray &audio) override;
    void configure(const QString &key, const QString &region, const QString &language) override;

    // The helper's thread's view (tests).
    bool isRecognising() const { return m_active; }
    QWebSocket *socket() const { return m_socket; }

private:
    void doStart();
    void doStop();
    void doWrite(const QByteArray &audio);
    void onConnected();
    void onDisconnected();
    void onTextMessage(const QString &message);
    void onError(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError> &errors);
    void sendAudio(const QByteArray &audio);
    void sendEnd();
    void closeSocket();
    // The running recognition is over: recognitionEnded, once.
    void endRecognition();
    void log(int level, const QString &line);
    // Runs the operation on the helper's thread after those handed over before it.
    void handOver(std::function<void()> operation);

    QString m_key;
    QString m_region;
    QString m_language;
    QWebSocket *m_socket = nullptr; // owned
    QString m_requestId;
    QList<QByteArray> m_pending; // audio that came before the connection was up
    bool m_active = false;       // a recognition is running (from start to its connection's end)
    bool m_firstAudio = true;    // the next audio opens with the RIFF header
    bool m_endPending = false;   // stopped before the connection was up
    bool m_endSent = false;
    bool m_inMessage = false; // a service message is being handled
    QAtomicInt m_handedOver;  // operations handed to the helper's thread and not yet run
};
