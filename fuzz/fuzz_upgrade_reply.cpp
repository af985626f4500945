// Upgrade service answers and the manifests of update packages.
#include "FuzzSupport.h"
#include "util/UpgradeHelper.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = KelvarinFuzz::bytes(data, size);
    UpgradeHelper::parsePackageAnswer(QString::fromUtf8(input));
    UpgradeHelper::parseManifest(input);
    return 0;
}
