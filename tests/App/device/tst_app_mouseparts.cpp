#include "TestMain.h"
#include "device/mouse/common/MouseCommands.h"
#include "device/mouse/common/MouseKeys.h"
#include "device/mouse/common/MouseStatusReport.h"
#include "device/mouse/common/OpticalDpiTable.h"
#include "device/mouse/common/TimerWorkThread.h"

#include <QtTest>

#include <atomic>

// The mouse's tables, commands, report parsing and long-press timer on their own.
class MouseParts : public QObject
{
    Q_OBJECT
private slots:
    void dpiSteps_data();
    void dpiSteps();
    void dpiOfValue();
    void commandBytes();
    void remap_data();
    void remap();
    void shortcuts_data();
    void shortcuts();
    void chordSkipsModifierKeys_data();
    void chordSkipsModifierKeys();
    void cycle_data();
    void cycle();
    void statusReport();
    void makerDevice_data();
    void makerDevice();
    void longPressDecides();
    void shortPressDecidesNothing();
    void releaseWhileStarting();
    void timerEndsWithItsOwner();
};

void MouseParts::dpiSteps_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("dpi");
    QTest::newRow("exact step") << 10 << 63 << 2 << 2400;
    QTest::newRow("between steps rounds down") << 6 << 30 << 2 << 1600;
    QTest::newRow("above the last step") << 6 << 70 << 0 << 0;
    QTest::newRow("below the second step") << 6 << 10 << 0 << 800;
    QTest::newRow("last step") << 13 << 6 << 3 << 3200;
    QTest::newRow("sensor 0 has no steps") << 0 << 1 << -1 << -1;
    QTest::newRow("sensor 8 has no steps") << 8 << 1 << -1 << -1;
    QTest::newRow("no report yet (0xff)") << 0xFF << 1 << -1 << -1;
    QTest::newRow("high bits ignored") << 0x13 << 4 << 4 << 1600;
}

void MouseParts::dpiSteps()
{
    QFETCH(int, sensor);
    QFETCH(int, code);
    const OpticalDpiTable::Match match = OpticalDpiTable::instance().find(sensor, code);
    QTEST(match.index, "index");
    QTEST(match.dpi, "dpi");
}

void MouseParts::dpiOfValue()
{
    const OpticalDpiTable &table = OpticalDpiTable::instance();
    QVERIFY(table.stepOfDpi(1, 1600));
    QCOMPARE(int(table.stepOfDpi(1, 1600)->code), 4);
    QVERIFY(!table.stepOfDpi(1, 1500));
    QVERIFY(!table.stepOfDpi(0xFF, 800));
    QCOMPARE(table.dpiTexts(3), QStringList({"600", "800", "1000", "1200", "1600"}));
    QCOMPARE(table.dpiTexts(10), QStringList({"800", "1600", "2400", "3200", "5000"}));
    QVERIFY(table.dpiTexts(14).isEmpty());
}

void MouseParts::commandBytes()
{
    QCOMPARE(MouseCommands::light(true).toHex(), QByteArray("0a032101"));
    QCOMPARE(MouseCommands::light(false).toHex(), QByteArray("0a032100"));
    QCOMPARE(MouseCommands::openUrl(true).toHex(), QByteArray("0a032301"));
    QCOMPARE(MouseCommands::openUrl(false).toHex(), QByteArray("0a032300"));
    QCOMPARE(MouseCommands::indicator(true).toHex(), QByteArray("0a032401"));
    QCOMPARE(MouseCommands::indicator(false).toHex(), QByteArray("0a032400"));
    QCOMPARE(MouseCommands::dpi(4).toHex(), QByteArray("0a032204"));
    QCOMPARE(MouseCommands::dpi(131).toHex(), QByteArray("0a032283"));
}

using Kind = MouseKeys::Remapped::Kind;
Q_DECLARE_METATYPE(MouseKeys::Remapped::Kind)

void MouseParts::remap_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mFunction");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("result");
    QTest::newRow("18: 0x23 -> 0x27") << 18 << 0x23 << 0 << Kind::Key << 0x27;
    QTest::newRow("19: 0x24 -> 0x28") << 19 << 0x24 << 0 << Kind::Key << 0x28;
    QTest::newRow("18: 0x27 long press down") << 18 << 0x27 << 0 << Kind::LongPressDown << 0x27;
    QTest::newRow("18: 0x28 long press up") << 18 << 0x28 << 0 << Kind::LongPressUp << 0x28;
    QTest::newRow("19: 0x41 dropped while M types") << 19 << 0x41 << 8 << Kind::Drop << 0x41;
    QTest::newRow("19: 0x41 dropped while M searches") << 19 << 0x41 << 16 << Kind::Drop << 0x41;
    QTest::newRow("19: 0x41 -> 0x28 otherwise") << 19 << 0x41 << 21 << Kind::Key << 0x28;
    QTest::newRow("18: 0x25 kept") << 18 << 0x25 << 0 << Kind::Key << 0x25;
    QTest::newRow("265: 0x25 -> 0x23") << 265 << 0x25 << 0 << Kind::Key << 0x23;
    QTest::newRow("281: 0x26 -> 0x24") << 281 << 0x26 << 0 << Kind::Key << 0x24;
    QTest::newRow("295: 0x41 -> 0x43") << 295 << 0x41 << 0 << Kind::Key << 0x43;
    QTest::newRow("265: 0x42 -> 0x41") << 265 << 0x42 << 0 << Kind::Key << 0x41;
    QTest::newRow("280: 0x23 -> 0x27") << 280 << 0x23 << 0 << Kind::Key << 0x27;
    QTest::newRow("280: 0x42 kept") << 280 << 0x42 << 0 << Kind::Key << 0x42;
    QTest::newRow("280: 0x41 -> 0x43") << 280 << 0x41 << 0 << Kind::Key << 0x43;
    QTest::newRow("1056: 0x21 kept") << 1056 << 0x21 << 0 << Kind::Key << 0x21;
    QTest::newRow("1056: 0x27 -> 0x23") << 1056 << 0x27 << 0 << Kind::Key << 0x23;
    QTest::newRow("1057: 0x28 -> 0x24") << 1057 << 0x28 << 0 << Kind::Key << 0x24;
    QTest::newRow("1057: 0x43 -> 0x41") << 1057 << 0x43 << 0 << Kind::Key << 0x41;
    QTest::newRow("other model keeps 0x23") << 7 << 0x23 << 0 << Kind::Key << 0x23;
}

void MouseParts::remap()
{
    QFETCH(int, model);
    QFETCH(int, key);
    QFETCH(int, mFunction);
    bool asked = false;
    const MouseKeys::Remapped remapped = MouseKeys::remap(model, key, [&] {
        asked = true;
        return mFunction;
    });
    QTEST(remapped.kind, "kind");
    QTEST(remapped.key, "result");
    QCOMPARE(asked, (model == 18 || model == 19) && key == 0x41);
}

void MouseParts::shortcuts_data()
{
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("matches");
    QTest::newRow("F2 matches F2") << "F2" << int(Qt::Key_F2) << true;
    QTest::newRow("F12 does not match F2") << "F12" << int(Qt::Key_F2) << false;
    QTest::newRow("empty matches nothing") << "" << int(Qt::Key_F2) << false;
    QTest::newRow("unparsable matches nothing") << "NoSuchKey" << int(Qt::Key_F2) << false;
    QTest::newRow("Ctrl+F2 does not match F2") << "Ctrl+F2" << int(Qt::Key_F2) << false;
}

void MouseParts::shortcuts()
{
    QFETCH(QString, shortcut);
    QFETCH(int, key);
    QTEST(MouseKeys::shortcutMatches(shortcut, QKeySequence(key)), "matches");
}

void MouseParts::chordSkipsModifierKeys_data()
{
    // The presses as the keyboard hook reports them: a modifier's own key-down carries its
    // modifier bit along with its key.
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QVector<int>>("keys");
    QTest::addColumn<QVector<bool>>("completes");
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    const int meta = Qt::MetaModifier;
    const int q = ctrl | Qt::Key_Q;
    const int w = ctrl | Qt::Key_W;
    const int ctrlDown = ctrl | Qt::Key_Control;
    QTest::newRow("Ctrl held") << "Ctrl+Q, Ctrl+W" << QVector<int>{ctrlDown, q, w}
                               << QVector<bool>{false, false, true};
    QTest::newRow("Ctrl pressed for each key") << "Ctrl+Q, Ctrl+W" << QVector<int>{ctrlDown, q, ctrlDown, w}
                                               << QVector<bool>{false, false, false, true};
    QTest::newRow("every modifier between")
        << "Ctrl+Q, Ctrl+W"
        << QVector<int>{q, shift | Qt::Key_Shift, alt | Qt::Key_Alt, meta | Qt::Key_Meta, Qt::Key_Control, w}
        << QVector<bool>{false, false, false, false, false, true};
    QTest::newRow("Ctrl between the keys of a plain chord")
        << "Q, W" << QVector<int>{int(Qt::Key_Q), ctrlDown, int(Qt::Key_W)}
        << QVector<bool>{false, false, true};
    QTest::newRow("another key still resets")
        << "Ctrl+Q, Ctrl+W" << QVector<int>{q, ctrlDown, ctrl | Qt::Key_E, ctrlDown, w}
        << QVector<bool>{false, false, false, false, false};
    QTest::newRow("one-key shortcut")
        << "Ctrl+Q" << QVector<int>{ctrlDown, q, ctrlDown, q} << QVector<bool>{false, true, false, true};
    QTest::newRow("a modifier alone completes nothing")
        << "Ctrl+Q, Ctrl+W" << QVector<int>{q, ctrlDown, ctrlDown} << QVector<bool>{false, false, false};
}

void MouseParts::chordSkipsModifierKeys()
{
    QFETCH(QString, shortcut);
    QFETCH(QVector<int>, keys);
    QFETCH(QVector<bool>, completes);
    MouseKeys::ShortcutChord chord;
    QVector<bool> results;
    for (int key : keys)
        results << chord.press(shortcut, key);
    QCOMPARE(results, completes);
}

void MouseParts::cycle_data()
{
    QTest::addColumn<QString>("functions");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("next");
    QTest::newRow("back from 0 wraps") << "7,8,16" << 0 << false << true << 2;
    QTest::newRow("back again") << "7,8,16" << 2 << false << true << 1;
    QTest::newRow("forward wraps") << "7,8,16" << 2 << true << true << 0;
    QTest::newRow("negative starts at 0") << "7,8,16" << -1 << false << true << 0;
    QTest::newRow("one entry") << "21" << 0 << true << true << 0;
    QTest::newRow("empty parts count") << "7,,16" << 1 << true << true << 2;
    QTest::newRow("empty list") << "" << 1 << true << false << 99;
}

void MouseParts::cycle()
{
    QFETCH(QString, functions);
    QFETCH(int, index);
    QFETCH(bool, forward);
    int next = 99;
    QTEST(MouseKeys::cycleIndex(functions, index, forward, &next), "ok");
    QTEST(next, "next");
}

void MouseParts::statusReport()
{
    unsigned char data[32] = {};
    data[1] = 0x06; // bits of other makers' devices: open-URL and light
    data[3] = 77;
    data[4] = 63;
    data[6] = 0;
    data[7] = 10;
    data[9] = 0;
    MouseStatusReport report;
    QVERIFY(MouseStatusReport::parse(data, 32, false, &report));
    QCOMPARE(report.battery, 77);
    QCOMPARE(report.dpiCode, 63);
    QCOMPARE(report.sensorId, 10);
    QVERIFY(report.openUrl);
    QVERIFY(report.light);

    // The maker's devices keep both modes in bytes 6 and 9.
    QVERIFY(MouseStatusReport::parse(data, 32, true, &report));
    QVERIFY(!report.openUrl);
    QVERIFY(!report.light);
    data[6] = 0x01;
    data[9] = 0x03;
    QVERIFY(MouseStatusReport::parse(data, 32, true, &report));
    QVERIFY(report.openUrl);
    QVERIFY(report.light);

    MouseStatusReport untouched;
    QVERIFY(!MouseStatusReport::parse(data, 9, false, &untouched));
    QVERIFY(!MouseStatusReport::parse(nullptr, 32, false, &untouched));
    QCOMPARE(untouched.battery, -1);
    QCOMPARE(untouched.sensorId, 0xFF);
}

void MouseParts::makerDevice_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("maker");
    QTest::newRow("brand word") << "pEmor"
                                << "" << true;
    QTest::newRow("brand word in capitals") << "PEMOR"
                                            << "" << true;
    QTest::newRow("second text exactly") << "Kelvarin Devices"
                                         << "" << true;
    QTest::newRow("second text in other case") << "KELVARIN DEVICES"
                                               << "" << false;
    QTest::newRow("service uuid") << "Other"
                                  << "{0000FFF0-0000-1000-8000-00805F9B34FB}" << true;
    QTest::newRow("other") << "Other"
                           << "{0000180f-0000-1000-8000-00805f9b34fb}" << false;
    QTest::newRow("brand inside a longer text") << "pemor inc"
                                                << "" << false;
}

void MouseParts::makerDevice()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, uuid);
    QTEST(MouseStatusReport::isMakerDevice(manufacturer, uuid), "maker");
}

void MouseParts::longPressDecides()
{
    TimerWorkThread::pressState() = TimerWorkThread::Idle;
    QList<bool> calls;
    QMutex mutex;
    std::atomic<int> stateSeen{-1};
    TimerWorkThread timer([&](bool start) {
        QMutexLocker lock(&mutex);
        stateSeen = TimerWorkThread::pressState().load();
        calls << start;
    });
    QVERIFY(TimerWorkThread::pressDown());
    timer.start();
    QTRY_COMPARE_WITH_TIMEOUT(timer.decisions(), 1, 10000);
    QCOMPARE(calls, QList<bool>{true});
    QCOMPARE(stateSeen.load(), int(TimerWorkThread::Starting));
    QCOMPARE(TimerWorkThread::pressState().load(), int(TimerWorkThread::Long));
    // A press while the long press runs (its release was lost) starts at once.
    QVERIFY(!TimerWorkThread::pressDown());
    QVERIFY(TimerWorkThread::release() == TimerWorkThread::Release::LongStop);
    QCOMPARE(TimerWorkThread::pressState().load(), int(TimerWorkThread::Idle));
}

void MouseParts::shortPressDecidesNothing()
{
    TimerWorkThread::pressState() = TimerWorkThread::Idle;
    std::atomic<int> calls{0};
    TimerWorkThread timer([&](bool) { ++calls; });
    QVERIFY(TimerWorkThread::pressDown());
    timer.start();
    QVERIFY(TimerWorkThread::release() == TimerWorkThread::Release::Short); // before the decision
    QTRY_COMPARE_WITH_TIMEOUT(timer.decisions(), 1, 10000);
    QCOMPARE(calls.load(), 0);
    QCOMPARE(TimerWorkThread::pressState().load(), int(TimerWorkThread::Idle));

    // A new press restarts the one timer: still one thread, one more decision.
    QVERIFY(TimerWorkThread::pressDown());
    timer.start();
    QVERIFY(TimerWorkThread::pressDown());
    timer.start();
    QTRY_COMPARE_WITH_TIMEOUT(timer.decisions(), 2, 10000);
    QCOMPARE(calls.load(), 1);
    QVERIFY(TimerWorkThread::release() == TimerWorkThread::Release::LongStop);
}

void MouseParts::releaseWhileStarting()
{
    // The release meets the start being sent: the deciding side sends the stop after it.
    TimerWorkThread::pressState() = TimerWorkThread::Idle;
    QList<bool> calls;
    std::atomic<int> releasedAs{-1};
    TimerWorkThread timer([&](bool start) {
        calls << start;
        if (start)
            releasedAs = int(TimerWorkThread::release());
    });
    QVERIFY(TimerWorkThread::pressDown());
    timer.start();
    QTRY_COMPARE_WITH_TIMEOUT(timer.decisions(), 1, 10000);
    QCOMPARE(releasedAs.load(), int(TimerWorkThread::Release::Deferred));
    QCOMPARE(calls, QList<bool>({true, false}));
    QCOMPARE(TimerWorkThread::pressState().load(), int(TimerWorkThread::Idle));
}

void MouseParts::timerEndsWithItsOwner()
{
    std::atomic<int> calls{0};
    TimerWorkThread::pressState() = TimerWorkThread::Idle;
    {
        TimerWorkThread timer([&](bool) { ++calls; });
        QVERIFY(TimerWorkThread::pressDown());
        timer.start();
    } // destroyed while the decision is pending: its thread ends, no callback later
    QTest::qWait(50);
    QCOMPARE(calls.load(), 0);
    TimerWorkThread::pressState() = TimerWorkThread::Idle;
    TimerWorkThread unused([](bool) {}); // never started: no thread
}

KELVARIN_TEST_MAIN(MouseParts)
#include "tst_app_mouseparts.moc"
