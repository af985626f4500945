#pragma once

#include "QsLog.h"
#include "config/DeviceConfigHelper.h"
#include "orm/data/DatacoreUtil.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

// File side of the list holders, shared by every record type.
namespace DataHandlerFiles {

// Reads the file's JSON and hands the document to `import`, which returns 0 when it took
// everything. False when the file could not be read: nothing was imported. A file that is
// not a JSON array, or whose import stopped early, is renamed aside with a ".broken-" suffix
// (and logged) so that a later save cannot overwrite what it holds; `partial` tells the
// caller to write back what was accepted.
bool readList(const QString &path, const std::function<int(const QJsonDocument &)> &import, bool *partial);

// The path the file is kept aside under: path + ".broken-<time>", unused so far.
QString keptAsidePath(const QString &path);

} // namespace DataHandlerFiles

// One local list of records of type T and its JSON array file. Bridge workers and the GUI
// thread reach a list at once: every operation takes the handler's lock. Code that works on
// `list` directly holds mutex() meanwhile (it is recursive, so save() may be called inside).
template <class T> class DataHandler
{
public:
    QVector<T> list;
    // Absolute path of the list's file.
    QString filePath;

    // filePath becomes the data folder followed by the path (which begins with "/").
    void setFile(const QString &relativePath)
    {
        QMutexLocker lock(&m_mutex);
        filePath = AppHelper::GetAppDataPath() + relativePath;
    }

    // Replaces the list with the file's records. A file that cannot be opened leaves the list
    // unchanged.
    void load()
    {
        QMutexLocker lock(&m_mutex);
        QVector<T> loaded;
        bool partial = false;
        const bool read = DataHandlerFiles::readList(
            filePath,
            [&loaded](const QJsonDocument &document) {
                return DeviceConfigHelper::importList(document, &loaded);
            },
            &partial);
        if (!read)
            return;
        list = loaded;
        if (partial)
            save();
    }

    // Appends a copy of the record under a new id (the time in seconds, moved on past ids
    // the list holds already) and saves. Returns the id.
    qint64 add(T record)
    {
        QMutexLocker lock(&m_mutex);
        record.id = unusedId(QDateTime::currentSecsSinceEpoch());
        list.append(record);
        save();
        return record.id;
    }

    // Appends a copy of each record in order, each under a new id (the time in seconds plus its
    // position, moved on past ids in use, the batch's own included); saves once.
    void addAll(const QVector<T> &records)
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < records.size(); ++i) {
            T record = records.at(i);
            record.id = unusedId(QDateTime::currentSecsSinceEpoch() + i);
            list.append(record);
        }
        save();
    }

    // The first record whose named field equals the value, or null. The pointer is valid while
    // the caller holds mutex() and the list does not change.
    T *find(const QString &field, const QVariant &value)
    {
        QMutexLocker lock(&m_mutex);
        for (T &record : list) {
            if (record.value(field) == value)
                return &record;
        }
        return nullptr;
    }

    // Removes the first record whose named field equals the value and saves; false (logged)
    // when there is none.
    bool removeBy(const QString &field, const QVariant &value)
    {
        QMutexLocker lock(&m_mutex);
        const T *record = find(field, value);
        if (!record) {
            QLOG_WARN() << qUtf8Printable(QStringLiteral("指令词未找到，删除失败 - ") + field +
                                          QStringLiteral(" :") + value.toString());
            return false;
        }
        return remove(record->id);
    }

    // Whether a record other than the one with excludeId has the keyword, letter case ignored.
    bool keywordExists(const QString &keyword, qint64 excludeId) const
    {
        QMutexLocker lock(&m_mutex);
        for (const T &record : list) {
            if (record.id != excludeId && record.keyword.compare(keyword, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    // Removes the first record with the id and saves; false (logged) when there is none.
    bool remove(qint64 id)
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).id == id) {
                list.remove(i);
                save();
                return true;
            }
        }
        QLOG_WARN() << qUtf8Printable(QStringLiteral("指令词未找到，删除失败 - id : ") + QString::number(id));
        return false;
    }

    // Writes the whole list to filePath (see DatacoreUtil::saveToJsonFile).
    int save()
    {
        QMutexLocker lock(&m_mutex);
        QVector<const DataCore *> records;
        records.reserve(list.size());
        for (const T &record : qAsConst(list))
            records.append(&record);
        return DatacoreUtil::saveToJsonFile(records, filePath);
    }

    // A copy of the list, for readers on any thread.
    QVector<T> items() const
    {
        QMutexLocker lock(&m_mutex);
        return list;
    }

    QRecursiveMutex &mutex() const { return m_mutex; }

private:
    qint64 unusedId(qint64 from) const
    {
        QSet<qint64> taken;
        for (const T &record : list)
            taken.insert(record.id);
        while (taken.contains(from))
            ++from;
        return from;
    }

    mutable QRecursiveMutex m_mutex;
};
