#include "TestMain.h"

#include "logic/common/PendingSaves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <execinfo.h>
#include <unistd.h>

namespace KelvarinTest {

namespace {
QTemporaryDir &homeFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kelvarin-test-XXXXXX"));
    return dir;
}
#if !defined(__SANITIZE_ADDRESS__)
// A crash of the test process prints its stack before the default action ends it, so a crash
// seen once in a run says where it was. The sanitized build has the sanitizer's own report.
void printStackAndDie(int signal)
{
    static const char head[] = "\n*** crash: stack of the crashing thread\n";
    (void)!::write(STDERR_FILENO, head, sizeof head - 1);
    void *frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installCrashReport()
{
    // Loads libgcc's unwinder now: inside the handler it could not be loaded safely.
    void *frames[1];
    ::backtrace(frames, 1);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, printStackAndDie);
}
#else
void installCrashReport() {}
#endif

} // namespace

void finishPendingSaves()
{
    QTest::qWaitFor([] { return PendingSaves::running() == 0; }, PendingSaves::QuitWaitMs);
    PendingSaves::finish(0);
    // The threads' own end steps (forget, deleteLater) run on this thread.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool useDisplay(const XServer &server)
{
    if (!server.isRunning()) {
        fprintf(stderr, "the test's own X server did not start\n");
        return false;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qunsetenv("QT_QPA_PLATFORM");
    return true;
}

void isolateUserFolders()
{
    installCrashReport();
    const QString home = homeFolder().path();
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
    // The runtime folder holds the single-instance lock, local sockets and access tokens, named
    // after the program: a run of the same test beside this one must not find them.
    const QString runtime = home + QStringLiteral("/.runtime");
    if (QDir().mkpath(runtime) &&
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
}

QString homeDir()
{
    return homeFolder().path();
}

QString sourceDir()
{
    const QByteArray dir = qgetenv("KELVARIN_SOURCE_DIR");
    return dir.isEmpty() ? QString() : QString::fromLocal8Bit(dir);
}

int threadsNamed(const QString &name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            ++count;
    }
    return count;
}

} // namespace KelvarinTest
