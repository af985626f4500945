// A socket client's first line (the access token), as the socket servers read it.
#include "FuzzSupport.h"
#include "util/LocalAccessToken.h"
#include "util/server/SocketServer.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray line;
    if (Server::readAuthLine(KelvarinFuzz::bytes(data, size), 256, &line) == Server::AuthLine::Complete)
        LocalAccessToken::matches(line);
    return 0;
}
