#pragma once

#include "CommExport.h"

#include <QByteArray>
#include <QString>

// Quoted-printable content encoding: every byte outside the printable ASCII range, and "=", as
// "=" with two upper-case hexadecimal digits.
class COMM_EXPORT QuotedPrintable
{
public:
    static QString encode(const QByteArray &input);
    static QByteArray decode(const QString &input);
    // Wraps encoded text into lines of at most 76 characters with soft breaks ("=" CR LF),
    // never splitting an escape.
    static QByteArray breakLines(const QString &encoded);
};
