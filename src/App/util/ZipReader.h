#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The program's one reader of zip archives (images packages, upgrade packages). Only regular
// file entries are written; directories, links and entries whose path would leave the target
// folder are passed over with a log line. Every file is written under a temporary name and
// renamed over its target, so a target holds either its old content or the whole entry; what
// was written is synced to disk before extract returns.
class ZipReader
{
public:
    // One entry of an archive, as the archive lists it.
    struct Entry
    {
        QString path;    // the stored name (UTF-8), separators as stored
        qint64 size = 0; // uncompressed size the archive claims
        bool isDir = false;
        bool isLink = false;
        quint32 unixMode = 0; // the Unix permission bits the archive stores (0 when none)
    };

    struct Options
    {
        // false: every entry lands directly in the folder under the last component of its path
        // (a later entry of the same name replaces an earlier one). true: the entry's folders
        // are kept below the target folder.
        bool keepFolders = false;
        // Entries (by their file name, the last component) for which it returns true are not
        // written, without a log line.
        std::function<bool(const QString &fileName)> skip;
        // Largest number of bytes one entry, and all entries together, may unpack to; an entry
        // beyond either limit is not written and ends the extraction. 0 or less: no limit.
        qint64 maxEntryBytes = 0;
        qint64 maxTotalBytes = 0;
        // Largest number of entries (of any kind) the archive may hold; the entry beyond it is
        // not written and ends the extraction. 0 or less: no limit.
        int maxEntries = 0;
        // true: a file takes the execute bits of the entry's Unix mode (nothing else of it: never
        // setuid, setgid or sticky). A new file is written without group or world write; an
        // existing one keeps its mode, plus those bits.
        bool executeBits = false;
    };

    struct Result
    {
        bool opened = false;   // the archive could be read at all
        bool complete = false; // opened, and no entry failed or broke a limit
        QString error;         // the first problem, for callers that report it
        QStringList written;   // absolute paths of the files written, each once, in archive order
    };

    // The entries of the archive in archive order; false (and error set) when it cannot be read.
    static bool listEntries(const QString &zipPath, QList<Entry> *entries, QString *error = nullptr);

    // Writes the regular file entries into folder (which must exist).
    static Result extract(const QString &zipPath, const QString &folder, const Options &options);

    // Reads the first regular file entry (no folder, no link, a path safeEntryPath keeps with its
    // folders) for which match returns true into *data, in memory. false when there is none, the
    // archive cannot be read, the entry is damaged or larger than maxBytes (0 or less: no limit).
    static bool readFile(const QString &zipPath, const std::function<bool(const QString &entryPath)> &match,
                         QByteArray *data, qint64 maxBytes = 0, QString *error = nullptr);

    // The relative path an entry may be written under, '/'-separated; empty when it may not: an
    // absolute path or a drive, a "." or ".." component, a component with ':' or a control
    // character, or nothing left. Backslashes count as separators. With keepFolders false only
    // the last component is kept.
    static QString safeEntryPath(const QString &entryPath, bool keepFolders);
};
