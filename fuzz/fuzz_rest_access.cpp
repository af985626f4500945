// The local REST server's access check: the Host and Authorization headers of a request, split
// from the input at the first NUL byte.
#include "FuzzSupport.h"
#include "util/server/RestServer.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = KelvarinFuzz::bytes(data, size);
    const int split = input.indexOf('\0');
    const QByteArray host = split < 0 ? input : input.left(split);
    const QByteArray authorization = split < 0 ? QByteArray() : input.mid(split + 1);
    Server::checkAccess(host.toStdString(), authorization.toStdString(), 7001);
    return 0;
}
