#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QJsonDocument;

namespace grpc {
class Channel;
}

// The recogniser of Google Cloud Speech-to-Text v1: bidirectional streaming recognition over
// gRPC (TLS, with JWT credentials made from a service-account key). The first request of each
// call carries the recognition settings, every further one audio only; each response becomes
// the shared result JSON {"code": "200", "data": {"type", "recognizeText"}}, parsed by
// OnTextMessageReceived.
//
// The engine stays on the thread that made it. One worker of its own opens the calls and
// writes to them in order (the configuration, audio, the half-close), each write waited for. The
// calls use the library's callback interface: responses are read, and results reported, on the
// library's thread that received them, with no thread blocked in a read. A stop on a connected,
// idle engine half-closes at once without waiting for the worker (the half-close does not
// block). A new call cancels the previous one and waits for its end first; destruction cancels
// the current call, joins the worker and waits for the call's end.
//
// The service endpoint is the installation setting "GoogleSpeechEndpoint" of
// "config/engine_defaults.ini" (default "speech.googleapis.com:443"); an HTTP proxy named by the
// environment variable "GRPC_PROXY" is handed to the channel. The connection must be up within
// "/Debug/AsrConnectTimeoutMs"; audio waiting for it is capped at "/Debug/AsrPendingLimit" chunks.
class GoogleEngine : public IAsrEngine
{
    Q_OBJECT
public:
    // connectionState
    static constexpr int kNotConnected = 0;
    static constexpr int kConnecting = 2;
    static constexpr int kConnected = 3;
    static const char *const kDefaultEndpoint;

    // One result JSON as OnTextMessageReceived reads it.
    struct ResultMessage
    {
        bool accepted = false; // an object whose "code" is "200" or 200
        bool isObject = false;
        int type = 0;
        QString text;
    };

    // credentialsJson: the text of the service-account key file (a secret).
    GoogleEngine(const QString &appId, const QString &credentialsJson, QObject *parent = nullptr);
    ~GoogleEngine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    QString getContent() override;
    QString displayName() override;
    void getEngineState(AsrEngineState &state, bool &isConnected, QString &message) override;

    // The service endpoint: the setting "GoogleSpeechEndpoint", or kDefaultEndpoint.
    static QString endpointSetting();
    // The service's channel as every connection makes it: TLS to the endpoint with JWT
    // credentials of the service-account key, through the HTTP proxy that "GRPC_PROXY" names.
    // Null, with *error set, when the key cannot be used.
    static std::shared_ptr<grpc::Channel> makeChannel(const QString &endpoint, const QString &credentialsJson,
                                                      QString *error);
    // The first request of a call, serialised.
    static QByteArray configRequest(const QString &language, bool punctuation);
    // The result JSON of one serialised response; empty when the response adds no text or the
    // bytes are not a response.
    static QString resultJsonOf(const QByteArray &response);
    static ResultMessage parseResultMessage(const QString &msg);
    // A blank after every ".", ",", "!" and "?".
    static QString spaced(const QString &text);

    QString endpoint() const { return m_endpoint; }
    int connectionState() const { return m_connectionState.load(); }
    bool stopRequested() const { return m_stopRequested.load(); }
    QString lastError() const;
    int pendingCount() const;
    int connectTimeout() const { return m_connectTimeoutMs.load(); }
    void setConnectTimeout(int ms) { m_connectTimeoutMs.store(ms); }
    // How the pause after a backlog request is taken (by default a wait on the worker that
    // destruction cuts short). Set before use.
    void setPause(std::function<void(int ms)> pause) { m_pause = std::move(pause); }
    // Run on the worker before it opens a call, the connection state "connecting" (by default
    // nothing). Set before use.
    void setBeforeCall(std::function<void()> beforeCall) { m_beforeCall = std::move(beforeCall); }

public slots:
    void OnTextMessageReceived(QString msg) override;

private:
    struct Client;
    struct Call;

    void post(std::function<void()> job);
    void workerLoop();
    // The settings are those read by start().
    void connectIdentifyServer(const QString &language, bool punctuation);
    void onResponse(Call *call);
    void callEnded(const std::shared_ptr<Call> &call);
    void googleResultHandle(const QJsonDocument &result);
    void sendAudio(const QByteArray &bytes);
    void halfClose();
    // The half-close of the current call, after what it has queued; false when there is no call
    // or the call has ended.
    bool closeCall();
    QList<QByteArray> takeBacklog(); // audio mutex held: the waiting chunks in batches
    void sendBatches(const QList<QByteArray> &batches);
    void keep(const QByteArray &pcm);
    void pause(int ms);
    bool waitForChannel(QString *error);
    void connectFailed(const QString &message);
    void setLastError(const QString &text);
    std::shared_ptr<Call> currentCall() const;
    // Cancels the call and waits for its end.
    void retire(const std::shared_ptr<Call> &call);

    QString m_credentialsJson;
    QString m_endpoint;
    QString m_lastInterimText; // the current call's responses (one at a time)

    std::atomic<int> m_connectionState{kNotConnected};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_connectTimeoutMs{10000};
    int m_pendingLimit = 1500;
    bool m_dropWarned = false;

    mutable QMutex m_audioMutex; // writeAudio and pendingAudio
    QList<QByteArray> m_pendingAudio;
    QMutex m_connectMutex; // the client and the making of a call
    mutable std::mutex m_errorMutex;
    QString m_lastError;

    std::unique_ptr<Client> m_client; // worker thread
    mutable std::mutex m_callMutex;   // m_call (never held while waiting on the call)
    std::shared_ptr<Call> m_call;
    std::mutex m_writeMutex; // writes, the half-close, Finish and the replacement of the call

    std::function<void(int)> m_pause;
    std::function<void()> m_beforeCall;
    std::mutex m_jobMutex;
    std::condition_variable m_jobWake;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false; // the worker runs a job
    bool m_quit = false;
    std::thread m_worker;
};
