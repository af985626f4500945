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
    // Installed-program results fill only these four.
    QString appName;      // the program's display name
    bool checked = false; // the name is the keyword of an automatic keyword
    QString icon;         // Base64 PNG of the program's icon
    QString iconPath;     // where the icon was read from
};

Q_DECLARE_METATYPE(SearchResult)
