#include "util/ZipReader.h"

#include "QsLog.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Unix file type bits of the upper half of the external attributes.
constexpr quint32 unixTypeMask = 0170000;
constexpr quint32 unixLink = 0120000;
constexpr quint32 unixDir = 0040000;
constexpr quint32 msdosDirectory = 0x10;
constexpr quint32 unixPermissionMask = 07777;
constexpr quint32 unixExecuteOwner = 0100;
constexpr quint32 unixExecuteGroup = 0010;
constexpr quint32 unixExecuteOther = 0001;

ZipReader::Entry entryOf(const QuaZipFileInfo64 &info)
{
    ZipReader::Entry entry;
    entry.path = info.name;
    entry.size = static_cast<qint64>(info.uncompressedSize);
    const quint32 unixMode = info.externalAttr >> 16;
    entry.unixMode = unixMode & unixPermissionMask;
    entry.isLink = (unixMode & unixTypeMask) == unixLink;
    entry.isDir = info.name.endsWith(QLatin1Char('/')) || info.name.endsWith(QLatin1Char('\\')) ||
                  (unixMode & unixTypeMask) == unixDir || (info.externalAttr & msdosDirectory);
    return entry;
}

// Adds the execute bits of the entry's mode to the written file; a file the extraction made
// also loses group and world write.
bool applyExecuteBits(const QString &path, quint32 unixMode, bool existed)
{
    QFile::Permissions permissions = QFileInfo(path).permissions();
    if (!existed)
        permissions &= ~(QFile::WriteGroup | QFile::WriteOther);
    if (unixMode & unixExecuteOwner)
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (unixMode & unixExecuteGroup)
        permissions |= QFile::ExeGroup;
    if (unixMode & unixExecuteOther)
        permissions |= QFile::ExeOther;
    return QFile::setPermissions(path, permissions);
}

// One entry's file, written under a temporary name beside its target and renamed over it once
// complete, so that the target holds either its old content or the whole entry. No sync per
// file: the extraction syncs the file system once at its end.
class EntryFile
{
public:
    explicit EntryFile(const QString &target) : m_target(target) {}
    ~EntryFile() { cancel(); }
    EntryFile(const EntryFile &) = delete;
    EntryFile &operator=(const EntryFile &) = delete;

    bool open()
    {
        const QFileInfo info(m_target);
        const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                             QStringLiteral(".%1-").arg(QCoreApplication::applicationPid());
        // A name that exists already (another process, an entry of that name) is passed over.
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_file.setFileName(stem + QString::number(nextSerial()) + QStringLiteral(".part"));
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return true;
            if (m_file.error() != QFileDevice::OpenError || !m_file.exists())
                break;
        }
        return false;
    }

    bool write(const QByteArray &data) { return m_file.write(data) == data.size(); }

    bool commit()
    {
        if (!m_file.isOpen())
            return false;
        // An existing target keeps its permissions, as it would being rewritten in place.
        const QFileDevice::Permissions kept =
            QFileInfo::exists(m_target) ? QFile::permissions(m_target) : QFileDevice::Permissions();
        if (kept && !m_file.setPermissions(kept)) {
            cancel();
            return false;
        }
        m_file.close();
        if (m_file.error() != QFileDevice::NoError) {
            cancel();
            return false;
        }
        // rename(2) replaces the target in one step.
        if (std::rename(QFile::encodeName(m_file.fileName()).constData(),
                        QFile::encodeName(m_target).constData()) != 0) {
            cancel();
            return false;
        }
        m_committed = true;
        return true;
    }

    void cancel()
    {
        if (m_committed || m_file.fileName().isEmpty())
            return;
        m_file.close();
        m_file.remove();
        m_file.setFileName(QString());
    }

private:
    static quint64 nextSerial()
    {
        static QAtomicInteger<quint64> serial;
        return ++serial;
    }

    QString m_target;
    QFile m_file;
    bool m_committed = false;
};

// Makes what was written durable: one sync of the file system that holds folder.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::syncfs(fd) != 0)
        QLOG_WARN() << "extract: cannot sync the files written below" << folder;
    ::close(fd);
}

bool openArchive(QuaZip &zip, QString *error)
{
    // Names are taken as UTF-8 whether or not the archive sets its UTF-8 flag.
    zip.setFileNameCodec("UTF-8");
    if (zip.open(QuaZip::mdUnzip))
        return true;
    if (error)
        *error = QStringLiteral("cannot open zip (error %1)").arg(zip.getZipError());
    return false;
}

} // namespace

QString ZipReader::safeEntryPath(const QString &entryPath, bool keepFolders)
{
    QString path = entryPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (keepFolders &&
        (path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path.at(1) == QLatin1Char(':'))))
        return QString();
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!keepFolders && !parts.isEmpty())
        parts = QStringList{parts.last()};
    for (const QString &part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char(':')))
            return QString();
        for (const QChar c : part) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return QString();
        }
    }
    return parts.join(QLatin1Char('/'));
}

bool ZipReader::listEntries(const QString &zipPath, QList<Entry> *entries, QString *error)
{
    QuaZip zip(zipPath);
    if (!openArchive(zip, error))
        return false;
    for (const QuaZipFileInfo64 &info : zip.getFileInfoList64())
        entries->append(entryOf(info));
    zip.close();
    return true;
}

bool ZipReader::readFile(const QString &zipPath, const std::function<bool(const QString &entryPath)> &match,
                         QByteArray *data, qint64 maxBytes, QString *error)
{
    QuaZip zip(zipPath);
    if (!openArchive(zip, error))
        return false;
    auto failWith = [&zip, error](const QString &text) {
        if (error)
            *error = text;
        zip.close();
        return false;
    };
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            continue;
        const Entry entry = entryOf(info);
        if (entry.isDir || entry.isLink || safeEntryPath(entry.path, true).isEmpty() || !match(entry.path))
            continue;
        if (maxBytes > 0 && entry.size > maxBytes)
            return failWith(QStringLiteral("Zip entry exceeds the size limit: ") + entry.path);
        QuaZipFile input(&zip);
        if (!input.open(QIODevice::ReadOnly))
            return failWith(QStringLiteral("Cannot read zip entry: ") + entry.path);
        QByteArray content;
        QByteArray chunk;
        while (!(chunk = input.read(64 * 1024)).isEmpty()) {
            content += chunk;
            if (maxBytes > 0 && content.size() > maxBytes) {
                input.close();
                return failWith(QStringLiteral("Zip entry exceeds the size limit: ") + entry.path);
            }
        }
        const int readError = input.getZipError();
        input.close();
        if (readError != UNZ_OK || input.getZipError() != UNZ_OK || content.size() != entry.size)
            return failWith(QStringLiteral("Damaged zip entry: ") + entry.path);
        *data = content;
        zip.close();
        return true;
    }
    return failWith(QStringLiteral("No matching entry in ") + zipPath);
}

ZipReader::Result ZipReader::extract(const QString &zipPath, const QString &folder, const Options &options)
{
    Result result;
    QuaZip zip(zipPath);
    if (!openArchive(zip, &result.error))
        return result;
    result.opened = true;
    result.complete = true;
    auto fail = [&result](const QString &text) {
        QLOG_DEBUG() << qUtf8Printable(text);
        if (result.complete)
            result.error = text;
        result.complete = false;
    };

    const QString root = QDir(folder).absolutePath();
    qint64 total = 0;
    int entries = 0;
    QSet<QString> writtenPaths; // result.written as a set, for the check of each entry
    QSet<QString> madeFolders;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (options.maxEntries > 0 && ++entries > options.maxEntries) {
            fail(QStringLiteral("Zip archive exceeds the entry limit: ") + zipPath);
            break;
        }
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            fail(QStringLiteral("Cannot read zip entry information in ") + zipPath);
            continue;
        }
        const Entry entry = entryOf(info);
        if (entry.isDir || entry.isLink)
            continue;
        const QString relative = safeEntryPath(entry.path, options.keepFolders);
        if (relative.isEmpty()) {
            QLOG_DEBUG() << "Empty file name found in zip for path:" << entry.path;
            continue;
        }
        const QString fileName = relative.section(QLatin1Char('/'), -1);
        if (options.skip && options.skip(fileName))
            continue;

        const QString target = root + QLatin1Char('/') + relative;
        if (options.keepFolders) {
            const QString parent = QFileInfo(target).absolutePath();
            if (!madeFolders.contains(parent)) {
                QDir().mkpath(parent);
                madeFolders.insert(parent);
            }
        }
        const QFileInfo existing(target);
        if (existing.isDir()) {
            fail(QStringLiteral("Failed to remove existing file: ") + target);
            continue;
        }
        const bool existed = existing.exists();

        QuaZipFile input(&zip);
        if (!input.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("Cannot read zip entry: ") + entry.path);
            continue;
        }
        EntryFile output(target);
        if (!output.open()) {
            fail(QStringLiteral("Failed to open file for writing: ") + target);
            input.close();
            continue;
        }
        qint64 written = 0;
        bool ok = true;
        bool overLimit = false;
        QByteArray chunk;
        while (ok && !(chunk = input.read(64 * 1024)).isEmpty()) {
            written += chunk.size();
            if ((options.maxEntryBytes > 0 && written > options.maxEntryBytes) ||
                (options.maxTotalBytes > 0 && total + written > options.maxTotalBytes)) {
                overLimit = true;
                ok = false;
                break;
            }
            ok = output.write(chunk);
        }
        // A damaged entry fails while it is read, or its CRC check on close; a short one falls
        // behind the size it claims.
        const int readError = input.getZipError();
        input.close();
        if (ok && !overLimit &&
            (readError != UNZ_OK || input.getZipError() != UNZ_OK || written != entry.size)) {
            fail(QStringLiteral("Damaged zip entry: ") + entry.path);
            output.cancel();
            continue;
        }
        if (overLimit) {
            fail(QStringLiteral("Zip entry exceeds the size limit: ") + entry.path);
            output.cancel();
            break;
        }
        if (!ok) {
            fail(QStringLiteral("Failed to write complete data to: ") + target);
            output.cancel();
            continue;
        }
        if (written == 0)
            QLOG_DEBUG() << "Empty file data for:" << entry.path;
        if (!output.commit()) {
            fail(QStringLiteral("Failed to write complete data to: ") + target);
            continue;
        }
        if (options.executeBits && !applyExecuteBits(target, entry.unixMode, existed))
            fail(QStringLiteral("Failed to set the permissions of: ") + target);
        total += written;
        if (!writtenPaths.contains(target)) {
            writtenPaths.insert(target);
            result.written.append(target);
        }
        QLOG_TRACE() << "Extract file " << target << " success!";
    }
    if (zip.getZipError() != UNZ_OK && zip.getZipError() != UNZ_END_OF_LIST_OF_FILE)
        fail(QStringLiteral("Zip archive damaged: ") + zipPath);
    zip.close();
    if (!result.written.isEmpty())
        syncFolder(root);
    return result;
}
