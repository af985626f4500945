#include "qui/control/ChildQSlider.h"

#include "QsLog.h"

#include <QMouseEvent>

ChildQSlider::ChildQSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setCursor(Qt::PointingHandCursor);
    setTickPosition(QSlider::TicksAbove);
}

void ChildQSlider::mousePressEvent(QMouseEvent *event)
{
    const int third = width() / 3;
    if (third <= 0) {
        QLOG_WARN() << "ChildQSlider: too narrow to pick a stop, width" << width();
        return;
    }
    const double x = event->pos().x();
    setValue(int(((x / third) * 10 + 3) / 10));
}
