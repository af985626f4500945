#include "TestMain.h"
#include "XDisplayTools.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "systems/x11/X11InputRecorder.h"
#include "systems/x11/X11KeyInjector.h"
#include "systems/x11/X11KeyMap.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace {

// X core event types of key presses and releases.
constexpr int kKeyPress = 2;
constexpr int kKeyRelease = 3;

// Virtual keys as the X server's key map gives them back (the left-hand modifiers).
constexpr int kLeftShift = 0xA0;
constexpr int kLeftCtrl = 0xA2;
constexpr int kLeftAlt = 0xA4;
constexpr int kLeftWindows = 0x5B;

using Operation = std::function<bool(OsFunctionImpl &)>;
// "+41" for a press of virtual key 0x41, "-41" for its release.
using Records = QStringList;

QString record(bool press, int virtualKey)
{
    return (press ? QLatin1Char('+') : QLatin1Char('-')) + QString::number(virtualKey, 16).toUpper();
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestOsFunctionKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<X11InputRecorder> recorder;
    X11KeyInjector roundTrips;
    Records records;
    QList<int> delays;

    // The server hands RECORD's data on when it flushes its output, as a round trip of any
    // client makes it do.
    int recorded()
    {
        roundTrips.typeText(QString());
        return records.size();
    }

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display");
        recorder = std::make_unique<X11InputRecorder>(kKeyPress, kKeyRelease, [this](int type, int keycode) {
            records << record(type == kKeyPress,
                              X11KeyMap::virtualKeyFromKeycode(recorder->display(), keycode));
        });
        QCOMPARE(int(recorder->start()), int(X11InputRecorder::NoError));
        // The pauses keep their programmed spacing and run on the event loop.
        OsFunctionImpl::setScheduler([this](int delayMs, std::function<void()> step) {
            delays << delayMs;
            QTimer::singleShot(delayMs, this, std::move(step));
        });
    }

    void cleanupTestCase()
    {
        OsFunctionImpl::setScheduler(nullptr);
        recorder.reset();
    }

    void init()
    {
        QTRY_VERIFY(recorded() >= 0);
        records.clear();
        delays.clear();
    }

    void keys_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Records>("expected");
        QTest::addColumn<QList<int>>("pauses");
        const auto shortcut = [](int modifiers, int key) {
            return Operation([=](OsFunctionImpl &os) { return os.sendShortcut(modifiers, key); });
        };
        QTest::newRow("Control+Shift+A")
            << shortcut(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A)
            << Records{record(true, kLeftCtrl),  record(true, kLeftShift),  record(true, 0x41),
                       record(false, kLeftCtrl), record(false, kLeftShift), record(false, 0x41)}
            << QList<int>();
        QTest::newRow("Alt+Control+Shift+1 in fixed order")
            << shortcut(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, Qt::Key_1)
            << Records{record(true, kLeftCtrl),   record(true, kLeftAlt),   record(true, kLeftShift),
                       record(true, 0x31),        record(false, kLeftCtrl), record(false, kLeftAlt),
                       record(false, kLeftShift), record(false, 0x31)}
            << QList<int>();
        QTest::newRow("F5 through the table")
            << shortcut(0, Qt::Key_F5) << Records{record(true, 0x74), record(false, 0x74)} << QList<int>();
        QTest::newRow("Windows key only: the key alone")
            << shortcut(Qt::MetaModifier, Qt::Key_B) << Records{record(true, 0x42), record(false, 0x42)}
            << QList<int>();
        QTest::newRow("Enter") << Operation(&OsFunctionImpl::pressEnter)
                               << Records{record(true, 0x0D), record(false, 0x0D)} << QList<int>();
        QTest::newRow("Backspace") << Operation(&OsFunctionImpl::pressBackspace)
                                   << Records{record(true, 0x08), record(false, 0x08)} << QList<int>();
        QTest::newRow("Alt+Tab") << Operation(&OsFunctionImpl::switchWindow)
                                 << Records{record(true, kLeftAlt), record(true, 0x09),
                                            record(false, kLeftAlt), record(false, 0x09)}
                                 << QList<int>{50};
        QTest::newRow("Alt+F4") << Operation(&OsFunctionImpl::closeWindow)
                                << Records{record(true, kLeftAlt), record(true, 0x73),
                                           record(false, kLeftAlt), record(false, 0x73)}
                                << QList<int>();
        QTest::newRow("Super+D") << Operation(&OsFunctionImpl::showDesktop)
                                 << Records{record(true, kLeftWindows), record(true, 0x44),
                                            record(false, 0x44), record(false, kLeftWindows)}
                                 << QList<int>{50, 50, 50};
    }
    // The keys reach the X server in order, as another client records them.
    void keys()
    {
        QFETCH(Operation, operation);
        QFETCH(Records, expected);
        QFETCH(QList<int>, pauses);
        OsFunctionImpl os;
        QVERIFY(operation(os));
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), expected.size(), 15000);
        QCOMPARE(records, expected);
        QCOMPARE(delays, pauses);
    }

    // A key without a key code sends nothing and says so.
    void nothingToSend() { QVERIFY(!OsFunctionImpl().sendShortcut(0, 0)); }
};

KELVARIN_TEST_MAIN(TestOsFunctionKeys)
#include "tst_app_osfunctionimpl_x11.moc"
