// The web version the pages offer (two texts, split at the first newline) and the meeting record
// text handed to the meeting page.
#include "form/WebMainWindow.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const int newline = text.indexOf(QLatin1Char('\n'));
    const QString web = newline < 0 ? text : text.left(newline);
    const QString installed = newline < 0 ? QString() : text.mid(newline + 1);
    const auto order = WebMainWindow::compareWebVersions(web, installed);
    const auto reverse = WebMainWindow::compareWebVersions(installed, web);
    if (order.has_value() != reverse.has_value() || (order && *order != -*reverse))
        __builtin_trap();
    (void)WebMainWindow::meetingCallbackArgument(text);
    return 0;
}
