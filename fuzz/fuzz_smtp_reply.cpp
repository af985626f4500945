// Feeds SMTP server bytes to the reply parser, split into two reads at a point the input chooses.
#include "SmtpReplyParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const int split = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    SmtpReplyParser parser;
    if (parser.feed(bytes.left(split)))
        parser.feed(bytes.mid(split));
    while (parser.hasReply()) {
        const SmtpReplyParser::Reply reply = parser.takeReply();
        if (reply.code < 0 || reply.code > 999)
            __builtin_trap();
    }
    return 0;
}
