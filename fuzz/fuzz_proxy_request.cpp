// A client's bytes through the local forward proxy's request-head parser.
#include "FuzzSupport.h"
#include "util/ProxyRequest.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = KelvarinFuzz::bytes(data, size);
    for (const int limit : {64, 65536}) {
        const ProxyRequest request = ProxyRequest::parse(bytes, limit);
        if (request.kind == ProxyRequest::Connect || request.kind == ProxyRequest::Plain) {
            if (request.host.isEmpty() || request.port == 0 || request.headLength > bytes.size() ||
                request.headLength > limit)
                abort();
        }
        if (request.kind == ProxyRequest::Plain && !request.upstreamHead.endsWith("\r\n\r\n"))
            abort();
    }
    ProxyRequest::connectHost(bytes);
    return 0;
}
