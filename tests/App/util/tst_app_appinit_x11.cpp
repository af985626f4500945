#include "TestMain.h"
#include "util/AppInit.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QWidget>

namespace {

// Counts the mouse events that reach it.
class Probe : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;
    int releases = 0;
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
};

// Drives the real X pointer through the XTEST extension.
bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool pointerTo(const QPoint &global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

bool button(const char *action, int button)
{
    return xdotool({QString::fromLatin1(action), QString::number(button)});
}

} // namespace

class TestAppInit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(AppInit::instance());
        QCOMPARE(AppInit::instance(), AppInit::instance());
        AppInit::instance()->start();
        AppInit::instance()->start(); // a second start installs nothing more
        QVERIFY(xdotool({QStringLiteral("version")}));
    }

    // A left-button drag moves a "canMove" window and keeps the grab point under the cursor, also when
    // the press lands on a child that does not take it; press and release still reach the window.
    void leftDragMovesWindow_data()
    {
        QTest::addColumn<bool>("onChild");
        QTest::newRow("on the window") << false;
        QTest::newRow("on a child label") << true;
    }
    void leftDragMovesWindow()
    {
        QFETCH(bool, onChild);
        Probe window(nullptr);
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setProperty("canMove", true);
        window.setGeometry(200, 200, 300, 200);
        QLabel label(QStringLiteral("label"), &window);
        label.setGeometry(150, 100, 100, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        const QPoint grabLocal = onChild ? QPoint(170, 120) : QPoint(40, 30);
        const QPoint grab = window.mapToGlobal(grabLocal);

        QVERIFY(pointerTo(grab));
        QVERIFY(button("mousedown", 1));
        QTRY_COMPARE(window.presses, 1);
        const QPoint travel(130, 70);
        QVERIFY(pointerTo(grab + QPoint(40, 10)));
        QTRY_COMPARE(window.pos(), start + QPoint(40, 10));
        QVERIFY(pointerTo(grab + travel));
        QTRY_COMPARE(window.pos(), start + travel);
        QCOMPARE(window.mapFromGlobal(grab + travel), grabLocal);
        QVERIFY(button("mouseup", 1));
        QTRY_COMPARE(window.releases, 1);
        QCOMPARE(window.moves, 0); // the drag's moves are consumed

        // After the release the window stays where it is and sees the moves again.
        window.setMouseTracking(true);
        QVERIFY(pointerTo(window.mapToGlobal(QPoint(10, 10))));
        QTRY_VERIFY(window.moves > 0);
        QCOMPARE(window.pos(), start + travel);
    }

    // Without the property, with it false, or with another button, the window stays and sees every move.
    void windowStays_data()
    {
        QTest::addColumn<QVariant>("canMove");
        QTest::addColumn<int>("button");
        QTest::newRow("no property") << QVariant() << 1;
        QTest::newRow("canMove false") << QVariant(false) << 1;
        QTest::newRow("right button") << QVariant(true) << 3;
    }
    void windowStays()
    {
        QFETCH(QVariant, canMove);
        QFETCH(int, button);
        Probe window(nullptr);
        window.setWindowFlags(Qt::FramelessWindowHint);
        if (canMove.isValid())
            window.setProperty("canMove", canMove);
        window.setGeometry(250, 250, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        const QPoint grab = window.mapToGlobal(QPoint(50, 50));

        QVERIFY(pointerTo(grab));
        QVERIFY(::button("mousedown", button));
        QTRY_COMPARE(window.presses, 1);
        QVERIFY(pointerTo(grab + QPoint(60, 40)));
        QTRY_VERIFY(window.moves > 0);
        QVERIFY(::button("mouseup", button));
        QTRY_COMPARE(window.releases, 1);
        QCOMPARE(window.pos(), start);
    }

    // A child with "canMove" moves inside its parent by the mouse's travel.
    void childMovesWithinParent()
    {
        QWidget window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(150, 150, 500, 400);
        Probe child(&window);
        child.setProperty("canMove", true);
        child.setGeometry(20, 30, 100, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint windowStart = window.pos();
        const QPoint grab = child.mapToGlobal(QPoint(10, 10));

        QVERIFY(pointerTo(grab));
        QVERIFY(button("mousedown", 1));
        QTRY_COMPARE(child.presses, 1);
        QVERIFY(pointerTo(grab + QPoint(90, 120)));
        QTRY_COMPARE(child.pos(), QPoint(110, 150));
        QVERIFY(button("mouseup", 1));
        QTRY_COMPARE(child.releases, 1);
        QCOMPARE(child.moves, 0);
        QCOMPARE(window.pos(), windowStart);
    }
};

KELVARIN_TEST_MAIN(TestAppInit)
#include "tst_app_appinit_x11.moc"
