#pragma once

#include "SearchResult.h"

#include <QDateTime>
#include <QList>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

// What a query asks for: a kind restriction ("file:" / "folder:") and a term, which is either a
// case-insensitive substring of the name or a regular expression matching the whole name.
struct FileQuery
{
    enum Kind
    {
        Any,
        FilesOnly,
        FoldersOnly
    };
    Kind kind = Any;
    QString term;
    bool regex = false;

    static FileQuery parse(const QString &text, bool regex);
};

// An in-memory index of the names below a set of root folders. build() walks the folders (hidden
// entries and links skipped, at most maxEntries names) and swaps the result in; queries read it
// under a read lock from any thread.
class FileIndex
{
public:
    struct Entry
    {
        QString name;
        QString folder;
        qint64 size = 0;
        QDateTime lastModified;
        bool isFolder = false;
    };

    static constexpr int DefaultMaxEntries = 2000000;

    void setRoots(const QStringList &roots);
    QStringList roots() const;
    void setMaxEntries(int count);
    int maxEntries() const;

    // Walks the roots and replaces the index; answers the number of names indexed.
    int build();
    bool isBuilt() const { return m_built.load(); }
    // When the last build finished; invalid before the first.
    QDateTime builtAt() const;
    int size() const;

    // The matching entries ordered by name (then folder); the page from offset, at most max of
    // them (max < 0: all). total receives the number of matches. An invalid expression gives
    // nothing and sets error.
    QList<SearchResult> query(const FileQuery &query, qint64 offset, qint64 max, qint64 *total = nullptr,
                              QString *error = nullptr) const;

private:
    mutable QReadWriteLock m_lock;
    QStringList m_roots;
    QVector<Entry> m_entries; // ordered by name
    QDateTime m_builtAt;
    int m_maxEntries = DefaultMaxEntries;
    std::atomic_bool m_built{false};
};
