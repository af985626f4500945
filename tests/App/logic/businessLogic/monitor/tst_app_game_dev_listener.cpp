#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "GameMouseRig.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/common/DpiTables.h"
#include "logic/common/HidHelper.h"

#include <QtTest>

#include <memory>

using namespace KelvarinTest;

namespace {

const QByteArray kGameMouse =
    "\"device\":\"Game Mouse\",\"identification\":[{\"vid\":\"046d\",\"pid\":\"00ba\",\"usagePage\":\"-1\","
    "\"model\":100}]";

// Stands in for the main window's game page.
class PageRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList calls;

public slots:
    void setCurrentDpi(int gear, int dpi)
    {
        calls << QStringLiteral("setCurrentDpi(%1,%2)").arg(gear).arg(dpi);
    }
    void setRptRate(int index, int rate)
    {
        calls << QStringLiteral("setRptRate(%1,%2)").arg(index).arg(rate);
    }
    void setBattery(int level) { calls << QStringLiteral("setBattery(%1)").arg(level); }
    void setCharge(int charge, int full, int warning)
    {
        calls << QStringLiteral("setCharge(%1,%2,%3)").arg(charge).arg(full).arg(warning);
    }
    void setLightingEffect(int status, int effect)
    {
        calls << QStringLiteral("setLightingEffect(%1,%2)").arg(status).arg(effect);
    }
    void updateGameUi() { calls << QStringLiteral("updateGameUi()"); }
};

// The scripted gaming mouse with the recorder as the game page.
struct Rig : GameMouseRig
{
    explicit Rig(int sensor = 3, const QByteArray &firstState = gameStateReport())
        : GameMouseRig(sensor, firstState)
    {
        GameDevListener::setGamePage(&page);
    }
    ~Rig() { GameDevListener::setGamePage(nullptr); }

    PageRecorder page;
};

} // namespace

class TestGameDevListener : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DeviceEnums::registerMetaTypes();
        installRecordingLogic();
        QVERIFY(loadMouseProduct(kGameMouse));
    }
    void cleanup() { clearRegistries(); }

    void madeForGameDevices();
    void identification();
    void stateReports_data();
    void stateReports();
    void configuration_data();
    void configuration();
    void resetDuringReading();
    void readErrorEndsTheThread();
    void stopDuringRead();
    void dpiTables();
};

void TestGameDevListener::madeForGameDevices()
{
    HidMonitor::instance();
    DeviceContext context;
    context.device = new DeviceHardwareInfo();
    context.device->vendorId = 0x046D;
    context.device->productId = 0x00BA;
    context.device->setGameDevice(true);
    std::unique_ptr<IDeviceListener> listener(mouseFactory()->createListener(&context));
    QVERIFY(qobject_cast<GameDevListener *>(listener.get()));
}

void TestGameDevListener::identification()
{
    Rig rig(0x1234);
    QVERIFY(rig.startAndRecognise());
    QCOMPARE(rig.device.writes().mid(0, 2),
             (QList<QByteArray>{QByteArray::fromHex("0055aa00"), QByteArray::fromHex("0055aa01")}));
    QCOMPARE(rig.listener->devName(), QStringLiteral("GM9"));
    QCOMPARE(rig.listener->sensorId(), 0x1234);
    QCOMPARE(rig.context->device->model, 100u);
    QVERIFY(rig.context->logic);
    QCOMPARE(rig.listener->gameState().battery, 80);
    QMutexLocker lock(&RunEnv::registryMutex);
    QCOMPARE(RunEnv::devices.value(rig.context->device->key), rig.context);
}

void TestGameDevListener::stateReports_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<bool>("uiUpdate");
    QTest::addColumn<QList<QByteArray>>("reports"); // after the one that recognised the mouse
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("battery");
    QTest::addColumn<QByteArray>("colors");

    const QByteArray noColors(3, '\0');
    QTest::newRow("first report, refresh asked")
        << 3 << true << QList<QByteArray>() << QStringList{"updateGameUi()"} << 80 << noColors;
    QTest::newRow("first report") << 3 << false << QList<QByteArray>() << QStringList() << 80 << noColors;
    QTest::newRow("report rate 00 to 10")
        << 3 << false << QList<QByteArray>{gameStateReport([](QByteArray &b) { b[6] = 0x22; })}
        << QStringList{"setRptRate(2,250)"} << 80 << noColors;
    QTest::newRow("gear, battery, charge, effect")
        << 3 << false << QList<QByteArray>{gameStateReport([](QByteArray &b) {
               b[6] = 0x60;
               b[5] = 75;
               b[4] = char(0xA0);
               b[27] = 0x13;
           })}
        << QStringList{"setCurrentDpi(3,2000)", "setBattery(75)", "setCharge(1,0,1)",
                       "setLightingEffect(1,3)"}
        << 75 << noColors;
    QTest::newRow("gear with no such list")
        << 3 << false
        << QList<QByteArray>{gameStateReport([](QByteArray &b) { b[25] = 9; }),
                             gameStateReport([](QByteArray &b) { b[25] = 9, b[6] = 0x60; })}
        << QStringList() << 80 << noColors;
    QTest::newRow("byte 3 is 01") << 3 << false << QList<QByteArray>{gameStateReport([](QByteArray &b) {
        b[3] = 0x01;
        b[5] = 10;
    })} << QStringList() << 80 << noColors;
    QTest::newRow("sensor 802 keeps the colours")
        << 802 << false << QList<QByteArray>() << QStringList() << 80 << QByteArray::fromHex("014567");
}

void TestGameDevListener::stateReports()
{
    QFETCH(int, sensor);
    QFETCH(bool, uiUpdate);
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QStringList, calls);
    QFETCH(int, battery);
    QFETCH(QByteArray, colors);

    Rig rig(sensor);
    if (uiUpdate)
        rig.listener->requestReset();
    QVERIFY(rig.startAndRecognise());
    QVERIFY(rig.feed(reports));
    QCOMPARE(rig.page.calls, calls);
    const GameState s = rig.listener->gameState();
    QCOMPARE(s.battery, battery);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.dpiColors), 3), colors);
}

void TestGameDevListener::configuration_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("config"); // empty: nothing is sent
    QTest::addColumn<QString>("logLine");

    const QByteArray plain = gameConfigOf(gameStateReport());
    QByteArray customKey = gameConfigOf(gameStateReport([](QByteArray &b) {
        b[8] = 0x05;
        b[13] = 0x11;
        b[14] = 0x22;
    }));
    QTest::newRow("unchanged, length 0x3C gives 0x3A") << "send" << plain << QString();
    QTest::newRow("custom key 0x04") << "setCustomKey 4" << customKey << "zeroCnt :  2";
    QTest::newRow("custom key past the eight keys")
        << "setCustomKey 256" << QByteArray() << "no key for the key bit";
    QTest::newRow("lighting speed 3")
        << "setLightingSpeed" << gameConfigOf(gameStateReport([](QByteArray &b) {
               for (int i = 32; i <= 38; ++i)
                   b[i] = 0x35;
           }))
        << QString();
    QTest::newRow("report rate 3") << "setRptRate"
                                   << gameConfigOf(gameStateReport([](QByteArray &b) { b[6] = 0x23; }))
                                   << "send! rptIx :";
    QTest::newRow("cancel key 0") << "cancelCustomKey"
                                  << gameConfigOf(gameStateReport([](QByteArray &b) { b[8] = 0; }))
                                  << QString();
}

void TestGameDevListener::configuration()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, config);
    QFETCH(QString, logLine);

    Rig rig;
    QVERIFY(rig.startAndRecognise());
    rig.device.clearWrites();
    LogCapture log;
    if (action == QLatin1String("send"))
        rig.listener->sendConfig();
    else if (action == QLatin1String("setCustomKey 4"))
        rig.listener->setCustomKey(0x04, 0x11, 0x22);
    else if (action == QLatin1String("setCustomKey 256"))
        rig.listener->setCustomKey(0x100, 0x11, 0x22);
    else if (action == QLatin1String("setLightingSpeed"))
        rig.listener->setLightingSpeed(3);
    else if (action == QLatin1String("setRptRate"))
        rig.listener->setRptRate(3);
    else if (action == QLatin1String("cancelCustomKey"))
        rig.listener->cancelCustomKey(0x01);
    if (config.isEmpty()) {
        QVERIFY(rig.device.writes().isEmpty());
    } else {
        QVERIFY(rig.device.waitForWrites(1));
        QCOMPARE(rig.device.writes().first().toHex(), config.toHex());
    }
    if (!logLine.isEmpty())
        QVERIFY2(!log.linesWith(logLine).isEmpty(), qPrintable(log.lines().join(QLatin1Char('\n'))));
}

void TestGameDevListener::resetDuringReading()
{
    Rig rig;
    QVERIFY(rig.startAndRecognise());
    const QByteArray answer = gameStateReport([](QByteArray &b) {
        b[5] = 50;
        b[27] = 0x12;
    });
    rig.device.replyTo(QByteArray::fromHex("0055aa04"), {answer}, true);
    LogCapture log;
    QVERIFY(rig.listener->resetSettings());
    QVERIFY(rig.feed({}));
    QCOMPARE(rig.page.calls, QStringList{"setLightingEffect(1,2)"});
    QCOMPARE(rig.listener->gameState().battery, 50);
    // Decoded once, by the reset.
    int decoded = 0;
    for (const QString &line : log.linesWith(QString::fromLatin1(answer.toHex())))
        decoded += line.contains(QLatin1String("set buf")) ? 1 : 0;
    QCOMPARE(decoded, 1);
    const QList<QByteArray> writes = rig.device.writes();
    QVERIFY(writes.indexOf(QByteArray::fromHex("0055aa04")) >= 0);
    QVERIFY(writes.indexOf(QByteArray::fromHex("0055aa03")) >
            writes.indexOf(QByteArray::fromHex("0055aa04")));

    // After the reset the battery is reported again.
    QVERIFY(rig.feed({gameStateReport([](QByteArray &b) {
        b[5] = 40;
        b[27] = 0x12;
    })}));
    QCOMPARE(rig.page.calls.last(), QStringLiteral("setBattery(40)"));
}

void TestGameDevListener::readErrorEndsTheThread()
{
    Rig rig;
    QVERIFY(rig.startAndRecognise());
    const QString key = rig.context->device->key;
    rig.device.failNextRead();
    QTRY_COMPARE_WITH_TIMEOUT(rig.signals_->deletedDevices, QList<DeviceContext *>{rig.context}, 5000);
    QVERIFY(rig.listener->wait(5000));
    QMutexLocker lock(&RunEnv::registryMutex);
    QVERIFY(!RunEnv::listeners.contains(key));
    QVERIFY(!RunEnv::deviceTags.contains(key));
}

void TestGameDevListener::stopDuringRead()
{
    FakeHidScope hid;
    FakeHidDevice &device = hid.add({QString(), 0x046D, 0x00BA, QString(), 0x100, QStringLiteral("Maker"),
                                     QStringLiteral("Game Mouse"), 0xff00});
    const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
    DeviceHardwareInfo probe(*list.begin());
    HidHelper::instance()->open(&probe);
    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo(probe);
    auto *listener = new GameDevListener(context);
    listener->setTiming({20, 0, 0, 5000});
    context->listener = listener;
    ListenerSignals signals_(listener);
    listener->startListen();
    // The mouse never answers the information request: the thread sits in its read.
    QVERIFY(device.waitForWrites(1));
    listener->stopListen();
    QVERIFY(listener->isFinished());
    QCOMPARE(device.closeCount(), 1);
    QCOMPARE(hid.backend().misuses(), 0);
    QCOMPARE(context->device->handle, nullptr);
    // A reset with nobody to answer gives up.
    listener->setTiming({20, 0, 0, 50});
    QVERIFY(!listener->resetSettings());
    QCoreApplication::processEvents();
    QVERIFY(signals_.deletedDevices.isEmpty());
    delete context;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestGameDevListener::dpiTables()
{
    const DpiTables &tables = DpiTables::instance();
    QCOMPARE(&tables, &DpiTables::instance());
    QCOMPARE(tables.list(0)[0], 800);
    QCOMPARE(tables.list(2)[7], 10000);
    QCOMPARE(tables.value(4, 7), 12000);
    QCOMPARE(tables.value(1, 3), 2000);
    QVERIFY(!tables.list(5));
    QVERIFY(!tables.list(-1));
    QCOMPARE(tables.value(0, 8), -1);
}

KELVARIN_TEST_MAIN(TestGameDevListener)
#include "tst_app_game_dev_listener.moc"
