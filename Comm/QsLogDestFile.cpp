#include "QsLogDestFile.h"

#include <cstdio>

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace QsLogging {

namespace {
void reportError(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Hands the bytes to the system in one call where it takes them whole (no buffering in between).
void writeAll(QFile &file, const char *data, qint64 size)
{
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= written;
    }
#else
    file.write(data, size);
#endif
}

QString backupName(const QString &fileName, int number)
{
    return fileName + QLatin1Char('.') + QString::number(number);
}
} // namespace

RotationStrategy::~RotationStrategy() = default;

void SizeRotationStrategy::takeFileInfo(const QFile &file)
{
    mFileName = file.fileName();
    mCurrentSizeInBytes = file.size();
}

void SizeRotationStrategy::addMessageSize(qint64 utf8Bytes)
{
    mCurrentSizeInBytes += utf8Bytes;
}

bool SizeRotationStrategy::needsRotation() const
{
    return mCurrentSizeInBytes > mMaxSizeInBytes;
}

void SizeRotationStrategy::rotate()
{
    if (!mBackupsCount) {
        if (!QFile::remove(mFileName))
            reportError(QStringLiteral("QsLog: backup delete failed ") + mFileName);
        return;
    }

    // Find the last backup that can move up; a gap in the numbering stops the search.
    int lastExistingBackupIndex = 0;
    for (int i = 1; i <= mBackupsCount; ++i) {
        if (!QFile::exists(backupName(mFileName, i)))
            break;
        lastExistingBackupIndex = qMin(i, mBackupsCount - 1);
    }

    for (int i = lastExistingBackupIndex; i >= 1; --i) {
        const QString oldName = backupName(mFileName, i);
        const QString newName = backupName(mFileName, i + 1);
        QFile::remove(newName);
        if (!QFile::rename(oldName, newName))
            reportError(QStringLiteral("QsLog: could not rename backup ") + oldName + QStringLiteral(" to ") +
                        newName);
    }

    const QString firstBackup = backupName(mFileName, 1);
    if (QFile::exists(firstBackup))
        QFile::remove(firstBackup);
    if (!QFile::rename(mFileName, firstBackup))
        reportError(QStringLiteral("QsLog: could not rename log ") + mFileName + QStringLiteral(" to ") +
                    firstBackup);
}

void SizeRotationStrategy::setMaxSize(qint64 size)
{
    mMaxSizeInBytes = qMax(size, MinMaxSize);
}

void SizeRotationStrategy::setBackupCount(int backups)
{
    mBackupsCount = qBound(0, backups, static_cast<int>(MaxBackupCount));
}

FileDestination::FileDestination(const QString &filePath, RotationStrategyPtr rotationStrategy)
    : mRotationStrategy(rotationStrategy)
{
    mFile.setFileName(filePath);
    if (!open())
        reportError(QStringLiteral("QsLog: could not open log file ") + filePath);
}

bool FileDestination::open()
{
    // Unbuffered: every write goes to the file at once, so a crash loses no written line.
    const bool opened = mFile.open(QFile::WriteOnly | QFile::Unbuffered | mRotationStrategy->openModeFlag());
    mRotationStrategy->takeFileInfo(mFile);
    return opened;
}

void FileDestination::write(const QString &message, Level)
{
    store(message);
}

void FileDestination::writeLine(const LogLine &line, Level)
{
    store(line.utf8(), line.utf8Size());
}

void FileDestination::store(const QString &message)
{
    mScratch = message.toUtf8();
    const int size = mScratch.size();
    mScratch.append('\n');
    store(mScratch.constData(), size);
}

void FileDestination::store(const char *bytes, int size)
{
    mRotationStrategy->addMessageSize(size);
    if (mRotationStrategy->needsRotation()) {
        mFile.close();
        mRotationStrategy->rotate();
        if (!open())
            reportError(QStringLiteral("QsLog: could not reopen log file ") + mFile.fileName());
    }
    if (!mFile.isOpen())
        return;
    writeAll(mFile, bytes, qint64(size) + 1);
}

int FileDestination::truncateFile(const QString &filePath, QString *error)
{
    const QFileInfo target(filePath);
    if (target.absoluteFilePath() != QFileInfo(mFile.fileName()).absoluteFilePath())
        return -1;
#ifdef Q_OS_UNIX
    // A file put at the path behind the logger's back is not the one it writes.
    struct stat atPath;
    struct stat opened;
    if (mFile.isOpen() && (::stat(QFile::encodeName(filePath).constData(), &atPath) != 0 ||
                           ::fstat(mFile.handle(), &opened) != 0 || atPath.st_dev != opened.st_dev ||
                           atPath.st_ino != opened.st_ino))
        return -1;
#endif
    if (!mFile.isOpen() && !open()) {
        if (error)
            *error = mFile.errorString();
        return 0;
    }
    if (!mFile.resize(0)) {
        if (error)
            *error = mFile.errorString();
        return 0;
    }
    mRotationStrategy->takeFileInfo(mFile);
    return 1;
}

bool FileDestination::isValid()
{
    return mFile.isOpen();
}

LevelFileDestination::LevelFileDestination(const QString &filePath, RotationStrategyPtr rotationStrategy,
                                           Level lowest, Level highest)
    : FileDestination(filePath, rotationStrategy), mLowest(lowest), mHighest(highest)
{}

void LevelFileDestination::write(const QString &message, Level level)
{
    if (level < mLowest || level > mHighest)
        return;
    store(message);
}

void LevelFileDestination::writeLine(const LogLine &line, Level level)
{
    if (level < mLowest || level > mHighest)
        return;
    store(line.utf8(), line.utf8Size());
}

} // namespace QsLogging
