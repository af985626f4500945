#include "qui/control/QImageWidget.h"

#include "QsLog.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>

QImageWidget::QImageWidget(const QPixmap &picture) : m_picture(picture)
{
    setAcceptDrops(true);
}

QRectF QImageWidget::boundingRect() const
{
    const int w = m_picture.width();
    const int h = m_picture.height();
    return QRectF(-(w / 2), -(h / 2), w, h);
}

void QImageWidget::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->drawPixmap(-(m_picture.width() / 2), -(m_picture.height() / 2), m_picture);
}

void QImageWidget::fitToView(int viewWidth, int viewHeight)
{
    if (m_picture.width() <= 0 || m_picture.height() <= 0) {
        QLOG_WARN() << "QImageWidget fitToView: no picture to fit";
        return;
    }
    const double byWidth = double(viewWidth) / m_picture.width();
    const double byHeight = double(viewHeight) / m_picture.height();
    m_fitScale = qMin(byWidth, byHeight);
    setScale(m_fitScale);
    m_scale = m_fitScale;
}

void QImageWidget::resetItemPos()
{
    m_scale = m_fitScale;
    setScale(m_fitScale);
    setPos(0, 0);
}

void QImageWidget::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_moving = true;
        m_startPos = event->pos();
    } else if (event->button() == Qt::RightButton) {
        resetItemPos();
    }
}

void QImageWidget::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_moving)
        return;
    const QPointF delta = (event->pos() - m_startPos) * m_scale;
    moveBy(delta.x(), delta.y());
}

void QImageWidget::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    m_moving = false;
}

void QImageWidget::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    const int delta = event->delta();
    if (delta > 0 && m_scale >= 50)
        return;
    if (delta < 0 && m_fitScale >= m_scale) {
        resetItemPos();
        return;
    }
    const double old = m_scale;
    m_scale = delta > 0 ? old * 1.1 : old * 0.9;
    setScale(m_scale);
    const QPointF pos = event->pos();
    if (delta > 0)
        moveBy(-pos.x() * old * 0.1, -pos.y() * old * 0.1);
    else
        moveBy(pos.x() * old * 0.1, pos.y() * old * 0.1);
}
