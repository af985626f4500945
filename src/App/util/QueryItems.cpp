#include "util/QueryItems.h"

#include <QList>

namespace QueryItems {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of the count hex digits at text[at], or -1 when they are not all there.
int hexAt(const QByteArray &text, int at, int count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = hexValue(text.at(at + i));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Unpaired surrogates (from "%uXXXX") become U+FFFD.
QString withPairedSurrogates(const QString &text)
{
    QString result = text;
    for (int i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

} // namespace

QString decode(const QByteArray &text)
{
    QString result;
    QByteArray bytes; // UTF-8 bytes not yet converted
    const auto flush = [&] {
        result += QString::fromUtf8(bytes.constData(), bytes.size());
        bytes.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '+') {
            bytes += ' ';
            continue;
        }
        if (c != '%') {
            bytes += c;
            continue;
        }
        const int byte = hexAt(text, i + 1, 2);
        if (byte >= 0) {
            bytes += char(byte);
            i += 2;
            continue;
        }
        const bool unit = i + 1 < text.size() && (text.at(i + 1) == 'u' || text.at(i + 1) == 'U');
        const int code = unit ? hexAt(text, i + 2, 4) : -1;
        if (code >= 0) {
            flush();
            result += QChar(ushort(code));
            i += 5;
            continue;
        }
        bytes += c;
    }
    flush();
    return withPairedSurrogates(result);
}

QMap<QString, QVariant> parse(const QByteArray &query)
{
    QMap<QString, QVariant> items;
    for (const QByteArray &item : query.split('&')) {
        const int equals = item.indexOf('=');
        const QString name = decode(equals < 0 ? item : item.left(equals));
        if (name.isEmpty())
            continue;
        items.insert(name, QVariant(equals < 0 ? QString() : decode(item.mid(equals + 1))));
    }
    return items;
}

} // namespace QueryItems
