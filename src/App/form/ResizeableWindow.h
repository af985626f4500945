#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>

// The base of the program's frameless top-level windows: a left-button drag on the window's own
// surface moves it, one that starts in the band along an edge or corner resizes it, and the
// cursor shows which edges would move. The subclass makes the window frameless; with mouse
// tracking on, the cursor follows the pointer also while no button is held.
class ResizeableWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The bits of m_resizeEdges; 0 means "move".
    enum Edge
    {
        TopEdge = 1,
        BottomEdge = 2,
        LeftEdge = 4,
        RightEdge = 8
    };

    explicit ResizeableWindow(QWidget *parent = nullptr);

    // The edges under the global position, with the band b pixels wide around the frame, and the
    // cursor shape that shows them.
    struct EdgeHit
    {
        int edges;
        Qt::CursorShape shape;
    };
    static EdgeHit edgesAt(const QPoint &global, const QRect &frame, int borderWidth);

    // The frame after dragging the edges to the global position. The top bit wins over the
    // bottom bit and the left bit over the right bit. A dragged edge stops where the size would
    // leave [minimum, maximum]; the opposite edge never moves.
    static QRect draggedFrame(const QRect &frame, int edges, const QPoint &global, const QSize &minimum,
                              const QSize &maximum);

    int resizeEdges() const { return m_resizeEdges; }
    int borderWidth() const { return m_borderWidth; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    // Decides m_resizeEdges from the cursor position and sets the cursor shape.
    void updateCursorShape();

    // Cursor position (global) minus the frame's top-left corner at the last left press.
    QPoint m_pressOffset;
    int m_borderWidth = 4;
    int m_resizeEdges = 0;
};
