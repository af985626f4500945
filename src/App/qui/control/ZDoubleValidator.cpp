#include "qui/control/ZDoubleValidator.h"

#include <QLocale>

QValidator::State ZDoubleValidator::validate(QString &input, int &pos) const
{
    if (input.isEmpty())
        return Intermediate;
    if (pos == 2 && input == QLatin1String("00"))
        return Invalid;
    if (pos > 0 && pos <= input.size() && input.at(pos - 1) == QLatin1Char('0'))
        return Intermediate;
    if (pos > 1 && pos <= input.size() && input.at(pos - 2) == QLatin1Char('0') &&
        input.at(pos - 1) == QLatin1Char('.'))
        return Intermediate;
    if (input == QLatin1String("-") && bottom() < 0)
        return Intermediate;

    bool ok = false;
    const double value = QLocale::c().toDouble(input, &ok);
    if (!ok)
        return Invalid;
    const int point = input.indexOf(QLatin1Char('.'));
    if (point > 0 && input.size() - point - 1 > decimals())
        return Invalid;
    if (!(value < top() + 1e-6))
        return Invalid;
    return value > bottom() - 1e-6 ? Acceptable : Invalid;
}
