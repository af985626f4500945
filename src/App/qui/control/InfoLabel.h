#pragma once

#include <QLabel>

// The information icon of a check-box row; shows its tooltip on hover.
class InfoLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
};
