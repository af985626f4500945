#pragma once

#include <QDoubleValidator>

// Decimals that can be typed digit by digit: zeros and a point after a zero are intermediate;
// a second zero at the start, too many decimals and values outside the range are refused.
class ZDoubleValidator : public QDoubleValidator
{
    Q_OBJECT
public:
    using QDoubleValidator::QDoubleValidator;

    State validate(QString &input, int &pos) const override;
};
