#include "qui/control/ZIntValidator.h"

QValidator::State ZIntValidator::validate(QString &input, int &pos) const
{
    if (pos == 2 && input == QLatin1String("00"))
        return Invalid;
    return QIntValidator::validate(input, pos);
}
