// Decodes quoted-printable text; encoding and line breaking the result must round-trip.
#include "QuotedPrintable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QByteArray decoded = QuotedPrintable::decode(text);
    const QString encoded = QuotedPrintable::encode(decoded);
    if (QuotedPrintable::decode(encoded) != decoded)
        __builtin_trap();
    QByteArray wrapped = QuotedPrintable::breakLines(encoded);
    if (QuotedPrintable::decode(QString::fromLatin1(wrapped.replace("=\r\n", ""))) != decoded)
        __builtin_trap();
    return 0;
}
