#include "TestMain.h"
#include "systems/CrashDump.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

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
    // The sanitizers keep their hands off the fatal signals, so that our handler runs.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
                              "handle_sigill=0:handle_abort=0:detect_leaks=0"));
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
