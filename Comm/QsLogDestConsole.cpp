#include "QsLogDestConsole.h"

#include <cstdio>

namespace QsLogging {

void DebugOutputDestination::write(const QString &message, Level)
{
    const QByteArray bytes = message.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

} // namespace QsLogging
