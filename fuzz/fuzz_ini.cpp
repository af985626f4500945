// config/kelvarin.ini of any content, loaded as the program's settings.
#include "FuzzSupport.h"
#include "config/Configurations.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KelvarinFuzz::clearDataFolder(QStringLiteral("/config"));
    KelvarinFuzz::writeDataFile(QStringLiteral("/config/kelvarin.ini"), KelvarinFuzz::bytes(data, size));
    Configurations::get()->load();
    Configurations::get()->snapshot();
    return 0;
}
