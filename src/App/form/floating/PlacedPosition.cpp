#include "form/floating/PlacedPosition.h"

#include "QsLog.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

PlacedPosition::PlacedPosition(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    if (window->testAttribute(Qt::WA_Moved)) {
        m_placed = window->pos();
        m_hasPlace = true;
    }
}

bool PlacedPosition::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
            // The program's moves are sent; the window system's come spontaneously, and before the
            // window is settled they may name the frame's interim place.
            if (!event->spontaneous() || m_settled) {
                m_placed = m_window->pos();
                m_hasPlace = true;
            }
            break;
        case QEvent::Show:
            // Sent before the window is mapped; its native window exists by now.
            m_settled = false;
            if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
            break;
        case QEvent::Hide:
            m_settled = false;
            break;
        default:
            break;
        }
    } else if (watched == m_handle && event->type() == QEvent::Expose && !m_settled &&
               m_handle->isExposed()) {
        settle();
    }
    return false;
}

void PlacedPosition::settle()
{
    m_settled = true;
    if (!m_window || !m_hasPlace || m_window->pos() == m_placed)
        return;
    QLOG_DEBUG() << m_window->objectName() << "placed at" << m_placed << "reads" << m_window->pos()
                 << "once shown; placed again";
    m_window->move(m_placed);
}
