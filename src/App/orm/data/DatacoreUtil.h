#pragma once

#include "orm/data/DataCore.h"

#include <QString>
#include <QVector>

// Record lists as JSON array files.
class DatacoreUtil
{
public:
    // Replaces the file with "[", each non-null record's JSON (encoded) joined by ",", "]".
    // The file is written atomically: on failure the previous content stays. Returns 0 when
    // written; 1 on failure, which is logged and shown as an error tip. The records are not
    // owned.
    static int saveToJsonFile(const QVector<const DataCore *> &records, const QString &path);

    template <class T> static int saveToJsonFile(const QVector<T *> &records, const QString &path)
    {
        QVector<const DataCore *> core;
        core.reserve(records.size());
        for (T *record : records)
            core.append(record);
        return saveToJsonFile(core, path);
    }

    // The JSON array text saveToJsonFile writes.
    static QByteArray toJsonArray(const QVector<const DataCore *> &records);
};
