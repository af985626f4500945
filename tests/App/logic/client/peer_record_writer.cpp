// Writes recordings into a recording database until it is killed, as the program's save flows
// do. Arguments: the database file and the first createTime. For each row it inserts the row,
// prints "i <createTime>" once the insert is committed, then sets its summary in a
// fetch-change-write and prints "u <createTime>" once that is committed.
#include "logic/client/QxDbClient.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return 2;
    QxDbClient db(arguments.at(1));
    qint64 next = arguments.at(2).toLongLong();
    const QString text = QStringLiteral("recognised words ").repeated(40);
    for (;;) {
        RecordDataVO row;
        row.createTime = next;
        row.title = QStringLiteral("t%1").arg(next);
        row.content = text;
        if (db.insertRecord(row).isValid())
            return 1;
        std::printf("i %lld\n", static_cast<long long>(row.createTime));
        std::fflush(stdout);
        const qint64 createTime = row.createTime;
        const QSqlError error = db.changeByCreateTime(createTime, [createTime](RecordDataVO &record) {
            record.summary = QStringLiteral("s%1").arg(createTime);
            return QStringList{QStringLiteral("summary")};
        });
        if (error.isValid())
            return 1;
        std::printf("u %lld\n", static_cast<long long>(createTime));
        std::fflush(stdout);
        next = createTime + 1;
    }
}
