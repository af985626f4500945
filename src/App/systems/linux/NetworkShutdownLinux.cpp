#include "systems/NetworkShutdown.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {

// "Qt bearer thread" as the kernel keeps it: the first 15 bytes of a thread's name.
const char bearerThreadName[] = "Qt bearer threa";

} // namespace

namespace NetworkShutdown {

bool bearerThreadRunning()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == bearerThreadName)
            return true;
    }
    return false;
}

bool awaitBearerThread(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (bearerThreadRunning()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace NetworkShutdown
