#include "TestMain.h"
#include "Util.h"
#include "systems/CrashDump.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

volatile int overflowLimit = 0;

// Recurses until the stack runs out.
__attribute__((noinline)) int overflowStack(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (overflowLimit != 0 && depth > overflowLimit)
        return frame[0];
    return overflowStack(depth + 1) + frame[0];
}

// An application for the threads' event loops.
void makeApplication()
{
    static int argc = 1;
    static char name[] = "tst_app_crashdump";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Waits for a crash on another thread.
[[noreturn]] void waitForCrash()
{
    for (int i = 0; i < 600; ++i) {
        const timespec pause{0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    _exit(5);
}

// Started again as a child with KELVARIN_CRASH_CHILD set, this program installs the crash
// report and dies, before any test runs.
[[noreturn]] void crashNow(const QByteArray &how)
{
    if (how == "segv")
        *reinterpret_cast<volatile int *>(uintptr_t(8)) = 1;
    else if (how == "abort")
        abort();
    else if (how == "trap")
        __builtin_trap();
    else if (how == "bus")
        raise(SIGBUS);
    else if (how == "fpe")
        raise(SIGFPE);
    else if (how == "overflow")
        overflowStack(0);
    else if (how == "thread overflow") {
        makeApplication();
        Util::runInThread([] { overflowStack(0); });
        waitForCrash();
    } else if (how == "background overflow") {
        makeApplication();
        Util::runInBackgroundThread([] { overflowStack(0); });
        waitForCrash();
    }
    _exit(3);
}

const bool crashChild = [] {
    const QByteArray how = qgetenv("KELVARIN_CRASH_CHILD");
    if (how.isEmpty())
        return false;
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const QString folder = QString::fromLocal8Bit(qgetenv("KELVARIN_CRASH_FOLDER"));
    // The second call renews the version the report names.
    CrashDump::install(QStringLiteral("CrashChild"), QStringLiteral("0.0.1"), folder);
    if (!CrashDump::install(QStringLiteral("CrashChild"), QStringLiteral("9.8.7"), folder))
        _exit(4);
    crashNow(how);
}();

struct ChildResult
{
    bool crashed = false;
    int code = -1;
    QByteArray errors;
};

ChildResult runCrashChild(const QByteArray &how, const QString &workDir, const QString &folder)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELVARIN_CRASH_CHILD"), QString::fromLatin1(how));
    env.insert(QStringLiteral("KELVARIN_CRASH_FOLDER"), folder);
    // The sanitizers keep their hands off the fatal signals, so that our handler runs, and off
    // the threads' signal stacks, which must be the program's own.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
                              "handle_sigill=0:handle_abort=0:detect_leaks=0:use_sigaltstack=0"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(workDir);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ChildResult result;
    if (!child.waitForFinished(60000))
        return result;
    result.crashed = child.exitStatus() == QProcess::CrashExit;
    result.code = child.exitCode();
    result.errors = child.readAllStandardError();
    return result;
}

} // namespace

class TestCrashDump : public QObject
{
    Q_OBJECT
private slots:
    void fileNamePattern()
    {
        const QDateTime t(QDate(2024, 3, 9), QTime(7, 5, 4));
        QCOMPARE(CrashDump::fileName(QStringLiteral("Zarn"), QStringLiteral("1.2.3"), t),
                 QStringLiteral("Zarn 1.2.3 2024-03-09-070504.dmp"));
    }

    void crashLeavesOneReportAndDiesOfItsSignal_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("bad address") << QByteArray("segv") << int(SIGSEGV);
        QTest::newRow("abort") << QByteArray("abort") << int(SIGABRT);
        QTest::newRow("illegal instruction") << QByteArray("trap") << int(SIGILL);
        QTest::newRow("bus error") << QByteArray("bus") << int(SIGBUS);
        QTest::newRow("arithmetic") << QByteArray("fpe") << int(SIGFPE);
        // Every thread the program starts has room left for the report when its stack is gone.
        QTest::newRow("stack overflow") << QByteArray("overflow") << int(SIGSEGV);
        QTest::newRow("overflow on a worker thread") << QByteArray("thread overflow") << int(SIGSEGV);
        QTest::newRow("overflow on the background thread")
            << QByteArray("background overflow") << int(SIGSEGV);
    }

    void crashLeavesOneReportAndDiesOfItsSignal()
    {
        QFETCH(QByteArray, how);
        QFETCH(int, signalNumber);
        QTemporaryDir workDir;
        QVERIFY(workDir.isValid());

        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // The default folder is the working folder at the time of the crash.
        const ChildResult result = runCrashChild(how, workDir.path(), QString());
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        QVERIFY2(result.crashed, result.errors.constData());
        QCOMPARE(result.code, signalNumber);

        const QStringList files = QDir(workDir.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        static const QRegularExpression name(
            QStringLiteral("^CrashChild 9\\.8\\.7 (\\d{4}-\\d\\d-\\d\\d-\\d{6})\\.dmp$"));
        const QRegularExpressionMatch match = name.match(files.first());
        QVERIFY2(match.hasMatch(), qPrintable(files.first()));
        const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd-hhmmss"));
        QVERIFY2(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after,
                 qPrintable(match.captured(1)));

        QFile report(workDir.filePath(files.first()));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray text = report.readAll();
        QVERIFY(text.startsWith("Crash report\napplication: CrashChild\nversion: 9.8.7\n"));
        QVERIFY(text.contains("\nsignal: " + QByteArray::number(signalNumber) + ' '));
        QVERIFY(text.contains("\nbacktrace:\n"));
        QVERIFY(text.contains("tst_app_crashdump"));
        QVERIFY(text.contains("\nmemory map:\n"));
    }

    void unwritableFolderStillDiesOfItsSignal()
    {
        QTemporaryDir workDir;
        QVERIFY(workDir.isValid());
        const ChildResult result = runCrashChild("abort", workDir.path(), workDir.filePath("missing/folder"));
        QVERIFY(result.crashed);
        QCOMPARE(result.code, int(SIGABRT));
        QVERIFY(result.errors.contains("dumpFile not vaild"));
        QVERIFY(QDir(workDir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
};

KELVARIN_TEST_MAIN(TestCrashDump)
#include "tst_app_crashdump.moc"
