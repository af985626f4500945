#include "form/floating/FloatingLayer.h"

#include "QsLog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

FloatingLayer::FloatingLayer(QWidget *window, Placement placement)
    : QObject(window), m_window(window), m_placement(placement)
{
    window->setWindowFlags(window->windowFlags() | Qt::X11BypassWindowManagerHint);
    window->installEventFilter(this);
}

QRect FloatingLayer::keptOnScreen(const QRect &frame)
{
    const QScreen *best = nullptr;
    qint64 bestOverlap = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect overlap = screen->geometry() & frame;
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestOverlap) {
            best = screen;
            bestOverlap = area;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    if (!best)
        return frame;
    const QRect area = best->availableGeometry();
    QRect kept = frame;
    kept.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    kept.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return kept;
}

bool FloatingLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // The native window exists by now; it is shown (and mapped) after the widget's own show
        // event, which may still resize it.
        if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
            m_handle = handle;
            handle->installEventFilter(this);
        }
    } else if (watched == m_handle && m_window && event->type() == QEvent::Show) {
        // Sent before the window is mapped: placed and raised now, it maps there on top.
        if (m_placement == Placement::KeepInside) {
            const QRect kept = keptOnScreen(m_window->geometry());
            if (kept.topLeft() != m_window->pos()) {
                QLOG_DEBUG() << m_window->objectName() << "at" << m_window->pos() << "lies off the screens;"
                             << "shown at" << kept.topLeft();
                m_window->move(kept.topLeft());
            }
        }
        m_window->raise();
        // Qt activates it once mapped.
        if (!m_window->testAttribute(Qt::WA_ShowWithoutActivating))
            m_window->activateWindow();
    } else if (watched == m_handle && m_window && event->type() == QEvent::MouseButtonPress &&
               !m_window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) &&
               !m_window->isActiveWindow()) {
        m_window->activateWindow();
    }
    return false;
}
