#include "qui/screenshot/ScreenShotRect.h"

#include <QPainter>

ScreenShotRect::ScreenShotRect(const QRectF &rect, QObject *parent) : QObject(parent), m_rect(rect) {}

ScreenShotRect::~ScreenShotRect() = default;

void ScreenShotRect::moveTo(const QPointF &p)
{
    m_rect = QRectF(p.x(), p.y() - 21, 71, 21);
}

void ScreenShotRect::setText(const QString &text)
{
    m_text = text;
}

void ScreenShotRect::paint(QPainter *painter)
{
    painter->save();
    painter->setPen(QPen());
    painter->setBrush(QBrush(QColor(0, 0, 0, 150)));
    painter->drawRect(m_rect);
    painter->setPen(QColor(255, 255, 255, 255));
    painter->drawText(m_rect, Qt::AlignCenter, m_text);
    painter->restore();
}
