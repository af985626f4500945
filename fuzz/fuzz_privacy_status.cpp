// The privacy-status reply of the server and the IP location text the area is read from.
#include "form/WebMainWindow.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    (void)WebMainWindow::privacyStatusOf(text);
    const int area = WebMainWindow::areaOfAddress(text);
    if (area != 1 && area != 2)
        __builtin_trap();
    return 0;
}
