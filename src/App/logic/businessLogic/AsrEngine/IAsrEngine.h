#pragma once

#include "config/Engines.h"
#include "device/ContextContainer.h"

#include <QAbstractSocket>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class EngineConfig;
class IAsrEngine;
class QNetworkProxy;
class QTimer;
class QWebSocket;

// One recognition event.
struct AsrResult
{
    QString text;       // the current hypothesis, or the sentence just finished
    QString finishText; // what this event finalises
    bool isCorrectFinish = false;
    int isFinish = -1; // 1 end of an utterance or stream; 0 or -1 otherwise (per engine)
    QString content;   // the session's whole text, where the engine fills it

    // ",text : …,finishText : …,isCorrectFinish : true,isFinish : 1" (content is not logged).
    QString logText() const;
};
Q_DECLARE_METATYPE(AsrResult)

// The result receiver an engine owns (and deletes with itself).
class IAsrCallback : public ContextContainer
{
public:
    virtual void onAsrResult(IAsrEngine *engine, const AsrResult &result) = 0;
};

// The base of every speech recogniser: the device function hands it 16 kHz mono 16-bit PCM and
// receives AsrResult records through handleResult and the callback.
//
// Calling order: factory -> setContext -> init -> setCallback -> per use start, writeAudio...,
// stop. Engines live on the GUI thread; writeAudio is called on the audio producer's thread.
// The WebSocket engines run their connection through one AsrSocketSession.
class IAsrEngine : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    enum AsrEngineState
    {
        Unknown = 0,
        Connected = 1,
        Disconnected = 2,
        Speeking = 3,
        Error = 4
    };
    Q_ENUM(AsrEngineState)

    // The pending action of the recognition module.
    enum AsrModuleAction
    {
        ToStop = 0,  // end frame sent, waiting for the service to close
        ToStart = 1, // connection being opened
        NoAction = 2 // idle or connected
    };
    Q_ENUM(AsrModuleAction)

    IAsrEngine(const QString &url, const QString &appId, const QString &appKey, const QString &appSecret,
               Engines::EngineType engineType, QObject *parent = nullptr);
    // Deletes the callback and the proxy and ends the state check; the socket is the subclass's.
    ~IAsrEngine() override;

    // Registers "IAsrEngine::AsrEngineState" and "AsrResult" for queued signals (start-up).
    static void registerMetaTypes();

    virtual void init() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void clean() = 0;
    virtual void writeAudio(const QByteArray &pcm) = 0;
    virtual QString getContent() = 0;
    // The engine owns the callback from now on (a previous one is deleted).
    virtual void setCallback(IAsrCallback *callback);
    virtual QString displayName() = 0;
    virtual void getEngineState(AsrEngineState &state, bool &isConnected, QString &message);

    // Creates the engine's WebSocket (the caller owns it) with the custom-proxy rule: no proxy at
    // all unless "/Setting/UseCustomProxy"; then the valid custom proxy, made once per engine.
    // TLS errors on it are never ignored.
    QWebSocket *createWebSocket(const QString &origin);
    // The server user id left-padded with "0" to 32 characters, cached once known.
    QString authId();
    static QString randomId(int length);
    // Whether dynamic correction ("wpgs") is asked for.
    bool wpgsEnabled() const;
    Engines::EngineType engineType() const { return m_engineType; }
    // The service URL and credentials the engine was made with.
    QString url() const { return m_url; }
    QString appId() const { return m_appId; }
    QString appKey() const { return m_appKey; }
    QString appSecret() const { return m_appSecret; }
    EngineConfig *languageSetting() const { return m_languageSetting; }
    void setLanguageSetting(EngineConfig *entry) { m_languageSetting = entry; }
    IAsrCallback *callback() const { return m_callback; }
    // The custom or product proxy the engine's socket uses; null when it has none.
    QNetworkProxy *proxy() const { return m_proxy; }

    // The HTTP proxy of a test connection: "host" or "host:port" (decimal; 3128 without a port,
    // 0 when unreadable), no user or password; the socket then uses nothing else. An empty text
    // changes nothing. The text is read back by proxyText.
    virtual void setProxy(const QString &proxy);
    QString proxyText() const { return m_proxyText; }
    // The proxy of a setProxy text (see there); NoProxy for an empty one.
    static QNetworkProxy proxyFromText(const QString &proxy);
    // The socket connects directly, whatever the custom-proxy setting (test engines).
    void useDirectConnection();
    // Closes the connection with code 1000 and no reason.
    virtual void close();
    // The language parameter of the next session (the AIUI engine's "scene" where no device
    // settings give one).
    void setLanguageParam(const QString &param) { m_languageParam = param; }
    QString languageParam() const { return m_languageParam; }
    int reconnectInterval() const { return m_reconnectInterval; }
    bool stateCheckEnabled() const { return m_stateCheckTimer != nullptr; }
    int stateCheckInterval() const;

    AsrModuleAction moduleAction() const { return m_moduleAction.load(); }
    // For the engine and its session.
    void setModuleAction(AsrModuleAction action) { m_moduleAction.store(action); }
    // Whether the run that stop ended still has work: audio or its end to send, a connection
    // opening, the service's answer to the end. Set by stop, cleared (with runEnded) by the
    // engine or its session once that session is over.
    bool hasRunWork() const { return m_runWork.load(); }
    void setRunWork(bool work) { m_runWork.store(work); }
    // Clears the run work and emits runEnded, once per run (any thread).
    void reportRunEnded()
    {
        if (m_runWork.exchange(false))
            emit runEnded();
    }

    // The bound on a stopped run's end. A stop sets the run work (beginRunEnd) and programs the
    // bound; a run that has made no progress (touchRun) for runEndTimeout ms is ended there as
    // failed: what it still had is dropped (the run abandon of the engine or its session, which
    // names it), one WARN line says so, and runEnded follows. Every recogniser's run thus ends.
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;
    // Sets the run work and programs the bound (any thread; the bound runs on the engine's).
    void beginRunEnd();
    // The stopped run moved on (audio or its end sent, a connection up, a result): its bound
    // counts from its next check again. Any thread.
    void touchRun() { m_runProgress.store(true); }
    // "/Debug/AsrRunEndTimeoutMs" unless set.
    void setRunEndTimeout(int ms) { m_runEndTimeoutMs = ms; }
    int runEndTimeout() const { return m_runEndTimeoutMs; }
    // How the bound's step is taken (by default a timer bound to the engine; tests drive it).
    void setRunEndScheduler(Scheduler scheduler) { m_runEndScheduler = std::move(scheduler); }
    // What the bound calls on the engine's thread before it ends the run: drops the run's
    // connection and what waits for it, and names what was dropped for the log line.
    void setRunAbandon(std::function<QString()> abandon) { m_runAbandon = std::move(abandon); }

    // The service URL as the user wants it: "wss://" becomes "ws://" only when the user set
    // "/Setting/bNoWss"; nothing in the engines changes that setting.
    static QString serviceUrl(const QString &url);

    static QString moduleActionName(AsrModuleAction action);
    static QString socketStateName(QAbstractSocket::SocketState state);
    static QString socketErrorName(QAbstractSocket::SocketError error);

signals:
    void handleResult(AsrResult result);
    void error(QString from, QString msg);
    void stateChange(IAsrEngine::AsrEngineState state, QString msg);
    void stateCheckCompleted(IAsrEngine::AsrEngineState state, bool isConnected, QString message);
    // The socket's connection is open (after the engine's "connected" line).
    void connected();
    // The socket is closed, also after a connection attempt that failed (after "disconnected").
    void disconnected();
    // The session that an end frame closed is over (the service closed it, or it was aborted after
    // the close time-out): no result of it follows.
    void sessionClosed();
    // The run that stop ended has nothing left: its session closed, failed or timed out, or
    // there was nothing to send. No result of it follows.
    void runEnded();

public slots:
    virtual void OnTextMessageReceived(QString msg) = 0;
    // Runs on the application's thread; a call from another thread is handed over, queued.
    void enableStateCheck(bool enable, int interval);
    void enableStateCheck(bool enable) { enableStateCheck(enable, 5000); }

protected:
    // The engine's WebSocket for setProxy, useDirectConnection and close; none by default.
    virtual QWebSocket *webSocket() const { return nullptr; }
    // The product-proxy rule of the WebSocket engines' setContext: stores the context and, for a
    // product that uses a proxy in the overseas area, sets "/Setting/ProxyServer" on the socket
    // unless the engine has a proxy already.
    void setContextWithProductProxy(DeviceContext *context, QWebSocket *socket);
    // "连接状态:%1,Socket服务信息:%2,识别模块动作:%3" (with ",出错信息:%4" when errorText is given,
    // redacted: a refusal's reason phrase or a proxy's answer is the server's own text).
    QString socketErrorText(QWebSocket *socket, QAbstractSocket::SocketError error,
                            const QString &errorText = QString()) const;
    // The socket's error text as the log may carry it.
    static QString socketErrorDetail(const QWebSocket *socket);

    QString m_url;
    QString m_appId;
    QString m_appKey;
    QString m_appSecret;
    QString m_authIdCache;
    QString m_proxyText;
    QString m_languageParam;

private:
    void checkState();
    void scheduleRunEndCheck(quint64 serial);
    void checkRunEnd(quint64 serial);

    std::atomic<AsrModuleAction> m_moduleAction{NoAction};
    std::atomic<bool> m_runWork{false};
    std::atomic<bool> m_runProgress{false};
    std::atomic<quint64> m_runSerial{0}; // counts the stops; a bound of an earlier run does nothing
    int m_runEndTimeoutMs = 15000;
    Scheduler m_runEndScheduler;
    std::function<QString()> m_runAbandon;
    const Engines::EngineType m_engineType;
    EngineConfig *m_languageSetting = nullptr; // not owned
    IAsrCallback *m_callback = nullptr;        // owned
    QNetworkProxy *m_proxy = nullptr;          // owned
    int m_reconnectInterval = 58;
    QTimer *m_stateCheckTimer = nullptr; // owned; lives on the application's thread
};
