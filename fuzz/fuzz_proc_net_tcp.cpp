// A /proc/net/tcp (or udp) text as the web server's port probe and the hand-over's owner check read it.
#include "FuzzSupport.h"
#include "util/LoopbackListener.h"
#include "util/WebServerHelper.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray table = KelvarinFuzz::bytes(data, size);
    WebServerHelper::listeningLines(table, 6001);
    LoopbackListener::owners(table, 9013, LoopbackListener::Protocol::Udp);
    LoopbackListener::owners(table, 10668, LoopbackListener::Protocol::Tcp);
    return 0;
}
