#include "QuotedPrintable.h"

namespace {

int quotedPrintableHexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

char quotedPrintableByteOf(QChar c)
{
    return c.unicode() > 0xFF ? char(0) : char(c.unicode());
}

} // namespace

QString QuotedPrintable::encode(const QByteArray &input)
{
    static const char hex[] = "0123456789ABCDEF";
    QString output;
    output.reserve(input.size() * 3);
    for (const char ch : input) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte <= 0x7E && byte != '=') {
            output += QLatin1Char(ch);
        } else {
            output += QLatin1Char('=');
            output += QLatin1Char(hex[byte >> 4]);
            output += QLatin1Char(hex[byte & 0x0F]);
        }
    }
    return output;
}

QByteArray QuotedPrintable::decode(const QString &input)
{
    QByteArray output;
    output.reserve(input.size());
    int i = 0;
    const int size = input.size();
    while (i < size - 2) {
        const QChar c = input.at(i);
        if (c == QLatin1Char('=')) {
            const int high = quotedPrintableHexValue(input.at(i + 1));
            const int low = quotedPrintableHexValue(input.at(i + 2));
            if (high >= 0 && low >= 0) {
                output += char((high << 4) | low);
            } else {
                output += '=';
                output += quotedPrintableByteOf(input.at(i + 1));
                output += quotedPrintableByteOf(input.at(i + 2));
            }
            i += 3;
        } else {
            output += quotedPrintableByteOf(c);
            ++i;
        }
    }
    for (; i < size; ++i)
        output += quotedPrintableByteOf(input.at(i));
    return output;
}

QByteArray QuotedPrintable::breakLines(const QString &encoded)
{
    const QByteArray text = encoded.toLatin1();
    QByteArray output;
    output.reserve(text.size() + text.size() / 25 + 3);
    int lineLength = 0;
    for (const char c : text) {
        if (c == '\n') {
            output += c;
            lineLength = 0;
            continue;
        }
        int position = lineLength + 1;
        if (c == '=' && position >= 74) {
            output += "=\r\n";
            position = 1;
        }
        output += c;
        lineLength = position;
        if (lineLength == 75) {
            output += "=\r\n";
            lineLength = 0;
        }
    }
    return output;
}
