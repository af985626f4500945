#include "AsrSocketSession.h"

#include "QsLog.h"
#include "config/Configurations.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QWebSocket>

namespace {
// Backlog size from which the connection not being up is logged (once; the run's chunks are counted).
constexpr int backlogWarning = 20;

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

AsrSocketSession::AsrSocketSession(IAsrEngine *engine, QWebSocket *socket, Hooks hooks, QObject *parent)
    : QObject(parent), m_engine(engine), m_socket(socket), m_hooks(std::move(hooks)), m_clock(monotonicMs)
{
    // Bound to the session: a session deleted meanwhile runs no step.
    m_scheduler = [this](int delayMs, std::function<void()> step) {
        QTimer::singleShot(delayMs, this, std::move(step));
    };
    const AppConfig config = Configurations::get()->snapshot();
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(config.asrConnectTimeoutMs);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(config.asrCloseTimeoutMs);
    m_pendingLimit = qMax(config.asrPendingLimit, 1);
    connect(&m_connectTimer, &QTimer::timeout, this, &AsrSocketSession::onConnectTimeout);
    connect(&m_closeTimer, &QTimer::timeout, this, &AsrSocketSession::onCloseTimeout);
    connect(m_socket, &QWebSocket::connected, this, &AsrSocketSession::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &AsrSocketSession::onDisconnected);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &AsrSocketSession::onError);
    // An answer of the service is progress of a stopped run.
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this] { m_engine->touchRun(); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this] { m_engine->touchRun(); });
    m_engine->setRunAbandon([this] { return abandonRun(); });
}

AsrSocketSession::~AsrSocketSession()
{
    m_engine->setRunAbandon({});
    endBacklogRun();
    endFailedOpens(false);
}

void AsrSocketSession::post(std::function<void()> job)
{
    m_queued.fetchAndAddOrdered(1);
    QMetaObject::invokeMethod(
        this,
        [this, job = std::move(job)] {
            m_queued.fetchAndAddOrdered(-1);
            ++m_jobDepth;
            job();
            --m_jobDepth;
            settleRun();
        },
        Qt::QueuedConnection);
}

void AsrSocketSession::settleRun()
{
    if (!m_engine->hasRunWork() || m_queued.loadAcquire() > 0)
        return;
    const bool busy = m_engine->moduleAction() != IAsrEngine::NoAction ||
                      (isConnected() && (!m_pending.isEmpty() || m_endRequested || m_pacing));
    if (busy)
        return;
    m_runLive = false;
    m_reopensForRun = false;
    m_engine->reportRunEnded();
}

void AsrSocketSession::dropRunAfterFailure()
{
    if (!m_engine->hasRunWork())
        return;
    if (!m_pending.isEmpty() || m_endRequested)
        QLOG_WARN() << "Speech service unreachable after the stop:" << m_pending.size()
                    << "chunks and the end of the run are dropped";
    m_pending.clear();
    m_endRequested = false;
    m_reopenAfterClose = false;
    endDropRun();
}

QString AsrSocketSession::abandonRun()
{
    QStringList dropped;
    if (!m_pending.isEmpty())
        dropped << QStringLiteral("%1 chunks").arg(m_pending.size());
    if (m_endRequested)
        dropped << QStringLiteral("the end of the run");
    else if (m_engine->moduleAction() == IAsrEngine::ToStop)
        dropped << QStringLiteral("the service's answer to the end");
    else if (isConnected())
        dropped << QStringLiteral("the service's last results");
    m_pending.clear();
    m_endRequested = false;
    m_reopenAfterClose = false;
    m_runLive = false;
    m_reopensForRun = false;
    stopPacer();
    m_connectTimer.stop();
    m_closeTimer.stop();
    m_opening = false;
    const bool closing = m_engine->moduleAction() == IAsrEngine::ToStop;
    m_engine->setModuleAction(IAsrEngine::NoAction);
    if (closing)
        emit m_engine->sessionClosed();
    m_socket->abort();
    m_ready = !m_holdsUntilReady;
    return dropped.join(QStringLiteral(" and "));
}

void AsrSocketSession::writeAudio(const QByteArray &pcm)
{
    QMutexLocker lock(&m_audioMutex);
    // A deep copy: the producer's chunk may be a view of its own buffer.
    const QByteArray chunk(pcm.constData(), pcm.size());
    post([this, chunk] { handleChunk(chunk); });
}

void AsrSocketSession::finish()
{
    QMutexLocker lock(&m_audioMutex);
    m_engine->beginRunEnd();
    // On the session's thread, outside a job, with nothing posted ahead and the connection ready
    // for it: the end frame leaves at once instead of after a turn of the event loop.
    if (QThread::currentThread() == thread() && m_queued.loadAcquire() == 0 && m_jobDepth == 0 &&
        isConnected() && m_ready && m_pending.isEmpty() && !m_pacing && !m_endRequested &&
        m_engine->moduleAction() == IAsrEngine::NoAction) {
        sendEndFrame();
        return;
    }
    post([this] { handleFinish(); });
}

void AsrSocketSession::clear()
{
    QMutexLocker lock(&m_audioMutex);
    post([this] {
        m_pending.clear();
        m_endRequested = false;
        m_reopenAfterClose = false;
        m_runLive = false;
        m_reopensForRun = false;
        endDropRun();
        endBacklogRun();
    });
}

void AsrSocketSession::open()
{
    QMutexLocker lock(&m_audioMutex);
    post([this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState &&
            m_engine->moduleAction() != IAsrEngine::ToStart)
            startOpen();
    });
}

void AsrSocketSession::markReady()
{
    QMutexLocker lock(&m_audioMutex);
    post([this] {
        if (!isConnected() || m_ready)
            return;
        m_ready = true;
        if (m_engine->moduleAction() != IAsrEngine::NoAction)
            return;
        if (!m_pending.isEmpty()) {
            onPace();
            startPacer();
        } else if (m_endRequested) {
            sendEndFrame();
        }
    });
}

bool AsrSocketSession::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void AsrSocketSession::handleChunk(const QByteArray &chunk)
{
    m_runLive = true;
    if (m_engine->moduleAction() != IAsrEngine::NoAction) {
        keep(chunk);
        return;
    }
    const QAbstractSocket::SocketState state = m_socket->state();
    if (state == QAbstractSocket::ConnectedState) {
        if (!m_ready) {
            // Waits for the service's ready message; not a connection problem.
            keep(chunk);
            return;
        }
        const qint64 age = m_clock() - m_openedAt;
        if (m_ageLimitSec > 0 && age >= qint64(m_ageLimitSec) * 1000) {
            QLOG_DEBUG() << "服务连接超过" << m_ageLimitSec << "秒, 识别断开重连!";
            sendEndFrame();
            m_reopenAfterClose = true;
            keep(chunk);
            emit sessionAgeReached();
            return;
        }
        if (m_pending.isEmpty() && !m_pacing) {
            m_hooks.sendAudio(chunk);
            return;
        }
        // Behind the backlog, in order. Only the backlog is paced: each chunk that arrives sends the
        // oldest waiting one at once, so that the backlog shrinks by the pacer's ticks and empties.
        keep(chunk);
        if (!m_pacing) {
            startPacer();
            return;
        }
        m_hooks.sendAudio(m_pending.takeFirst());
        return;
    }
    if (state == QAbstractSocket::UnconnectedState && (m_opensOnAudio || m_reopensForRun))
        startOpen();
    keep(chunk);
    if (m_backlogChunks == 0 && m_pending.size() > backlogWarning) {
        QLOG_WARN() << "识别服务的wss端口没有连接上 !";
        m_backlogChunks = 1;
    }
}

void AsrSocketSession::handleFinish()
{
    const IAsrEngine::AsrModuleAction action = m_engine->moduleAction();
    if (action == IAsrEngine::ToStart) {
        m_endRequested = true;
        return;
    }
    if (action == IAsrEngine::ToStop) {
        // After an age cut the session goes on over a new connection, which this end closes; so
        // does audio written while the previous session closes.
        if (m_reopenAfterClose || !m_pending.isEmpty())
            m_endRequested = true;
        return;
    }
    if (isConnected()) {
        if (!m_ready) {
            m_endRequested = true;
        } else if (m_pending.isEmpty() && !m_pacing) {
            sendEndFrame();
        } else {
            m_endRequested = true;
            if (!m_pacing)
                startPacer();
        }
        return;
    }
    if (!m_opensOnAudio && !m_reopensForRun) {
        // Sent after the backlog when open() brings the connection up.
        m_endRequested = true;
        return;
    }
    if (!m_pending.isEmpty()) {
        // Audio is still waiting for a connection: deliver it, then end.
        m_endRequested = true;
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            startOpen();
    }
}

void AsrSocketSession::startOpen()
{
    m_opening = true;
    m_engine->setModuleAction(IAsrEngine::ToStart);
    m_connectTimer.start();
    m_hooks.open();
}

void AsrSocketSession::sendEndFrame()
{
    m_engine->touchRun();
    m_runLive = false;
    m_reopensForRun = false;
    m_endRequested = false;
    stopPacer();
    m_hooks.sendEnd();
    m_engine->setModuleAction(IAsrEngine::ToStop);
    m_closeTimer.start();
}

void AsrSocketSession::endBacklogRun()
{
    if (m_backlogChunks > 0)
        QLOG_WARN() << "Speech service connection was not up for" << m_backlogChunks << "chunks";
    m_backlogChunks = 0;
}

void AsrSocketSession::endFailedOpens(bool connected)
{
    if (m_failedOpens > 1) {
        if (connected)
            QLOG_WARN() << "Speech service connection up after" << m_failedOpens << "failed attempts";
        else
            QLOG_WARN() << "Speech service connection failed" << m_failedOpens << "times";
    }
    m_failedOpens = 0;
}

bool AsrSocketSession::logsError()
{
    if (!m_opening)
        return true;
    m_opening = false;
    return m_failedOpens++ == 0;
}

void AsrSocketSession::endDropRun()
{
    if (m_dropped > 0)
        QLOG_WARN() << "Speech service connection was not up:" << m_dropped << "chunks were dropped";
    m_dropWarned = false;
    m_dropped = 0;
}

void AsrSocketSession::keep(const QByteArray &chunk)
{
    if (m_backlogChunks > 0)
        ++m_backlogChunks;
    if (m_pending.size() >= m_pendingLimit) {
        if (!m_dropWarned) {
            m_dropWarned = true;
            QLOG_WARN() << "Speech service connection not up:" << m_pending.size()
                        << "chunks are waiting, further audio is dropped";
        }
        ++m_dropped;
        return;
    }
    m_pending.append(chunk);
}

void AsrSocketSession::onConnected()
{
    m_engine->touchRun();
    m_connectTimer.stop();
    m_opening = false;
    endBacklogRun();
    endFailedOpens(true);
    m_openedAt = m_clock();
    m_engine->setModuleAction(IAsrEngine::NoAction);
    m_ready = !m_holdsUntilReady;
    if (!m_ready)
        return;
    if (!m_pending.isEmpty()) {
        onPace();
        startPacer();
    } else if (m_endRequested) {
        sendEndFrame();
    }
    settleRun();
}

void AsrSocketSession::onDisconnected()
{
    m_connectTimer.stop();
    m_closeTimer.stop();
    stopPacer();
    m_ready = !m_holdsUntilReady;
    const bool closing = m_engine->moduleAction() == IAsrEngine::ToStop;
    const bool failedOpen = m_engine->moduleAction() == IAsrEngine::ToStart;
    m_engine->setModuleAction(IAsrEngine::NoAction);
    if (closing)
        emit m_engine->sessionClosed();
    if (failedOpen)
        dropRunAfterFailure();
    // The service closed a connection that carried a run it had no end of: the rest of the run
    // goes over a new one, whether or not the session opens on audio.
    if (!closing && !failedOpen && m_runLive)
        m_reopensForRun = true;
    const bool opens = m_opensOnAudio || m_reopensForRun;
    const bool reopen = m_reopenAfterClose || m_endRequested;
    m_reopenAfterClose = false;
    if (m_pending.isEmpty()) {
        if (opens)
            m_endRequested = false;
    } else if (reopen && opens) {
        startOpen();
    }
    settleRun();
}

void AsrSocketSession::onError(QAbstractSocket::SocketError)
{
    // A connection that failed to open is not always followed by disconnected.
    if (m_engine->moduleAction() == IAsrEngine::ToStart &&
        m_socket->state() == QAbstractSocket::UnconnectedState) {
        m_connectTimer.stop();
        m_engine->setModuleAction(IAsrEngine::NoAction);
        dropRunAfterFailure();
        settleRun();
    }
}

void AsrSocketSession::startPacer()
{
    if (m_pacing)
        return;
    m_pacing = true;
    scheduleTick();
}

void AsrSocketSession::stopPacer()
{
    m_pacing = false;
    ++m_paceSerial;
}

void AsrSocketSession::scheduleTick()
{
    const quint64 serial = m_paceSerial;
    m_scheduler(m_paceInterval, [this, serial] {
        if (m_pacing && serial == m_paceSerial)
            onPace();
    });
}

void AsrSocketSession::onPace()
{
    if (!isConnected() || !m_ready || m_engine->moduleAction() != IAsrEngine::NoAction) {
        stopPacer();
        return;
    }
    if (!m_pending.isEmpty()) {
        m_engine->touchRun();
        m_hooks.sendAudio(m_pending.takeFirst());
        if (m_pending.isEmpty())
            endDropRun();
        if (m_pacing)
            scheduleTick();
        return;
    }
    stopPacer();
    if (m_endRequested)
        sendEndFrame();
    settleRun();
}

void AsrSocketSession::onConnectTimeout()
{
    if (m_engine->moduleAction() != IAsrEngine::ToStart)
        return;
    m_opening = false;
    if (m_failedOpens++ == 0)
        QLOG_WARN() << "Speech service connection not up after" << m_connectTimer.interval() << "ms, closed";
    m_reopenAfterClose = false;
    m_engine->setModuleAction(IAsrEngine::NoAction);
    dropRunAfterFailure();
    m_socket->abort();
    settleRun();
}

void AsrSocketSession::onCloseTimeout()
{
    if (m_engine->moduleAction() != IAsrEngine::ToStop)
        return;
    QLOG_WARN() << "Speech service did not close the session" << m_closeTimer.interval()
                << "ms after its end, closed";
    m_socket->abort();
    if (m_engine->moduleAction() == IAsrEngine::ToStop) {
        m_engine->setModuleAction(IAsrEngine::NoAction);
        emit m_engine->sessionClosed();
    }
    settleRun();
}
