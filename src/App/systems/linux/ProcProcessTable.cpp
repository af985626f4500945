#include "systems/linux/ProcProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ProcProcessTableFiles {

QString executableFileName(QString path)
{
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return QFileInfo(path).fileName();
}

QString firstArgumentFileName(const QString &cmdlinePath)
{
    QFile file(cmdlinePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = file.read(4096);
    return executableFileName(QString::fromLocal8Bit(head.left(head.indexOf('\0'))));
}

} // namespace ProcProcessTableFiles

ProcProcessTable::ProcProcessTable(const QString &procRoot) : m_procRoot(procRoot) {}

bool ProcProcessTable::snapshot(QVector<ProcessEntry> *processes)
{
    processes->clear();
    QDir root(m_procRoot);
    if (!root.exists())
        return false;

    QVector<ProcessEntry> found;
    const QStringList entries = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid <= 0)
            continue;
        const QString base = m_procRoot + QLatin1Char('/') + entry;
        QString name =
            ProcProcessTableFiles::executableFileName(QFile::symLinkTarget(base + QStringLiteral("/exe")));
        if (name.isEmpty())
            name = ProcProcessTableFiles::firstArgumentFileName(base + QStringLiteral("/cmdline"));
        // Kernel threads have neither; they are no programs.
        if (!name.isEmpty())
            found.append({pid, name});
    }
    std::sort(found.begin(), found.end(),
              [](const ProcessEntry &a, const ProcessEntry &b) { return a.pid < b.pid; });
    *processes = found;
    return true;
}
