#include "FakeOsHelper.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XServer.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/FloatBall.h"
#include "form/floating/MouseKeyStatusWidget.h"
#include "form/floating/SubtitleWidget.h"
#include "form/floating/TypingMicDialog.h"
#include "form/floating/TypingTextWidget.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

KelvarinTest::TwoScreenDesktop &desktop()
{
    static KelvarinTest::TwoScreenDesktop twoScreens;
    return twoScreens;
}

// Before main: the application object connects to the two-screen desktop.
const bool s_ownDesktop = desktop().makeCurrent();

const QRect secondScreen(800, 0, 640, 480);

using Place = std::function<QRect()>;

} // namespace

Q_DECLARE_METATYPE(Place)

// Where the floating windows stand with the cursor on the right-hand screen of two (at 800,0).
class FloatingPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void placement_data();
    void placement();
    void tipFollowsPointer();
    void doubleBarWithoutMainWindowScreen();
};

void FloatingPlacementTest::init()
{
    QVERIFY(s_ownDesktop);
    QCOMPARE(QGuiApplication::screens().size(), 2);
    const QPoint pointer(1000, 200);
    QCursor::setPos(pointer);
    QTRY_COMPARE(QCursor::pos(), pointer);
}

void FloatingPlacementTest::cleanup()
{
    RunEnv::screenRect = QRect();
}

void FloatingPlacementTest::placement_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<QRect>("expected");
    const QRect area = secondScreen;
    const auto corner = [area](QSize size) {
        return QRect(QPoint(area.right() + 1 - 40 - size.width(), area.bottom() + 1 - 40 - size.height()),
                     size);
    };
    QTest::newRow("bubble") << Place([] {
        TypingTextWidget bubble(7, QStringLiteral("中文"));
        bubble.updatePosition();
        return bubble.geometry();
    }) << QRect();
    QTest::newRow("badge") << Place([] {
        MouseKeyStatusWidget badge;
        return badge.geometry();
    }) << corner(QSize(300, 240));
    QTest::newRow("corner tip") << Place([] {
        KelvarinTest::NoCaretOsHelper noCaret;
        TypingMicDialog tip(7, true);
        tip.timer_updatePostion();
        return tip.geometry();
    }) << QRect();
    QTest::newRow("subtitle bar") << Place([] {
        SubtitleWidget bar;
        bar.placeAtBottom();
        return bar.geometry();
    }) << QRect(area.left() + 40, area.bottom() + 1 - 200, area.width() - 80, 200);
    QTest::newRow("float ball") << Place([] {
        FloatBall ball;
        ball.startMeeting(1, QStringLiteral("m"));
        return ball.geometry();
    }) << QRect(area.right() + 1 - 40 - 247, area.top() + area.height() / 2 - 42, 247, 42);
    QTest::newRow("double bar") << Place([] {
        RunEnv::screenRect = QRect(800, 0, 640, 480);
        DoubleSubtitleWidget bar;
        bar.placeAtBottom();
        return bar.geometry();
    }) << QRect(area.left() + 40, area.bottom() + 1 - 160, area.width() - 80, 160);
}

void FloatingPlacementTest::placement()
{
    QFETCH(Place, place);
    QFETCH(QRect, expected);
    const QRect got = place();
    if (expected.isNull()) {
        // Sizes that follow the contents: only the corner rule.
        QCOMPARE(got.right(), secondScreen.right() - 40);
        QCOMPARE(got.bottom(), secondScreen.bottom() - 40);
    } else {
        QCOMPARE(got, expected);
    }
}

void FloatingPlacementTest::tipFollowsPointer()
{
    // X11 has no caret: the pointer stands in for it.
    TypingMicDialog tip(7, true);
    tip.showDialog();
    QCOMPARE(tip.pos(), QPoint(1005, 220));
    const QPoint moved(1100, 300);
    QCursor::setPos(moved);
    QTRY_COMPARE(QCursor::pos(), moved);
    QTRY_COMPARE(tip.pos(), QPoint(1105, 320));
    tip.hideDialog();
}

void FloatingPlacementTest::doubleBarWithoutMainWindowScreen()
{
    RunEnv::screenRect = QRect();
    DoubleSubtitleWidget bar;
    bar.placeAtBottom();
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(bar.geometry(),
             QRect(primary.left() + 40, primary.bottom() + 1 - 160, primary.width() - 80, 160));
}

KELVARIN_TEST_MAIN(FloatingPlacementTest)
#include "tst_app_floating_placement_x11.moc"
