#include "LogCapture.h"
#include "TestMain.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "orm/data/AudioRecordVO.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// A listener that keeps what the logic writes and asks of it.
class RecordingListener : public IDeviceListener
{
public:
    explicit RecordingListener(DeviceContext *context) : IDeviceListener(context) {}
    void startListen() override {}
    void stopListen() override {}
    void write(const QByteArray &frame) override
    {
        QMutexLocker lock(&mutex);
        writes << frame.toHex();
    }
    void refresh() override { ++refreshes; }

    QMutex mutex;
    QList<QByteArray> writes;
    int refreshes = 0;
};

// One mouse: context, hardware record, settings from the logic, a recording listener.
struct Mouse
{
    explicit Mouse(int model)
    {
        context.device = new DeviceHardwareInfo();
        context.device->model = model;
        context.device->manufacturer = QStringLiteral("Other");
        context.device->serialNumber = QStringLiteral("SN1");
        logic = new MouseDevice(&context);
        context.logic = logic;
        setting.reset(static_cast<MouseSetting *>(logic->createSetting()));
        context.setting = setting.get();
        listener = new RecordingListener(&context);
        context.listener = listener;
    }

    // A device report with the key in byte 5 and the status bytes given.
    void report(int key, int sensor = 0, int dpiCode = 0, int battery = 80)
    {
        unsigned char data[32] = {};
        data[3] = static_cast<unsigned char>(battery);
        data[4] = static_cast<unsigned char>(dpiCode);
        data[5] = static_cast<unsigned char>(key);
        data[7] = static_cast<unsigned char>(sensor);
        logic->handleData(data, 32);
    }

    std::unique_ptr<MouseSetting> setting;
    DeviceContext context;
    MouseDevice *logic = nullptr;
    RecordingListener *listener = nullptr;
};

// The requests a spy on invokeFunction saw, as "type,flags,message".
QStringList requests(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &call : spy) {
        list << QStringLiteral("%1,%2,%3")
                    .arg(call.at(0).value<KelvarinActionType>())
                    .arg(int(call.at(1).value<KelvarinFunctionFlags>()), 0, 16)
                    .arg(call.at(2).toString());
    }
    return list;
}

// Waits for the long-press decision: the spy's count grows.
constexpr int WaitLongPress = -1;

} // namespace

class MouseDeviceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keys_data();
    void keys();
    void longPressAroundDecision_data();
    void longPressAroundDecision();
    void settingsOfNewMouse();
    void recordProduct();
    void mKeyCycle();
    void mKeyCycleEmptyList();
    void keyboardShortcuts();
    void combineKeyWritesIndicator();
    void statusReportSetsDpiOnce();
    void statusReportKeepsStatus();
    void serialNumberReadDuringReports_data();
    void serialNumberReadDuringReports();
    void dpiCommands();
    void setDpiBeforeReport();
    void settingChanged();
    void factoryCreatesMouseDevice();
};

void MouseDeviceTest::initTestCase()
{
    DeviceEnums::registerMetaTypes();
    DeiveStatus::registerMetaTypes();
}

void MouseDeviceTest::keys_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("voiceShort");
    QTest::addColumn<int>("mFunction");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("expected");
    // Key functions of every row: AI long 16, AI short 9, voice long 7, translation short 10,
    // M short 19.
    QTest::newRow("short press (model 18): AI short")
        << 18 << 7 << 7 << QList<int>{0x27, 0x28} << QStringList{"9,2,M Start"};
    QTest::newRow("long press held past the threshold (model 18)")
        << 18 << 7 << 7 << QList<int>{0x27, WaitLongPress, 0x28}
        << QStringList{"16,1,Start AI Typing", "16,2,Stop AI Typing"};
    QTest::newRow("model 19: AI short dropped while M runs translation typing")
        << 19 << 7 << 8 << QList<int>{0x41} << QStringList{};
    QTest::newRow("model 19: AI short as M release otherwise")
        << 19 << 7 << 21 << QList<int>{0x41} << QStringList{"21,2,M Stop"};
    QTest::newRow("model 1056: 0x21 kept")
        << 1056 << 7 << 7 << QList<int>{0x21} << QStringList{"7,1,Start Typing"};
    QTest::newRow("model 1056: 0x27 as AI long start")
        << 1056 << 7 << 7 << QList<int>{0x27} << QStringList{"16,1,Start AI Typing"};
    QTest::newRow("model 265: 0x42 as AI short")
        << 265 << 7 << 7 << QList<int>{0x42} << QStringList{"9,2,M Start"};
    QTest::newRow("model 265: 0x41 as M short")
        << 265 << 7 << 7 << QList<int>{0x41} << QStringList{"19,2,M Stop"};
    QTest::newRow("model 280: 0x23 as M long start")
        << 280 << 7 << 7 << QList<int>{0x23} << QStringList{"7,1,M Start"};
    QTest::newRow("voice short 1007 asks for typing")
        << 7 << 1007 << 7 << QList<int>{0x31, 0x32} << QStringList{"7,1,Start Typing", "7,2,Stop Typing"};
    QTest::newRow("voice short chat with both subtitle windows")
        << 7 << 22 << 7 << QList<int>{0x31, 0x32} << QStringList{"22,71,Start Chating", "22,2,Stop Chating"};
    QTest::newRow("translation short") << 7 << 7 << 7 << QList<int>{0x42} << QStringList{"10,2,M Start"};
    QTest::newRow("key info") << 7 << 7 << 7 << QList<int>{0x1d} << QStringList{"35,2,0x1d"};
    QTest::newRow("unknown key") << 7 << 7 << 7 << QList<int>{0x55} << QStringList{};
}

void MouseDeviceTest::keys()
{
    QFETCH(int, model);
    QFETCH(int, voiceShort);
    QFETCH(int, mFunction);
    QFETCH(QList<int>, keys);
    Mouse mouse(model);
    mouse.setting->aiKeyLong_function = 16;
    mouse.setting->aiKeyShort_function = 9;
    mouse.setting->voiceKeyLong_function = 7;
    mouse.setting->voiceKeyShort_function = voiceShort;
    mouse.setting->trKeyShort_function = 10;
    mouse.setting->mKey_function = mFunction;
    mouse.setting->mKey_functionIndex = -1; // the M functions of the setting, not of the list
    mouse.setting->mKeyShort_function = 19;
    // A press is short when its release comes before the long-press decision: rows that do not
    // wait for the decision put it out of reach, however slowly the reports follow each other.
    if (!keys.contains(WaitLongPress))
        mouse.logic->setLongPressInterval(std::numeric_limits<int>::max());
    QSignalSpy spy(mouse.logic, &IDeviceLogic::invokeFunction);
    for (int key : keys) {
        if (key == WaitLongPress) {
            const int before = spy.count();
            QTRY_VERIFY_WITH_TIMEOUT(spy.count() > before, 10000);
        } else {
            mouse.report(key);
        }
    }
    QTEST(requests(spy), "expected");
}

void MouseDeviceTest::longPressAroundDecision_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("holdFromUs");
    QTest::addColumn<int>("holdToUs");
    // The decision is shortened to 4 ms; the holds end around it.
    QTest::newRow("model 18, releases straddling the decision") << 18 << 3000 << 5000;
    QTest::newRow("model 18, releases just after the decision") << 18 << 4000 << 4600;
    QTest::newRow("model 19, releases straddling the decision") << 19 << 3000 << 5000;
}

void MouseDeviceTest::longPressAroundDecision()
{
    QFETCH(int, model);
    QFETCH(int, holdFromUs);
    QFETCH(int, holdToUs);
    Mouse mouse(model);
    mouse.setting->aiKeyLong_function = 16;
    mouse.setting->aiKeyShort_function = 9;
    mouse.logic->setLongPressInterval(4);
    QMutex mutex;
    QStringList seen;
    connect(
        mouse.logic, &IDeviceLogic::invokeFunction, mouse.logic,
        [&](KelvarinActionType type, KelvarinFunctionFlags flags, const QString &) {
            QMutexLocker lock(&mutex);
            seen << QStringLiteral("%1,%2").arg(int(type)).arg(int(flags));
        },
        Qt::DirectConnection);

    // Press and release come from a thread of their own, as from a HID reader. A loaded
    // machine stretches every sleep: the presses stop at the time budget.
    std::unique_ptr<QThread> reader(QThread::create([&] {
        QRandomGenerator random(model);
        const QDeadlineTimer budget(20000);
        for (int i = 0; i < 400 && !budget.hasExpired(); ++i) {
            mouse.report(0x27);
            QThread::usleep(random.bounded(holdFromUs, holdToUs));
            mouse.report(0x28);
            QThread::usleep(2000);
        }
    }));
    reader->start();
    QVERIFY(reader->wait());

    // Every long start has exactly one stop after it; nothing else comes between them.
    const auto verdict = [&] {
        QMutexLocker lock(&mutex);
        bool open = false;
        int starts = 0;
        for (const QString &request : seen) {
            if (request == QLatin1String("16,1")) {
                if (open)
                    return QStringLiteral("start without stop");
                open = true;
                ++starts;
            } else if (request == QLatin1String("16,2")) {
                if (!open)
                    return QStringLiteral("lone stop");
                open = false;
            } else if (request != QLatin1String("9,2") || open) {
                return QString(QStringLiteral("unexpected ") + request);
            }
        }
        return open ? QStringLiteral("start without stop") : QStringLiteral("paired %1").arg(starts > 0);
    };
    QTRY_COMPARE_WITH_TIMEOUT(verdict(), QStringLiteral("paired 1"), 10000);
}

void MouseDeviceTest::settingsOfNewMouse()
{
    // This system is not Windows 11: typing goes out by the mode of that branch.
    Mouse mouse(280);
    QCOMPARE(mouse.setting->asr_typingOutputMode, 2);
    QVERIFY(!mouse.setting->isWin11);
    QCOMPARE(mouse.setting->mKey_function, 7);
    QCOMPARE(mouse.setting->mKey_functions, QStringLiteral("7,8,16;21"));
    QVERIFY(!mouse.setting->mKey_url.isEmpty());
    QVERIFY(!mouse.setting->mKey_searchEngine.isEmpty());
    QCOMPARE(Mouse(7).setting->mKey_functions, QStringLiteral("7,8,16;11"));
}

// A recording's product kind: the mouse's own word at stage 0.
void MouseDeviceTest::recordProduct()
{
    Mouse mouse(280);
    AudioRecordVO record;
    QVERIFY(mouse.logic->fillRecordProduct(1, &record));
    QVERIFY(record.productname.isEmpty());
    QVERIFY(mouse.logic->fillRecordProduct(0, &record));
    QCOMPARE(record.productname, QStringLiteral("翻页笔"));
    QVERIFY(!mouse.logic->fillRecordProduct(0, nullptr));
}

void MouseDeviceTest::mKeyCycle()
{
    Mouse mouse(7);
    qint64 now = 1700000000000;
    mouse.logic->setClock([&now] { return now; });
    mouse.setting->mKey_functions = QStringLiteral("7,8,16");
    mouse.setting->mKey_functionIndex = 0;
    QSignalSpy spy(mouse.logic, &IDeviceLogic::invokeFunction);
    mouse.report(0x72);
    now += 499;
    mouse.report(0x72); // the repeat within 500 ms steps back
    QCOMPARE(mouse.setting->mKey_functionIndex, 2);
    now += 100;
    mouse.report(0x72);
    QCOMPARE(mouse.setting->mKey_functionIndex, 1);
    now += 500;
    mouse.report(0x72); // a repeat 500 ms later does not
    QCOMPARE(mouse.setting->mKey_functionIndex, 1);
    QCOMPARE(requests(spy), QStringList({"5,1,M Key clicked", "5,1,M Key clicked"}));

    now += 1000;
    mouse.report(0x71);
    now += 100;
    mouse.report(0x71);
    QCOMPARE(mouse.setting->mKey_functionIndex, 2);
}

void MouseDeviceTest::mKeyCycleEmptyList()
{
    Mouse mouse(7);
    mouse.setting->mKey_functions.clear();
    mouse.setting->mKey_functionIndex = 1;
    QSignalSpy spy(mouse.logic, &IDeviceLogic::invokeFunction);
    KelvarinTest::LogCapture log;
    mouse.report(0x71);
    mouse.report(0x71);
    QCOMPARE(mouse.setting->mKey_functionIndex, 1);
    QCOMPARE(requests(spy), QStringList({"5,10000,没有设置常用功能, 无法切换，请设置后再尝试!"}));
    QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("没有自定义常用功能, 无法切换!")).size(), 1);
}

void MouseDeviceTest::keyboardShortcuts()
{
    Mouse mouse(7);
    QSignalSpy spy(mouse.logic, &IDeviceLogic::invokeFunction);
    IDeviceLogic::DeviceKeyEvent f2;
    f2.clickCount = 1;
    f2.key = 0x71; // virtual key F2
    f2.source = 1;
    mouse.logic->resolveKey(f2);
    mouse.logic->resolveKey(f2);
    QCOMPARE(requests(spy), QStringList({"7,1,Start Typing", "7,2,Stop Typing"}));

    // An empty typing shortcut catches no key: F12 still reaches translation typing.
    spy.clear();
    mouse.setting->shortcut_typing.clear();
    IDeviceLogic::DeviceKeyEvent f12 = f2;
    f12.key = 0x7B;
    f12.pressStatus = IDeviceLogic::Press_On;
    mouse.logic->resolveKey(f12);
    mouse.logic->resolveKey(f2);
    QCOMPARE(requests(spy), QStringList({"8,1,Start Translation Typing"}));

    // Keys outside the table and device keys of the hook path are ignored.
    spy.clear();
    IDeviceLogic::DeviceKeyEvent other = f2;
    other.key = 0x41;
    mouse.logic->resolveKey(other);
    QVERIFY(spy.isEmpty());

    // Ctrl+B stops the search like Ctrl+Alt+Shift+B.
    IDeviceLogic::DeviceKeyEvent ctrlB = f2;
    ctrlB.key = Qt::Key_B;
    ctrlB.modifiers = Qt::ControlModifier;
    QVERIFY(mouse.logic->resolveSystemKey(ctrlB));
    IDeviceLogic::DeviceKeyEvent combo = ctrlB;
    combo.key = Qt::Key_Z;
    combo.modifiers = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier;
    QVERIFY(mouse.logic->resolveSystemKey(combo));
    QCOMPARE(requests(spy), QStringList({"16,2,Stop Search", "7,1,Start Typing"}));
}

void MouseDeviceTest::combineKeyWritesIndicator()
{
    Mouse mouse(7);
    QSignalSpy spy(mouse.logic, &IDeviceLogic::invokeFunction);
    IDeviceLogic::DeviceKeyEvent event;
    event.clickCount = 1;
    event.source = 1;
    event.modifiers = Qt::ControlModifier;
    event.key = Qt::Key_3;
    QVERIFY(mouse.logic->handleCombineKey(event));
    event.key = Qt::Key_1;
    QVERIFY(mouse.logic->handleCombineKey(event));
    event.key = Qt::Key_3;
    QVERIFY(mouse.logic->handleCombineKey(event));
    QCOMPARE(requests(spy), QStringList({"7,1,Start Typing"}));
    QCOMPARE(mouse.listener->writes, QList<QByteArray>({"0a032400", "0a032401", "0a032401"}));
}

void MouseDeviceTest::statusReportSetsDpiOnce()
{
    Mouse mouse(7);
    QSignalSpy dpi(mouse.logic, &MouseDevice::currentDpiChanged);
    mouse.report(0, 10, 63);
    mouse.report(0, 10, 63);
    QCOMPARE(dpi.count(), 1);
    QCOMPARE(dpi.first(), QList<QVariant>({2, 2400}));
    QCOMPARE(mouse.logic->currentDpi(), 2400);
    QCOMPARE(mouse.logic->dpiList(), QList<QString>({"800", "1600", "2400", "3200", "5000"}));

    // The list stays that of the first sensor; a step change is told again.
    mouse.report(0, 6, 30);
    QCOMPARE(dpi.count(), 1); // index 2 again
    QCOMPARE(mouse.logic->currentDpi(), 1600);
    mouse.report(0, 6, 70);
    QCOMPARE(dpi.count(), 2);
    QCOMPARE(dpi.last(), QList<QVariant>({0, 0}));
    QCOMPARE(mouse.logic->dpiList().size(), 5);

    Mouse none(7);
    QSignalSpy noneDpi(none.logic, &MouseDevice::currentDpiChanged);
    none.report(0, 8, 1);
    none.report(0, 8, 1);
    QCOMPARE(noneDpi.count(), 1);
    QCOMPARE(noneDpi.first(), QList<QVariant>({-1, -1}));
    none.report(0, 10, 63);
    QVERIFY(none.logic->dpiList().isEmpty());
}

void MouseDeviceTest::statusReportKeepsStatus()
{
    Mouse mouse(7);
    QSignalSpy notify(mouse.logic, &IDeviceLogic::notifyChange);
    mouse.report(0, 10, 42, 55);
    QCOMPARE(notify.count(), 1);
    QCOMPARE(notify.first().at(0).value<NotifyType>(), NT_DeviceStatus);
    const DeiveStatus status = mouse.logic->deviceStatus();
    QCOMPARE(status.battery, 55);
    QCOMPARE(status.usb, 1);
    QCOMPARE(status.blueTooth, -1);
    QCOMPARE(status.dpi, 1600);
    QCOMPARE(status.dpiIndex, 1);
    QCOMPARE(status.ic, 10);
    // Same battery and connection: no change to tell.
    mouse.report(0, 10, 63, 55);
    QCOMPARE(notify.count(), 1);
    QCOMPARE(mouse.logic->deviceStatus().dpi, 2400);

    // A report too short for the status is logged and changes nothing.
    KelvarinTest::LogCapture log;
    unsigned char shortReport[6] = {0, 0, 0, 10, 0, 0};
    mouse.logic->onStatusData(shortReport, 6);
    QCOMPARE(mouse.logic->deviceStatus().battery, 55);
    QVERIFY(!log.linesAt(QsLogging::WarnLevel).isEmpty());
}

void MouseDeviceTest::serialNumberReadDuringReports_data()
{
    QTest::addColumn<int>("reader");
    QTest::newRow("serial number copied") << 0;
    QTest::newRow("record as text") << 1;
    QTest::newRow("record copied") << 2;
}

void MouseDeviceTest::serialNumberReadDuringReports()
{
    QFETCH(int, reader);
    Mouse mouse(7);
    DeviceHardwareInfo *device = mouse.context.device;
    // Status reports from the reader thread; each one finds the serial number missing and
    // reads it from bytes 10 to 15.
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> writer(QThread::create([&] {
        unsigned char data[32] = {};
        data[3] = 80;
        data[7] = 10;
        for (int i = 0; i < 3000; ++i) {
            data[10] = static_cast<unsigned char>(1 + i % 200);
            data[12] = static_cast<unsigned char>(i);
            device->serialNumber = QString();
            mouse.logic->onStatusData(data, 32);
        }
        done = true;
    }));
    KelvarinTest::LogCapture log; // keeps the serial-number lines off the console
    writer->start();
    qint64 seen = 0;
    while (!done) {
        switch (reader) {
        case 0: {
            const QString serial = device->serialNumber;
            seen += serial.size();
            break;
        }
        case 1:
            seen += device->toText().size();
            break;
        default:
            seen += DeviceHardwareInfo(*device).key.size() + 1;
            break;
        }
    }
    QVERIFY(writer->wait(60000));
    QVERIFY(seen > 0);
    const QString last = device->serialNumber;
    QVERIFY(last.startsWith(QLatin1String("Vexo")));
}

void MouseDeviceTest::dpiCommands()
{
    Mouse mouse(7);
    mouse.report(0, 1, 0);
    KelvarinTest::LogCapture log;
    mouse.logic->setDpi(1600);
    mouse.logic->setDpi(1500);
    QCOMPARE(mouse.listener->writes, QList<QByteArray>({"0a032204", ""}));
    QCOMPARE(
        log.linesAt(QsLogging::ErrorLevel,
                    QStringLiteral(
                        "The optical IC is not in list, please check! 光电ic不存在或者无法找到对应的dpi数据"))
            .size(),
        1);
    QCOMPARE(mouse.logic->deviceStatus().dpi, 1500);

    mouse.listener->writes.clear();
    mouse.logic->setLight(true);
    mouse.logic->setOpenUrl(false);
    QCOMPARE(mouse.listener->writes, QList<QByteArray>({"0a032101", "0a032300"}));
}

void MouseDeviceTest::setDpiBeforeReport()
{
    Mouse mouse(7);
    mouse.logic->setDpi(1600);
    QCOMPARE(mouse.listener->refreshes, 1);
    QVERIFY(mouse.listener->writes.isEmpty());
    mouse.report(0, 1, 0); // the report the refresh asked for
    QTRY_COMPARE_WITH_TIMEOUT(mouse.listener->writes, QList<QByteArray>({"0a032204"}), 10000);
    QCOMPARE(mouse.listener->refreshes, 1);

    // Without a report the retry finds nothing to do.
    Mouse silent(7);
    silent.logic->setDpi(1600);
    QCOMPARE(silent.listener->refreshes, 1);
    QTest::qWait(1500);
    QVERIFY(silent.listener->writes.isEmpty());
    QCOMPARE(silent.listener->refreshes, 1);
}

void MouseDeviceTest::settingChanged()
{
    Mouse mouse(7);
    mouse.report(0, 1, 0);
    DeiveStatus wanted;
    wanted.dpi = 800;
    wanted.enableOpenUrl = 1;
    wanted.enableLight = 0;
    mouse.logic->onSettingChanged(wanted, QStringLiteral("dpiIndex"));
    mouse.logic->onSettingChanged(wanted, QStringLiteral("OPENURL"));
    mouse.logic->onSettingChanged(wanted, QStringLiteral("enableLight"));
    mouse.logic->onSettingChanged(wanted, QStringLiteral("battery"));
    QCOMPARE(mouse.listener->writes, QList<QByteArray>({"0a032201", "0a032301", "0a032100"}));
}

void MouseDeviceTest::factoryCreatesMouseDevice()
{
    IDeviceFactory *factory = nullptr;
    for (IDeviceFactory *candidate : IDeviceFactory::factoryList()) {
        if (candidate->displayName() == QLatin1String("Mouse Factory"))
            factory = candidate;
    }
    QVERIFY(factory);
    DeviceContext context;
    context.device = new DeviceHardwareInfo();
    context.device->key = QStringLiteral("Maker-AI Mouse-22136-4660");
    context.device->model = 280;
    context.setCatalogueMatch(std::make_shared<ProductInfo>(), std::make_shared<const DeviceIdentifier>());
    factory->createDevice(&context);
    QVERIFY(qobject_cast<MouseDevice *>(context.logic));
    QCOMPARE(context.deviceType, 1);
    // The settings come from the new logic.
    auto *setting = dynamic_cast<MouseSetting *>(context.setting);
    QVERIFY(setting);
    QCOMPARE(setting->mKey_functions, QStringLiteral("7,8,16;21"));
}

KELVARIN_TEST_MAIN(MouseDeviceTest)
#include "tst_app_mousedevice.moc"
