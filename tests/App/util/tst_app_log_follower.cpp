// Following a growing log file: complete lines only, through renames, truncation and deletion,
// and the tail of a huge file read from its end.
#include "QsLog.h"
#include "QsLogDest.h"
#include "TestMain.h"
#include "util/LogFollower.h"

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace KelvarinTest;

namespace {

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray numberedLines(int from, int count)
{
    QByteArray bytes;
    bytes.reserve(count * 16);
    for (int i = from; i < from + count; ++i)
        bytes.append("line ").append(QByteArray::number(i)).append('\n');
    return bytes;
}

QStringList numbered(int from, int count)
{
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines;
}

} // namespace

class TestLogFollower : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

private slots:
    // Writes arrive in pieces; each read hands back exactly the lines completed so far.
    void assembly_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QList<QStringList>>("reads");
        const QByteArray han = QByteArrayLiteral("\xe4\xb8\xad"); // 中
        QTest::newRow("halves") << QList<QByteArray>{"[INFO  2024-05-06T07:08:09.123 ] ab", "cd\n"}
                                << QList<QStringList>{
                                       {}, {QStringLiteral("[INFO  2024-05-06T07:08:09.123 ] abcd")}};
        QTest::newRow("character split")
            << QList<QByteArray>{"x" + han.left(1), han.mid(1, 1), han.mid(2) + "y\n"}
            << QList<QStringList>{{}, {}, {QStringLiteral("x中y")}};
        QTest::newRow("empty lines and CRLF")
            << QList<QByteArray>{"\n\r\na\r\n\n", "\r", "\nb\n"} << QList<QStringList>{{"a"}, {}, {"b"}};
        QTest::newRow("several lines")
            << QList<QByteArray>{"1\n2\n3", "\n"} << QList<QStringList>{{"1", "2"}, {"3"}};
    }
    void assembly()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QList<QStringList>, reads);
        const QString file = path(QTest::currentDataTag());
        append(file, QByteArray());
        LogFollower follower(file);
        QVERIFY(follower.startAtEnd());
        qint64 complete = 0;
        QByteArray written;
        for (int i = 0; i < writes.size(); ++i) {
            append(file, writes.at(i));
            written += writes.at(i);
            QCOMPARE(follower.readNew(), reads.at(i));
            complete = written.lastIndexOf('\n') + 1;
            QCOMPARE(follower.position(), complete);
        }
    }

    void startsAfterTheLastCompleteLine()
    {
        const QString file = path("start");
        append(file, "old 1\nold 2\nhalf");
        LogFollower follower(file);
        QVERIFY(follower.startAtEnd());
        QCOMPARE(follower.position(), qint64(12));
        append(file, " done\nnew\n");
        QCOMPARE(follower.readNew(), QStringList({"half done", "new"}));
    }

    // The logger rotating at its smallest size: every line once, in order, when read between
    // rotations; the renamed file's last lines come from the open handle.
    void loggerRotation()
    {
        using namespace QsLogging;
        const QString log = path("rotate.txt");
        Logger::destroyInstance();
        Logger::instance().setLoggingLevel(InfoLevel);
        Logger::instance().addDestination(DestinationFactory::MakeFileDestination(
            log, EnableLogRotation, MaxSizeBytes(4096), MaxOldLogCount(3)));
        LogFollower follower(log);
        QVERIFY(follower.startAtEnd());
        QStringList seen;
        for (int i = 0; i < 600; ++i) {
            QLOG_INFO().nospace() << "rotating line " << i;
            // About 80 bytes a line: a read every 25 lines sees at most one rotation.
            if (i % 25 == 24)
                seen += follower.readNew();
        }
        seen += follower.readNew();
        Logger::destroyInstance();
        QVERIFY(follower.restarts() >= 10);
        QCOMPARE(seen.size(), 600);
        for (int i = 0; i < 600; ++i)
            QVERIFY2(seen.at(i).endsWith(QStringLiteral("rotating line %1").arg(i)), qPrintable(seen.at(i)));
    }

    void truncatedAndDeleted()
    {
        const QString file = path("cut");
        append(file, numberedLines(0, 50));
        LogFollower follower(file);
        QVERIFY(follower.startAtEnd());
        append(file, numberedLines(50, 2));
        QCOMPARE(follower.readNew(), numbered(50, 2));

        QVERIFY(QFile::resize(file, 0));
        append(file, numberedLines(100, 3));
        QCOMPARE(follower.readNew(), numbered(100, 3));

        append(file, numberedLines(103, 1) + "unfinished");
        QVERIFY(QFile::remove(file));
        // The deleted file's last lines, its unfinished tail as a line of its own.
        QCOMPARE(follower.readNew(), numbered(103, 1) << QStringLiteral("unfinished"));
        QVERIFY(!follower.lastReadFailed());
        QCOMPARE(follower.readNew(), QStringList());
        append(file, numberedLines(200, 2));
        QCOMPARE(follower.readNew(), numbered(200, 2));
        QCOMPARE(follower.restarts(), 2);
    }

    // A huge append is read only from where the kept lines begin.
    void largeAppendReadsOnlyWhatIsKept()
    {
        const QString file = path("burst");
        append(file, QByteArray());
        LogFollower follower(file);
        QVERIFY(follower.startAtEnd());
        append(file, "unfinished " + numberedLines(0, 100000));
        follower.resetBytesRead();
        QCOMPARE(follower.readNew(1000), numbered(99000, 1000));
        QVERIFY2(follower.bytesRead() < 64 * 1024 + 20000, qPrintable(QString::number(follower.bytesRead())));
        append(file, numberedLines(100000, 1));
        QCOMPARE(follower.readNew(1000), numbered(100000, 1));
    }

    // The last lines of a 1 GiB sparse file come from its tail alone.
    void sparseTail()
    {
        const QString file = path("sparse");
        QFile sparse(file);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(qint64(1) << 30));
        sparse.close();
        append(file, "\n" + numberedLines(0, 1500) + "last without end");
        LogFollower follower(file);
        // The unfinished last line is left for following.
        QCOMPARE(follower.readLast(1000), numbered(500, 1000));
        QVERIFY2(follower.bytesRead() < 128 * 1024, qPrintable(QString::number(follower.bytesRead())));
        // Following goes on after the last complete line.
        append(file, " now\n");
        QCOMPARE(follower.readNew(), QStringList{QStringLiteral("last without end now")});
    }

    // A file whose end holds no line end for hundreds of MiB (a sparse hole after one line):
    // reading from the end stays within the byte budget. The larger file only once the smaller
    // one kept the budget.
    void holeWithoutLineEnd()
    {
        const qint64 budget = LogFollower::ScanBackBytes + LogFollower::ChunkBytes;
        for (const qint64 size : {qint64(300) << 20, (qint64(9) << 30) / 4}) {
            const QString file = path("hole");
            QFile::remove(file);
            append(file, "first line\n");
            QFile sparse(file);
            QVERIFY(sparse.open(QIODevice::ReadWrite));
            QVERIFY(sparse.resize(size));
            sparse.close();

            LogFollower last(file);
            const QStringList lines = last.readLast(1000);
            QVERIFY(!last.lastReadFailed());
            QVERIFY(lines.size() <= 1000);
            QVERIFY2(last.bytesRead() <= budget, qPrintable(QString::number(last.bytesRead())));

            LogFollower next(file);
            next.readNew(1000);
            QVERIFY(!next.lastReadFailed());
            QVERIFY2(next.bytesRead() <= budget, qPrintable(QString::number(next.bytesRead())));
            QFile::remove(file);
        }
    }

    void missingAndUnreadable()
    {
        LogFollower missing(path("none"));
        QVERIFY(!missing.startAtEnd());
        QVERIFY(!missing.lastReadFailed());
        QCOMPARE(missing.readLast(10), QStringList());
        QVERIFY(!missing.lastReadFailed());

        if (::geteuid() == 0)
            QSKIP("root reads every file");
        const QString file = path("locked");
        append(file, "a\n");
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        LogFollower locked(file);
        QVERIFY(!locked.startAtEnd());
        QVERIFY(locked.lastReadFailed());
        QCOMPARE(locked.readNew(), QStringList());
        QVERIFY(locked.lastReadFailed());
    }
};

KELVARIN_TEST_MAIN(TestLogFollower)
#include "tst_app_log_follower.moc"
