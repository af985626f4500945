#include "orm/data/DataHandler.h"

#include "util/JsonHelper.h"

#include <QFile>
#include <QFileInfo>

namespace DataHandlerFiles {

QString keptAsidePath(const QString &path)
{
    const QString base = path + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = base;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

bool keepAside(const QString &path, const char *reason)
{
    const QString target = keptAsidePath(path);
    if (QFile::rename(path, target)) {
        QLOG_ERROR() << "List file" << qUtf8Printable(path) << reason << "- kept as"
                     << qUtf8Printable(target);
        return true;
    }
    QLOG_ERROR() << "List file" << qUtf8Printable(path) << reason << "- could not be kept as"
                 << qUtf8Printable(target);
    return false;
}

bool readList(const QString &path, const std::function<int(const QJsonDocument &)> &import, bool *partial)
{
    *partial = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (file.exists()) {
            QLOG_WARN() << "List file" << qUtf8Printable(path)
                        << "could not be opened:" << qUtf8Printable(file.errorString());
        }
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // An empty file holds nothing to lose.
    if (bytes.isEmpty())
        return true;

    const QJsonDocument document = JsonHelper::ParseString(QString::fromUtf8(bytes));
    if (!document.isArray()) {
        keepAside(path, "is not a JSON array");
        return true;
    }
    if (import(document) != 0)
        *partial = keepAside(path, "holds records of another type");
    return true;
}

} // namespace DataHandlerFiles
