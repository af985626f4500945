#pragma once

#include "CommExport.h"
#include "QsLogLevel.h"

#include <QSharedPointer>
#include <QString>

class QObject;

namespace QsLogging {

class COMM_EXPORT Destination
{
public:
    typedef void (*LogFunction)(const QString &message, Level level);

    virtual ~Destination();
    virtual void write(const QString &message, Level level) = 0;
    virtual bool isValid() = 0;
};
typedef QSharedPointer<Destination> DestinationPtr;

struct COMM_EXPORT MaxSizeBytes
{
    MaxSizeBytes() = default;
    explicit MaxSizeBytes(qint64 size) : size(size) {}
    qint64 size = 0;
};

struct COMM_EXPORT MaxOldLogCount
{
    MaxOldLogCount() = default;
    explicit MaxOldLogCount(int count) : count(count) {}
    int count = 0;
};

enum LogRotationOption {
    DisableLogRotation = 0,
    EnableLogRotation = 1
};

class COMM_EXPORT DestinationFactory
{
public:
    static DestinationPtr MakeFileDestination(const QString &filePath,
                                              LogRotationOption rotation = DisableLogRotation,
                                              const MaxSizeBytes &sizeInBytesToRotateAfter = MaxSizeBytes(),
                                              const MaxOldLogCount &oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr MakeLevelFileDestination(const QString &filePath, Level lowest, Level highest,
                                                   LogRotationOption rotation = DisableLogRotation,
                                                   const MaxSizeBytes &sizeInBytesToRotateAfter = MaxSizeBytes(),
                                                   const MaxOldLogCount &oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr MakeDebugOutputDestination();
    static DestinationPtr MakeFunctorDestination(Destination::LogFunction f);
    // The receiver's member is called queued with (QString message, int level).
    static DestinationPtr MakeFunctorDestination(QObject *receiver, const char *member);
};

} // namespace QsLogging
