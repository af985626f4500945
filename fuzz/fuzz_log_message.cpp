// A log line as the multi-log monitor parses it: its level and its time stamp.
#include "FuzzSupport.h"
#include "form/tester/MultiLogMonitorWidget.h"

#include <QDateTime>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(KelvarinFuzz::bytes(data, size));
    const int level = MultiLogMonitorWidget::parseLogLevel(line);
    if (level < 0 || level > 6)
        std::abort();
    QDateTime stamp;
    if (MultiLogMonitorWidget::parseTimestamp(line, stamp) && !stamp.isValid())
        std::abort();
    MultiLogMonitorWidget::levelToString(level);
    return 0;
}
