#include "ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ProcessList {

namespace {

QString fileNameOf(QString path)
{
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return QFileInfo(path).fileName();
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

} // namespace

QStringList executableNames(const QString &procRoot)
{
    QStringList names;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString base = procRoot + QLatin1Char('/') + entry;
        QString name = fileNameOf(QFile::symLinkTarget(base + QStringLiteral("/exe")));
        if (name.isEmpty()) {
            const QByteArray cmdline = readSmallFile(base + QStringLiteral("/cmdline"));
            name = fileNameOf(QString::fromLocal8Bit(cmdline.left(cmdline.indexOf('\0'))));
        }
        if (name.isEmpty())
            name = QString::fromLocal8Bit(readSmallFile(base + QStringLiteral("/comm"))).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace ProcessList
