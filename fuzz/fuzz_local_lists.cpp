// The local list files (hot words, keywords, automatic keywords, blocked domains).
#include "FuzzSupport.h"
#include "orm/data/LocalVoLists.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = KelvarinFuzz::bytes(data, size);
    KelvarinFuzz::clearDataFolder(QStringLiteral("/config"));
    for (const char *name : {"hotwords", "keywords", "autokeywords", "blockeddomains"})
        KelvarinFuzz::writeDataFile(QStringLiteral("/config/%1.json").arg(QLatin1String(name)), bytes);
    LocalVoLists::getInstance()->load();
    return 0;
}
