#include "TestMain.h"
#include "util/DetachedProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The started program's report: one line per fact, written when it has run.
// clang-format off
const char *const reporter = R"sh(out="$1"; shift
{
  for arg in "$@"; do echo "arg $arg"; done
  echo "cwd $(pwd)"
  echo "session $(cut -d' ' -f6 /proc/$$/stat) pid $$"
  if [ -e /proc/$$/fd/$KELVARIN_PROBE_FD ]; then echo "fd open"; else echo "fd closed"; fi
  echo "ignored $(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)"
  echo "blocked $(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status)"
} > "$out.part" && mv "$out.part" "$out"
)sh";
// clang-format on

QStringList reportOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestDetachedProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The program gets its arguments as they are, the working directory, a session of its own,
    // no descriptor but the standard streams, no signal blocked (whatever this thread blocks) and
    // SIGPIPE ignored, as QProcess::startDetached gave it.
    void startsTheProgramApart()
    {
        QVERIFY(m_dir.isValid());
        const QString out = m_dir.filePath(QStringLiteral("report"));
        const int probe = ::open("/dev/null", O_RDONLY); // inheritable on purpose
        QVERIFY(probe > 2);
        qputenv("KELVARIN_PROBE_FD", QByteArray::number(probe));
        sigset_t blockUsr1, oldMask;
        sigemptyset(&blockUsr1);
        sigaddset(&blockUsr1, SIGUSR1);
        QCOMPARE(pthread_sigmask(SIG_BLOCK, &blockUsr1, &oldMask), 0);

        qint64 pid = 0;
        const bool started =
            DetachedProcess::start(QStringLiteral("sh"),
                                   {QStringLiteral("-c"), QString::fromLatin1(reporter), QStringLiteral("sh"),
                                    out, QStringLiteral("two words"), QStringLiteral("$HOME;*")},
                                   m_dir.path(), &pid);

        pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
        ::close(probe);
        QVERIFY(started);
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 60000);
        QStringList report = reportOf(out);
        QCOMPARE(report.size(), 7);
        // Signal masks, one bit per signal; the standard ones are 1 to 31 (the C library keeps
        // those above to itself). Blocked none; ignored SIGPIPE only.
        const auto standardSignals = [&report] {
            return report.takeLast().section(QLatin1Char(' '), 1).toULongLong(nullptr, 16) & 0x7fffffffULL;
        };
        QCOMPARE(standardSignals(), 0ULL);
        QCOMPARE(standardSignals(), 1ULL << (SIGPIPE - 1));
        QCOMPARE(report,
                 QStringList({QStringLiteral("arg two words"), QStringLiteral("arg $HOME;*"),
                              QStringLiteral("cwd ") + m_dir.path(),
                              QStringLiteral("session %1 pid %1").arg(pid), QStringLiteral("fd closed")}));
    }

    void missingProgramIsReported_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("path") << QStringLiteral("/no/such/folder/kelvarin-probe");
        QTest::newRow("name") << QStringLiteral("kelvarin-no-such-program");
        QTest::newRow("empty") << QString();
        QTest::newRow("not executable") << QStringLiteral("/etc/hostname");
    }

    void missingProgramIsReported()
    {
        QFETCH(QString, program);
        qint64 pid = -7;
        QVERIFY(!DetachedProcess::start(program, {}, QString(), &pid));
        QCOMPARE(pid, qint64(-7));
    }

    // The browser's threads allocate all the time. Between its fork and exec, the child of a
    // start runs no code that could wait for a lock one of them held at that moment: every start
    // returns and its program runs.
    void startsWhileOtherThreadsAllocate()
    {
        std::atomic_bool stop{false};
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t) {
            threads.emplace_back([&stop, t] {
                std::vector<void *> kept(128, nullptr);
                unsigned n = t + 1;
                while (!stop.load(std::memory_order_relaxed)) {
                    n = n * 1103515245u + 12345u;
                    void *&slot = kept[(n >> 16) % kept.size()];
                    std::free(slot);
                    slot = std::malloc((n >> 8) % 8 == 0 ? (1u << 18) + n % 65536 : 16 + n % 8192);
                }
                for (void *p : kept)
                    std::free(p);
            });
        }
        const QString marks = m_dir.filePath(QStringLiteral("marks"));
        const int starts = 100;
        int started = 0;
        for (int i = 0; i < starts; ++i) {
            if (DetachedProcess::start(
                    QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("echo started >> \"$0\""), marks}))
                ++started;
        }
        stop = true;
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(started, starts);
        QTRY_COMPARE_WITH_TIMEOUT(reportOf(marks).size(), starts, 60000);
    }
};

KELVARIN_TEST_MAIN(TestDetachedProcess)
#include "tst_app_detached_process.moc"
