#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One hit of the file search.
struct SearchResult
{
    QString fileName;
    QString path;
    QString fullPath;
    qint64 size = 0; // bytes
    QDateTime lastModified;
    bool isFile = false;
    bool isFolder = false;
    QString extension;       // the file name's suffix, without the dot
    qint32 attributes = 0;   // engine-specific attribute bits
    QString highlightedName; // the file name with the matched parts marked by the engine
    QString highlightedPath; // the path with the matched parts marked by the engine
};

Q_DECLARE_METATYPE(SearchResult)
