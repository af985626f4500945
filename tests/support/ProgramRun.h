#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace KelvarinTest {

// The user folders of one run of the program: home, data, settings, cache and a private
// runtime folder, all below a temporary folder.
class UserFolders
{
public:
    UserFolders();
    QString path(const char *name) const;
    QString runtime() const { return path("run"); }
    // The program's data folder.
    QString dataFolder() const { return path("data") + QStringLiteral("/zarn"); }
    // The system environment with the folders above.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_dir;
};

// One run of the program (by default the built Zarn beside the test); its log is standard error.
// With an output file both channels go there, so that a program it starts again inherits them
// (a pipe would be gone with this run); otherwise they are collected through a pipe.
class ProgramRun
{
public:
    ProgramRun(const UserFolders &folders, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment(),
               const QString &program = zarnPath(), const QString &outputFile = QString(),
               bool ownNetwork = true, const QStringList &unset = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    static QString zarnPath();
    // Whether programs can be started in a network namespace of their own (root, as in CI),
    // where only loopback exists; runs with ownNetwork then start there.
    static bool privateNetwork();

    // Waits until the output holds the text count times; false when the program ended (and an
    // output file stopped growing) or it took too long.
    bool waitFor(const QString &text, int timeoutMs = 120000, int count = 1);
    // The output so far.
    QString collect();
    // Waits for the end; the exit code, -2 after a crash, -1 when it did not end.
    int finish(int timeoutMs = 120000);
    // The session's end (SIGTERM), then the exit code.
    int terminate();
    // For a failure message: whether and how the program ended, and the end of its output
    // (a test failure message holds about 1000 characters).
    QString report();
    // Whether the program shows a window on the display.
    bool showsWindow() const;
    qint64 pid() const { return m_pid; }

    QProcess process;
    QString output;

private:
    QString m_outputFile;
    qint64 m_pid = 0;
};

// The ids of the running processes (zombies left out) of that program file whose environment
// names the runtime folder as XDG_RUNTIME_DIR.
QList<qint64> runningInstances(const QString &program, const QString &runtimeFolder);
// Whether the process is gone or has ended and waits to be reaped.
bool processEnded(qint64 pid);

} // namespace KelvarinTest
