#include "form/floating/DrawnShape.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QWidget>

DrawnShape::DrawnShape(QWidget *window) : QObject(window), m_window(window)
{
    watch(window);
}

void DrawnShape::watch(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children()) {
        if (child->isWidgetType())
            watch(child);
    }
}

QRegion DrawnShape::drawnRegion(QWidget *window)
{
    if (!window || window->size().isEmpty())
        return QRegion();
    if (QLayout *layout = window->layout())
        layout->activate();
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::IgnoreMask);
    // One bit per pixel, set where the alpha reaches half.
    return QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
}

void DrawnShape::refresh()
{
    m_scheduled = false;
    if (!m_window || !m_window->isVisible())
        return;
    const QRegion drawn = drawnRegion(m_window);
    // An empty region would mean no shape at all: a window that draws nothing keeps its last one.
    if (drawn.isEmpty())
        return;
    if (drawn == QRegion(m_window->rect())) {
        if (!m_window->mask().isEmpty())
            m_window->clearMask();
        return;
    }
    if (drawn != m_window->mask())
        m_window->setMask(drawn);
}

void DrawnShape::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &DrawnShape::refresh, Qt::QueuedConnection);
}

bool DrawnShape::eventFilter(QObject *watched, QEvent *event)
{
    const bool isWindow = watched == m_window;
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watch(child);
        break;
    }
    case QEvent::Show:
        // The window's own show comes before it is mapped: it is mapped with its shape, checked
        // again once its show handlers ran.
        if (isWindow)
            refresh();
        schedule();
        break;
    case QEvent::Move:
        if (!isWindow)
            schedule();
        break;
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::StyleChange:
        schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
