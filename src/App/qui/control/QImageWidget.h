#pragma once

#include <QGraphicsItem>
#include <QPixmap>

// A picture item for a graphics scene: wheel zooms around the pointer, a left drag moves it,
// a right click returns it to its fitted size at the origin.
class QImageWidget : public QGraphicsItem
{
public:
    explicit QImageWidget(const QPixmap &picture);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Scales the item so that the whole picture fits a view of the given size.
    void fitToView(int viewWidth, int viewHeight);
    void resetItemPos();
    double getScaleValue() const { return m_scale; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
    double m_scale = 0;
    double m_fitScale = 0;
    QPixmap m_picture;
    bool m_moving = false;
    QPointF m_startPos;
};
