// Draggable-region reports that a page's script sends to its view.
#include "browser/NewWindowRules.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DraggableRegionReport::parse(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
