#include "util/DetachedProcess.h"

#include "QsLog.h"
#include "util/ProcessUmask.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QVector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char **environ;

namespace DetachedProcess {

namespace {

// The programs started and not yet reaped: they are this process's children until it ends.
QMutex startedMutex;
QVector<pid_t> started;

void reapEnded()
{
    for (int i = started.size() - 1; i >= 0; --i) {
        int status = 0;
        const pid_t done = ::waitpid(started.at(i), &status, WNOHANG);
        if (done == started.at(i) || (done < 0 && errno == ECHILD))
            started.remove(i);
    }
}

} // namespace

bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid)
{
    if (program.isEmpty())
        return false;
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        QLOG_WARN() << "No program" << program << "on the search path";
        return false;
    }

    // Everything the child needs is made here, before the spawn.
    std::vector<QByteArray> texts;
    texts.reserve(size_t(arguments.size()) + 1);
    texts.push_back(QFile::encodeName(path));
    for (const QString &argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    argv.reserve(texts.size() + 1);
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(workingDirectory);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // Only the standard streams go over.
    int failed = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!failed && !directory.isEmpty())
        failed = ::posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    // No signal blocked; handled signals start at their defaults (exec resets them).
    sigset_t mask;
    sigemptyset(&mask);
    if (!failed)
        failed = ::posix_spawnattr_setsigmask(&attributes, &mask);
    if (!failed)
        failed = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    QMutexLocker lock(&startedMutex);
    pid_t child = -1;
    if (!failed) {
        // The program starts with SIGPIPE ignored, as QProcess::startDetached started it: a
        // restarted program whose standard error is a pipe its reader has closed must not die at
        // its first log line. Ignored here only for the moment of the spawn (an ignored signal
        // stays ignored across exec); meanwhile a write to a closed pipe gives EPIPE.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous = {};
        const bool swapped = ::sigaction(SIGPIPE, &ignore, &previous) == 0;
        // The program runs with the user's umask, not the narrower one of this program (the
        // spawn has no attribute for it; the folders this program writes stay the user's alone).
        const mode_t own = ::umask(ProcessUmask::user());
        failed = ::posix_spawn(&child, argv.front(), &actions, &attributes, argv.data(), environ);
        ::umask(own);
        if (swapped)
            ::sigaction(SIGPIPE, &previous, nullptr);
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);

    reapEnded();
    if (failed) {
        QLOG_WARN() << "The program" << path << "could not be started:" << std::strerror(failed);
        return false;
    }
    started.append(child);
    if (pid)
        *pid = child;
    return true;
}

} // namespace DetachedProcess
