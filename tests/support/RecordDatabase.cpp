#include "RecordDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include <atomic>

namespace KelvarinTest {

namespace {

std::atomic<int> nextRawConnection{0};

QMutex watchMutex;
QStringList watchParts;
QStringList watchedMessages;
QtMessageHandler previousHandler = nullptr;

void watchHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&watchMutex);
        for (const QString &part : qAsConst(watchParts)) {
            if (message.contains(part)) {
                watchedMessages << message;
                break;
            }
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

RawRecordDb::RawRecordDb(const QString &filePath)
    : m_name(QStringLiteral("raw_record_db_%1").arg(++nextRawConnection))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(filePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        qWarning() << "raw record database:" << db.lastError().text();
}

RawRecordDb::~RawRecordDb()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool RawRecordDb::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    bool ok = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    ok = ok && query.exec();
    if (!ok)
        qWarning() << "raw record database:" << sql << query.lastError().text();
    return ok;
}

QVariantList RawRecordDb::column(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    QVariantList result;
    if (!query.prepare(sql)) {
        qWarning() << "raw record database:" << sql << query.lastError().text();
        return result;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << "raw record database:" << sql << query.lastError().text();
        return result;
    }
    while (query.next())
        result << query.value(0);
    return result;
}

QVariant RawRecordDb::scalar(const QString &sql, const QVariantList &values)
{
    const QVariantList values0 = column(sql, values);
    return values0.isEmpty() ? QVariant() : values0.first();
}

bool RawRecordDb::createOlderTable()
{
    return exec(QStringLiteral("CREATE TABLE t_record (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                               "duration TEXT, content TEXT, code TEXT, filePath TEXT, createTime INTEGER, "
                               "title TEXT, deleteFlag INTEGER)"));
}

QtMessageWatch::QtMessageWatch(const QStringList &parts)
{
    QMutexLocker lock(&watchMutex);
    watchParts = parts;
    watchedMessages.clear();
    previousHandler = qInstallMessageHandler(watchHandler);
}

QtMessageWatch::~QtMessageWatch()
{
    qInstallMessageHandler(previousHandler);
    QMutexLocker lock(&watchMutex);
    watchParts.clear();
}

QStringList QtMessageWatch::messages() const
{
    QMutexLocker lock(&watchMutex);
    return watchedMessages;
}

} // namespace KelvarinTest
