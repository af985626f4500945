// The program's command line: the input split into arguments at NUL bytes.
#include "CommandLine.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments{QStringLiteral("Zarn")};
    for (const QByteArray &part : KelvarinFuzz::bytes(data, size).split('\0'))
        arguments << QString::fromLocal8Bit(part);
    const CommandLine line = CommandLine::read(arguments);
    line.isPackageMode();
    line.isWindowless();
    return 0;
}
