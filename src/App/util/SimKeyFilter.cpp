#include "util/SimKeyFilter.h"

#include "QsLog.h"

#include <QKeyEvent>

bool SimKeyFilter::isBlockedChord(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
        return false;
    switch (key) {
    case Qt::Key_P:
    case Qt::Key_Y:
    case Qt::Key_Z:
    case Qt::Key_X:
    case Qt::Key_G:
    case Qt::Key_A:
    case Qt::Key_V:
    case Qt::Key_B:
        return true;
    default:
        return false;
    }
}

bool SimKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (isBlockedChord(keyEvent->key(), keyEvent->modifiers())) {
            QLOG_DEBUG() << "Blocked 云电脑鼠标固件发送键值";
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
