#include "FileIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QReadLocker>
#include <QRegularExpression>
#include <QWriteLocker>

#include <algorithm>

FileQuery FileQuery::parse(const QString &text, bool regex)
{
    FileQuery query;
    query.regex = regex;
    query.term = text;
    static const QString file = QStringLiteral("file:");
    static const QString folder = QStringLiteral("folder:");
    if (text.startsWith(file, Qt::CaseInsensitive)) {
        query.kind = FilesOnly;
        query.term = text.mid(file.size());
    } else if (text.startsWith(folder, Qt::CaseInsensitive)) {
        query.kind = FoldersOnly;
        query.term = text.mid(folder.size());
    }
    return query;
}

void FileIndex::setRoots(const QStringList &roots)
{
    QWriteLocker lock(&m_lock);
    m_roots = roots;
}

QStringList FileIndex::roots() const
{
    QReadLocker lock(&m_lock);
    return m_roots;
}

void FileIndex::setMaxEntries(int count)
{
    QWriteLocker lock(&m_lock);
    m_maxEntries = count > 0 ? count : DefaultMaxEntries;
}

int FileIndex::maxEntries() const
{
    QReadLocker lock(&m_lock);
    return m_maxEntries;
}

int FileIndex::build()
{
    QStringList roots;
    int cap = 0;
    {
        QReadLocker lock(&m_lock);
        roots = m_roots;
        cap = m_maxEntries;
    }
    QVector<Entry> entries;
    for (const QString &root : qAsConst(roots)) {
        if (root.isEmpty() || !QFileInfo(root).isDir())
            continue;
        // Without QDir::Hidden and FollowSymlinks the iterator neither lists nor enters hidden
        // folders and links.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext() && entries.size() < cap) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isSymLink() || info.isHidden())
                continue;
            Entry entry;
            entry.name = info.fileName();
            entry.folder = info.absolutePath();
            entry.isFolder = info.isDir();
            entry.size = entry.isFolder ? 0 : info.size();
            entry.lastModified = info.lastModified();
            entries.append(std::move(entry));
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return a.folder < b.folder;
    });
    const int count = entries.size();
    {
        QWriteLocker lock(&m_lock);
        m_entries = std::move(entries);
        m_builtAt = QDateTime::currentDateTimeUtc();
    }
    m_built = true;
    return count;
}

QDateTime FileIndex::builtAt() const
{
    QReadLocker lock(&m_lock);
    return m_builtAt;
}

int FileIndex::size() const
{
    QReadLocker lock(&m_lock);
    return m_entries.size();
}

QList<SearchResult> FileIndex::query(const FileQuery &query, qint64 offset, qint64 max, qint64 *total,
                                     QString *error) const
{
    QList<SearchResult> results;
    if (total)
        *total = 0;
    if (query.term.isEmpty() || offset < 0)
        return results;
    QRegularExpression expression;
    if (query.regex) {
        expression.setPattern(QStringLiteral("\\A(?:") + query.term + QStringLiteral(")\\z"));
        expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption |
                                     QRegularExpression::DontCaptureOption);
        if (!expression.isValid()) {
            if (error)
                *error = QStringLiteral("Invalid expression: ") + expression.errorString();
            return results;
        }
    }
    QReadLocker lock(&m_lock);
    qint64 matches = 0;
    for (const Entry &entry : m_entries) {
        if ((query.kind == FileQuery::FilesOnly && entry.isFolder) ||
            (query.kind == FileQuery::FoldersOnly && !entry.isFolder))
            continue;
        const bool hit = query.regex ? expression.match(entry.name).hasMatch()
                                     : entry.name.contains(query.term, Qt::CaseInsensitive);
        if (!hit)
            continue;
        if (matches >= offset && (max < 0 || matches - offset < max)) {
            SearchResult result;
            result.fileName = entry.name;
            result.path = entry.folder;
            result.fullPath = entry.folder + QLatin1Char('/') + entry.name;
            result.size = entry.size;
            result.lastModified = entry.lastModified;
            result.isFile = !entry.isFolder;
            result.isFolder = entry.isFolder;
            results.append(result);
        }
        ++matches;
    }
    if (total)
        *total = matches;
    return results;
}
