#include "LogCapture.h"
#include "TestMain.h"
#include "systems/IDesktopWindows.h"
#include "systems/IProcessTable.h"
#include "systems/linux/ProcProcessTable.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString cloudDesktop = QStringLiteral("CtyunClouddeskUniversal.exe");

// A copy of sleep under the given name, so that the process's executable has that name.
class NamedProcess
{
public:
    explicit NamedProcess(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
            return;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        m_process.start(path, {QStringLiteral("60")});
        m_process.waitForStarted();
    }
    ~NamedProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

class FakeProcessTable : public IProcessTable
{
public:
    bool readable = true;
    QVector<ProcessEntry> processes;
    bool snapshot(QVector<ProcessEntry> *out) override
    {
        *out = readable ? processes : QVector<ProcessEntry>();
        return readable;
    }
};

class FakeDesktop : public IDesktopWindows
{
public:
    QMap<qint64, QVector<WindowId>> windows;
    WindowId foreground = 0;
    QVector<WindowId> topLevelWindowsOf(qint64 pid) override { return windows.value(pid); }
    WindowId foregroundWindow() override { return foreground; }
};

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestAppHelperProcess : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        IProcessTable::setInstance(nullptr);
        IDesktopWindows::setInstance(nullptr);
    }

    void findsLongExecutableNameIgnoringCase()
    {
        // Over 15 characters, which is all the kernel's short command name keeps; unique to this
        // run, as another run of the suite on the machine has a process of its own.
        const QString name =
            QStringLiteral("CloudDeskUniversal-%1.exe").arg(QCoreApplication::applicationPid());
        NamedProcess client(name);
        QVERIFY(client.pid() > 0);
        KelvarinTest::LogCapture log;
        QCOMPARE(AppHelper::findProcessId(name.toUpper()), client.pid());
        QCOMPARE(log.linesWith(QStringLiteral("found")).size(), 1);
        QCOMPARE(AppHelper::findProcessId(name.left(15)), qint64(0));
        QCOMPARE(AppHelper::findProcessId(QStringLiteral("no-such-program.exe")), qint64(0));
    }

    void procTable()
    {
        QTemporaryDir proc;
        // An executable that was replaced while running, another user's process (its
        // executable link unreadable: the first argument names it), a kernel thread and a
        // folder that is no process.
        QVERIFY(QDir().mkpath(proc.filePath("42")));
        QVERIFY(QFile::link(QStringLiteral("/opt/tool/Prog.exe (deleted)"), proc.filePath("42/exe")));
        writeFile(proc.filePath("7/cmdline"), QByteArray("/usr/lib/other/daemon\0--flag\0", 29));
        QDir().mkpath(proc.filePath("2"));
        QDir().mkpath(proc.filePath("self"));

        ProcProcessTable table(proc.path());
        QVector<ProcessEntry> processes;
        QVERIFY(table.snapshot(&processes));
        QCOMPARE(processes.size(), 2);
        QCOMPARE(processes.at(0).pid, qint64(7));
        QCOMPARE(processes.at(0).executableName, QStringLiteral("daemon"));
        QCOMPARE(processes.at(1).pid, qint64(42));
        QCOMPARE(processes.at(1).executableName, QStringLiteral("Prog.exe"));

        ProcProcessTable missing(proc.filePath(QStringLiteral("nothing")));
        QVERIFY(!missing.snapshot(&processes));
        FakeProcessTable unreadable;
        unreadable.readable = false;
        IProcessTable::setInstance(&unreadable);
        QCOMPARE(AppHelper::findProcessId(QStringLiteral("daemon")), qint64(0));
    }

    void cloudDesktopForeground_data()
    {
        QTest::addColumn<QString>("runningAs"); // empty: not running
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("foreground"); // index of its window, -1 another program's
        QTest::addColumn<bool>("expected");

        QTest::newRow("not running") << "" << 0 << -1 << false;
        QTest::newRow("behind another program") << cloudDesktop << 2 << -1 << false;
        QTest::newRow("its first window in front") << cloudDesktop << 2 << 0 << true;
        QTest::newRow("its second window in front") << cloudDesktop << 2 << 1 << true;
        QTest::newRow("running without windows") << cloudDesktop << 0 << -1 << false;
        QTest::newRow("name in capitals") << cloudDesktop.toUpper() << 1 << 0 << true;
    }

    void cloudDesktopForeground()
    {
        QFETCH(QString, runningAs);
        QFETCH(int, windows);
        QFETCH(int, foreground);
        QFETCH(bool, expected);

        FakeProcessTable table;
        table.processes = {{1, QStringLiteral("systemd")}, {300, QStringLiteral("firefox")}};
        if (!runningAs.isEmpty())
            table.processes.append({4242, runningAs});
        FakeDesktop desktop;
        desktop.windows[300] = {900};
        for (int i = 0; i < windows; ++i)
            desktop.windows[4242].append(1000 + i);
        desktop.foreground = foreground < 0 ? 900 : 1000 + foreground;
        IProcessTable::setInstance(&table);
        IDesktopWindows::setInstance(&desktop);

        KelvarinTest::LogCapture log;
        QCOMPARE(AppHelper::isCTYunForground(), expected);
        QCOMPARE(log.linesWith(QStringLiteral("天翼云电脑正在运行中 ...")).size(), expected ? 1 : 0);
        if (!runningAs.isEmpty())
            QCOMPARE(log.linesWith(QStringLiteral("vecHWnds.size() = ")).size(), 1);
    }

    void callProgramAlreadyRunning()
    {
        NamedProcess running(QStringLiteral("kelvarin-probe-tool"));
        KelvarinTest::LogCapture log;
        QVERIFY(AppHelper::callProgram(QStringLiteral("/no/such/folder/kelvarin-probe-tool")));
        QCOMPARE(log.linesWith(QStringLiteral("call program: ")).size(), 1);
        const QStringList runningLines = log.linesWith(QStringLiteral(" is running"));
        QCOMPARE(runningLines.size(), 1);
        QVERIFY(runningLines.first().contains(QStringLiteral("/no/such/folder/kelvarin-probe-tool")));
        QVERIFY(log.linesWith(QStringLiteral("failed to start the program :")).isEmpty());
    }

    void callProgramMissing()
    {
        KelvarinTest::LogCapture log;
        QVERIFY(!AppHelper::callProgram(QStringLiteral("/tools/kelvarin-missing-tool")));
        QCOMPARE(log.linesWith(QStringLiteral("failed to start the program :")).size(), 1);
    }

    void callProgramStartsWithoutShell()
    {
        // A program below a folder whose name a shell would act on.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("a b;$(touch pwned)"));
        const QString marker = dir.filePath(QStringLiteral("started"));
        // The marker appears whole (renamed into place): the shell makes a file before it writes.
        writeFile(
            folder + QStringLiteral("/tool.sh"),
            QStringLiteral("#!/bin/sh\necho \"$#\" > '%1.part' && mv '%1.part' '%1'\n").arg(marker).toUtf8());
        QFile::setPermissions(folder + QStringLiteral("/tool.sh"), QFile::ReadOwner | QFile::ExeOwner);
        const QString relative =
            QLatin1Char('/') +
            QDir(AppHelper::getAppDir()).relativeFilePath(folder + QStringLiteral("/tool.sh"));

        KelvarinTest::LogCapture log;
        QVERIFY(AppHelper::callProgram(relative));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
        QFile started(marker);
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(started.readAll().trimmed(), QByteArray("0"));
        QVERIFY(log.linesWith(QStringLiteral("failed to start")).isEmpty());
        QVERIFY(!QFile::exists(QDir(AppHelper::getAppDir()).filePath(QStringLiteral("pwned"))));
    }
};

KELVARIN_TEST_MAIN(TestAppHelperProcess)
#include "tst_app_apphelper_process.moc"
