#include "form/floating/CustomLabel.h"

#include <QMouseEvent>
#include <QPainter>

CustomLabel::CustomLabel(QWidget *parent) : QLabel(parent) {}

void CustomLabel::setValue(int value)
{
    m_value = value;
    update();
}

void CustomLabel::setInfo(const QString &info)
{
    m_info = info;
    setText(info);
}

int CustomLabel::barWidth() const
{
    // A quiet block reports a negative level: no bar then.
    if (m_value <= 0)
        return 0;
    const double share = m_value / 20.0;
    return qMin(width(), static_cast<int>(share * share * width()));
}

void CustomLabel::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked(e);
    QLabel::mousePressEvent(e);
}

void CustomLabel::enterEvent(QEvent *e)
{
    QLabel::enterEvent(e);
}

void CustomLabel::leaveEvent(QEvent *e)
{
    setText(m_info);
    QLabel::leaveEvent(e);
}

void CustomLabel::paintEvent(QPaintEvent *e)
{
    QLabel::paintEvent(e);
    const int bar = barWidth();
    if (bar <= 0)
        return;
    QPainter painter(this);
    QColor color = m_backColor;
    color.setAlpha(128);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRect(0, height() - 5, bar, 5);
}
