#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <functional>

class QWebSocket;

// The session discipline every WebSocket recogniser shares: audio written before the connection
// is up (or while the service closes a session) is kept and sent, in order, once it is; the
// backlog goes out paced (later chunks each push one backlog chunk out as they arrive, so the
// backlog empties); a session older than the age limit is ended and carried on by a fresh
// connection without losing or repeating audio. A run ended while the previous session closes is
// sent, with its end, over the next connection.
//
// The session lives on the socket's thread (the GUI thread) and makes every socket call there.
// writeAudio, finish, clear and open may be called from any thread: each is queued to that
// thread in call order, so an end frame never overtakes audio written before it. Each chunk is
// copied when written (a producer's chunk may be a view of its own buffer).
//
// The engine supplies how to open its connection and how its frames look (Hooks); the session
// sets the engine's moduleAction (ToStart when opening, NoAction on connected and disconnected,
// ToStop when the end frame is sent) and emits the engine's sessionClosed when a session it ended
// is over. finish sets the engine's run work (IAsrEngine::beginRunEnd); once the run's audio and
// end are answered, or its connection failed or timed out (the rest of the run is then dropped),
// the session clears it and emits the engine's runEnded. A run that makes no progress within the
// engine's run-end bound is abandoned: the connection is aborted and its rest dropped. Engines still connect their own socket slots for results,
// errors and logs.
class AsrSocketSession : public QObject
{
    Q_OBJECT
public:
    // Runs a step after a delay on the session's thread (by default a timer).
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;

    struct Hooks
    {
        std::function<void()> open;                        // opens the socket (URL, headers ...)
        std::function<void(const QByteArray &)> sendAudio; // sends one chunk as the service wants it
        std::function<void()> sendEnd;                     // sends the end frame
    };

    // Takes the settings "/Debug/AsrConnectTimeoutMs", "/Debug/AsrCloseTimeoutMs" and
    // "/Debug/AsrPendingLimit"; no age limit until setSessionAgeLimit. The socket is not owned.
    AsrSocketSession(IAsrEngine *engine, QWebSocket *socket, Hooks hooks, QObject *parent = nullptr);
    ~AsrSocketSession() override;

    // Seconds after which a connected session is ended and reopened at the next chunk; 0: none.
    void setSessionAgeLimit(int seconds) { m_ageLimitSec = seconds; }
    // Whether audio or an end written while no connection is up opens one (the default). Without
    // it the session waits for open(); an end written meanwhile is kept and sent after the
    // backlog once the connection is up. Either way, a connection the service closed in the
    // middle of a run is reopened for the rest of the run.
    void setOpensOnAudio(bool opens) { m_opensOnAudio = opens; }
    bool opensOnAudio() const { return m_opensOnAudio; }
    // Whether a connection takes audio only after the service said it is ready (markReady):
    // until then audio and an end are kept, without the backlog warning. Off by default.
    void setHoldsUntilReady(bool holds)
    {
        m_holdsUntilReady = holds;
        m_ready = !holds;
    }
    bool holdsUntilReady() const { return m_holdsUntilReady; }
    // Pause between the chunks of a backlog (40 ms unless an engine says otherwise).
    void setPaceInterval(int ms) { m_paceInterval = ms; }
    int paceInterval() const { return m_paceInterval; }
    // How the pacer's ticks are taken (tests drive them by hand).
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    // Monotonic milliseconds for the session age (tests inject a clock).
    void setClock(std::function<qint64()> msecs) { m_clock = std::move(msecs); }
    // How long an opening connection may take, and how long the service may take to close
    // after the end frame, before the socket is aborted and the module returns to NoAction.
    void setConnectTimeout(int ms) { m_connectTimer.setInterval(ms); }
    void setCloseTimeout(int ms) { m_closeTimer.setInterval(ms); }
    int connectTimeout() const { return m_connectTimer.interval(); }
    int closeTimeout() const { return m_closeTimer.interval(); }
    // Most chunks kept while no connection takes them; later ones are dropped (one WARN line).
    void setPendingLimit(int chunks) { m_pendingLimit = qMax(chunks, 1); }
    int pendingLimit() const { return m_pendingLimit; }

    // Any thread.
    void writeAudio(const QByteArray &pcm);
    // Ends the session after everything written before: the end frame follows the backlog.
    void finish();
    // Forgets the buffered audio and a pending end.
    void clear();
    // Opens the connection (ToStart) unless it is open or opening.
    void open();
    // The service of the current connection takes audio now: the backlog (and a kept end) goes
    // out, paced. Every new connection starts not ready when the session holds until ready.
    void markReady();

    // Socket thread.
    // For the engine's socket error slot: whether the error deserves its line. Of a run of failed
    // opens only the first does; the run's count is logged when a connection comes up or the
    // session ends.
    bool logsError();
    int pendingCount() const { return m_pending.size(); }
    bool isPacing() const { return m_pacing; }
    bool isReady() const { return m_ready; }

signals:
    // The session was ended because of its age (the end frame has been sent).
    void sessionAgeReached();

private:
    void handleChunk(const QByteArray &chunk);
    void handleFinish();
    void startOpen();
    void sendEndFrame();
    void keep(const QByteArray &chunk);
    // Ends a run of dropped chunks: their count is logged, and the next drop warns again.
    void endDropRun();
    // Ends a run of chunks kept beyond the backlog warning: their count is logged.
    void endBacklogRun();
    // Ends a run of failed opens: their count is logged when there was more than one.
    void endFailedOpens(bool connected);
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onPace();
    void startPacer();
    void stopPacer();
    void scheduleTick();
    void onConnectTimeout();
    void onCloseTimeout();
    void post(std::function<void()> job);
    bool isConnected() const;
    // Ends the run that finish began once nothing of it is left to do.
    void settleRun();
    // After a failed or timed-out connection: a stopped run's audio and end can no longer go out.
    void dropRunAfterFailure();
    // At the bound on the run's end: the connection is aborted and what the run still had is
    // dropped; names what was.
    QString abandonRun();

    IAsrEngine *const m_engine;
    QWebSocket *const m_socket;
    const Hooks m_hooks;
    QMutex m_audioMutex;
    QAtomicInt m_queued; // jobs posted and not yet run
    int m_jobDepth = 0;  // posted jobs running (a job's nested event loop may run another)
    QList<QByteArray> m_pending;
    Scheduler m_scheduler;
    int m_paceInterval = 40;
    bool m_pacing = false;
    quint64 m_paceSerial = 0; // a tick of an earlier pacing does nothing
    QTimer m_connectTimer;
    QTimer m_closeTimer;
    std::function<qint64()> m_clock;
    qint64 m_openedAt = 0;
    int m_ageLimitSec = 0;
    int m_pendingLimit = 1500;
    bool m_endRequested = false;
    bool m_reopenAfterClose = false;
    bool m_dropWarned = false;
    int m_dropped = 0;       // chunks dropped since the warning
    int m_backlogChunks = 0; // chunks that came since the backlog warning, its own included
    int m_failedOpens = 0;   // opens that failed since the last connection
    bool m_opening = false;  // an open has begun and neither connected nor failed
    bool m_opensOnAudio = true;
    bool m_runLive = false;       // audio of a run not yet ended came since its end frame
    bool m_reopensForRun = false; // the service closed mid-run: the run's rest opens a connection
    bool m_holdsUntilReady = false;
    bool m_ready = true;
};
