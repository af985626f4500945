#include "AppInit.h"

#include <QAtomicPointer>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QMutex>
#include <QWidget>

#include <memory>

namespace AppInitStatics {
QAtomicPointer<AppInit> instance;
std::unique_ptr<AppInit> owner; // deletes the object at process exit
} // namespace AppInitStatics

AppInit::AppInit() : QObject(nullptr) {}

AppInit *AppInit::instance()
{
    AppInit *self = AppInitStatics::instance.loadAcquire();
    if (self)
        return self;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    self = AppInitStatics::instance.loadAcquire();
    if (!self) {
        self = new AppInit;
        AppInitStatics::owner.reset(self);
        AppInitStatics::instance.storeRelease(self);
    }
    return self;
}

void AppInit::start()
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool AppInit::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return QObject::eventFilter(watched, event);
    if (!watched->property("canMove").toBool())
        return QObject::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return QObject::eventFilter(watched, event);

    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            m_dragging = true;
            m_offset = mouse->globalPos() - widget->pos();
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default: // MouseMove
        if (m_dragging) {
            widget->move(mouse->globalPos() - m_offset);
            return true;
        }
        break;
    }
    return QObject::eventFilter(watched, event);
}
