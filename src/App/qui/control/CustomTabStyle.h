#pragma once

#include <QProxyStyle>

// Draws a tab with the device's status icons; everything else as the base style.
class CustomTabStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
