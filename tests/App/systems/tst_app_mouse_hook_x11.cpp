#include "TestMain.h"
#include "XDisplayTools.h"

#include "systems/MouseEventHelper.h"

#include <QSignalSpy>
#include <QWheelEvent>
#include <QWidget>

namespace {

// The window under the pointer: counts the wheel events it still receives.
class WheelTarget : public QWidget
{
public:
    int wheelEvents = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheelEvents;
        event->accept();
    }
};

bool run(const QStringList &arguments)
{
    return XDisplayTools::xdotool(arguments);
}

// Left button held, the given wheel buttons clicked, left button released.
bool leftHeldWith(const QStringList &buttons)
{
    QStringList arguments{QStringLiteral("mousedown"), QStringLiteral("1")};
    for (const QString &button : buttons)
        arguments << QStringLiteral("click") << button;
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    return run(arguments);
}

} // namespace

class TestMouseHook : public QObject
{
    Q_OBJECT

    WheelTarget *target = nullptr;
    MouseEventHelper *helper = nullptr;

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        target = new WheelTarget;
        target->resize(300, 200);
        QVERIFY(XDisplayTools::showAndFocus(target));
        QVERIFY(run({QStringLiteral("mousemove"), QStringLiteral("--window"),
                     QString::number(target->winId()), QStringLiteral("100"), QStringLiteral("100")}));

        helper = MouseEventHelper::getInstance();
        QCOMPARE(helper->parent(), QCoreApplication::instance());
        QVERIFY(!helper->isRegistered());
        helper->registerEvents();
        QVERIFY(helper->isRegistered());
        QVERIFY(helper->isHookInstalled());
    }

    void cleanupTestCase() { delete target; }

    void wheelWithLeftButtonHeldBecomesGestures()
    {
        QSignalSpy up(helper, &MouseEventHelper::leftButtonScrollUp);
        QSignalSpy down(helper, &MouseEventHelper::leftButtonScrollDown);

        // The wheel alone, and the horizontal wheel with the left button held, give nothing.
        QVERIFY(run({QStringLiteral("click"), QStringLiteral("4")}));
        QVERIFY(run({QStringLiteral("click"), QStringLiteral("5")}));
        QVERIFY(leftHeldWith({QStringLiteral("6"), QStringLiteral("7")}));

        QVERIFY(leftHeldWith({QStringLiteral("4")}));
        QTRY_COMPARE(up.count(), 1);
        QCOMPARE(down.count(), 0);

        QVERIFY(leftHeldWith({QStringLiteral("5")}));
        QTRY_COMPARE(down.count(), 1);
        QCOMPARE(up.count(), 1);

        // After the left button went up, the wheel is plain again.
        QVERIFY(run({QStringLiteral("click"), QStringLiteral("4")}));
        QVERIFY(leftHeldWith({QStringLiteral("5")}));
        QTRY_COMPARE(down.count(), 2);
        QCOMPARE(up.count(), 1);
    }

    void theWindowUnderThePointerStillScrolls()
    {
        QSignalSpy up(helper, &MouseEventHelper::leftButtonScrollUp);
        const int before = target->wheelEvents;
        QVERIFY(leftHeldWith({QStringLiteral("4")}));
        QVERIFY(run({QStringLiteral("click"), QStringLiteral("5")}));
        QTRY_VERIFY(target->wheelEvents >= before + 2);
        QTRY_COMPARE(up.count(), 1);
    }

    void unregisterStopsTheGestures()
    {
        QSignalSpy up(helper, &MouseEventHelper::leftButtonScrollUp);
        helper->unregisterEvents();
        QVERIFY(!helper->isRegistered());
        QVERIFY(!helper->isHookInstalled());
        QVERIFY(leftHeldWith({QStringLiteral("4")}));
        QTest::qWait(300);
        QCOMPARE(up.count(), 0);
    }
};

KELVARIN_TEST_MAIN(TestMouseHook)
#include "tst_app_mouse_hook_x11.moc"
