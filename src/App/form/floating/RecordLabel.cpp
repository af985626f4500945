#include "form/floating/RecordLabel.h"

#include <QPainter>

RecordLabel::RecordLabel(QWidget *parent) : QLabel(parent) {}

void RecordLabel::setStatusOn(bool on)
{
    m_statusOn = on;
    update();
}

void RecordLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int d = qMin(width(), height());
    QColor red(QStringLiteral("#E50040"));
    red.setAlpha(77);
    painter.setBrush(red);
    painter.drawEllipse(QRect((width() - d) / 2, (height() - d) / 2, d, d));
    if (m_statusOn) {
        const int inner = static_cast<int>(d * 0.7);
        painter.setBrush(QColor(QStringLiteral("#E50040")));
        painter.drawEllipse(QRect((width() - inner) / 2, (height() - inner) / 2, inner, inner));
    }
}
