#include "AsrOutage.h"

#include "LogCapture.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace KelvarinTest {

namespace {

// Runs the event loop until the condition holds; false after 60 s.
bool spinUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

QStringList logOfOutage(IAsrEngine *engine, AsrSocketSession *session,
                        const std::function<QByteArray(int)> &chunk, int chunks)
{
    LogCapture log(QsLogging::TraceLevel);
    int written = 0;
    bool ok = true;
    while (ok && written < chunks) {
        for (int i = 0; i < 10 && written < chunks; ++i)
            engine->writeAudio(chunk(written++));
        ok = spinUntil([&] {
            return session->pendingCount() == qMin(written, session->pendingLimit()) &&
                   engine->moduleAction() == IAsrEngine::NoAction;
        });
    }
    engine->clean();
    ok = ok && spinUntil([&] { return session->pendingCount() == 0; });
    delete engine;
    QStringList lines = log.lines();
    if (!ok)
        lines << QStringLiteral("[FATAL] the outage did not run to its end");
    return lines;
}

QStringList loudLines(const QStringList &lines)
{
    QStringList loud;
    for (const QString &line : lines) {
        for (const char *level : {"[WARN", "[ERROR", "[FATAL"}) {
            if (line.startsWith(QLatin1String(level)))
                loud << line;
        }
    }
    return loud;
}

} // namespace KelvarinTest
