// engines.json, the protected engine list: the bytes as the file, and the bytes protected the
// way the file is written (so the parse behind the decryption is reached too).
#include "FuzzSupport.h"
#include "config/Engines.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = KelvarinFuzz::bytes(data, size);
    KelvarinFuzz::clearDataFolder(QStringLiteral("/config"));
    KelvarinFuzz::writeDataFile(QStringLiteral("/config/engines.json"), bytes);
    {
        Engines engines;
    }
    KelvarinFuzz::writeDataFile(QStringLiteral("/config/engines.json"),
                                AppHelper::encryptText(QString::fromUtf8(bytes)).toUtf8());
    {
        Engines engines;
    }
    return 0;
}
