#include "SingleInstance.h"
#include "TestMain.h"
#include "util/LogStat.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QTemporaryDir>

#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString peerName = QStringLiteral("peer_instance");

// One started instance of the peer program.
class Peer
{
public:
    Peer(const QString &runtimeFolder, const QStringList &arguments, const QString &program = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QCoreApplication::applicationDirPath());
        process.setProcessEnvironment(env);
        process.start(program.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + peerName
                                        : program,
                      arguments);
    }
    ~Peer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    // What the peer did, for a failure's message: its state or exit code, its output and the
    // end of its error output.
    QByteArray describe()
    {
        output += process.readAllStandardOutput();
        const QByteArray state = process.state() == QProcess::NotRunning
                                     ? "exit " + QByteArray::number(process.exitCode())
                                     : QByteArray("running");
        return state + ", output: " + output + ", errors: " + process.readAllStandardError().right(2000);
    }

    // Waits until the peer has printed the line; false when it ended or took too long.
    bool waitForLine(const QByteArray &line)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output.contains(line + '\n')) {
            if (process.state() == QProcess::NotRunning || timer.elapsed() > 30000)
                return false;
            process.waitForReadyRead(200);
            output += process.readAllStandardOutput();
        }
        return true;
    }
    // Reads what the peer printed so far.
    QByteArray collect()
    {
        process.waitForReadyRead(0);
        output += process.readAllStandardOutput();
        return output;
    }
    // Ends the peer through its standard input; its exit code.
    int quit()
    {
        process.write("quit\n");
        process.closeWriteChannel();
        if (!process.waitForFinished(30000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    // Waits for a peer that ends by itself; its exit code, or -2 when it crashed.
    int finish()
    {
        if (!process.waitForFinished(30000))
            return -1;
        collect();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    QProcess process;
    QByteArray output;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A segment's key comes from its key file's inode, so a fresh key file can name a segment that
// a killed program of another run left behind: such a segment, attached by nobody, is removed.
void removeUnusedSegment(const QString &keyFile)
{
    if (!QFile::exists(keyFile))
        writeFile(keyFile, QByteArray());
    const int id = ::shmget(::ftok(QFile::encodeName(keyFile).constData(), 'Q'), 0, 0600);
    struct shmid_ds state = {};
    if (id >= 0 && ::shmctl(id, IPC_STAT, &state) == 0 && state.shm_nattch == 0)
        ::shmctl(id, IPC_RMID, nullptr);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_runtime;

    QString serverName() const { return SingleInstanceGuard::serverNameFor(m_runtime, peerName); }
    QString lockFile() const { return SingleInstanceGuard::lockFilePathFor(m_runtime, peerName); }
    QString segmentKey() const { return SingleInstanceGuard::segmentKeyFor(m_runtime, peerName); }

private slots:
    void init()
    {
        // Every case gets its own runtime folder, so names never meet those of other runs.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_runtime = m_dir->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(m_runtime));
        QVERIFY(QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void namesLieInTheUsersRuntimeFolder()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime.toLocal8Bit());
        SingleInstanceGuard guard(QStringLiteral("Zarn"));
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(guard.serverName(), m_runtime + QStringLiteral("/Zarn"));
        QCOMPARE(guard.lockFilePath(), m_runtime + QStringLiteral("/Zarn.pid"));
    }

    // The segment's key file lies in the runtime folder too: nothing is made in the shared
    // temporary folder, where another user could have made it first.
    void segmentKeyFileLiesInTheRuntimeFolder()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime.toLocal8Bit());
        SingleInstanceGuard guard(peerName);
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(guard.check(true), SingleInstanceGuard::Outcome::FirstInstance);
        QVERIFY(QFileInfo::exists(segmentKey()));
        // The file Qt would name for the guard's name as a plain key, in the temporary folder.
        QString legacy = QDir::tempPath() + QStringLiteral("/qipc_sharedmemory_");
        for (const QChar c : serverName()) {
            if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
                legacy += c;
        }
        legacy += QString::fromLatin1(
            QCryptographicHash::hash(serverName().toUtf8(), QCryptographicHash::Sha1).toHex());
        QVERIFY2(!QFileInfo::exists(legacy), qPrintable(legacy));
        // A second guard of the same runtime folder finds the segment through that key file.
        QSharedMemory probe;
        probe.setNativeKey(segmentKey());
        QVERIFY(probe.attach(QSharedMemory::ReadOnly));
    }

    void namesStayPrivateWhenTheRuntimeFolderIsRefused_data()
    {
        QTest::addColumn<bool>("fromEnvironment");
        QTest::newRow("temporary runtime folder of another user") << false;
        QTest::newRow("XDG_RUNTIME_DIR of another user") << true;
    }

    void namesStayPrivateWhenTheRuntimeFolderIsRefused()
    {
        if (geteuid() != 0)
            QSKIP("Giving a folder to another user needs root");
        QFETCH(bool, fromEnvironment);
        const uid_t otherUser = 4242;
        const QString temp = m_dir->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(::chmod(QFile::encodeName(temp).constData(), 01777) == 0);
        const QString refused =
            temp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
        QVERIFY(QDir().mkpath(refused));
        QVERIFY(::chown(QFile::encodeName(refused).constData(), otherUser, otherUser) == 0);
        QVERIFY(::chmod(QFile::encodeName(refused).constData(), 0700) == 0);

        struct RestoreEnvironment
        {
            QByteArray temp = qgetenv("TMPDIR");
            QByteArray cache = qgetenv("XDG_CACHE_HOME");
            ~RestoreEnvironment()
            {
                qunsetenv("XDG_RUNTIME_DIR");
                qputenv("XDG_CACHE_HOME", cache);
                if (temp.isEmpty())
                    qunsetenv("TMPDIR");
                else
                    qputenv("TMPDIR", temp);
            }
        } restore;
        qputenv("TMPDIR", QFile::encodeName(temp));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
        if (fromEnvironment)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(refused));
        else
            qunsetenv("XDG_RUNTIME_DIR");

        QString folder;
        {
            SingleInstanceGuard guard(peerName);
            folder = QFileInfo(guard.serverName()).path();
            QCOMPARE(QFileInfo(guard.lockFilePath()).path(), folder);
            QVERIFY2(folder != temp && folder != refused, qPrintable(folder));
            struct stat info
            {
            };
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            QCOMPARE(info.st_uid, geteuid());
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
            QCOMPARE(guard.check(true), SingleInstanceGuard::Outcome::FirstInstance);
        }
        // A private folder that someone else took is refused as well: the start fails.
        QVERIFY(::chown(QFile::encodeName(folder).constData(), otherUser, otherUser) == 0);
        {
            SingleInstanceGuard guard(peerName);
            QCOMPARE(guard.check(true), SingleInstanceGuard::Outcome::Failed);
        }
        QVERIFY(!QFile::exists(temp + QLatin1Char('/') + peerName));
        QVERIFY(!QFile::exists(temp + QLatin1Char('/') + peerName + QStringLiteral(".pid")));
    }

    void staleSegmentFollowUpReportsStatistics()
    {
        // A segment left without server or lock: the start goes on, and the follow-up's attempt
        // to create the segment, which this process still holds, is reported.
        removeUnusedSegment(segmentKey());
        QSharedMemory leftover;
        leftover.setNativeKey(segmentKey());
        QVERIFY(leftover.create(1));
        QStringList events;
        LogStat::instance()->setSink([&events](const QString &text, QsLogging::Level) { events << text; });

        qputenv("XDG_RUNTIME_DIR", m_runtime.toLocal8Bit());
        SingleInstanceGuard guard(peerName);
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(guard.check(false), SingleInstanceGuard::Outcome::StaleInstance);
        QCOMPARE(readFile(lockFile()).trimmed().toLongLong(), QCoreApplication::applicationPid());
        QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{QStringLiteral("无法创建共享内存! ")}, 10000);
        LogStat::instance()->setSink(nullptr);
    }

    void secondStartAnswersAndExits_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("normal start activates") << false;
        QTest::newRow("hidden start only echoes") << true;
    }

    void secondStartAnswersAndExits()
    {
        QFETCH(bool, hidden);
        Peer first(m_runtime, {});
        QVERIFY(first.waitForLine("first"));
        QVERIFY(first.waitForLine("listening"));
        QCOMPARE(readFile(lockFile()).trimmed().toLongLong(), first.process.processId());
        QVERIFY(!(QFileInfo(serverName()).permissions() & (QFile::ReadOther | QFile::WriteOther)));

        Peer second(m_runtime, hidden ? QStringList{QStringLiteral("-h")} : QStringList());
        QCOMPARE(second.finish(), 1);
        QVERIFY(second.output.isEmpty());
        // The reply comes after the window was shown, so the first peer has reported by now.
        QTRY_COMPARE(first.collect().contains("activated"), !hidden);

        QCOMPARE(first.quit(), 0);
        QVERIFY(!QFile::exists(lockFile()));
    }

    void onlyTheTwoWordsAreAnswered()
    {
        Peer first(m_runtime, {});
        QVERIFY(first.waitForLine("listening"));

        QLocalSocket stray;
        stray.connectToServer(serverName());
        QVERIFY(stray.waitForConnected(5000));
        stray.write("hello");
        QVERIFY(stray.waitForDisconnected(5000));
        QCOMPARE(stray.readAll(), QByteArray());

        QLocalSocket upper;
        upper.connectToServer(serverName());
        QVERIFY(upper.waitForConnected(5000));
        upper.write("ECHO");
        QVERIFY(upper.waitForReadyRead(5000));
        QCOMPARE(upper.readAll(), QByteArray("ECHO"));
        QVERIFY(!first.collect().contains("activated"));

        QCOMPARE(first.quit(), 0);
    }

    void silentFirstInstanceSurvives_data()
    {
        QTest::addColumn<QStringList>("firstArguments");
        QTest::addColumn<int>("delayMs");
        // Silence is no sign of death: only an ended process gives up its instance.
        const QStringList setUp{QStringLiteral("--setup-ms"), QStringLiteral("1500")};
        const QStringList busy{QStringLiteral("--busy-ms"), QStringLiteral("1500")};
        QTest::newRow("setting up, 50 ms apart") << setUp << 50;
        QTest::newRow("setting up, 100 ms apart") << setUp << 100;
        QTest::newRow("setting up, 200 ms apart") << setUp << 200;
        QTest::newRow("busy, 100 ms apart") << busy << 100;
        QTest::newRow("never answers") << QStringList{QStringLiteral("--no-listen")} << 100;
    }

    void silentFirstInstanceSurvives()
    {
        QFETCH(QStringList, firstArguments);
        QFETCH(int, delayMs);
        Peer first(m_runtime, firstArguments);
        QVERIFY(first.waitForLine("first"));
        QTest::qWait(delayMs);

        Peer second(m_runtime, {QStringLiteral("-h")});
        QCOMPARE(second.finish(), 1);
        QVERIFY(second.output.isEmpty());
        QCOMPARE(readFile(lockFile()).trimmed().toLongLong(), first.process.processId());
        QCOMPARE(first.quit(), 0);
    }

    void lockHolderCountsAsRunning()
    {
        // Whoever holds the lock on the pid file is alive, whatever the file says.
        writeFile(lockFile(), "1\n");
        const int fd = ::open(QFile::encodeName(lockFile()).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        {
            Peer next(m_runtime, {});
            QCOMPARE(next.finish(), 1);
        }
        ::close(fd);
        Peer next(m_runtime, {});
        QVERIFY(next.waitForLine("first"));
        QCOMPARE(next.quit(), 0);
    }

    void segmentOfAnEndedInstanceIsReleased()
    {
        Peer crashed(m_runtime, {QStringLiteral("--no-listen")});
        QVERIFY(crashed.waitForLine("first"));
        crashed.process.kill();
        QCOMPARE(crashed.finish(), -2);
        // A second name keeps the key file's inode taken, so a key file made again would get
        // another inode, and with it a key that a leftover segment of another run may hold.
        const QByteArray keyFile = QFile::encodeName(segmentKey());
        const QByteArray keeper = QFile::encodeName(m_dir->filePath(QStringLiteral("key-keeper")));
        QCOMPARE(::link(keyFile.constData(), keeper.constData()), 0);

        // Nobody holds the segment any more: this is a first start, not a stale one.
        Peer next(m_runtime, {});
        QVERIFY2(next.waitForLine("listening"), next.describe().constData());
        QVERIFY2(next.output.startsWith("first\n"), next.describe().constData());
        // The leftover was released under its key file, which the new segment uses too.
        struct stat kept = {};
        struct stat used = {};
        QCOMPARE(::stat(keeper.constData(), &kept), 0);
        QCOMPARE(::stat(keyFile.constData(), &used), 0);
        QCOMPARE(used.st_ino, kept.st_ino);
        QCOMPARE(next.quit(), 0);
    }

    // A killed instance leaves its segment behind, and its runtime folder may be cleared. The
    // next key file can get the old file's inode, so the old segment's key: it is released.
    void leftoverSegmentOfAClearedFolderIsReleased()
    {
        const QByteArray keyFile = QFile::encodeName(segmentKey());
        // Freed in this order, the inodes tend to go to the guard's lock file and key file.
        writeFile(lockFile(), QByteArray());
        removeUnusedSegment(segmentKey());
        struct stat before = {};
        QCOMPARE(::stat(keyFile.constData(), &before), 0);
        const key_t key = ::ftok(keyFile.constData(), 'Q');
        const int leftover = ::shmget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
        QVERIFY(leftover >= 0);
        QVERIFY(QFile::remove(segmentKey()));
        QVERIFY(QFile::remove(lockFile()));

        qputenv("XDG_RUNTIME_DIR", m_runtime.toLocal8Bit());
        SingleInstanceGuard guard(peerName);
        qunsetenv("XDG_RUNTIME_DIR");
        const SingleInstanceGuard::Outcome outcome = guard.check(true);
        struct stat after = {};
        QCOMPARE(::stat(keyFile.constData(), &after), 0);
        if (after.st_ino != before.st_ino) {
            ::shmctl(leftover, IPC_RMID, nullptr);
            QSKIP("The file system gave the new key file another inode");
        }
        QCOMPARE(outcome, SingleInstanceGuard::Outcome::FirstInstance);
        // The leftover is gone; the guard holds a segment of its own under the same key.
        struct shmid_ds state = {};
        QCOMPARE(::shmctl(leftover, IPC_STAT, &state), -1);
        QVERIFY(::shmget(key, 0, 0600) >= 0);
    }

    void processOfAnotherProgramIsLeftAlone()
    {
        QProcess other;
        other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(other.waitForStarted());
        // A segment without an answering server, and a lock that records the other program.
        removeUnusedSegment(segmentKey());
        QSharedMemory memory;
        memory.setNativeKey(segmentKey());
        QVERIFY(memory.create(1));
        writeFile(lockFile(), QByteArray::number(other.processId()) + '\n');

        Peer next(m_runtime, {});
        QVERIFY(next.waitForLine("stale"));
        QVERIFY(next.waitForLine("listening"));
        QVERIFY(!other.waitForFinished(300));
        QCOMPARE(next.quit(), 0);
        other.kill();
        other.waitForFinished();
    }
};

KELVARIN_TEST_MAIN(TestSingleInstance)
#include "tst_app_singleinstance.moc"
