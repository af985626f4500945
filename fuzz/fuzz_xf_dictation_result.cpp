// Feeds service messages (one per line) of the iFlytek dictation protocol to the result parser
// and the result assembly; the first byte chooses dynamic correction.
#include "logic/businessLogic/AsrEngine/XFResultAssembler.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool wpgs = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    XFResultAssembler assembler;
    for (const QByteArray &line : bytes.split('\n')) {
        XFResultAssembler::Message message;
        if (XFResultAssembler::parse(line, &message) != XFResultAssembler::Result)
            continue;
        const AsrResult result = assembler.assemble(message, wpgs);
        if (message.ls && (result.isFinish != 1 || !assembler.everyText.isEmpty()))
            __builtin_trap();
    }
    return 0;
}
