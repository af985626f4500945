#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;
class QWindow;

// Keeps a top-level window that a window manager reparents where the program placed it, in Qt's
// idea of its position too. Qt (xcb) takes a top-level's position from the ConfigureNotify of a
// move or resize made before the window was mapped; read after the window manager reparented the
// window into its frame, but before it placed that frame, it gives the frame's interim place
// (openbox: 0,0), and the manager sends no correction when the window ends where it asked to be.
// Qt's next resize, keep-on-screen check or drag then starts from that place. Once a shown
// window is exposed (the manager has placed it by then), this moves it back to the position the
// program gave it last, which the manager confirms. Positions the manager gives a window while it
// is on screen are taken as they come. GUI thread only.
class PlacedPosition : public QObject
{
    Q_OBJECT
public:
    // Owned by the window.
    explicit PlacedPosition(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void settle();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    // The position the program gave the window last (QWidget::pos()), or the manager's while
    // the window is on screen.
    QPoint m_placed;
    bool m_hasPlace = false;
    // Shown and exposed since: the positions Qt reports now are the window system's.
    bool m_settled = false;
};
