#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;
class QWindow;

// Keeps a floating window in sight: above every other window, a focused full-screen one included,
// and inside a screen's available area. A window manager stacks a focused full-screen window
// above the windows it manages whatever they ask, so the window is left unmanaged
// (override-redirect, as tooltips are) and raised at each show, above what was raised since.
// Unmanaged, it gets the keyboard only from the program: when shown without
// Qt::WA_ShowWithoutActivating, and at a click unless it refuses the focus. GUI thread only.
class FloatingLayer : public QObject
{
    Q_OBJECT
public:
    enum class Placement
    {
        // Moved into the available area of its screen at each show.
        KeepInside,
        // Placed by its owner on a screen's whole geometry (an overlay of the screen).
        Owner
    };

    // Owned by the window; call once the window's own flags are set.
    explicit FloatingLayer(QWidget *window, Placement placement = Placement::KeepInside);

    // The rectangle moved as little as needed into the available area of the screen it overlaps
    // most, or of the primary screen when it lies on none; larger than the area, its top-left
    // corner stays inside.
    static QRect keptOnScreen(const QRect &frame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    Placement m_placement;
};
