// AppHelper: text, pattern, identifier and random helpers.
#include "util/AppHelper.h"

#include <QRandomGenerator64>
#include <QRegularExpression>
#include <QTime>
#include <QUuid>

namespace AppHelperText {

// Whole-text match: `$` alone would also accept a trailing line break.
bool matchesWhole(const QRegularExpression &re, const QString &text)
{
    return re.match(text).hasMatch();
}

QRegularExpression whole(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

const QString &punctuation()
{
    static const QString set = QString::fromUtf8("，？！。,.?!");
    return set;
}

// lowest + floor(count * r / 2^32) with one 32-bit value r of the global generator; a count
// below 1 gives lowest.
qint64 draw(qint64 lowest, qint64 count)
{
    if (count < 1)
        return lowest;
    const quint32 r = QRandomGenerator64::global()->QRandomGenerator::generate();
    return lowest + qint64((quint64(count) * r) >> 32);
}

} // namespace AppHelperText

bool AppHelper::isEmail(const QString &text)
{
    static const QRegularExpression re = AppHelperText::whole(
        QStringLiteral("[A-Za-z0-9_.\\-]+@[A-Za-z0-9\\-]+(\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z0-9]{2,6}"));
    return AppHelperText::matchesWhole(re, text);
}

bool AppHelper::isMobileNumber(const QString &text)
{
    static const QRegularExpression re =
        AppHelperText::whole(QStringLiteral("1(3\\d|4[5-9]|5[0-35-9]|6[567]|7[0-8]|8\\d|9[0-35-9])\\d{8}"));
    return AppHelperText::matchesWhole(re, text);
}

bool AppHelper::isSafeFileName(const QString &text)
{
    static const QRegularExpression re =
        AppHelperText::whole(QStringLiteral("[A-Za-z0-9_\\-][A-Za-z0-9_.\\-]{0,63}"));
    return AppHelperText::matchesWhole(re, text);
}

QString AppHelper::toSafeFileName(const QString &text)
{
    QString name = text.trimmed().left(64);
    for (QChar &c : name) {
        const bool kept = c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
                          c == QLatin1Char('.') || c == QLatin1Char(' ');
        if (!kept)
            c = QLatin1Char('_');
    }
    if (!name.isEmpty() && name.count(QLatin1Char('.')) == name.size())
        name.fill(QLatin1Char('_'));
    return name;
}

bool AppHelper::isInteger(const QString &text)
{
    static const QRegularExpression re = AppHelperText::whole(QStringLiteral("-?[0-9]+"));
    return AppHelperText::matchesWhole(re, text);
}

bool AppHelper::isDecimalNumber(const QString &text)
{
    static const QRegularExpression re = AppHelperText::whole(QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    return AppHelperText::matchesWhole(re, text);
}

bool AppHelper::isPageField(const QString &fieldName)
{
    return QStringLiteral("fromNe,pageIndex,pageSize,totalCount,pageCount,paged").contains(fieldName);
}

QString AppHelper::removeLeadingPunctuation(const QString &text)
{
    if (!text.isEmpty() && AppHelperText::punctuation().contains(text.at(0)))
        return text.mid(1);
    return text;
}

QString AppHelper::removePunctuation(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!AppHelperText::punctuation().contains(c))
            result += c;
    }
    return result;
}

QString AppHelper::join(const QStringList &list, const QString &separator)
{
    return list.join(separator);
}

QString AppHelper::createUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString AppHelper::formatHexId(const unsigned char *bytes, int size)
{
    if (!bytes || size < 8)
        return QString();
    auto hex = [bytes](int i) { return QStringLiteral("%1").arg(uint(bytes[i]), 2, 16, QLatin1Char('0')); };
    return (hex(5) + hex(4) + hex(3) + hex(2) + QLatin1Char('-') + hex(7) + hex(6)).toUpper();
}

double AppHelper::randomIndex(int low, int high, bool includeLow, bool includeHigh)
{
    const qint64 lowest = includeLow ? qint64(low) : qint64(low) + 1;
    const qint64 highest = includeHigh ? qint64(high) : qint64(high) - 1;
    return double(AppHelperText::draw(lowest, highest - lowest + 1));
}

bool AppHelper::isBusyTime(const QTime &t)
{
    return (t >= QTime(9, 0) && t <= QTime(10, 0)) || (t >= QTime(14, 0) && t <= QTime(14, 30));
}

int AppHelper::randomDelayMs(int minimum, int maximum, int busyMinimum, int busyMaximum,
                             const QTime &timeOfDay)
{
    const bool busy = isBusyTime(timeOfDay);
    const qint64 low = busy ? busyMinimum : minimum;
    const qint64 high = busy ? busyMaximum : maximum;
    return int(AppHelperText::draw(low, high - low + 1));
}

int AppHelper::randomDelayMs(int minimum, int maximum, int busyMinimum, int busyMaximum)
{
    return randomDelayMs(minimum, maximum, busyMinimum, busyMaximum, QTime::currentTime());
}
