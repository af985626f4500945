#include "QsLogDestFile.h"

#include <QTextCodec>

#include <cstdio>

namespace QsLogging {

namespace {
void reportError(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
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

void SizeRotationStrategy::addMessageSize(const QString &message)
{
    mCurrentSizeInBytes += message.toUtf8().size();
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
    if (!mFile.open(QFile::WriteOnly | QFile::Text | mRotationStrategy->openModeFlag()))
        reportError(QStringLiteral("QsLog: could not open log file ") + filePath);
    mOutputStream.setDevice(&mFile);
    mOutputStream.setCodec(QTextCodec::codecForName("UTF-8"));
    mRotationStrategy->takeFileInfo(mFile);
}

void FileDestination::write(const QString &message, Level)
{
    store(message);
}

void FileDestination::store(const QString &message)
{
    mRotationStrategy->addMessageSize(message);
    if (mRotationStrategy->needsRotation()) {
        mOutputStream.setDevice(nullptr);
        mFile.close();
        mRotationStrategy->rotate();
        if (!mFile.open(QFile::WriteOnly | QFile::Text | mRotationStrategy->openModeFlag()))
            reportError(QStringLiteral("QsLog: could not reopen log file ") + mFile.fileName());
        mRotationStrategy->takeFileInfo(mFile);
        mOutputStream.setDevice(&mFile);
        mOutputStream.setCodec(QTextCodec::codecForName("UTF-8"));
    }
    if (!mFile.isOpen())
        return;
    mOutputStream << message << '\n';
    mOutputStream.flush();
}

bool FileDestination::isValid()
{
    return mFile.isOpen();
}

LevelFileDestination::LevelFileDestination(const QString &filePath, RotationStrategyPtr rotationStrategy,
                                           Level lowest, Level highest)
    : FileDestination(filePath, rotationStrategy), mLowest(lowest), mHighest(highest)
{
}

void LevelFileDestination::write(const QString &message, Level level)
{
    if (level < mLowest || level > mHighest)
        return;
    store(message);
}

} // namespace QsLogging
