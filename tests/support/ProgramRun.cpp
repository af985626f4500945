#include "ProgramRun.h"

#include "XDisplayTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace KelvarinTest {

namespace {

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state letter of /proc/<pid>/stat; 0 when the process is gone.
char processState(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    const int end = stat.lastIndexOf(')');
    return end < 0 || end + 2 >= stat.size() ? 0 : stat.at(end + 2);
}

} // namespace

UserFolders::UserFolders()
{
    for (const char *name : {"home", "data", "config", "cache", "run"})
        QDir().mkpath(m_dir.filePath(QLatin1String(name)));
    QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString UserFolders::path(const char *name) const
{
    return m_dir.filePath(QLatin1String(name));
}

QProcessEnvironment UserFolders::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), path("home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    return env;
}

ProgramRun::ProgramRun(const UserFolders &folders, const QStringList &arguments,
                       const QProcessEnvironment &environment, const QString &program,
                       const QString &outputFile, bool ownNetwork, const QStringList &unset)
    : m_outputFile(outputFile)
{
    QProcessEnvironment env = folders.environment();
    for (const QString &name : environment.keys())
        env.insert(name, environment.value(name));
    for (const QString &name : unset)
        env.remove(name);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!m_outputFile.isEmpty())
        process.setStandardOutputFile(m_outputFile, QIODevice::Append);
    if (!ownNetwork || !privateNetwork()) {
        process.start(program, arguments);
    } else {
        // The built-in servers are placeholders no test may reach: the program runs where only
        // loopback exists. unshare and sh exec it in turn, so the process id stays the program's.
        process.start(QStringLiteral("unshare"),
                      QStringList{QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("ip link set lo up && exec \"$0\" \"$@\""), program} +
                          arguments);
    }
    if (process.waitForStarted(30000))
        m_pid = process.processId();
}

ProgramRun::~ProgramRun()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(30000);
    }
}

QString ProgramRun::zarnPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Zarn");
}

bool ProgramRun::privateNetwork()
{
    static const bool possible = [] {
        if (geteuid() != 0)
            return false;
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    {QStringLiteral("--net"), QStringLiteral("ip"), QStringLiteral("link"),
                     QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }();
    return possible;
}

bool ProgramRun::waitFor(const QString &text, int timeoutMs, int count)
{
    QElapsedTimer timer;
    timer.start();
    while (collect().count(text) < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        if (process.state() == QProcess::NotRunning) {
            // A program started again by this one may still write to the output file.
            if (m_outputFile.isEmpty())
                return collect().count(text) >= count;
            QThread::msleep(200);
            continue;
        }
        if (!process.waitForReadyRead(200) && !m_outputFile.isEmpty())
            process.waitForFinished(200);
    }
    return true;
}

QString ProgramRun::collect()
{
    if (m_outputFile.isEmpty()) {
        output += QString::fromUtf8(process.readAll());
        return output;
    }
    QFile file(m_outputFile);
    if (file.open(QIODevice::ReadOnly))
        output = QString::fromUtf8(file.readAll());
    return output;
}

int ProgramRun::finish(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
        process.waitForFinished(200);
        collect();
    }
    if (process.state() != QProcess::NotRunning)
        return -1;
    collect();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

int ProgramRun::terminate()
{
    // An ended process has no id: kill(0, ...) would end the test's own process group.
    const qint64 id = process.processId();
    if (id > 0)
        ::kill(pid_t(id), SIGTERM);
    return finish();
}

QString ProgramRun::report()
{
    const QString text = collect();
    QString state;
    if (process.state() != QProcess::NotRunning)
        state = QStringLiteral("running");
    else if (process.exitStatus() == QProcess::CrashExit)
        state = QStringLiteral("crashed");
    else
        state = QStringLiteral("ended with code %1").arg(process.exitCode());
    return QStringLiteral("program %1; output's end: ...%2").arg(state, text.right(800));
}

bool ProgramRun::showsWindow() const
{
    return XDisplayTools::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(process.processId())});
}

QList<qint64> runningInstances(const QString &program, const QString &runtimeFolder)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + runtimeFolder.toLocal8Bit();
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != target)
            continue;
        if (!readProcFile(pid, "environ").split('\0').contains(runtime))
            continue;
        const char state = processState(pid);
        if (state != 0 && state != 'Z' && state != 'X')
            found << pid;
    }
    return found;
}

bool processEnded(qint64 pid)
{
    const char state = processState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

} // namespace KelvarinTest
