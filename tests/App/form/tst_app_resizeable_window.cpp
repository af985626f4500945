#include "TestMain.h"
#include "form/ResizeableWindow.h"

#include <QMouseEvent>

namespace {

class Window : public ResizeableWindow
{
    Q_OBJECT
public:
    Window()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setMouseTracking(true);
    }
    using ResizeableWindow::m_pressOffset;
    using ResizeableWindow::m_resizeEdges;
};

void send(QWidget *window, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    const QPointF local = window->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

// Hover to the start, press the left button, move to the end, release.
void drag(QWidget *window, const QPoint &from, const QPoint &to)
{
    QCursor::setPos(from);
    send(window, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(window, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(window, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    QCursor::setPos(to);
    send(window, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

} // namespace

class TestResizeableWindow : public QObject
{
    Q_OBJECT
private slots:
    void edgesFollowTheTable_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("edges");
        QTest::addColumn<int>("shape");
        // Frame from (100, 100) to (399, 299); the band is 4 pixels on either side of an edge.
        QTest::newRow("top-left") << QPoint(102, 101) << 5 << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right") << QPoint(397, 103) << 9 << int(Qt::SizeBDiagCursor);
        QTest::newRow("top") << QPoint(250, 97) << 1 << int(Qt::SizeVerCursor);
        QTest::newRow("bottom-left") << QPoint(97, 302) << 6 << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-right") << QPoint(399, 299) << 10 << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom") << QPoint(250, 296) << 2 << int(Qt::SizeVerCursor);
        QTest::newRow("left") << QPoint(103, 200) << 4 << int(Qt::SizeHorCursor);
        QTest::newRow("right") << QPoint(402, 200) << 8 << int(Qt::SizeHorCursor);
        QTest::newRow("4 pixels inside") << QPoint(104, 104) << 0 << int(Qt::ArrowCursor);
        QTest::newRow("middle") << QPoint(250, 200) << 0 << int(Qt::ArrowCursor);
    }
    void edgesFollowTheTable()
    {
        QFETCH(QPoint, point);
        QFETCH(int, edges);
        QFETCH(int, shape);
        const QRect frame(QPoint(100, 100), QPoint(399, 299));
        const ResizeableWindow::EdgeHit hit = ResizeableWindow::edgesAt(point, frame, 4);
        QCOMPARE(hit.edges, edges);
        QCOMPARE(int(hit.shape), shape);

        // The window decides the same from the cursor and shows the shape.
        Window window;
        window.setGeometry(frame);
        window.show();
        QCursor::setPos(point);
        send(&window, QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton);
        QCOMPARE(window.m_resizeEdges, edges);
        QCOMPARE(int(window.cursor().shape()), shape);
    }

    void draggedEdgesStopAtTheLimits_data()
    {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("expected");
        // Frame (100, 100) 300 x 200; minimum 200 x 150, maximum 500 x 400.
        QTest::newRow("top and left follow") << 5 << QPoint(90, 80) << QRect(90, 80, 310, 220);
        QTest::newRow("top wins over bottom") << 3 << QPoint(250, 120) << QRect(100, 120, 300, 180);
        QTest::newRow("left wins over right") << 12 << QPoint(150, 200) << QRect(150, 100, 250, 200);
        QTest::newRow("bottom down") << 2 << QPoint(250, 350) << QRect(100, 100, 300, 251);
        QTest::newRow("right past the maximum") << 8 << QPoint(900, 200) << QRect(100, 100, 500, 200);
        // A fast drag past the minimum stops the dragged edge; the opposite one stays.
        QTest::newRow("bottom far up") << 2 << QPoint(250, 0) << QRect(100, 100, 300, 150);
        QTest::newRow("top far down") << 1 << QPoint(250, 900) << QRect(100, 150, 300, 150);
        QTest::newRow("left far right") << 4 << QPoint(900, 200) << QRect(200, 100, 200, 200);
        QTest::newRow("top far up") << 1 << QPoint(250, -900) << QRect(100, -100, 300, 400);
    }
    void draggedEdgesStopAtTheLimits()
    {
        QFETCH(int, edges);
        QFETCH(QPoint, cursor);
        QFETCH(QRect, expected);
        QCOMPARE(ResizeableWindow::draggedFrame(QRect(100, 100, 300, 200), edges, cursor, QSize(200, 150),
                                                QSize(500, 400)),
                 expected);
    }

    void atTheMinimumHeightTheBottomOnlyGrows()
    {
        const QRect atMinimum(100, 100, 300, 150);
        const QSize minimum(200, 150);
        const QSize maximum(500, 400);
        QCOMPARE(ResizeableWindow::draggedFrame(atMinimum, 2, QPoint(250, 230), minimum, maximum), atMinimum);
        QCOMPARE(ResizeableWindow::draggedFrame(atMinimum, 2, QPoint(250, 280), minimum, maximum),
                 QRect(100, 100, 300, 181));
        QCOMPARE(ResizeableWindow::draggedFrame(atMinimum, 1, QPoint(250, 120), minimum, maximum), atMinimum);
    }

    void dragMovesOrResizes()
    {
        Window window;
        window.setMinimumSize(200, 150);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        drag(&window, QPoint(250, 200), QPoint(280, 240));
        QCOMPARE(window.geometry(), QRect(130, 140, 300, 200));
        QCOMPARE(window.m_pressOffset, QPoint(150, 100));

        const QRect frame = window.frameGeometry();
        drag(&window, frame.bottomRight(), frame.bottomRight() + QPoint(40, 30));
        QCOMPARE(window.geometry(), QRect(130, 140, 340, 230));
    }

    void rightButtonKeepsThePressOffset()
    {
        Window window;
        window.setGeometry(100, 100, 300, 200);
        window.show();
        send(&window, QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton, Qt::LeftButton);
        send(&window, QEvent::MouseButtonRelease, QPoint(150, 150), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(window.m_pressOffset, QPoint(50, 50));
        send(&window, QEvent::MouseButtonPress, QPoint(300, 250), Qt::RightButton, Qt::RightButton);
        QCOMPARE(window.m_pressOffset, QPoint(50, 50));
    }
};

KELVARIN_TEST_MAIN(TestResizeableWindow)
#include "tst_app_resizeable_window.moc"
