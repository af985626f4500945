#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>

class QWidget;

// Keeps the shape of a translucent top-level window (QWidget::setMask) to the pixels it draws:
// X11 gives a window every click inside its shape whatever the alpha there, and without a
// compositor its see-through pixels show black. The shape is worked out when the window is shown
// (before it is mapped) and again, on the next pass of the event loop, whenever the window is
// resized or one of its widgets is shown, hidden, moved, resized or restyled. GUI thread only.
class DrawnShape : public QObject
{
    Q_OBJECT
public:
    // Owned by the window.
    explicit DrawnShape(QWidget *window);

    // The window's pixels that its widgets draw at least half opaque, its own background left out.
    static QRegion drawnRegion(QWidget *window);

    // Works the shape out now (a visible window only).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
    void schedule();

    QPointer<QWidget> m_window;
    bool m_scheduled = false;
};
