#pragma once

#include "QsLogDest.h"

#include <QByteArray>
#include <QFile>

namespace QsLogging {

class COMM_EXPORT RotationStrategy
{
public:
    virtual ~RotationStrategy();
    virtual void takeFileInfo(const QFile &file) = 0;
    // A line of that many UTF-8 bytes (without the line end) is about to be written.
    virtual void addMessageSize(qint64 utf8Bytes) = 0;
    virtual bool needsRotation() const = 0;
    virtual void rotate() = 0;
    virtual QIODevice::OpenMode openModeFlag() = 0;
};
typedef QSharedPointer<RotationStrategy> RotationStrategyPtr;

class COMM_EXPORT NullRotationStrategy : public RotationStrategy
{
public:
    void takeFileInfo(const QFile &) override {}
    void addMessageSize(qint64) override {}
    bool needsRotation() const override { return false; }
    void rotate() override {}
    QIODevice::OpenMode openModeFlag() override { return QIODevice::Truncate; }
};

class COMM_EXPORT SizeRotationStrategy : public RotationStrategy
{
public:
    static constexpr int MaxBackupCount = 10;
    // Smallest size limit taken; smaller limits would rotate on every line.
    static constexpr qint64 MinMaxSize = 4096;

    void takeFileInfo(const QFile &file) override;
    void addMessageSize(qint64 utf8Bytes) override;
    bool needsRotation() const override;
    void rotate() override;
    QIODevice::OpenMode openModeFlag() override { return QIODevice::Append; }

    void setMaxSize(qint64 size);
    void setBackupCount(int backups);
    qint64 maxSize() const { return mMaxSizeInBytes; }
    int backupCount() const { return mBackupsCount; }

private:
    QString mFileName;
    qint64 mCurrentSizeInBytes = 0;
    qint64 mMaxSizeInBytes = 0;
    int mBackupsCount = 0;
};

// Each line reaches the file (one unbuffered write) before write returns.
class COMM_EXPORT FileDestination : public Destination
{
public:
    FileDestination(const QString &filePath, RotationStrategyPtr rotationStrategy);
    void write(const QString &message, Level level) override;
    void writeLine(const LogLine &line, Level level) override;
    bool isValid() override;
    // Empties the open file in place; the size that rotation counts starts again at 0.
    int truncateFile(const QString &filePath, QString *error) override;

protected:
    void store(const QString &message);
    // The UTF-8 bytes of a line; bytes[size] is its line end, written with it.
    void store(const char *bytes, int size);

private:
    bool open();

    QFile mFile;
    QByteArray mScratch; // the bytes of lines that come as text
    RotationStrategyPtr mRotationStrategy;
};

// Writes only the lines whose level lies in [lowest, highest].
class COMM_EXPORT LevelFileDestination : public FileDestination
{
public:
    LevelFileDestination(const QString &filePath, RotationStrategyPtr rotationStrategy, Level lowest,
                         Level highest);
    void write(const QString &message, Level level) override;
    void writeLine(const LogLine &line, Level level) override;

private:
    Level mLowest;
    Level mHighest;
};

} // namespace QsLogging
