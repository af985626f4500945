#include "AudioTestSupport.h"
#include "BlueToothHelperInteface.h"
#include "DeviceTestSupport.h"
#include "FakeHttpServer.h"
#include "LangHelper.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "systems/WindowsVersion.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/LogStat.h"
#include "util/PluginLoader.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

using namespace KelvarinTest;

// Stands in for the main window: takes devices in and out as the real one does.
class RecordingMainWindow : public QObject
{
    Q_OBJECT
public slots:
    void addDevice(DeviceContext *context) { added << context; }
    void removeDevice(DeviceContext *context)
    {
        removed << context->device->key;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.remove(context->device->key);
            RunEnv::listeners.remove(context->device->key);
            RunEnv::deviceTags.remove(context->device->key);
        }
        delete context;
    }
    void onStatusCodeChanged(DeviceContext *context, StatusCodeType code)
    {
        statusCodes << qMakePair(context, static_cast<int>(code));
    }
    void firmwareUpgrade_upgradeProgress(int percent) { firmwareProgress << percent; }

public:
    QList<int> firmwareProgress;
    QList<DeviceContext *> added;
    QStringList removed;
    QList<QPair<DeviceContext *, int>> statusCodes;
};

namespace {

const QString kService = QStringLiteral("{0000abcd-0000-1000-8000-00805f9b34fb}");
const QString kOtherService = QStringLiteral("{0000dcba-0000-1000-8000-00805f9b34fb}");
const QByteArray kRefresh = QByteArray::fromHex("0a04a00000");

QString deviceId(const QString &address)
{
    return QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-") + address;
}

// The device's answer to the refresh: data flag set, model 67 (bytes 7 and 9), firmware
// version in byte 8 and a serial number in bytes 10 to 15 (byte 11 clear, as recognition
// leaves it); padded or cut to the length.
QByteArray answer(int length, quint8 version = 0xC8)
{
    QByteArray bytes =
        QByteArray::fromHex("0a01000000000030") + char(version) + QByteArray::fromHex("4011003344556677");
    return bytes.leftJustified(length, '\0', true);
}

BlueToothHelperInteface *plugin()
{
    return blueToothHelperLoader()->instance;
}

QString keyOf(const QString &name, const QString &address)
{
    WinRtBleDevice device;
    device.id = deviceId(address);
    device.name = name;
    return BlueToothMonitor::deviceKey(device);
}

QStringList pluginWrites()
{
    QStringList writes;
    QMetaObject::invokeMethod(plugin(), "writes", Q_RETURN_ARG(QStringList, writes));
    return writes;
}

RecordingDeviceLogic *logicOf(const QString &key)
{
    DeviceContext *context = RunEnv::devicesCopy().value(key);
    return context ? qobject_cast<RecordingDeviceLogic *>(context->logic) : nullptr;
}

QList<FakeHttpRequest> firmwareRequests(const FakeHttpServer &server)
{
    QList<FakeHttpRequest> found;
    for (const FakeHttpRequest &request : server.requests()) {
        if (request.path.endsWith("firmwareManagement/compareVersion"))
            found << request;
    }
    return found;
}

} // namespace

class TestBlueToothMonitor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void deviceKey_data();
    void deviceKey();
    void deviceFilter_data();
    void deviceFilter();
    void failedServiceIsReported();
    void dumpListsDevicesOnly();
    void tipFollowsStart_data();
    void tipFollowsStart();
    void refusedBelowWindows10();
    void secondInitConnectsNothing();
    void firmwareProgressReachesTheWindow();
    void recognisedDeviceReachesTheWindow();
    void disconnectAfterTheContextWent();
    void firmwareCheck_data();
    void firmwareCheck();
    void devicesHearOnlyTheirOwn();
    void notificationsFromThePluginThreadKeepTheirOrder();
    void unansweredDeviceIsReleased_data();
    void unansweredDeviceIsReleased();
    void notificationsAreSorted_data();
    void notificationsAreSorted();
    void voiceFramesAreReassembled_data();
    void voiceFramesAreReassembled();
    void dumpTakesReports();
    void commandFrames_data();
    void commandFrames();

private:
    // A connected device of the radio; answering: it answers the refresh.
    void addPeripheral(const QString &name, const QString &address, const QByteArray &answerBytes = {},
                       bool held = false);
    void notify(const QString &address, const QByteArray &data);
    // One scan through the plug-in, until its end and the announcements before it are handled.
    void scan(bool showTip = false);
    // Waits until the firmware check that the helper starts now has reached the server: every
    // check started before it has then been sent too.
    void settleFirmwareChecks();

    FakeHttpServer m_server;
    RecordingMainWindow m_window;
    QStringList m_peripherals;
    int m_finishedScans = 0;
    int m_sentinelModel = 90000;
};

void TestBlueToothMonitor::initTestCase()
{
    Configurations::get()->setValue(QStringLiteral("/Setting/BleWaitTimeoutMs"), 4321);
    Configurations::get()->load();
    QVERIFY(m_server.isListening());
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    WindowsVersion::overrideBelowWindows10(0);
    BlueToothMonitor::setAdapterCheck([] { return true; });
    installRecordingLogic();
    loadMouseProduct("\"device\":\"BLE Probe\",\"deviceCreateMode\":1,\"identification\":["
                     "{\"uuid\":\"{0000abcd-0000-1000-8000-00805f9b34fb}\",\"model\":-1}]");
    BlueToothMonitor *monitor = BlueToothMonitor::getInstance();
    monitor->setMainWindow(&m_window);
    QVERIFY(plugin());
    QCOMPARE(plugin()->metaObject()->indexOfMethod("addPeripheral(QString,QString,QString,bool)") >= 0, true);
    // Scan ends as the GUI thread sees them, after the plug-in's announcements.
    connect(plugin(), &BlueToothHelperInteface::onFinish, this, [this] { ++m_finishedScans; });
    // A scan started before anything set the plug-in up does that first, then scans.
    LogCapture log(QsLogging::DebugLevel);
    monitor->start(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_finishedScans, 1, 20000);
    QCOMPARE(log.linesWith(QStringLiteral("[Blufin] BlueToothHelper BLE Device Scan Start")).size(), 1);
    QVERIFY(log.linesWith(QStringLiteral("no scan")).isEmpty());
    // The radio's answer time-out comes from the settings.
    QCOMPARE(plugin()->property("waitTimeout").toInt(), 4321);
}

// Firmware checks of recognised devices, still due or in flight, would outlive the test.
void TestBlueToothMonitor::cleanupTestCase()
{
    const auto timers =
        FirmwareUpgradeHelper::instance()->findChildren<QTimer *>(QStringLiteral("firmwareCheckTimer"));
    for (QTimer *timer : timers) {
        timer->stop();
        timer->deleteLater();
    }
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
}

void TestBlueToothMonitor::init()
{
    m_server.reset();
    m_window.added.clear();
    m_window.removed.clear();
    m_window.statusCodes.clear();
}

void TestBlueToothMonitor::cleanup()
{
    BlueToothMonitor::getInstance()->setScheduler(nullptr);
    for (const QString &id : qAsConst(m_peripherals)) {
        QMetaObject::invokeMethod(plugin(), "dropLink", Q_ARG(QString, id));
        QMetaObject::invokeMethod(plugin(), "removePeripheral", Q_ARG(QString, id));
    }
    m_peripherals.clear();
    QCoreApplication::processEvents();
    // What the disconnects left: the recording window frees recognised devices, the monitor
    // the others.
    QTRY_VERIFY(RunEnv::listenersCopy().isEmpty());
    QTRY_VERIFY(RunEnv::devicesCopy().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestBlueToothMonitor::addPeripheral(const QString &name, const QString &address,
                                         const QByteArray &answerBytes, bool held)
{
    const QString id = deviceId(address);
    QMetaObject::invokeMethod(plugin(), "addPeripheral", Q_ARG(QString, id), Q_ARG(QString, name),
                              Q_ARG(QString, kService), Q_ARG(bool, held));
    if (!answerBytes.isEmpty())
        QMetaObject::invokeMethod(plugin(), "setWriteReply", Q_ARG(QString, id), Q_ARG(QByteArray, kRefresh),
                                  Q_ARG(QByteArray, answerBytes));
    m_peripherals << id;
}

void TestBlueToothMonitor::notify(const QString &address, const QByteArray &data)
{
    QMetaObject::invokeMethod(plugin(), "notifyData", Q_ARG(QString, deviceId(address)),
                              Q_ARG(QByteArray, data));
}

void TestBlueToothMonitor::scan(bool showTip)
{
    const int finished = m_finishedScans;
    BlueToothMonitor::getInstance()->start(showTip);
    QTRY_COMPARE_WITH_TIMEOUT(m_finishedScans, finished + 1, 20000);
}

void TestBlueToothMonitor::settleFirmwareChecks()
{
    const int sentinel = ++m_sentinelModel;
    FirmwareUpgradeHelper::instance()->checkFirmwareSync(sentinel, 1, false);
    const QByteArray model = QByteArray::number(sentinel);
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (const FakeHttpRequest &request : firmwareRequests(m_server)) {
                                     if (request.queryItems().queryItemValue(QStringLiteral("model")) ==
                                         QString::fromLatin1(model))
                                         return true;
                                 }
                                 return false;
                             }()),
                             20000);
    QCoreApplication::processEvents();
}

void TestBlueToothMonitor::deviceKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    QTest::newRow("address after the last dash")
        << "BLE Mouse" << deviceId(QStringLiteral("e4:5f:01:aa:bb:cc")) << "bluetooth-BLE Mouse-e45f01aabbcc";
    QTest::newRow("letter case kept")
        << "Pen" << deviceId(QStringLiteral("E4:5F:01:AA:BB:CC")) << "bluetooth-Pen-E45F01AABBCC";
    QTest::newRow("id without a dash") << "Pen"
                                       << "e4:5f:01:aa:bb:cc"
                                       << "bluetooth-Pen-e45f01aabbcc";
}

void TestBlueToothMonitor::deviceKey()
{
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, key);
    WinRtBleDevice device;
    device.id = id;
    device.name = name;
    QCOMPARE(BlueToothMonitor::deviceKey(device), key);
}

void TestBlueToothMonitor::deviceFilter_data()
{
    // Steps: "start" a scan epoch, "offer" the device to the filter, "register" its key.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("warnings");
    QTest::newRow("twice in one scan")
        << QStringList{"start", "offer", "offer"} << QList<bool>{true, false} << 0;
    QTest::newRow("again after start")
        << QStringList{"start", "offer", "start", "offer"} << QList<bool>{true, true} << 0;
    QTest::newRow("registered") << QStringList{"register", "start", "offer"} << QList<bool>{false} << 1;
}

void TestBlueToothMonitor::deviceFilter()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, answers);
    QFETCH(int, warnings);
    BlueToothMonitor *monitor = BlueToothMonitor::getInstance();
    WinRtBleDevice device;
    device.id = deviceId(QStringLiteral("e4:5f:01:aa:bb:01"));
    device.name = QStringLiteral("BLE Mouse");
    const QString key = BlueToothMonitor::deviceKey(device);
    DeviceContext registered;
    LogCapture log;
    QList<bool> seen;
    for (const QString &step : steps) {
        if (step == QLatin1String("start")) {
            scan();
        } else if (step == QLatin1String("register")) {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.insert(key, &registered);
        } else {
            seen << monitor->acceptDevice(device);
        }
    }
    clearRegistries();
    QCOMPARE(seen, answers);
    const QStringList lines = log.linesAt(QsLogging::WarnLevel, QStringLiteral("[BlueToothMonitor]"));
    QCOMPARE(lines.size(), warnings);
    for (const QString &line : lines)
        QVERIFY(
            line.contains(QStringLiteral("[BlueToothMonitor] The Device is added already, ignore - ") + key));
}

void TestBlueToothMonitor::failedServiceIsReported()
{
    QStringList events;
    QMutex eventsMutex;
    LogStat::instance()->setSink([&](const QString &text, QsLogging::Level) {
        QMutexLocker lock(&eventsMutex);
        events << text;
    });
    addPeripheral(QStringLiteral("Held Mouse"), QStringLiteral("e4:5f:01:aa:bb:02"), {}, true);
    LogCapture log;
    scan();
    LogStat::instance()->setSink(nullptr);
    const QStringList errors = log.linesAt(QsLogging::ErrorLevel, QStringLiteral("[Blufin]"));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().contains(
        QStringLiteral("[Blufin] ") + deviceId(QStringLiteral("e4:5f:01:aa:bb:02")) +
        QStringLiteral(" Service ") + kService +
        QStringLiteral(" is found, but characteristic is kept by other application")));
    QMutexLocker lock(&eventsMutex);
    QCOMPARE(events.filter(QStringLiteral("[Blufin]")).size(), 1);
    QVERIFY(RunEnv::listenersCopy().isEmpty());
}

void TestBlueToothMonitor::dumpListsDevicesOnly()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("dump.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream stream(&file);
    RunEnv::blueToothDumpFile = &file;
    RunEnv::blueToothDumpStream = &stream;
    const QString address = QStringLiteral("e4:5f:01:aa:bb:03");
    const QString key = keyOf(QStringLiteral("Dump Mouse"), address);
    addPeripheral(QStringLiteral("Dump Mouse"), address, answer(32));
    const int writes = pluginWrites().size();
    scan();
    // The refresh goes out; its answer never reaches the listener.
    QTRY_COMPARE(pluginWrites().size(), writes + 1);
    QCOMPARE(pluginWrites().last(), deviceId(address) + QStringLiteral(" 0a04a00000"));
    notify(address, answer(32));
    QCoreApplication::processEvents();
    RunEnv::blueToothDumpStream = nullptr;
    RunEnv::blueToothDumpFile = nullptr;
    stream.flush();
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("1-> 发现WinRT蓝牙信息 - key: ") + key), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("2-> 蓝牙设备连接上 - key: ") + key), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("3->")), qPrintable(text));
    QVERIFY(RunEnv::listenersCopy().contains(key));
    QVERIFY(RunEnv::devicesCopy().isEmpty());
    QVERIFY(m_window.added.isEmpty());
}

void TestBlueToothMonitor::tipFollowsStart_data()
{
    QTest::addColumn<bool>("showTip");
    QTest::newRow("with tip") << true;
    QTest::newRow("without tip") << false;
}

void TestBlueToothMonitor::tipFollowsStart()
{
    QFETCH(bool, showTip);
    QList<int> delays;
    QList<std::function<void()>> steps;
    BlueToothMonitor::getInstance()->setScheduler([&](int delayMs, std::function<void()> step) {
        delays << delayMs;
        steps << step;
    });
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    // The scan is still running when the tip is due.
    QMetaObject::invokeMethod(plugin(), "holdScan");
    const int finished = m_finishedScans;
    BlueToothMonitor::getInstance()->start(showTip);
    QCOMPARE(delays, showTip ? QList<int>{2000} : QList<int>{});
    for (const std::function<void()> &step : qAsConst(steps))
        step();
    QCOMPARE(m_finishedScans, finished);
    QMetaObject::invokeMethod(plugin(), "releaseScan");
    QTRY_COMPARE_WITH_TIMEOUT(m_finishedScans, finished + 1, 20000);
    QCOMPARE(tips.size(), showTip ? 1 : 0);
    if (showTip) {
        QCOMPARE(tips.first().at(0).toInt(), 0);
        QCOMPARE(tips.first().at(1).toString(),
                 LangHelper::getUIString(QStringLiteral("i18n_scan_finish"), QStringLiteral("设备扫描完成")));
        QCOMPARE(tips.first().at(2).toInt(), 2000);
    }
}

void TestBlueToothMonitor::refusedBelowWindows10()
{
    WindowsVersion::overrideBelowWindows10(1);
    QSignalSpy starts(BlueToothMonitor::getInstance(), &BlueToothMonitor::startScan);
    LogCapture log(QsLogging::DebugLevel);
    BlueToothMonitor::getInstance()->start(true);
    WindowsVersion::overrideBelowWindows10(0);
    QCOMPARE(starts.size(), 0);
    QCOMPARE(log.linesWith(QStringLiteral("System doesn't support : BlueTooth < WINDOWS7")).size(), 1);
}

void TestBlueToothMonitor::secondInitConnectsNothing()
{
    BlueToothMonitor *monitor = BlueToothMonitor::getInstance();
    monitor->init();
    int finishes = 0;
    QObject receiver;
    connect(monitor, &BlueToothMonitor::finishScan, &receiver, [&finishes] { ++finishes; });
    LogCapture log(QsLogging::DebugLevel);
    scan();
    QCoreApplication::processEvents();
    QCOMPARE(finishes, 1);
    // One log sink: each plug-in line once.
    QCOMPARE(log.linesWith(QStringLiteral("[Blufin] BlueToothHelper BLE Device Scan Start")).size(), 1);
}

void TestBlueToothMonitor::firmwareProgressReachesTheWindow()
{
    // Setting the window again connects nothing twice.
    BlueToothMonitor::getInstance()->setMainWindow(&m_window);
    m_window.firmwareProgress.clear();
    // An update without a device to take it is refused with -1, from the plug-in.
    plugin()->upgradeFirmware(QStringLiteral("BluetoothLE#none"), QStringLiteral("/nonexistent/firmware.bin"),
                              4096);
    QTRY_COMPARE_WITH_TIMEOUT(m_window.firmwareProgress, QList<int>{-1}, 15000);
    QCoreApplication::processEvents();
    QCOMPARE(m_window.firmwareProgress, QList<int>{-1});
}

void TestBlueToothMonitor::recognisedDeviceReachesTheWindow()
{
    const QString address = QStringLiteral("e4:5f:01:aa:bb:cc");
    const QString key = keyOf(QStringLiteral("BLE Mouse"), address);
    QCOMPARE(key, QStringLiteral("bluetooth-BLE Mouse-e45f01aabbcc"));
    addPeripheral(QStringLiteral("BLE Mouse"), address, answer(32));
    int finishes = 0;
    QObject receiver;
    connect(BlueToothMonitor::getInstance(), &BlueToothMonitor::finishScan, &receiver,
            [&finishes] { ++finishes; });
    scan();
    // The device answers the refresh at once; the answer is not lost.
    QTRY_COMPARE(m_window.added.size(), 1);
    DeviceContext *context = m_window.added.first();
    QCOMPARE(context->device->key, key);
    QCOMPARE(context->device->uuid, kService);
    QCOMPARE(RunEnv::devicesCopy().value(key), context);
    QCOMPARE(RunEnv::listenersCopy().value(key), context->listener);
    QCOMPARE(pluginWrites().filter(deviceId(address)),
             QStringList{deviceId(address) + QStringLiteral(" 0a04a00000")});
    QCOMPARE(int(context->device->model), 67);
    QCOMPARE(int(context->device->firmwareVersion), 200);
    QVERIFY(RunEnv::bleKeyPressed);
    QTRY_COMPARE(finishes, 2); // the scan's end and the announcement
    auto *logic = qobject_cast<RecordingDeviceLogic *>(context->logic);
    QVERIFY(logic);
    QCOMPARE(logic->payloads(), QList<QByteArray>{answer(32)});

    // A key report goes to the logic; a disconnect reaches the window.
    const QByteArray key7 = QByteArray::fromHex("0a0000000007").leftJustified(32, '\0');
    notify(address, key7);
    QVERIFY(logic->waitForPayload(key7));
    QVERIFY(!RunEnv::bleKeyPressed);
    QMetaObject::invokeMethod(plugin(), "dropLink", Q_ARG(QString, deviceId(address)));
    QTRY_COMPARE(m_window.removed, QStringList{key});
}

// The plug-in announces a disconnect on its thread; another path (a rescan's removal, the quit)
// deletes the context before the window gets it. The window is handed only a living context.
void TestBlueToothMonitor::disconnectAfterTheContextWent()
{
    const QString address = QStringLiteral("e4:5f:01:aa:bb:0d");
    const QString key = keyOf(QStringLiteral("Leaving Mouse"), address);
    addPeripheral(QStringLiteral("Leaving Mouse"), address, answer(32));
    scan();
    QTRY_COMPARE(m_window.added.size(), 1);
    DeviceContext *context = m_window.added.first();
    // Returns once the plug-in's thread has announced the disconnect.
    QMetaObject::invokeMethod(plugin(), "dropLink", Q_ARG(QString, deviceId(address)));
    LogCapture log;
    m_window.removeDevice(context);
    QTRY_COMPARE(log.linesWith(QStringLiteral("the device is gone already")).size(), 1);
    QCOMPARE(m_window.removed, QStringList{key});
}

void TestBlueToothMonitor::firmwareCheck_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("version"); // -1: no check
    QTest::newRow("byte 8 is C8") << answer(32) << 200;
    QTest::newRow("byte 8 is 05, 9 bytes") << answer(9, 0x05) << 5;
    QTest::newRow("8 bytes") << answer(8) << -1;
}

void TestBlueToothMonitor::firmwareCheck()
{
    QFETCH(QByteArray, first);
    QFETCH(int, version);
    // Checks that earlier tests started are out of the way.
    settleFirmwareChecks();
    m_server.reset();
    const QString address = QStringLiteral("e4:5f:01:aa:bb:04");
    const QString key = keyOf(QStringLiteral("Firmware Mouse"), address);
    addPeripheral(QStringLiteral("Firmware Mouse"), address, first);
    scan();
    QTRY_VERIFY(logicOf(key));
    // Later reports, also long ones, ask nothing.
    notify(address, answer(32, 0x10));
    notify(address, answer(40, 0x11));
    QTRY_COMPARE(logicOf(key)->payloads().size(), 3);
    settleFirmwareChecks();
    QStringList versions;
    for (const FakeHttpRequest &request : firmwareRequests(m_server)) {
        const QUrlQuery query = request.queryItems();
        const int model = query.queryItemValue(QStringLiteral("model")).toInt();
        if (model < 90000 || model >= 91000)
            versions << query.queryItemValue(QStringLiteral("firmwareVersion"));
    }
    QCOMPARE(versions, version < 0 ? QStringList{} : QStringList{QString::number(version)});
}

void TestBlueToothMonitor::devicesHearOnlyTheirOwn()
{
    const QString first = QStringLiteral("e4:5f:01:aa:bb:05");
    const QString second = QStringLiteral("e4:5f:01:aa:bb:06");
    addPeripheral(QStringLiteral("First Mouse"), first, answer(32));
    addPeripheral(QStringLiteral("Second Mouse"), second, answer(32));
    scan();
    QTRY_VERIFY(logicOf(keyOf(QStringLiteral("First Mouse"), first)));
    QTRY_VERIFY(logicOf(keyOf(QStringLiteral("Second Mouse"), second)));
    RecordingDeviceLogic *firstLogic = logicOf(keyOf(QStringLiteral("First Mouse"), first));
    RecordingDeviceLogic *secondLogic = logicOf(keyOf(QStringLiteral("Second Mouse"), second));
    const QByteArray toFirst = QByteArray::fromHex("0a0100000001").leftJustified(32, '\0');
    const QByteArray toSecond = QByteArray::fromHex("0a0100000002").leftJustified(32, '\0');
    notify(first, toFirst);
    notify(second, toSecond);
    QVERIFY(secondLogic->waitForPayload(toSecond));
    QVERIFY(firstLogic->waitForPayload(toFirst));
    QCOMPARE(firstLogic->payloads(), (QList<QByteArray>{answer(32), toFirst}));
    QCOMPARE(secondLogic->payloads(), (QList<QByteArray>{answer(32), toSecond}));
}

void TestBlueToothMonitor::notificationsFromThePluginThreadKeepTheirOrder()
{
    const QString address = QStringLiteral("e4:5f:01:aa:bb:08");
    addPeripheral(QStringLiteral("Busy Mouse"), address, answer(32));
    scan();
    QTRY_VERIFY(logicOf(keyOf(QStringLiteral("Busy Mouse"), address)));
    RecordingDeviceLogic *logic = logicOf(keyOf(QStringLiteral("Busy Mouse"), address));
    WinRtBleDevice device;
    device.id = deviceId(address);
    device.name = QStringLiteral("Busy Mouse");
    // From a thread of the plug-in's own, as fast as it can: every report arrives, in order.
    QList<QByteArray> sent{answer(32)};
    for (int i = 0; i < 500; ++i)
        sent << QByteArray::fromHex("0a01000000")
                    .append(char(i % 251))
                    .append(char(i / 251))
                    .leftJustified(32, '\0');
    std::thread producer([&] {
        for (int i = 1; i < sent.size(); ++i)
            emit plugin()->onReceiveBleData(device, sent.at(i));
    });
    producer.join();
    QVERIFY(logic->waitForPayload(sent.last()));
    QCOMPARE(logic->payloads(), sent);
}

void TestBlueToothMonitor::unansweredDeviceIsReleased_data()
{
    QTest::addColumn<bool>("rescan"); // false: the device disconnects
    QTest::newRow("disconnect") << false;
    QTest::newRow("rescan") << true;
}

void TestBlueToothMonitor::unansweredDeviceIsReleased()
{
    QFETCH(bool, rescan);
    const QString address = QStringLiteral("e4:5f:01:aa:bb:07");
    const QString key = keyOf(QStringLiteral("Silent Mouse"), address);
    addPeripheral(QStringLiteral("Silent Mouse"), address);
    scan();
    QTRY_VERIFY(RunEnv::listenersCopy().contains(key));
    QPointer<IDeviceListener> first(RunEnv::listenersCopy().value(key));
    QSignalSpy deletions(BlueToothMonitor::getInstance(), &BlueToothMonitor::deleteDevice);
    if (rescan) {
        scan();
        QTRY_VERIFY(RunEnv::listenersCopy().value(key) != first.data());
        QVERIFY(RunEnv::listenersCopy().value(key));
    } else {
        QMetaObject::invokeMethod(plugin(), "dropLink", Q_ARG(QString, deviceId(address)));
        QTRY_VERIFY(!RunEnv::listenersCopy().contains(key));
        QVERIFY(!RunEnv::deviceTagsCopy().contains(key));
    }
    QTRY_VERIFY(first.isNull());
    QCOMPARE(deletions.size(), 0);
    QVERIFY(m_window.removed.isEmpty());
}

void TestBlueToothMonitor::notificationsAreSorted_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ownDevice");
    QTest::addColumn<QList<QByteArray>>("rowData");
    QTest::addColumn<bool>("multiCode");
    QTest::addColumn<QList<QByteArray>>("payloads");

    const QByteArray sbc = QByteArray::fromHex("9c").leftJustified(70, '\x21');
    // Audio goes on whole: the device stream reassembles its frames.
    QTest::newRow("70 bytes of SBC") << sbc << true << QList<QByteArray>{sbc} << false << QList<QByteArray>{};
    QTest::newRow("20 bytes of SBC") << sbc.left(20) << true << QList<QByteArray>{sbc.left(20)} << false
                                     << QList<QByteArray>{};
    const QByteArray multi = QByteArray::fromHex("0aff0102").leftJustified(20, '\x03');
    QTest::newRow("20-byte MultiCode") << multi << true << QList<QByteArray>{} << true << QList<QByteArray>{};
    const QByteArray msbc = QByteArray::fromHex("ad000001").leftJustified(57, '\x05');
    QTest::newRow("mSBC frame") << msbc << true << QList<QByteArray>{msbc} << false << QList<QByteArray>{};
    const QByteArray report20 = QByteArray::fromHex("0a0100000007").leftJustified(20, '\0');
    QTest::newRow("20-byte report is audio")
        << report20 << true << QList<QByteArray>{report20} << false << QList<QByteArray>{};
    const QByteArray block = QByteArray::fromHex("0a01").leftJustified(128, '\x07');
    QTest::newRow("128-byte block") << block << true << QList<QByteArray>{block} << false
                                    << QList<QByteArray>{};
    QTest::newRow("empty report") << QByteArray::fromHex("0a0000000000ffff") << true << QList<QByteArray>{}
                                  << false << QList<QByteArray>{};
    QTest::newRow("0B report") << QByteArray::fromHex("0b0100000007") << true << QList<QByteArray>{} << false
                               << QList<QByteArray>{};
    QTest::newRow("empty") << QByteArray() << true << QList<QByteArray>{} << false << QList<QByteArray>{};
    const QByteArray key = QByteArray::fromHex("0a0100000007").leftJustified(32, '\0');
    QTest::newRow("device report") << key << true << QList<QByteArray>{} << false << QList<QByteArray>{key};
    QTest::newRow("short report padded")
        << QByteArray::fromHex("0a01000000") << true << QList<QByteArray>{} << false
        << QList<QByteArray>{QByteArray::fromHex("0a01").leftJustified(32, '\0')};
    QTest::newRow("long report cut") << key + QByteArray(8, '\x09') << true << QList<QByteArray>{} << false
                                     << QList<QByteArray>{key};
    QTest::newRow("another device's") << key << false << QList<QByteArray>{} << false << QList<QByteArray>{};
}

void TestBlueToothMonitor::notificationsAreSorted()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, ownDevice);
    QFETCH(QList<QByteArray>, rowData);
    QFETCH(bool, multiCode);
    QFETCH(QList<QByteArray>, payloads);

    DeviceContext context;
    context.device = new DeviceHardwareInfo;
    context.device->bleDevice.id = deviceId(QStringLiteral("e4:5f:01:aa:bb:08"));
    context.device->bleDevice.name = QStringLiteral("Sorting Mouse");
    auto *logic = new RecordingDeviceLogic(&context);
    context.logic = logic;
    auto *listener = qobject_cast<WinRtBleListener *>(mouseFactory()->createListener(&context));
    QVERIFY(listener);
    context.listener = listener;
    ListenerSignals emitted(listener);

    WinRtBleDevice from = context.device->bleDevice;
    if (!ownDevice)
        from.id = deviceId(QStringLiteral("e4:5f:01:aa:bb:09"));
    listener->onReceiveBleData(from, data);
    QCoreApplication::processEvents(); // the collector's queued signals

    QCOMPARE(emitted.rowData, rowData);
    QCOMPARE(context.device->multiCode, multiCode ? data : QByteArray());
    QCOMPARE(emitted.statusCodes.size(), multiCode ? 1 : 0);
    QCOMPARE(logic->payloads(), payloads);
}

void TestBlueToothMonitor::voiceFramesAreReassembled_data()
{
    QTest::addColumn<bool>("msbc");
    QTest::addColumn<int>("garbageAfter"); // the frame after which garbage comes; -1: none
    QTest::addColumn<int>("lost");         // the notification that never arrives; -1: none
    // 34-byte SBC frames and 57-byte mSBC frames: 20-byte notifications cut some headers.
    QTest::newRow("SBC, cuts inside headers") << false << -1 << -1;
    QTest::newRow("mSBC, cuts inside headers") << true << -1 << -1;
    QTest::newRow("SBC, garbage between frames") << false << 5 << -1;
    QTest::newRow("mSBC, garbage between frames") << true << 5 << -1;
    QTest::newRow("SBC, a lost notification") << false << -1 << 11;
    QTest::newRow("mSBC, a lost notification") << true << -1 << 11;
}

// Speech as the device sends it over Bluetooth LE: encoded frames in 20-byte notifications.
void TestBlueToothMonitor::voiceFramesAreReassembled()
{
    QFETCH(bool, msbc);
    QFETCH(int, garbageAfter);
    QFETCH(int, lost);
    if (!sbcToolsAvailable() || !espeakAvailable())
        QSKIP("needs sox, sbc-tools and espeak-ng");
    const QByteArray speech = espeakSpeech(QStringLiteral("Every word reaches the recogniser."));
    QVERIFY(!speech.isEmpty());
    const int frameLength = msbc ? 57 : 34;
    const QStringList encoding =
        msbc ? QStringList{QStringLiteral("-m")} : QStringList{"-s", "8", "-B", "16", "-b", "13"};
    QList<QByteArray> frames = splitFrames(sbcEncode(speech, encoding), frameLength);
    // Whole notifications only: 10 SBC or 20 mSBC frames fill a whole number of them.
    frames = frames.mid(0, frames.size() / 20 * 20);
    QVERIFY(frames.size() >= 40);
    const QByteArray reference = sbcDecode(frames.join(), msbc);
    const int framePcm = reference.size() / frames.size();

    QByteArray stream;
    for (int i = 0; i < frames.size(); ++i) {
        stream += frames[i];
        // No sync byte but one that looks like a frame's start and fails its check.
        if (i == garbageAfter)
            stream += QByteArray::fromHex("9c310c55").leftJustified(20, '\x55');
    }
    QList<QByteArray> notifications;
    for (int at = 0; at < stream.size(); at += 20)
        notifications << stream.mid(at, 20);

    const QString address = QStringLiteral("e4:5f:01:aa:bb:0d");
    addPeripheral(QStringLiteral("BLE Voice"), address, answer(32));
    scan();
    QTRY_COMPARE(m_window.added.size(), 1);
    DeviceContext *context = m_window.added.first();
    auto *logic = qobject_cast<RecordingDeviceLogic *>(context->logic);
    QVERIFY(logic);
    RowDataRecordDevice source;
    RecordedBlocks blocks;
    source.setRecordCallback(&blocks);
    connect(context->listener, &IDeviceListener::notifyRowdata, &source, &RowDataRecordDevice::onSbcData);
    LogCapture log;
    source.start();
    for (int i = 0; i < notifications.size(); ++i)
        if (i != lost)
            notify(address, notifications[i]);
    // Notifications arrive in order: once the key report is in, so is all audio before it.
    const QByteArray key = QByteArray::fromHex("0a0000000007").leftJustified(32, '\0');
    notify(address, key);
    QVERIFY(logic->waitForPayload(key));
    source.stop();
    const QByteArray pcm = blocks.joined();
    const QStringList skipped =
        log.linesAt(QsLogging::WarnLevel, QStringLiteral("bytes outside whole frames skipped"));
    if (lost < 0) {
        QCOMPARE(pcm, reference);
        QCOMPARE(skipped.size(), garbageAfter < 0 ? 0 : 1);
        return;
    }
    // The frames the lost bytes touched are gone or garbled; the stream resynchronises, and two
    // frames later the decoder's history is whole again.
    const int firstTouched = lost * 20 / frameLength;
    const int lastTouched = (lost * 20 + 19) / frameLength;
    const int tail = (frames.size() - lastTouched - 3) * framePcm;
    QVERIFY(tail > 0);
    QVERIFY(pcm.size() <= reference.size());
    QCOMPARE(pcm.left(firstTouched * framePcm), reference.left(firstTouched * framePcm));
    QCOMPARE(pcm.right(tail), reference.right(tail));
    QCOMPARE(skipped.size(), 1);
}

void TestBlueToothMonitor::dumpTakesReports()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("dump.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream stream(&file);
    DeviceContext context;
    WinRtBleDevice ble;
    ble.id = deviceId(QStringLiteral("e4:5f:01:aa:bb:0b"));
    ble.name = QStringLiteral("Dumped Mouse");
    context.device = new DeviceHardwareInfo(ble);
    context.device->key = BlueToothMonitor::deviceKey(ble);
    context.device->uuid = kService;
    auto *listener = new WinRtBleListener(&context);
    context.listener = listener;
    RunEnv::blueToothDumpFile = &file;
    RunEnv::blueToothDumpStream = &stream;
    listener->onReceiveBleData(ble, answer(32));
    RunEnv::blueToothDumpStream = nullptr;
    RunEnv::blueToothDumpFile = nullptr;
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("(*)3-> 蓝牙设备响应： ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" model(型号) 67")), qPrintable(text));
    QVERIFY(!context.logic);
    QVERIFY(RunEnv::devicesCopy().isEmpty());
}

void TestBlueToothMonitor::commandFrames_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("frame"); // empty: nothing written
    QTest::addColumn<QString>("logLine");
    QTest::newRow("refresh") << "refresh"
                             << "0a04a00000"
                             << "BlueToothListener::refresh()";
    QTest::newRow("paste") << "paste"
                           << "0a04a10119"
                           << "BlueToothListener::paste()";
    QTest::newRow("enter") << "enter"
                           << "0a04a10028"
                           << "WinRtBleListener::enter()";
    QTest::newRow("scale on") << "scale"
                              << "0a03c201"
                              << "BlueToothListener::scale() 0a03c201";
    QTest::newRow("edge off") << "edge"
                              << "0a03c400"
                              << "BlueToothListener::edge() 0a03c400";
    QTest::newRow("smooth on") << "smooth"
                               << "0a03c301"
                               << "BlueToothListener::smooth() 0a03c301";
    QTest::newRow("left swing 05") << "fingerLeftSwing"
                                   << "0a03c005"
                                   << "BlueToothListener::fingerLeftSwing() 0a03c005";
    QTest::newRow("right swing 05") << "fingerRightSwing"
                                    << "0a03c105"
                                    << "BlueToothListener::fingerRightSwing() 0a03c105";
    QTest::newRow("os report") << "osReport"
                               << "0a03c502"
                               << "BlueToothListener::osReport() 0a03c502";
    QTest::newRow("24 with 05") << "writeCommand24"
                                << "0a032405"
                                << "write buf: 0a032405";
    QTest::newRow("2700") << "writeCommand2700"
                          << "0a032700"
                          << "write buf: 0a032700";
    QTest::newRow("2700 after a MultiCode answer") << "writeCommand2700 after MultiCode"
                                                   << ""
                                                   << "";
}

void TestBlueToothMonitor::commandFrames()
{
    QFETCH(QString, command);
    QFETCH(QString, frame);
    QFETCH(QString, logLine);
    // A device the plug-in has set up, which never answers.
    const QString address = QStringLiteral("e4:5f:01:aa:bb:0a");
    const QString key = keyOf(QStringLiteral("Command Mouse"), address);
    const QString prefix = deviceId(address) + QLatin1Char(' ');
    const int before = pluginWrites().filter(prefix).size();
    addPeripheral(QStringLiteral("Command Mouse"), address);
    scan();
    QTRY_VERIFY(RunEnv::listenersCopy().contains(key));
    IDeviceListener *listener = RunEnv::listenersCopy().value(key);
    QTRY_COMPARE(pluginWrites().filter(prefix).size(), before + 1);
    QCOMPARE(pluginWrites().filter(prefix).last(), prefix + QStringLiteral("0a04a00000"));
    if (command.endsWith(QLatin1String("after MultiCode"))) {
        notify(address, QByteArray::fromHex("0aff0102"));
        QTRY_COMPARE(m_window.statusCodes.size(), 1);
    }

    LogCapture log(QsLogging::DebugLevel);
    const QMap<QString, std::function<void()>> commands{
        {QStringLiteral("refresh"), [listener] { listener->refresh(); }},
        {QStringLiteral("paste"), [listener] { listener->paste(); }},
        {QStringLiteral("enter"), [listener] { listener->enter(); }},
        {QStringLiteral("scale"), [listener] { listener->scale(true); }},
        {QStringLiteral("edge"), [listener] { listener->edge(false); }},
        {QStringLiteral("smooth"), [listener] { listener->smooth(true); }},
        {QStringLiteral("fingerLeftSwing"), [listener] { listener->fingerLeftSwing(0x105); }},
        {QStringLiteral("fingerRightSwing"), [listener] { listener->fingerRightSwing(5); }},
        {QStringLiteral("osReport"), [listener] { listener->osReport(); }},
        {QStringLiteral("writeCommand24"), [listener] { listener->writeCommand24(5); }},
        {QStringLiteral("writeCommand2700"), [listener] { listener->writeCommand2700(); }},
        {QStringLiteral("writeCommand2700 after MultiCode"), [listener] { listener->writeCommand2700(); }},
    };
    QVERIFY(commands.contains(command));
    commands.value(command)();
    if (frame.isEmpty()) {
        // Answered from the record at once, nothing sent: a later refresh is the next write.
        QCOMPARE(m_window.statusCodes.size(), 2);
        QCOMPARE(m_window.statusCodes.last().second, int(SC_MultiCode));
        QCOMPARE(listener->context()->device->multiCode, QByteArray::fromHex("0aff0102"));
        listener->refresh();
        QTRY_COMPARE(pluginWrites().filter(prefix).size(), before + 2);
        QCOMPARE(pluginWrites().filter(prefix).last(), prefix + QStringLiteral("0a04a00000"));
        return;
    }
    QTRY_COMPARE(pluginWrites().filter(prefix).size(), before + 2);
    QCOMPARE(pluginWrites().filter(prefix).last(), prefix + frame);
    QCOMPARE(log.linesAt(QsLogging::DebugLevel, logLine).size(), 1);
}

KELVARIN_TEST_MAIN(TestBlueToothMonitor)
#include "tst_app_bluetooth_monitor.moc"
