#pragma once

#include "CommExport.h"

#include <QJsonObject>
#include <QReadWriteLock>
#include <QString>

// Looks user-facing texts up by key in the process-wide table of the current language.
class COMM_EXPORT LangHelper
{
public:
    // Loads folder + language + ".json" into the table, or folder + "en.json" when that file
    // does not exist or the language is not a plain code. A file that cannot be opened
    // leaves the table as it was; one that does not hold a JSON object empties it.
    static void loadLangJson(const QString &folder, const QString &language);

    // The table's text for the trimmed key (empty when its value is not a text), else the
    // default text.
    static QString getUIString(const QString &key, const QString &defaultText);

    static bool containCode(const QString &key);

private:
    static QJsonObject s_langObject;
    static QReadWriteLock s_lock;
};
