#include "QsLogDestFunctor.h"

namespace QsLogging {

FunctorDestination::FunctorDestination(LogFunction f) : mLogFunction(f) {}

FunctorDestination::FunctorDestination(QObject *receiver, const char *member)
{
    connect(this, SIGNAL(logMessageReady(QString, int)), receiver, member, Qt::QueuedConnection);
}

void FunctorDestination::write(const QString &message, Level level)
{
    if (mLogFunction)
        mLogFunction(message, level);
    if (level > TraceLevel)
        emit logMessageReady(message, level);
}

} // namespace QsLogging
