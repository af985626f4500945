// The common library's tolerant JSON parse (bytes and text).
#include "FuzzSupport.h"
#include "Tool/JsonHelper.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = KelvarinFuzz::bytes(data, size);
    Comm::JsonHelper::Get().Parse(bytes);
    Comm::JsonHelper::Get().Parse(QString::fromUtf8(bytes));
    return 0;
}
