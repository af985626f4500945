#include "DeviceTestSupport.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"

#include <QtTest>

#include <thread>

using namespace KelvarinTest;

namespace {

// One key message of a script: "D" (down) or "U" (up), the virtual key in hex, optionally
// ":" and the modifier bits in hex, then "@" and the clock in ms. Steps are separated by blanks:
// "D76@0 U76@80" is a tap of F7.
struct Step
{
    int message;
    int key;
    int modifiers;
    qint64 time;
};

QList<Step> parseScript(const QString &script)
{
    QList<Step> steps;
    for (const QString &word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList atSplit = word.mid(1).split(QLatin1Char('@'));
        const QStringList keySplit = atSplit.at(0).split(QLatin1Char(':'));
        steps << Step{word.startsWith(QLatin1Char('D')) ? 0x100 : 0x101, keySplit.at(0).toInt(nullptr, 16),
                      keySplit.size() > 1 ? keySplit.at(1).toInt(nullptr, 16) : 0,
                      atSplit.at(1).toLongLong()};
    }
    return steps;
}

} // namespace

class TestSystemMsgListener : public QObject
{
    Q_OBJECT
private slots:
    void keyHandling_data();
    void keyHandling();
    void contextGoneBeforeTheHookIsRegistered();
};

void TestSystemMsgListener::keyHandling_data()
{
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("finished"); // what the logic answers to a click
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("calls"); // resolver status/clicks/interval/key/modifiers
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("members"); // lastKey/lastMessage/lastStatus/pressTime/savedModifiers

    const int plain = 0x1234;
    QTest::newRow("tap of F7") << plain << 7 << false << "D76@1000 U76@1080"
                               << QStringList{"resolveKey 0/1/0/76/0"} << QString() << "76/101/0/1080/0";
    QTest::newRow("F7 held") << plain << 7 << false << "D76@0 D76@500 D76@530 D76@560 U76@900"
                             << QStringList{"resolveKey 1/1/0/76/0", "resolveKey 2/1/0/76/0"} << QString()
                             << "76/101/2/0/0";
    QTest::newRow("two taps") << plain << 7 << false << "D76@0 U76@100 D76@300 U76@400"
                              << QStringList{"resolveKey 0/1/0/76/0", "resolveKey 0/2/300/76/0"} << QString()
                              << "76/101/0/400/0";
    QTest::newRow("two taps, the first finished")
        << plain << 7 << true << "D76@0 U76@100 D76@300 U76@400"
        << QStringList{"resolveKey 0/1/0/76/0", "resolveKey 0/1/0/76/0"} << QString() << QString();
    QTest::newRow("Ctrl+Alt+Shift+Z")
        << plain << 7 << false << "D5a:e000000@0 U5a:e000000@200"
        << QStringList{"resolveSystemKey 0/1/0/5a/e000000"} << "ai clicked 0x005a"
        << "5a/101/0/0/0";
    QTest::newRow("Z released after 30 ms")
        << plain << 7 << false << "D5a:6000000@0 U5a@30" << QStringList{"resolveSystemKey 0/1/0/5a/e000000"}
        << "ai clicked 0x005a" << QString();
    QTest::newRow("Z released after 60 ms")
        << plain << 7 << false << "D5a:6000000@0 U5a@60" << QStringList() << QString() << "5a/101/2/0/0";
    QTest::newRow("plain b") << plain << 7 << false << "D42@0 U42@20"
                             << QStringList{"resolveSystemKey 0/1/0/42/0"} << "ai clicked 0x0042"
                             << QString();
    QTest::newRow("Q") << plain << 7 << false << "D51:2000000@5 U51@70" << QStringList() << QString()
                       << "51/101/2/5/0";
    QTest::newRow("release receiver tap")
        << 0x1EA7 << 7 << false << "D76@0 U76@100"
        << QStringList{"resolveKey 0/1/0/76/0", "resolveSystemKeyRelease 2/1/0/76/0"} << QString()
        << QString();
    QTest::newRow("release receiver held")
        << 0x1EA7 << 7 << false << "D76@0 D76@500 U76@900"
        << QStringList{"resolveSystemKeyRelease 1/1/0/76/0", "resolveKey 2/1/0/76/0",
                       "resolveSystemKeyRelease 2/1/0/76/0"}
        << QString() << QString();
    QTest::newRow("model 502 tap") << plain << 502 << false << "D76@0 U76@100"
                                   << QStringList{"handleCombineKey 0/1/0/76/0"} << QString() << QString();
    QTest::newRow("model 502 Ctrl+1")
        << plain << 502 << false << "D31:4000000@0 U31:4000000@100"
        << QStringList{"handleCombineKey 0/1/0/31/4000000"} << QString() << QString();
}

void TestSystemMsgListener::keyHandling()
{
    QFETCH(int, vendorId);
    QFETCH(int, model);
    QFETCH(bool, finished);
    QFETCH(QString, script);
    QFETCH(QStringList, calls);
    QFETCH(QString, logLine);
    QFETCH(QString, members);

    DeviceContext context;
    context.device = new DeviceHardwareInfo();
    context.device->vendorId = static_cast<unsigned short>(vendorId);
    context.device->productId = vendorId == 0x1EA7 ? 0x0066 : 0x5678;
    context.device->model = static_cast<unsigned>(model);
    context.device->key = QStringLiteral("system-msg-test");
    auto *logic = new KeyRecordingLogic(&context);
    context.logic = logic;
    logic->setAnswer(finished);
    SystemMsgListener listener(&context);
    qint64 now = 0;
    listener.setClock([&now] { return now; });

    LogCapture log;
    const QList<Step> steps = parseScript(script);
    for (const Step &step : steps) {
        now = step.time;
        QCOMPARE(listener.handleKey(step.message, step.key, step.modifiers), false);
    }
    QCOMPARE(logic->callTexts(), calls);
    if (!logLine.isEmpty())
        QCOMPARE(log.linesWith(logLine).size(), 1);
    // Keys the device does not act on leave no trace in the log.
    if (calls.isEmpty()) {
        const QString key = QStringLiteral("%1").arg(steps.first().key, 4, 16, QLatin1Char('0'));
        QVERIFY2(log.linesWith(key).isEmpty(), qPrintable(log.lines().join(QLatin1Char('\n'))));
    }
    QVERIFY(log.linesWith(QStringLiteral("checked test")).isEmpty());
    if (!members.isEmpty()) {
        const QString state = QStringLiteral("%1/%2/%3/%4/%5")
                                  .arg(listener.lastKeyCode(), 0, 16)
                                  .arg(listener.lastMessageCode(), 0, 16)
                                  .arg(listener.lastStatus())
                                  .arg(listener.pressTime())
                                  .arg(listener.savedModifiers(), 0, 16);
        QCOMPARE(state, members);
    }
    context.logic = nullptr;
    delete logic;
}

void TestSystemMsgListener::contextGoneBeforeTheHookIsRegistered()
{
    auto *context = new DeviceContext;
    context->device = new DeviceHardwareInfo();
    context->device->key = QStringLiteral("system-msg-gone");
    // Made and started on a reader thread, living on the GUI thread, as a device listener does.
    std::thread reader([context] {
        auto *listener = new SystemMsgListener(context);
        listener->moveToThread(QCoreApplication::instance()->thread());
        context->systemListener = listener;
        listener->startListen();
    });
    reader.join();
    QPointer<SystemMsgListener> listener(static_cast<SystemMsgListener *>(context->systemListener));
    // Unplugged (or quit) before the queued registration runs.
    delete context;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(listener.isNull());
}

KELVARIN_TEST_MAIN(TestSystemMsgListener)
#include "tst_app_system_msg_listener.moc"
