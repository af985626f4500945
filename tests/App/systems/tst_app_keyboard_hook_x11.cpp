#include "TestMain.h"
#include "XDisplayTools.h"

#include "systems/OsHelperWin.h"
#include "systems/x11/X11KeyboardHook.h"

#include <QKeyEvent>
#include <QWidget>

namespace {

struct HookEvent
{
    int message;
    int virtualKey;
    Qt::KeyboardModifiers modifiers;
};

// The focused client: records the key presses it receives.
class KeyTarget : public QWidget
{
public:
    QList<QPair<int, Qt::KeyboardModifiers>> pressed;
    QList<int> released;

    bool received(int key) const
    {
        for (const auto &press : pressed) {
            if (press.first == key)
                return true;
        }
        return false;
    }

protected:
    void keyPressEvent(QKeyEvent *event) override { pressed.append({event->key(), event->modifiers()}); }
    void keyReleaseEvent(QKeyEvent *event) override { released.append(event->key()); }
};

const Qt::KeyboardModifiers kCtrlShiftAlt = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;

} // namespace

class TestKeyboardHook : public QObject
{
    Q_OBJECT

    IOsHelper *os = nullptr;
    KeyTarget *target = nullptr;
    QList<HookEvent> events;

    void listen(const QString &name = QStringLiteral("probe"))
    {
        os->addKeyHookListener(name, [this](int message, int key, Qt::KeyboardModifiers modifiers) {
            events.append({message, key, modifiers});
            return true;
        });
    }

    bool hookSaw(int message, int key) const
    {
        for (const HookEvent &event : events) {
            if (event.message == message && event.virtualKey == key)
                return true;
        }
        return false;
    }

    // Sends a plain Q and waits until both the listeners and the focused client have it, so that
    // everything sent before has been delivered or withheld.
    bool barrier()
    {
        events.clear();
        target->pressed.clear();
        if (!XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("q")}))
            return false;
        return QTest::qWaitFor([this] { return target->received(Qt::Key_Q); }, 5000);
    }

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        os = OsHelperWin::getInstance();
        target = new KeyTarget;
        target->resize(200, 100);
        QVERIFY(XDisplayTools::showAndFocus(target));
    }

    void cleanupTestCase()
    {
        if (os)
            os->removeKeyHookListener(QString());
        delete target;
    }

    void init()
    {
        os->removeKeyHookListener(QString());
        os->pauseKeyHook(false);
        events.clear();
        target->pressed.clear();
        target->released.clear();
    }

    void withheldCombinationReachesOnlyTheListeners_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("virtualKey");
        QTest::newRow("ctrl+shift+alt+z") << "ctrl+shift+alt+z" << 0x5A;
        QTest::newRow("right ctrl") << "Control_R+Shift_L+Alt_L+b" << 0x42;
        QTest::newRow("ctrl+shift+alt+x") << "ctrl+shift+alt+x" << 0x58;
    }

    void withheldCombinationReachesOnlyTheListeners()
    {
        QFETCH(QString, keys);
        QFETCH(int, virtualKey);
        listen();
        QVERIFY(X11KeyboardHook::instance().isInstalled());
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), keys}));
        QTRY_VERIFY(hookSaw(0x101, virtualKey));
        QVERIFY(hookSaw(0x100, virtualKey));
        // xdotool lets go of the modifiers before the key, so only the key-down carries them.
        for (const HookEvent &event : qAsConst(events)) {
            if (event.virtualKey == virtualKey && event.message == 0x100)
                QCOMPARE(event.modifiers, kCtrlShiftAlt);
        }
        // Ctrl and Shift come first; the right Ctrl key counts as Ctrl.
        QVERIFY(events.first().virtualKey == 0xA2 || events.first().virtualKey == 0xA3);
        QCOMPARE(events.first().message, 0x100);

        QVERIFY(barrier());
        QVERIFY(!target->received(Qt::Key_Z));
        QVERIFY(!target->received(Qt::Key_B));
        QVERIFY(!target->received(Qt::Key_X));
    }

    void withheldWhileNumLockIsOn()
    {
        listen();
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+alt+g")}));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
        QTRY_VERIFY(hookSaw(0x101, 0x47));
        QVERIFY(barrier());
        QVERIFY(!target->received(Qt::Key_G));
    }

    void otherCombinationsPassThrough_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("virtualKey");
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("ctrl+shift+z")
            << "ctrl+shift+z" << 0x5A << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("ctrl+shift+alt+w")
            << "ctrl+shift+alt+w" << 0x57 << int(Qt::Key_W) << int(kCtrlShiftAlt);
    }

    void otherCombinationsPassThrough()
    {
        QFETCH(QString, keys);
        QFETCH(int, virtualKey);
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        listen();
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), keys}));
        QTRY_VERIFY(target->received(qtKey));
        for (const auto &press : qAsConst(target->pressed)) {
            if (press.first == qtKey)
                QCOMPARE(int(press.second), modifiers);
        }
        QTRY_VERIFY(hookSaw(0x101, virtualKey));
        for (const HookEvent &event : qAsConst(events)) {
            if (event.virtualKey == virtualKey && event.message == 0x100)
                QCOMPARE(int(event.modifiers), modifiers);
        }
    }

    void pausedCallsNothingAndWithholdsNothing()
    {
        listen();
        os->pauseKeyHook(true);
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+alt+z")}));
        QTRY_VERIFY(target->received(Qt::Key_Z));
        QVERIFY(barrier());
        QVERIFY(events.isEmpty());

        os->pauseKeyHook(false);
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+alt+z")}));
        QTRY_VERIFY(hookSaw(0x101, 0x5A));
        QVERIFY(barrier());
        QVERIFY(!target->received(Qt::Key_Z));
    }

    void systemKeyMessages()
    {
        listen();
        // Alt without Ctrl makes system key messages, the Alt key itself included.
        QVERIFY(
            XDisplayTools::xdotool({QStringLiteral("keydown"), QStringLiteral("alt"),
                                    QStringLiteral("keydown"), QStringLiteral("F2"), QStringLiteral("keyup"),
                                    QStringLiteral("F2"), QStringLiteral("keyup"), QStringLiteral("alt")}));
        QTRY_VERIFY(hookSaw(0x105, 0xA4));
        QVERIFY(hookSaw(0x104, 0xA4));
        QVERIFY(hookSaw(0x104, 0x71));
        QVERIFY(hookSaw(0x105, 0x71));
        events.clear();
        // With Ctrl held too, they are plain key messages.
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt"),
                                        QStringLiteral("keydown"), QStringLiteral("k"),
                                        QStringLiteral("keyup"), QStringLiteral("k"), QStringLiteral("keyup"),
                                        QStringLiteral("ctrl+alt")}));
        QTRY_VERIFY(hookSaw(0x101, 0x4B));
        QVERIFY(hookSaw(0x100, 0x4B));
        QVERIFY(barrier());
    }

    void reRegisteringANameReplacesTheListener()
    {
        int first = 0;
        int second = 0;
        os->addKeyHookListener(QStringLiteral("SystemShortCut"), [&first](int, int, Qt::KeyboardModifiers) {
            ++first;
            return true;
        });
        os->addKeyHookListener(QStringLiteral("SystemShortCut"), [&second](int, int, Qt::KeyboardModifiers) {
            ++second;
            return true;
        });
        listen();
        QVERIFY(barrier());
        QTRY_VERIFY(hookSaw(0x101, 0x51));
        QCOMPARE(first, 0);
        QVERIFY(second >= 2);
        os->removeKeyHookListener(QStringLiteral("SystemShortCut"));
    }

    void removingListeners()
    {
        listen(QStringLiteral("a"));
        listen(QStringLiteral("b"));
        os->removeKeyHookListener(QStringLiteral("not registered"));
        QCOMPARE(X11KeyboardHook::instance().listenerNames(), QStringList({"a", "b"}));
        os->removeKeyHookListener(QStringLiteral("a"));
        QVERIFY(X11KeyboardHook::instance().isInstalled());
        os->removeKeyHookListener(QStringLiteral("b"));
        QVERIFY(!X11KeyboardHook::instance().isInstalled());

        listen(QStringLiteral("a"));
        listen(QStringLiteral("b"));
        os->removeKeyHookListener(QString());
        QVERIFY(X11KeyboardHook::instance().listenerNames().isEmpty());
        QVERIFY(!X11KeyboardHook::instance().isInstalled());

        // Without the hook nothing is withheld any more.
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+alt+z")}));
        QTRY_VERIFY(target->received(Qt::Key_Z));

        listen();
        QVERIFY(X11KeyboardHook::instance().isInstalled());
        QVERIFY(barrier());
        QTRY_VERIFY(hookSaw(0x101, 0x51));
    }

    void listenerThatRemovesItselfAsTheLastOne()
    {
        int calls = 0;
        os->addKeyHookListener(QStringLiteral("once"), [this, &calls](int, int, Qt::KeyboardModifiers) {
            ++calls;
            os->removeKeyHookListener(QStringLiteral("once"));
            return true;
        });
        QVERIFY(barrier());
        QTRY_COMPARE(calls, 1);
        QVERIFY(!X11KeyboardHook::instance().isInstalled());
        QVERIFY(barrier());
        QTest::qWait(200);
        QCOMPARE(calls, 1);
    }
};

KELVARIN_TEST_MAIN(TestKeyboardHook)
#include "tst_app_keyboard_hook_x11.moc"
