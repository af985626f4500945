#include "form/ResizeableWindow.h"

#include <QCursor>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

ResizeableWindow::ResizeableWindow(QWidget *parent) : QMainWindow(parent) {}

ResizeableWindow::EdgeHit ResizeableWindow::edgesAt(const QPoint &global, const QRect &frame, int borderWidth)
{
    const int b = borderWidth;
    const bool top = std::abs(global.y() - frame.top()) < b;
    const bool bottom = std::abs(global.y() - frame.bottom()) < b;
    const bool left = std::abs(global.x() - frame.left()) < b;
    const bool right = std::abs(global.x() - frame.right()) < b;
    if (top && left)
        return {TopEdge | LeftEdge, Qt::SizeFDiagCursor};
    if (top && right)
        return {TopEdge | RightEdge, Qt::SizeBDiagCursor};
    if (top)
        return {TopEdge, Qt::SizeVerCursor};
    if (bottom && left)
        return {BottomEdge | LeftEdge, Qt::SizeBDiagCursor};
    if (bottom && right)
        return {BottomEdge | RightEdge, Qt::SizeFDiagCursor};
    if (bottom)
        return {BottomEdge, Qt::SizeVerCursor};
    if (left)
        return {LeftEdge, Qt::SizeHorCursor};
    if (right)
        return {RightEdge, Qt::SizeHorCursor};
    return {0, Qt::ArrowCursor};
}

namespace ResizeableWindowDrag {

// The new position of the near edge (top or left) dragged to p, with the far edge fixed.
// QRect's far edge is inclusive: an extent is far - near + 1.
int nearEdge(int far, int p, int minimum, int maximum)
{
    return std::clamp(p, far - maximum + 1, far - minimum + 1);
}

// The new position of the far edge (bottom or right) dragged to p, with the near edge fixed.
int farEdge(int near, int p, int minimum, int maximum)
{
    return std::clamp(p, near + minimum - 1, near + maximum - 1);
}

} // namespace ResizeableWindowDrag

QRect ResizeableWindow::draggedFrame(const QRect &frame, int edges, const QPoint &global,
                                     const QSize &minimum, const QSize &maximum)
{
    using namespace ResizeableWindowDrag;
    const int minHeight = std::max(1, minimum.height());
    const int maxHeight = std::max(minHeight, maximum.height());
    const int minWidth = std::max(1, minimum.width());
    const int maxWidth = std::max(minWidth, maximum.width());
    int left = frame.left();
    int top = frame.top();
    int right = frame.right();
    int bottom = frame.bottom();
    if (edges & TopEdge)
        top = nearEdge(bottom, global.y(), minHeight, maxHeight);
    else if (edges & BottomEdge)
        bottom = farEdge(top, global.y(), minHeight, maxHeight);
    if (edges & LeftEdge)
        left = nearEdge(right, global.x(), minWidth, maxWidth);
    else if (edges & RightEdge)
        right = farEdge(left, global.x(), minWidth, maxWidth);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void ResizeableWindow::updateCursorShape()
{
    const EdgeHit hit = edgesAt(QCursor::pos(), frameGeometry(), m_borderWidth);
    m_resizeEdges = hit.edges;
    QCursor shaped = cursor();
    shaped.setShape(hit.shape);
    setCursor(shaped);
}

void ResizeableWindow::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
    if (event->button() == Qt::LeftButton)
        m_pressOffset = event->globalPos() - frameGeometry().topLeft();
}

void ResizeableWindow::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
    if (!(event->buttons() & Qt::LeftButton)) {
        updateCursorShape();
        return;
    }
    if (m_resizeEdges == 0) {
        move(event->globalPos() - m_pressOffset);
        return;
    }
    // A frameless window's frame is its geometry.
    setGeometry(
        draggedFrame(frameGeometry(), m_resizeEdges, event->globalPos(), minimumSize(), maximumSize()));
}

void ResizeableWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
    if (m_resizeEdges != 0)
        updateCursorShape();
}
