#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// The items of a query text, decoded one way for every caller (the bridge's requests and the
// local REST server's targets).
namespace QueryItems {

// The items of the text after a request's first "?": split at "&", a name ends at the first
// "=" (the rest, "=" included, is the value; no "=" gives an empty value), both decoded by
// decode. Items with an empty name are skipped; a later item of a name replaces an earlier one.
QMap<QString, QVariant> parse(const QByteArray &query);

// "+" is a blank, "%XX" one UTF-8 byte, "%uXXXX" one UTF-16 code unit; any other "%" stays as
// it is. Invalid UTF-8 and unpaired surrogates become U+FFFD.
QString decode(const QByteArray &text);

} // namespace QueryItems
