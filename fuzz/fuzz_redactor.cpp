// Log redaction of outside texts: reply bodies, addresses, headers and error messages.
#include "orm/http/HttpRedaction.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    HttpRedaction::body(text);
    HttpRedaction::url(text);
    HttpRedaction::query(text);
    HttpRedaction::message(text);
    const int colon = text.indexOf(QLatin1Char(':'));
    HttpRedaction::headers({{text.left(colon < 0 ? 0 : colon), text.mid(colon + 1)}});
    return 0;
}
