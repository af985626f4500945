#include "qui/control/BarVolume.h"

#include "QsLog.h"

#include <QLinearGradient>
#include <QPainter>

BarVolume::BarVolume(QWidget *parent) : QWidget(parent) {}

void BarVolume::setHorizontal(bool isHorizontal)
{
    horizontal = isHorizontal;
}

void BarVolume::setValue(int newValue)
{
    if (newValue == value || newValue > step)
        return;
    value = newValue;
    update();
}

void BarVolume::setStep(int newStep)
{
    if (newStep == step || newStep < value)
        return;
    if (newStep < 1) {
        QLOG_WARN() << "BarVolume setStep: a meter needs at least one bar, refused" << newStep;
        return;
    }
    step = newStep;
    update();
}

#define KELVARIN_BARVOLUME_SETTER(Name, member, Type)                                                        \
    void BarVolume::Name(Type newValue)                                                                      \
    {                                                                                                        \
        if (member == newValue)                                                                              \
            return;                                                                                          \
        member = newValue;                                                                                   \
        update();                                                                                            \
    }

KELVARIN_BARVOLUME_SETTER(setSpace, space, int)
KELVARIN_BARVOLUME_SETTER(setPadding, padding, int)
KELVARIN_BARVOLUME_SETTER(setRadius, radius, int)
KELVARIN_BARVOLUME_SETTER(setBgColorStart, bgColorStart, const QColor &)
KELVARIN_BARVOLUME_SETTER(setBgColorEnd, bgColorEnd, const QColor &)
KELVARIN_BARVOLUME_SETTER(setBarBgColor, barBgColor, const QColor &)
KELVARIN_BARVOLUME_SETTER(setBarColorStart, barColorStart, const QColor &)
KELVARIN_BARVOLUME_SETTER(setBarColorMid, barColorMid, const QColor &)
KELVARIN_BARVOLUME_SETTER(setBarColorEnd, barColorEnd, const QColor &)

#undef KELVARIN_BARVOLUME_SETTER

QRectF BarVolume::barRect(int index) const
{
    const double length = horizontal ? width() : height();
    const double thickness = (length - 2 * space - (step - 1) * padding) / step;
    const double start = space + index * (thickness + padding);
    if (horizontal)
        return QRectF(start, space, thickness, height() - 2 * space);
    return QRectF(space, start, width() - 2 * space, thickness);
}

void BarVolume::paintEvent(QPaintEvent *)
{
    if (step < 1)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);

    painter.setOpacity(0.4);
    painter.setBrush(barBgColor);
    for (int i = 0; i < step; ++i)
        painter.drawRoundedRect(barRect(i), radius, radius);

    painter.setOpacity(1.0);
    QLinearGradient gradient(QPointF(0, height() - space), QPointF(0, space));
    gradient.setColorAt(0, barColorStart);
    gradient.setColorAt(0.5, barColorMid);
    gradient.setColorAt(1, barColorEnd);
    painter.setBrush(gradient);
    const int firstLit = horizontal ? 0 : step - value;
    for (int i = 0; i < value; ++i)
        painter.drawRoundedRect(barRect(firstLit + i), radius, radius);
}
