#include "TestMain.h"
#include "XDisplayTools.h"
#include "form/ResizeableWindow.h"

#include <QLabel>

namespace {

class Window : public ResizeableWindow
{
    Q_OBJECT
public:
    Window()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setMouseTracking(true);
        // The surface is a child that does not take the mouse: its events travel on to the window.
        auto *surface = new QLabel(QStringLiteral("surface"), this);
        surface->setMouseTracking(true);
        setCentralWidget(surface);
    }
};

bool pointerTo(const QPoint &global)
{
    return XDisplayTools::xdotool(
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

bool button(const char *action)
{
    return XDisplayTools::xdotool({QString::fromLatin1(action), QStringLiteral("1")});
}

} // namespace

class TestResizeableWindowX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
    }

    void dragFromTheMiddleMoves()
    {
        Window window;
        window.setGeometry(200, 200, 400, 300);
        QVERIFY(XDisplayTools::showAndFocus(&window));
        const QRect start = window.geometry();
        const QPoint grab = start.center();
        QVERIFY(pointerTo(grab));
        QTRY_COMPARE(window.resizeEdges(), 0);
        QVERIFY(button("mousedown"));
        QVERIFY(pointerTo(grab + QPoint(20, 10)));
        QVERIFY(pointerTo(grab + QPoint(60, 40)));
        QTRY_COMPARE(window.geometry(), start.translated(60, 40));
        QVERIFY(button("mouseup"));
        QCOMPARE(window.size(), start.size());
    }

    void dragFromTheBottomRightBandResizes()
    {
        Window window;
        window.setMinimumSize(200, 150);
        window.setGeometry(200, 200, 400, 300);
        QVERIFY(XDisplayTools::showAndFocus(&window));
        const QRect start = window.frameGeometry();
        const QPoint corner = start.bottomRight();
        QVERIFY(pointerTo(corner));
        QTRY_COMPARE(window.resizeEdges(), ResizeableWindow::BottomEdge | ResizeableWindow::RightEdge);
        QTRY_COMPARE(window.cursor().shape(), Qt::SizeFDiagCursor);
        QVERIFY(button("mousedown"));
        QVERIFY(pointerTo(corner + QPoint(30, 20)));
        QVERIFY(pointerTo(corner + QPoint(50, 40)));
        QTRY_COMPARE(window.geometry().size(), start.size() + QSize(50, 40));
        QVERIFY(button("mouseup"));
        QCOMPARE(window.geometry().topLeft(), start.topLeft());
    }

    void atMinimumHeightTheBottomEdgeDoesNotGoUp()
    {
        Window window;
        window.setMinimumSize(200, 150);
        window.setGeometry(200, 200, 400, 150);
        QVERIFY(XDisplayTools::showAndFocus(&window));
        const QRect start = window.frameGeometry();
        const QPoint edge(start.center().x(), start.bottom());
        QVERIFY(pointerTo(edge));
        QTRY_COMPARE(window.resizeEdges(), int(ResizeableWindow::BottomEdge));
        QVERIFY(button("mousedown"));
        QVERIFY(pointerTo(edge - QPoint(0, 30)));
        QVERIFY(pointerTo(edge - QPoint(0, 80)));
        QTest::qWait(200);
        QCOMPARE(window.geometry(), start);
        // Dragging it down grows the window.
        QVERIFY(pointerTo(edge + QPoint(0, 40)));
        QTRY_COMPARE(window.geometry().height(), start.height() + 40);
        QVERIFY(button("mouseup"));
        QCOMPARE(window.geometry().top(), start.top());
    }
};

KELVARIN_TEST_MAIN(TestResizeableWindowX11)
#include "tst_app_resizeable_window_x11.moc"
