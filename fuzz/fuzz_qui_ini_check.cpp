// An ini file of any content, checked for keys without values.
#include "FuzzSupport.h"
#include "qui/QUIHelper.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KelvarinFuzz::writeDataFile(QStringLiteral("/config/check.ini"), KelvarinFuzz::bytes(data, size));
    QUIHelper::checkIniFile(AppHelper::GetAppDataPath() + QStringLiteral("/config/check.ini"));
    return 0;
}
