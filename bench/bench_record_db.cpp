// Prints inserts per second (one transaction each) and list queries per second (count plus one
// page, with and without a keyword) over 10,000 rows: through QxDbClient, through raw prepared
// QSqlQuery statements and through the sqlite3 command line, on the same rows and pragmas
// (write-ahead log, SQLite's default synchronous setting), with the ratios.
//   bench_record_db [rows [queries]]   (default: 10000 1000)
#include "BenchRow.h"
#include "logic/client/QxDbClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int rowCount = 10000;
int queryCount = 1000;
constexpr int kPageSize = 10;

QString titleOf(int i)
{
    return QStringLiteral("meeting %1 about plans").arg(i);
}

QString contentOf(int i)
{
    return QStringLiteral("recognised words of recording %1 ").arg(i).repeated(8);
}

int pageOf(int i)
{
    return 1 + (i * 37) % qMax(1, rowCount / kPageSize / 4);
}

// Every inserted row the same for all three.
void fill(QSqlQuery &query, int i)
{
    query.bindValue(0, QStringLiteral("60"));
    query.bindValue(1, contentOf(i));
    query.bindValue(2, QString());
    query.bindValue(3, QStringLiteral("/rec/2024-05/%1.wav").arg(i));
    query.bindValue(4, qlonglong(1700000000 + i));
    query.bindValue(5, titleOf(i));
    query.bindValue(6, QString());
    query.bindValue(7, QStringLiteral("summary"));
    query.bindValue(8, 0);
    query.bindValue(9, QString());
    query.bindValue(10, 0);
}

QString sqlText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

struct Rates
{
    double inserts = 0;
    double plainLists = 0;
    double keywordLists = 0;
};

Rates viaClient(const QString &path)
{
    Rates rates;
    QxDbClient db(path);
    QString error;
    db.createTable(&error);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rowCount; ++i) {
        RecordDataVO row;
        row.duration = QStringLiteral("60");
        row.content = contentOf(i);
        row.filePath = QStringLiteral("/rec/2024-05/%1.wav").arg(i);
        row.createTime = 1700000000 + i;
        row.title = titleOf(i);
        row.summary = QStringLiteral("summary");
        db.insertRecord(row);
    }
    rates.inserts = rowCount * 1000.0 / qMax<qint64>(1, timer.elapsed());
    for (const bool keyword : {false, true}) {
        timer.restart();
        qint64 seen = 0;
        for (int i = 0; i < queryCount; ++i) {
            const QString word = keyword ? QStringLiteral("%1 about").arg(i % 100) : QString();
            seen += db.countRecords(0, word);
            seen += db.fetchRecords(kPageSize, pageOf(i), 0, word).size();
        }
        (keyword ? rates.keywordLists : rates.plainLists) =
            queryCount * 1000.0 / qMax<qint64>(1, timer.elapsed());
        if (seen == 0)
            std::printf("(no rows seen)\n");
    }
    return rates;
}

Rates viaQSqlQuery(const QString &path)
{
    Rates rates;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_raw"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
        QSqlQuery setup(db);
        setup.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        setup.exec(QStringLiteral(
            "CREATE TABLE t_record (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, duration TEXT, content "
            "TEXT, "
            "code TEXT, filePath TEXT, createTime INTEGER, title TEXT, attendees TEXT, summary TEXT, "
            "deleteFlag INTEGER, ossPath TEXT, status INTEGER)"));
        setup.exec(QStringLiteral("CREATE INDEX t_record_createTime ON t_record (createTime)"));
        QSqlQuery begin(db), commit(db), taken(db), insert(db);
        // Rows are read once, in order, as the client reads them: no cache for scrolling back.
        taken.setForwardOnly(true);
        begin.prepare(QStringLiteral("BEGIN IMMEDIATE"));
        commit.prepare(QStringLiteral("COMMIT"));
        taken.prepare(QStringLiteral("SELECT COUNT(*) FROM t_record WHERE createTime = ?"));
        insert.prepare(QStringLiteral(
            "INSERT INTO t_record (duration, content, code, filePath, createTime, title, attendees, summary, "
            "deleteFlag, ossPath, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < rowCount; ++i) {
            begin.exec();
            taken.bindValue(0, qlonglong(1700000000 + i));
            taken.exec();
            taken.next();
            taken.finish();
            fill(insert, i);
            insert.exec();
            commit.exec();
        }
        rates.inserts = rowCount * 1000.0 / qMax<qint64>(1, timer.elapsed());
        QSqlQuery count(db), page(db), countWord(db), pageWord(db);
        for (QSqlQuery *q : {&count, &page, &countWord, &pageWord})
            q->setForwardOnly(true);
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM t_record WHERE deleteFlag = ?"));
        page.prepare(
            QStringLiteral("SELECT * FROM t_record WHERE deleteFlag = ? ORDER BY createTime DESC, id DESC "
                           "LIMIT ? OFFSET ?"));
        countWord.prepare(
            QStringLiteral("SELECT COUNT(*) FROM t_record WHERE deleteFlag = ? AND (title LIKE ? "
                           "ESCAPE '\\' OR summary LIKE ? ESCAPE '\\')"));
        pageWord.prepare(
            QStringLiteral("SELECT * FROM t_record WHERE deleteFlag = ? AND (title LIKE ? ESCAPE '\\' "
                           "OR summary LIKE ? ESCAPE '\\') ORDER BY createTime DESC, id DESC LIMIT ? "
                           "OFFSET ?"));
        for (const bool keyword : {false, true}) {
            timer.restart();
            for (int i = 0; i < queryCount; ++i) {
                QSqlQuery &c = keyword ? countWord : count;
                QSqlQuery &p = keyword ? pageWord : page;
                const QString pattern = QStringLiteral("%%1 about%").arg(i % 100);
                int at = 0;
                c.bindValue(at++, 0);
                if (keyword) {
                    c.bindValue(at++, pattern);
                    c.bindValue(at++, pattern);
                }
                c.exec();
                c.next();
                c.finish();
                at = 0;
                p.bindValue(at++, 0);
                if (keyword) {
                    p.bindValue(at++, pattern);
                    p.bindValue(at++, pattern);
                }
                p.bindValue(at++, kPageSize);
                p.bindValue(at++, (pageOf(i) - 1) * kPageSize);
                p.exec();
                while (p.next()) {
                }
                p.finish();
            }
            (keyword ? rates.keywordLists : rates.plainLists) =
                queryCount * 1000.0 / qMax<qint64>(1, timer.elapsed());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_raw"));
    return rates;
}

// Runs the script through the sqlite3 command line; milliseconds, or -1.
qint64 runScript(const QString &sqlite3, const QString &path, const QByteArray &script)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(sqlite3, {path});
    if (!process.waitForStarted(30000))
        return -1;
    process.write(script);
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return qMax<qint64>(1, timer.elapsed());
}

Rates viaCommandLine(const QString &sqlite3, const QString &path)
{
    Rates rates;
    QByteArray setup =
        "PRAGMA journal_mode=WAL;\n"
        "CREATE TABLE t_record (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, duration TEXT, "
        "content TEXT, code TEXT, filePath TEXT, createTime INTEGER, title TEXT, attendees TEXT, "
        "summary TEXT, deleteFlag INTEGER, ossPath TEXT, status INTEGER);\n"
        "CREATE INDEX t_record_createTime ON t_record (createTime);\n";
    if (runScript(sqlite3, path, setup) < 0)
        return rates;
    QByteArray inserts;
    for (int i = 0; i < rowCount; ++i) {
        inserts +=
            QStringLiteral("BEGIN IMMEDIATE; SELECT COUNT(*) FROM t_record WHERE createTime = %1; "
                           "INSERT INTO t_record (duration, content, code, filePath, createTime, title, "
                           "attendees, summary, deleteFlag, ossPath, status) VALUES ('60', %2, '', %3, %1, "
                           "%4, '', 'summary', 0, '', 0); COMMIT;\n")
                .arg(1700000000 + i)
                .arg(sqlText(contentOf(i)), sqlText(QStringLiteral("/rec/2024-05/%1.wav").arg(i)),
                     sqlText(titleOf(i)))
                .toUtf8();
    }
    const qint64 insertMs = runScript(sqlite3, path, inserts);
    rates.inserts = insertMs > 0 ? rowCount * 1000.0 / insertMs : 0;
    for (const bool keyword : {false, true}) {
        QByteArray queries;
        for (int i = 0; i < queryCount; ++i) {
            const QString where =
                keyword ? QStringLiteral(
                              "deleteFlag = 0 AND (title LIKE '%%1 about%' ESCAPE '\\' OR summary LIKE "
                              "'%%1 about%' ESCAPE '\\')")
                              .arg(i % 100)
                        : QStringLiteral("deleteFlag = 0");
            // One pass: the condition's own "%" signs are not taken for place markers.
            queries +=
                QStringLiteral("SELECT COUNT(*) FROM t_record WHERE %1; SELECT * FROM t_record WHERE %1 "
                               "ORDER BY createTime DESC, id DESC LIMIT %2 OFFSET %3;\n")
                    .arg(where, QString::number(kPageSize), QString::number((pageOf(i) - 1) * kPageSize))
                    .toUtf8();
        }
        const qint64 ms = runScript(sqlite3, path, queries);
        (keyword ? rates.keywordLists : rates.plainLists) = ms > 0 ? queryCount * 1000.0 / ms : 0;
    }
    return rates;
}

void printRow(const char *name, double client, double raw, double cli)
{
    std::printf("%-26s %12.0f %12.0f %12.0f   %6.2f   %6.2f\n", name, client, raw, cli,
                raw > 0 ? client / raw : 0, cli > 0 ? client / cli : 0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        rowCount = qMax(kPageSize, atoi(argv[1]));
    if (argc > 2)
        queryCount = qMax(1, atoi(argv[2]));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const Rates client = viaClient(dir.filePath(QStringLiteral("client.db")));
    const Rates raw = viaQSqlQuery(dir.filePath(QStringLiteral("raw.db")));
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const Rates cli =
        sqlite3.isEmpty() ? Rates() : viaCommandLine(sqlite3, dir.filePath(QStringLiteral("cli.db")));
    if (sqlite3.isEmpty())
        std::printf("sqlite3 not found: its column stays 0\n");
    std::printf("%d rows, %d list queries (count + page of %d) per kind, per second:\n", rowCount, queryCount,
                kPageSize);
    std::printf("%-26s %12s %12s %12s   %6s   %6s\n", "", "QxDbClient", "QSqlQuery", "sqlite3", "/raw",
                "/cli");
    printRow("inserts", client.inserts, raw.inserts, cli.inserts);
    printRow("lists without keyword", client.plainLists, raw.plainLists, cli.plainLists);
    printRow("lists with keyword", client.keywordLists, raw.keywordLists, cli.keywordLists);
    benchRow("record inserts vs raw QSqlQuery", client.inserts, raw.inserts, "/s", Better::Higher);
    benchRow("record lists without keyword vs raw QSqlQuery", client.plainLists, raw.plainLists, "/s",
             Better::Higher);
    benchRow("record lists with keyword vs raw QSqlQuery", client.keywordLists, raw.keywordLists, "/s",
             Better::Higher);
    benchRow("record inserts vs sqlite3 command line", client.inserts, cli.inserts, "/s", Better::Higher);
    benchRow("record lists without keyword vs sqlite3 command line", client.plainLists, cli.plainLists, "/s",
             Better::Higher);
    benchRow("record lists with keyword vs sqlite3 command line", client.keywordLists, cli.keywordLists, "/s",
             Better::Higher);
    return 0;
}
