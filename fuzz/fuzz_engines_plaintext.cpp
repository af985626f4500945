// engines_plaintext.json, the plain engine list read beside the protected one.
#include "FuzzSupport.h"
#include "config/Engines.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KelvarinFuzz::writeDataFile(QStringLiteral("/config/engines_plaintext.json"),
                                KelvarinFuzz::bytes(data, size));
    Engines engines;
    engines.getEngine(Engines::ASR, QStringLiteral("1,XF_ASR"));
    return 0;
}
