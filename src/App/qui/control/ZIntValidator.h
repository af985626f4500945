#pragma once

#include <QIntValidator>

// Whole numbers; refuses a second zero typed at the start.
class ZIntValidator : public QIntValidator
{
    Q_OBJECT
public:
    using QIntValidator::QIntValidator;

    State validate(QString &input, int &pos) const override;
};
