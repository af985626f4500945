// The left-button scroll gesture, seen by the real mouse hook under Xvfb, reaches the device
// logic as a double press of the virtual keys 0x71 and 0x72.
#include "DeviceTestSupport.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "device/DeviceContext.h"
#include "form/IMainWindow.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "systems/MouseEventHelper.h"

#include <QWidget>

using namespace KelvarinTest;

namespace {

class ScrollMainWindow : public IMainWindow
{
    Q_OBJECT
public:
    using IMainWindow::IMainWindow;
    void addDevice(DeviceContext *) override {}
    void removeDevice(DeviceContext *) override {}
    void onStatusCodeChanged(DeviceContext *, StatusCodeType) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void addPlaceholderTab() override {}
    void removePlaceholderTab() override {}
};

// Left button held, the wheel button clicked, left button released.
bool leftHeldWith(const QString &wheelButton)
{
    return XDisplayTools::xdotool({QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("click"),
                                   wheelButton, QStringLiteral("mouseup"), QStringLiteral("1")});
}

} // namespace

class TestFunctionImplScroll : public QObject
{
    Q_OBJECT

    QWidget *target = nullptr;
    ScrollMainWindow *window = nullptr;
    DeviceContext *context = nullptr;
    KeyRecordingLogic *logic = nullptr;

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        target = new QWidget;
        target->resize(300, 200);
        QVERIFY(XDisplayTools::showAndFocus(target));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                                        QString::number(target->winId()), QStringLiteral("100"),
                                        QStringLiteral("100")}));
        context = new DeviceContext;
        logic = new KeyRecordingLogic(context);
        context->logic = logic;
        context->functionImpl = new FunctionImpl(nullptr, context);
        window = new ScrollMainWindow;
        window->activateMouseEvent(context->functionImpl);
        QTRY_VERIFY(MouseEventHelper::getInstance()->isRegistered());
    }

    void cleanupTestCase()
    {
        if (MouseEventHelper::getInstance()->isRegistered())
            MouseEventHelper::getInstance()->unregisterEvents();
        delete window;
        delete context;
        delete target;
    }

    void init()
    {
        if (logic)
            logic->clear();
    }

    void gestureResolvesDoublePress_data()
    {
        QTest::addColumn<QString>("wheelButton");
        QTest::addColumn<QString>("call");
        QTest::newRow("up") << QStringLiteral("4") << QStringLiteral("resolveKey 0/2/0/71/0");
        QTest::newRow("down") << QStringLiteral("5") << QStringLiteral("resolveKey 0/2/0/72/0");
    }

    void gestureResolvesDoublePress()
    {
        QFETCH(QString, wheelButton);
        QFETCH(QString, call);
        QVERIFY(leftHeldWith(wheelButton));
        QTRY_COMPARE(logic->callTexts(), QStringList{call});
        QCOMPARE(logic->calls().first().thread, qApp->thread());
    }

    // A wheel turn without the left button is no gesture.
    void plainWheelResolvesNothing()
    {
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("click"), QStringLiteral("4")}));
        // The gesture that follows arrives alone: nothing came before it.
        QVERIFY(leftHeldWith(QStringLiteral("5")));
        QTRY_COMPARE(logic->callTexts(), QStringList{QStringLiteral("resolveKey 0/2/0/72/0")});
    }

    void contextWithoutLogicIsIgnored()
    {
        DeviceContext bare; // owns its dispatcher
        auto *function = new FunctionImpl(nullptr, &bare);
        function->handleLeftButtonScrollUp();
        function->handleLeftButtonScrollDown();
        FunctionImpl detached(nullptr, nullptr);
        detached.handleLeftButtonScrollUp();
        QVERIFY(logic->calls().isEmpty());
    }

    // The first device goes with its dispatcher: a device set up after it gets the gesture, and
    // of two devices only the one set up last gets it.
    void deviceSetUpLaterGetsTheGesture()
    {
        delete context;
        context = nullptr;
        logic = nullptr;
        const auto device = [this](DeviceContext &made) {
            auto *madeLogic = new KeyRecordingLogic(&made);
            made.logic = madeLogic;
            made.functionImpl = new FunctionImpl(nullptr, &made);
            window->activateMouseEvent(made.functionImpl);
            return madeLogic;
        };
        DeviceContext later;
        KeyRecordingLogic *laterLogic = device(later);
        QVERIFY(leftHeldWith(QStringLiteral("4")));
        QTRY_COMPARE(laterLogic->callTexts(), QStringList{QStringLiteral("resolveKey 0/2/0/71/0")});

        DeviceContext last;
        KeyRecordingLogic *lastLogic = device(last);
        QVERIFY(leftHeldWith(QStringLiteral("5")));
        QTRY_COMPARE(lastLogic->callTexts(), QStringList{QStringLiteral("resolveKey 0/2/0/72/0")});
        QCOMPARE(laterLogic->callTexts(), QStringList{QStringLiteral("resolveKey 0/2/0/71/0")});
    }
};

KELVARIN_TEST_MAIN(TestFunctionImplScroll)
#include "tst_app_functionimpl_scroll_x11.moc"
