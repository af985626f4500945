// A /proc/net/tcp text as the web server's port probe reads it.
#include "FuzzSupport.h"
#include "util/WebServerHelper.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WebServerHelper::listeningLines(KelvarinFuzz::bytes(data, size), 6001);
    return 0;
}
