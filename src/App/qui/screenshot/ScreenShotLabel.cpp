#include "qui/screenshot/ScreenShotLabel.h"

#include <QMouseEvent>
#include <QPainter>

ScreenShotLabel::ScreenShotLabel(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
    // Stays a child: these flags do not make a window of it.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

ScreenShotLabel::~ScreenShotLabel() = default;

void ScreenShotLabel::setImage(const QImage &image)
{
    m_image = image;
    update();
}

QImage ScreenShotLabel::grabImage()
{
    return grab(QRect(QPoint(0, 0), size())).toImage();
}

void ScreenShotLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ScreenShotLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ScreenShotLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void ScreenShotLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QRect(QPoint(0, 0), size()), m_image);
}
