// A program whose network bearer thread is held up while the application object goes. It holds
// the thread for longer than Qt waits for it, destroys the application object, then prints
// "running after the application: <0|1>". With the argument "await" it then waits for the thread
// as the program does, prints "running after the wait: <0|1>" and lets its static objects go
// slowly, so that a thread still running then would meet them half destroyed. Otherwise it ends
// at once, without destroying its static objects. With the argument "manager" it only takes the
// GUI thread's shared network manager and prints, as the manager goes, "manager gone before the
// application: <0|1>".
#include "orm/http/ThreadNetworkManager.h"
#include "systems/NetworkShutdown.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Longer than the 5 s Qt waits for the thread.
const long holdSeconds = 7;

std::atomic<bool> held{false};

void hold(int)
{
    held.store(true);
    timespec rest{holdSeconds, 0};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

pid_t bearerThreadId()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Qt bearer threa")
            return pid_t(tid.toInt());
    }
    return 0;
}

// Whether the thread waits in its event loop (in poll, x86-64 system call 7), where it holds no
// lock the application object's end needs.
bool waitsInEventLoop(pid_t tid)
{
    QFile syscall(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    return syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith("7 ");
}

// Destroyed after Qt's own static objects: a thread still running meets them gone.
struct SlowExit
{
    ~SlowExit() { QThread::msleep(4000); }
};

} // namespace

int main(int argc, char *argv[])
{
    static SlowExit slowExit;
    if (argc > 1 && qstrcmp(argv[1], "manager") == 0) {
        QCoreApplication app(argc, argv);
        QObject::connect(ThreadNetworkManager::current(), &QObject::destroyed, [] {
            std::printf("manager gone before the application: %d\n",
                        int(QCoreApplication::instance() != nullptr));
            std::fflush(stdout);
        });
        return 0;
    }
    const bool await = argc > 1 && qstrcmp(argv[1], "await") == 0;
    {
        QCoreApplication app(argc, argv);
        QNetworkAccessManager manager;
        pid_t tid = 0;
        for (int i = 0; i < 500 && !(tid = bearerThreadId()); ++i)
            QThread::msleep(10);
        if (!tid) {
            std::printf("no bearer thread\n");
            return 2;
        }
        for (int idle = 0, i = 0; idle < 5 && i < 1000; ++i) {
            idle = waitsInEventLoop(tid) ? idle + 1 : 0;
            QThread::msleep(10);
        }
        std::signal(SIGUSR2, hold);
        ::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR2);
        for (int i = 0; i < 500 && !held.load(); ++i)
            QThread::msleep(10);
        if (!held.load()) {
            std::printf("bearer thread not held\n");
            return 2;
        }
    }
    std::printf("running after the application: %d\n", int(NetworkShutdown::bearerThreadRunning()));
    std::fflush(stdout);
    if (!await)
        ::_exit(0);
    const bool gone = NetworkShutdown::awaitBearerThread();
    std::printf("running after the wait: %d\n", int(!gone || NetworkShutdown::bearerThreadRunning()));
    std::fflush(stdout);
    return 0;
}
