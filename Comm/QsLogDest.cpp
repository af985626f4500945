#include "QsLogDest.h"

#include "QsLogDestConsole.h"
#include "QsLogDestFile.h"
#include "QsLogDestFunctor.h"

namespace QsLogging {

namespace {
RotationStrategyPtr makeStrategy(LogRotationOption rotation, const MaxSizeBytes &size,
                                 const MaxOldLogCount &count)
{
    if (rotation == EnableLogRotation) {
        auto strategy = QSharedPointer<SizeRotationStrategy>::create();
        strategy->setMaxSize(size.size);
        strategy->setBackupCount(count.count);
        return strategy;
    }
    return QSharedPointer<NullRotationStrategy>::create();
}
} // namespace

DestinationPtr DestinationFactory::MakeFileDestination(const QString &filePath, LogRotationOption rotation,
                                                       const MaxSizeBytes &sizeInBytesToRotateAfter,
                                                       const MaxOldLogCount &oldLogsToKeep)
{
    return DestinationPtr(
        new FileDestination(filePath, makeStrategy(rotation, sizeInBytesToRotateAfter, oldLogsToKeep)));
}

DestinationPtr DestinationFactory::MakeLevelFileDestination(const QString &filePath, Level lowest, Level highest,
                                                            LogRotationOption rotation,
                                                            const MaxSizeBytes &sizeInBytesToRotateAfter,
                                                            const MaxOldLogCount &oldLogsToKeep)
{
    return DestinationPtr(new LevelFileDestination(
        filePath, makeStrategy(rotation, sizeInBytesToRotateAfter, oldLogsToKeep), lowest, highest));
}

DestinationPtr DestinationFactory::MakeDebugOutputDestination()
{
    return DestinationPtr(new DebugOutputDestination);
}

DestinationPtr DestinationFactory::MakeFunctorDestination(Destination::LogFunction f)
{
    return DestinationPtr(new FunctorDestination(f));
}

DestinationPtr DestinationFactory::MakeFunctorDestination(QObject *receiver, const char *member)
{
    return DestinationPtr(new FunctorDestination(receiver, member));
}

} // namespace QsLogging
