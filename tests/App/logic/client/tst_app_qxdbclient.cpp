#include "LogCapture.h"
#include "RecordDatabase.h"
#include "TestMain.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/client/QxDbClient.h"
#include "orm/QxSqlDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace KelvarinTest;

Q_DECLARE_METATYPE(RecordDataVO)

namespace {

const QStringList hostileTexts{QStringLiteral("it's \"quoted\""),
                               QStringLiteral("100%"),
                               QStringLiteral("a_b"),
                               QStringLiteral("'); DROP TABLE t_record;--"),
                               QStringLiteral("back\\slash"),
                               QStringLiteral("中文 %_\\")};

RecordDataVO record(qint64 createTime, const QString &title = QString(), const QString &summary = QString())
{
    RecordDataVO r;
    r.createTime = createTime;
    r.title = title;
    r.summary = summary;
    r.content = QStringLiteral("content %1").arg(createTime);
    return r;
}

bool sameRow(const RecordDataVO &a, const RecordDataVO &b)
{
    return a.id == b.id && a.createTime == b.createTime && a.duration == b.duration &&
           a.content == b.content && a.code == b.code && a.filePath == b.filePath && a.title == b.title &&
           a.attendees == b.attendees && a.summary == b.summary && a.deleteFlag == b.deleteFlag &&
           a.ossPath == b.ossPath && a.status == b.status;
}

} // namespace

// The recording database client on a data folder of each test's own.
class TestQxDbClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QxDbClient> m_db;

    QString dbPath() const { return m_dir->filePath(QStringLiteral("db/record.db")); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_db = std::make_unique<QxDbClient>(dbPath());
    }

    void cleanup()
    {
        m_db.reset();
        m_dir.reset();
    }

    void freshFolder()
    {
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("db"))));
        QString error;
        QVERIFY(m_db->createTable(&error));
        QVERIFY(error.isEmpty());
        QVERIFY(QFileInfo(dbPath()).isFile());
        QVERIFY(m_db->createTable(&error)); // again: the table stays
        RawRecordDb raw(dbPath());
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), QxDbClient::schemaVersion);
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        const QVariantList columns =
            raw.column(QStringLiteral("SELECT name FROM pragma_table_info('t_record')"));
        QStringList names;
        for (const QVariant &c : columns)
            names << c.toString();
        QCOMPARE(names, (QStringList{"id", "duration", "content", "code", "filePath", "createTime", "title",
                                     "attendees", "summary", "deleteFlag", "ossPath", "status"}));
        QCOMPARE(
            raw.scalar(QStringLiteral("SELECT type FROM pragma_table_info('t_record') WHERE name = 'id'"))
                .toString(),
            QStringLiteral("INTEGER"));
    }

    void insertFetchUpdate()
    {
        RecordDataVO first = record(1000, QStringLiteral("one"));
        QVERIFY(!m_db->insertRecord(first).isValid());
        QVERIFY(first.id > 0);
        RecordDataVO second = record(2000, QStringLiteral("two"));
        QVERIFY(!m_db->insertRecord(second).isValid());
        QVERIFY(second.id > first.id);

        RecordDataVO fetched = m_db->fetchByCreateTime(1000);
        QVERIFY(sameRow(fetched, first));
        fetched.title = QStringLiteral("changed");
        fetched.status = 2;
        QVERIFY(!m_db->updateRecord(fetched).isValid());
        QVERIFY(sameRow(m_db->fetchByCreateTime(1000), fetched));
        QVERIFY(sameRow(m_db->fetchByCreateTime(2000), second)); // that row only

        // Named columns only.
        RecordDataVO partial = fetched;
        partial.title = QStringLiteral("not written");
        partial.summary = QStringLiteral("written");
        QVERIFY(!m_db->updateRecord(partial, {QStringLiteral("summary")}).isValid());
        QCOMPARE(m_db->fetchByCreateTime(1000).title, QStringLiteral("changed"));
        QCOMPARE(m_db->fetchByCreateTime(1000).summary, QStringLiteral("written"));

        // A default record, an unknown id and an unknown column are refused and reported.
        LogCapture log;
        QVERIFY(m_db->updateRecord(RecordDataVO()).isValid());
        RecordDataVO gone = first;
        gone.id = 999;
        QVERIFY(m_db->updateRecord(gone).isValid());
        QVERIFY(m_db->updateRecord(fetched, {QStringLiteral("id")}).isValid());
        QVERIFY(m_db->updateRecord(fetched, {QStringLiteral("title = 1; --")}).isValid());
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("updateRecord")).size(), 4);
        QVERIFY(sameRow(m_db->fetchByCreateTime(1000), m_db->fetchByCreateTime(1000)));
        QCOMPARE(m_db->fetchByCreateTime(1000).summary, QStringLiteral("written"));

        // No row: a default record, no error.
        QSqlError error;
        QVERIFY(sameRow(m_db->fetchByCreateTime(3000, &error), RecordDataVO()));
        QVERIFY(!error.isValid());
    }

    void createTimeStaysUnique()
    {
        QList<RecordDataVO> rows;
        for (qint64 t : {500, 500, 501, 500, 503}) {
            RecordDataVO r = record(t);
            QVERIFY(!m_db->insertRecord(r).isValid());
            rows << r;
        }
        QList<qint64> times;
        for (const RecordDataVO &r : rows)
            times << r.createTime;
        QCOMPARE(times, (QList<qint64>{500, 501, 502, 503, 504}));
        for (const RecordDataVO &r : rows)
            QCOMPARE(m_db->fetchByCreateTime(r.createTime).id, r.id);
    }

    void olderDuplicates()
    {
        // Rows of older versions may share a createTime.
        QVERIFY(m_db->createTable(nullptr));
        {
            RawRecordDb raw(dbPath());
            for (const char *title : {"first", "second"})
                QVERIFY(
                    raw.exec(QStringLiteral("INSERT INTO t_record (createTime, title, deleteFlag, status) "
                                            "VALUES (700, ?, 0, 0)"),
                             {QString::fromLatin1(title)}));
        }
        QCOMPARE(m_db->fetchByCreateTime(700).title, QStringLiteral("first"));
        bool found = false;
        QVERIFY(!m_db->changeByCreateTime(
                         700,
                         [](RecordDataVO &r) {
                             r.code = QStringLiteral("c");
                             return QStringList{QStringLiteral("code")};
                         },
                         &found)
                     .isValid());
        QVERIFY(found);
        RawRecordDb raw(dbPath());
        const QVariantList codes = raw.column(QStringLiteral("SELECT code FROM t_record ORDER BY id"));
        QCOMPARE(codes.size(), 2);
        QCOMPARE(codes.at(0).toString(), QStringLiteral("c"));
        QVERIFY(codes.at(1).toString().isEmpty());
        QVERIFY(!m_db->deleteByCreateTime(700).isValid());
        QCOMPARE(m_db->countRecords(0, QString()), 0);
    }

    void listConditions_data()
    {
        QTest::addColumn<int>("deleteFlag");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("listed") << 0 << QString()
                                << QStringList{"plain", "100%", "a_b", "abb", "it's", "drop"};
        QTest::newRow("recycle bin") << 1 << QString() << QStringList{"binned"};
        QTest::newRow("title") << 0 << "plai" << QStringList{"plain"};
        QTest::newRow("summary, not content") << 0 << "sum-x" << QStringList{"abb"};
        QTest::newRow("percent literally") << 0 << "%" << QStringList{"100%"};
        QTest::newRow("underscore literally") << 0 << "_" << QStringList{"a_b", "drop"}; // t_record
        QTest::newRow("a_b not abb") << 0 << "a_b" << QStringList{"a_b"};
        QTest::newRow("quote") << 0 << "'" << QStringList{"it's", "drop"};
        QTest::newRow("statement text") << 0 << "'); DROP TABLE t_record;--" << QStringList{"drop"};
        QTest::newRow("backslash") << 0 << "\\" << QStringList{};
        QTest::newRow("content only") << 0 << "hidden" << QStringList{};
    }

    void listConditions()
    {
        QFETCH(int, deleteFlag);
        QFETCH(QString, keyword);
        QFETCH(QStringList, titles);
        struct Row
        {
            const char *title;
            const char *summary;
            int flag;
        };
        const Row rows[] = {{"plain", "", 0},      {"100%", "", 0},
                            {"a_b", "", 0},        {"abb", "sum-x", 0},
                            {"it's", "", 0},       {"drop", "x'); DROP TABLE t_record;--", 0},
                            {"binned", "plain", 1}};
        qint64 t = 100;
        for (const Row &row : rows) {
            RecordDataVO r = record(t++, QString::fromUtf8(row.title), QString::fromUtf8(row.summary));
            r.deleteFlag = row.flag;
            r.content = QStringLiteral("hidden");
            QVERIFY(!m_db->insertRecord(r).isValid());
        }
        QSqlError error;
        QCOMPARE(m_db->countRecords(deleteFlag, keyword, &error), long(titles.size()));
        QVERIFY(!error.isValid());
        QStringList found;
        for (const RecordDataVO &r : m_db->fetchRecords(100, 1, deleteFlag, keyword, &error))
            found << r.title;
        QVERIFY(!error.isValid());
        std::reverse(titles.begin(), titles.end()); // newest first
        QCOMPARE(found, titles);
    }

    void hostileTextsRoundTrip()
    {
        qint64 t = 10;
        for (const QString &text : hostileTexts) {
            RecordDataVO r;
            r.createTime = t++;
            r.duration = r.content = r.code = r.filePath = r.title = r.attendees = r.summary = r.ossPath =
                text;
            QVERIFY(!m_db->insertRecord(r).isValid());
            QVERIFY2(sameRow(m_db->fetchByCreateTime(r.createTime), r), qPrintable(text));
            RecordDataVO changed = r;
            changed.title = text + text;
            QVERIFY(!m_db->updateRecord(changed).isValid());
            QVERIFY(sameRow(m_db->fetchByCreateTime(r.createTime), changed));
        }
        QCOMPARE(m_db->countRecords(0, QString()), long(hostileTexts.size()));
    }

    void paging()
    {
        // 23 rows, with runs of equal createTime as older versions left them.
        QVERIFY(m_db->createTable(nullptr));
        {
            RawRecordDb raw(dbPath());
            for (int i = 0; i < 23; ++i)
                QVERIFY(raw.exec(
                    QStringLiteral("INSERT INTO t_record (createTime, title, deleteFlag) VALUES (?, ?, 0)"),
                    {1000 + i / 3, QString::number(i)}));
        }
        QList<long> seen;
        qint64 lastTime = std::numeric_limits<qint64>::max();
        long lastId = std::numeric_limits<long>::max();
        for (int page = 1; page <= 6; ++page) {
            const QList<RecordDataVO> rows = m_db->fetchRecords(5, page, 0, QString());
            QCOMPARE(rows.size(), page < 5 ? 5 : page == 5 ? 3 : 0);
            for (const RecordDataVO &r : rows) {
                QVERIFY(r.createTime < lastTime || (r.createTime == lastTime && r.id < lastId));
                lastTime = r.createTime;
                lastId = r.id;
                seen << r.id;
            }
        }
        QCOMPARE(seen.size(), 23);
        QCOMPARE(QSet<long>(seen.begin(), seen.end()).size(), 23);
        QCOMPARE(m_db->fetchRecords(10, 1, 0, QString()).first().createTime, 1007);
    }

    void resetUnfinishedMeetings()
    {
        qint64 t = 1;
        for (int status : {0, 1, 2, -1, 1}) {
            RecordDataVO r = record(t++);
            r.status = status;
            QVERIFY(!m_db->insertRecord(r).isValid());
        }
        QVERIFY(!m_db->resetUnfinishedMeetings().isValid());
        QList<int> statuses;
        for (qint64 i = 1; i < t; ++i)
            statuses << m_db->fetchByCreateTime(i).status;
        QCOMPARE(statuses, (QList<int>{0, -1, 2, -1, -1}));
    }

    void olderTableGetsColumns()
    {
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("db"))));
        {
            RawRecordDb raw(dbPath());
            QVERIFY(raw.createOlderTable());
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO t_record (createTime, title, content, deleteFlag) "
                                            "VALUES (42, 'kept', 'text', 1)")));
        }
        const RecordDataVO kept = m_db->fetchByCreateTime(42);
        QCOMPARE(kept.title, QStringLiteral("kept"));
        QCOMPARE(kept.content, QStringLiteral("text"));
        QCOMPARE(kept.deleteFlag, 1);
        RecordDataVO edited = kept;
        edited.summary = QStringLiteral("new column");
        edited.status = 2;
        QVERIFY(!m_db->updateRecord(edited).isValid());
        QVERIFY(sameRow(m_db->fetchByCreateTime(42), edited));
        RawRecordDb raw(dbPath());
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), QxDbClient::schemaVersion);
    }

    void unusableFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a database") << QByteArray("this is a text file, not SQLite\n").repeated(200);
        QByteArray header("SQLite format 3");
        header.append('\0');
        QTest::newRow("damaged pages") << header + QByteArray(8192, '\xff');
    }

    void unusableFile()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("db"))));
        {
            QFile file(dbPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        LogCapture log;
        RecordDataVO r = record(5, QStringLiteral("after"));
        QVERIFY(!m_db->insertRecord(r).isValid());
        QCOMPARE(m_db->fetchByCreateTime(5).title, QStringLiteral("after"));
        const QStringList aside = QDir(m_dir->filePath(QStringLiteral("db")))
                                      .entryList({QStringLiteral("record.db.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^record\\.db\\.corrupt-\\d{8}-\\d{6}$"))
                    .match(aside.first())
                    .hasMatch());
        QFile kept(m_dir->filePath(QStringLiteral("db/") + aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("kept aside")).size(), 1);
    }

    void unopenableFileIsReported()
    {
        // A folder where the file should be: reported on every call, nothing renamed.
        QVERIFY(QDir().mkpath(dbPath()));
        LogCapture log;
        RecordDataVO r = record(5);
        QVERIFY(m_db->insertRecord(r).isValid());
        QSqlError error;
        QCOMPARE(m_db->countRecords(0, QString(), &error), 0);
        QVERIFY(error.isValid());
        m_db->fetchRecords(10, 1, 0, QString(), &error);
        QVERIFY(error.isValid());
        QString text;
        QVERIFY(!m_db->createTable(&text));
        QVERIFY(!text.isEmpty());
        QVERIFY(QFileInfo(dbPath()).isDir());
        QVERIFY(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("record database")).isEmpty());
    }

    void threadsShareTheFile()
    {
        // The GUI thread, four workers and a save thread edit one row and insert rows at once.
        RecordDataVO counter = record(1, QStringLiteral("counter"));
        counter.duration = QStringLiteral("0");
        QVERIFY(!m_db->insertRecord(counter).isValid());
        QtMessageWatch watch(
            {QStringLiteral("does not belong to the calling thread"), QStringLiteral("still in use")});
        constexpr int rounds = 40;
        std::atomic<int> failures{0};
        const auto work = [this, &failures](int writer) {
            for (int i = 0; i < rounds; ++i) {
                const QSqlError error = m_db->changeByCreateTime(1, [](RecordDataVO &r) {
                    r.duration = QString::number(r.duration.toInt() + 1);
                    return QStringList{QStringLiteral("duration")};
                });
                RecordDataVO row = record(100000 + writer * 1000);
                if (error.isValid() || m_db->insertRecord(row).isValid())
                    ++failures;
            }
        };
        // Four jobs on the bridge's worker pool, a save thread of its own, and this thread.
        QThreadPool *workers = IDistributor::workerPool();
        for (int w = 1; w <= 4; ++w)
            workers->start([work, w] { work(w); });
        QThread *save = QThread::create([work] { work(5); });
        save->start();
        work(0);
        QVERIFY(workers->waitForDone(60000));
        QVERIFY(save->wait(60000));
        delete save;
        QCOMPARE(failures.load(), 0);
        QCOMPARE(m_db->fetchByCreateTime(1).duration, QString::number(6 * rounds));
        QCOMPARE(m_db->countRecords(0, QString()), long(1 + 6 * rounds));
        // Every insert got a second of its own.
        RawRecordDb raw(dbPath());
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(DISTINCT createTime) FROM t_record")).toInt(),
                 1 + 6 * rounds);
        QCOMPARE(watch.messages(), QStringList());
    }

    void writeWaitsForAnotherProcess()
    {
        // Another connection holds the write lock past the busy wait: a worker's insert tries
        // again and lands once the lock is released.
        QVERIFY(m_db->createTable(nullptr));
        RawRecordDb other(dbPath());
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(other.exec(QStringLiteral("INSERT INTO t_record (createTime, title, deleteFlag, status) "
                                          "VALUES (1, 'other', 0, 0)")));
        LogCapture log;
        RecordDataVO row = record(1, QStringLiteral("worker"));
        QSqlError error;
        QThread *worker = QThread::create([this, &row, &error] { error = m_db->insertRecord(row); });
        worker->start();
        // Held until the worker has waited out the busy timeout once.
        const auto retried = [&log] {
            return !log.linesAt(QsLogging::WarnLevel, QStringLiteral("locked by another")).isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(retried() || worker->isFinished(), 60000);
        QVERIFY(other.exec(QStringLiteral("COMMIT")));
        QVERIFY(worker->wait(60000));
        delete worker;
        QVERIFY2(!error.isValid(), qPrintable(error.text()));
        QVERIFY(retried());
        QCOMPARE(row.createTime, 2); // after the other connection's row
        QCOMPARE(m_db->fetchByCreateTime(1).title, QStringLiteral("other"));
        QCOMPARE(m_db->fetchByCreateTime(2).title, QStringLiteral("worker"));
    }

    void readsEndTheirStatements_data()
    {
        QTest::addColumn<int>("read");
        QTest::newRow("row found") << 0;
        QTest::newRow("no row") << 1;
        QTest::newRow("count") << 2;
        QTest::newRow("page, rows left after it") << 3;
        QTest::newRow("page past the end") << 4;
    }

    void readsEndTheirStatements()
    {
        // A read leaves no statement stepping on this thread's connection: one would keep its
        // snapshot, and this connection's next write, after another connection's, would find
        // it stale.
        QFETCH(int, read);
        for (qint64 createTime : {1, 2}) {
            RecordDataVO row = record(createTime, QStringLiteral("t%1").arg(createTime));
            QVERIFY(!m_db->insertRecord(row).isValid());
        }
        QSqlError error;
        switch (read) {
        case 0:
            QCOMPARE(m_db->fetchByCreateTime(1, &error).title, QStringLiteral("t1"));
            break;
        case 1:
            QCOMPARE(m_db->fetchByCreateTime(99, &error).id, 0L);
            break;
        case 2:
            QCOMPARE(m_db->countRecords(0, QString(), &error), 2L);
            break;
        case 3:
            QCOMPARE(m_db->fetchRecords(1, 1, 0, QString(), &error).size(), 1);
            break;
        default:
            QVERIFY(m_db->fetchRecords(10, 5, 0, QString(), &error).isEmpty());
        }
        QVERIFY(!error.isValid());
        RawRecordDb other(dbPath());
        QVERIFY(other.exec(QStringLiteral("INSERT INTO t_record (createTime, title, deleteFlag, status) "
                                          "VALUES (50, 'other', 0, 0)")));
        RecordDataVO mine = record(60, QStringLiteral("mine"));
        error = m_db->insertRecord(mine);
        QVERIFY2(!error.isValid(), qPrintable(error.text()));
        QCOMPARE(m_db->countRecords(0, QString()), 4L);
    }

    void traceShowsStatementsNotValues()
    {
        QVERIFY(!qx::QxSqlDatabase::getSingleton()->getTraceSqlQuery()); // the client switches it off
        qx::QxSqlDatabase::getSingleton()->setTraceSqlQuery(true);
        LogCapture log;
        RecordDataVO r = record(9, QStringLiteral("private words"));
        QVERIFY(!m_db->insertRecord(r).isValid());
        qx::QxSqlDatabase::getSingleton()->setTraceSqlQuery(false);
        QVERIFY(!log.linesWith(QStringLiteral("INSERT INTO \"t_record\"")).isEmpty());
        QVERIFY(log.linesWith(QStringLiteral("private words")).isEmpty());
    }

    void killedWriter()
    {
        // A writer killed at any point leaves every row it reported committed intact.
        QMap<qint64, bool> reported; // createTime -> summary committed
        for (int round = 0; round < 5; ++round) {
            QProcess writer;
            writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_record_writer"),
                         {dbPath(), QString::number(1000000 * (round + 1))});
            QVERIFY(writer.waitForStarted(30000));
            const int wanted = 20 + 7 * round;
            QByteArray output;
            while (output.count('\n') < wanted && writer.state() == QProcess::Running) {
                writer.waitForReadyRead(1000);
                output += writer.readAllStandardOutput();
            }
            writer.kill();
            QVERIFY(writer.waitForFinished(30000));
            output += writer.readAllStandardOutput();
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            for (const QByteArray &line : output.split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 2)
                    reported[parts.at(1).toLongLong()] |= parts.at(0) == "u";
            }
        }
        QVERIFY(reported.size() >= 5 * 10); // two lines a row
        for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
            const RecordDataVO row = m_db->fetchByCreateTime(it.key());
            QCOMPARE(row.title, QStringLiteral("t%1").arg(it.key()));
            QCOMPARE(row.content, QStringLiteral("recognised words ").repeated(40));
            if (it.value())
                QCOMPARE(row.summary, QStringLiteral("s%1").arg(it.key()));
        }
        QProcess check;
        check.start(QStringLiteral("sqlite3"), {dbPath(), QStringLiteral("PRAGMA integrity_check;")});
        QVERIFY(check.waitForFinished(30000));
        QCOMPARE(check.readAllStandardOutput().trimmed(), QByteArray("ok"));
    }

    void connectionPerThread()
    {
        QVERIFY(m_db->createTable(nullptr));
        const QStringList before = QSqlDatabase::connectionNames();
        QVERIFY(!before.contains(QStringLiteral("qt_sql_default_connection")));
        QStringList during;
        QThread *thread = QThread::create([this, &during] {
            m_db->countRecords(0, QString());
            during = QSqlDatabase::connectionNames();
        });
        thread->start();
        QVERIFY(thread->wait(30000));
        delete thread;
        QCOMPARE(during.size(), before.size() + 1);
        QCOMPARE(QSqlDatabase::connectionNames(), before);
    }
};

KELVARIN_TEST_MAIN(TestQxDbClient)
#include "tst_app_qxdbclient.moc"
