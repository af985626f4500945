#pragma once

#include "QsLogDest.h"

namespace QsLogging {

// The debugger output of the design; here the process's standard error stream.
class COMM_EXPORT DebugOutputDestination : public Destination
{
public:
    void write(const QString &message, Level level) override;
    bool isValid() override { return true; }
};

} // namespace QsLogging
