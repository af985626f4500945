// Feeds one result text of the speech plug-in to the Microsoft recogniser's parser.
#include "logic/businessLogic/AsrEngine/MicrosoftEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const AsrResult result = MicrosoftEngine::parseResult(text);
    if (result.isCorrectFinish ? result.finishText != result.text : !result.finishText.isEmpty())
        __builtin_trap();
    if (result.isFinish != -1 || !result.content.isEmpty())
        __builtin_trap();
    return 0;
}
