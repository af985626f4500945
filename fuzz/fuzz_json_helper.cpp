// The program's JSON parse, plain and percent-encoded.
#include "FuzzSupport.h"
#include "util/JsonHelper.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = KelvarinFuzz::bytes(data, size);
    JsonHelper::Parse(bytes);
    JsonHelper::Parse(bytes, true);
    return 0;
}
