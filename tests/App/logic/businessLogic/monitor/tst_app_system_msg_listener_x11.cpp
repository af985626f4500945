#include "DeviceTestSupport.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"
#include "systems/OsHelperWin.h"
#include "systems/x11/X11KeyboardHook.h"

#include <QThread>
#include <QWidget>
#include <QtTest>

using namespace KelvarinTest;

class TestSystemMsgListenerX11 : public QObject
{
    Q_OBJECT
private slots:
    void tapsThroughTheRealHook();
};

// Started and stopped from a reader thread, as a HID listener does: the hook is still
// registered and removed on the GUI thread, and each tap of F7 reaches the logic once.
void TestSystemMsgListenerX11::tapsThroughTheRealHook()
{
    if (!XDisplayTools::available())
        QSKIP("needs an X display and xdotool");
    QWidget target;
    target.resize(200, 100);
    QVERIFY(XDisplayTools::showAndFocus(&target));

    DeviceContext context;
    context.device = new DeviceHardwareInfo();
    context.device->key = QStringLiteral("x11-system-msg");
    auto *logic = new KeyRecordingLogic(&context);
    logic->setAnswer(true); // every tap is a finished click
    context.logic = logic;
    auto *listener = new SystemMsgListener(&context);
    context.systemListener = listener;

    // A second listener of the hook tells when a key has gone through it.
    QList<int> seen;
    IOsHelper *os = OsHelperWin::getInstance();
    os->addKeyHookListener(QStringLiteral("probe"), [&seen](int message, int key, Qt::KeyboardModifiers) {
        if (message == 0x101)
            seen << key;
        return false;
    });

    QThread *reader = QThread::create([listener] { listener->startListen(); });
    reader->start();
    QVERIFY(reader->wait(5000));
    delete reader;
    QTRY_VERIFY(listener->isRegistered());
    QTRY_VERIFY(X11KeyboardHook::instance().listenerNames().contains(QStringLiteral("x11-system-msg")));

    for (int tap = 1; tap <= 2; ++tap) {
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("F7")}));
        QTRY_COMPARE_WITH_TIMEOUT(logic->calls().size(), tap, 5000);
    }
    // A plain q goes through the hook after the taps: nothing more reached the logic.
    QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("q")}));
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains(0x51), 5000);
    QCOMPARE(logic->callTexts(), (QStringList{"resolveKey 0/1/0/76/0", "resolveKey 0/1/0/76/0"}));

    reader = QThread::create([listener] { listener->stopListen(); });
    reader->start();
    QVERIFY(reader->wait(5000));
    delete reader;
    QTRY_VERIFY(!X11KeyboardHook::instance().listenerNames().contains(QStringLiteral("x11-system-msg")));
    os->removeKeyHookListener(QString());
}

KELVARIN_TEST_MAIN(TestSystemMsgListenerX11)
#include "tst_app_system_msg_listener_x11.moc"
