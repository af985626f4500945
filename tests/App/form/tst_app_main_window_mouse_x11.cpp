#include "LogCapture.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "device/DeviceContext.h"
#include "form/IMainWindow.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "systems/MouseEventHelper.h"

namespace {

class TestMainWindow : public IMainWindow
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

} // namespace

class TestMainWindowMouse : public QObject
{
    Q_OBJECT
private slots:
    // The gesture reaches the function's handlers through one queued connection each; the hook is
    // registered once per process.
    void gestureIsRegisteredOnce()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        TestMainWindow window;
        DeviceContext context;
        auto *function = new FunctionImpl(nullptr, &context);
        MouseEventHelper *helper = MouseEventHelper::getInstance();
        QVERIFY(!helper->isRegistered());

        window.activateMouseEvent(function);
        QTRY_VERIFY(helper->isRegistered());
        KelvarinTest::LogCapture log(QsLogging::DebugLevel);
        window.activateMouseEvent(function);
        QCOMPARE(log.linesWith(QStringLiteral("MouseDevice::activateMouseEvent() 已经被注册")).size(), 1);

        // Exactly one connection per signal.
        QVERIFY(QObject::disconnect(helper, &MouseEventHelper::leftButtonScrollUp, function,
                                    &FunctionImpl::handleLeftButtonScrollUp));
        QVERIFY(QObject::disconnect(helper, &MouseEventHelper::leftButtonScrollDown, function,
                                    &FunctionImpl::handleLeftButtonScrollDown));
        QVERIFY(!QObject::disconnect(helper, &MouseEventHelper::leftButtonScrollUp, function,
                                     &FunctionImpl::handleLeftButtonScrollUp));
        helper->unregisterEvents();
    }
};

KELVARIN_TEST_MAIN(TestMainWindowMouse)
#include "tst_app_main_window_mouse_x11.moc"
