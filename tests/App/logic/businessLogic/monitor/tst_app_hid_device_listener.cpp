#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/common/HidHelper.h"

#include <QElapsedTimer>
#include <QSemaphore>

#include <memory>

using namespace KelvarinTest;

namespace {

const QByteArray kModel67 =
    "\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}]";

// The identification answer of a model 67 device with firmware version 5.
QByteArray identification()
{
    return QByteArray::fromHex("0a01000000000035054012345678 9abc").leftJustified(32, '\0');
}

// A device report carrying the key.
QByteArray keyReport(int key)
{
    QByteArray bytes(32, '\0');
    bytes[0] = 0x0A;
    bytes[1] = 0x02;
    bytes[5] = static_cast<char>(key);
    return bytes;
}

// A system-message listener that counts the live ones.
class CountedListener : public ProbeDeviceListener
{
public:
    explicit CountedListener(DeviceContext *context) : ProbeDeviceListener(context) { ++live; }
    ~CountedListener() override { --live; }
    static std::atomic<int> live;
};
std::atomic<int> CountedListener::live{0};

// One scripted device with its context and listener, as the monitor would make them.
struct Rig
{
    explicit Rig(unsigned short vid = 0x1234, unsigned short pid = 0x5678)
        : device(hid.add({QString(), vid, pid, QString(), 0x100, QStringLiteral("Maker"),
                          QStringLiteral("AI Mouse"), 0xff00}))
    {
        const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
        DeviceHardwareInfo probe(*list.begin());
        HidHelper::instance()->open(&probe);
        context = new DeviceContext();
        context->device = new DeviceHardwareInfo(probe);
        listener = new HidDeviceListener(context);
        listener->setTiming({5, 1, 0, 20});
        context->listener = listener;
        signals_ = std::make_unique<ListenerSignals>(listener);
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::listeners.insert(probe.key, listener);
        RunEnv::deviceTags.insert(probe.key, {});
    }
    ~Rig()
    {
        delete context;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString key() const { return context->device->key; }
    RecordingDeviceLogic *logic() const { return static_cast<RecordingDeviceLogic *>(context->logic); }
    bool waitUntilRecognised() const
    {
        return QTest::qWaitFor([this] { return !signals_->newDevices.isEmpty(); }, 5000);
    }

    FakeHidScope hid;
    FakeHidDevice &device;
    DeviceContext *context = nullptr;
    HidDeviceListener *listener = nullptr;
    std::unique_ptr<ListenerSignals> signals_;
};

} // namespace

class TestHidDeviceListener : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DeviceEnums::registerMetaTypes();
        installRecordingLogic();
    }
    void cleanup() { clearRegistries(); }

    void recognisedByTheRefreshAnswer()
    {
        loadMouseProduct("\"device\":\"Probe\"," + kModel67);
        Rig rig;
        rig.device.replyTo(QByteArray::fromHex("0a04a0"), {identification()});
        rig.listener->startListen();
        QVERIFY(rig.waitUntilRecognised());
        QCOMPARE(rig.device.writes().first(), QByteArray::fromHex("0a04a00000"));
        QCOMPARE(rig.signals_->newDevices.first(), rig.context);
        QTRY_COMPARE(rig.signals_->firmware, (QList<QPair<int, int>>{{67, 5}}));
        QCOMPARE(rig.context->device->firmwareVersion, 5);
        // The answer that recognised the device reaches the logic too.
        // processReport cleared byte 11 of the answer in place.
        QByteArray handed = identification();
        handed[11] = 0;
        QVERIFY(rig.logic()->waitForPayload(handed));
        QMutexLocker lock(&RunEnv::registryMutex);
        QCOMPARE(RunEnv::devices.value(rig.key()), rig.context);
    }

    void reportSorting_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QByteArray>("rowData");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("multiCode");
        QByteArray audio(64, '\0');
        for (int i = 0; i < audio.size(); ++i)
            audio[i] = static_cast<char>(i + 1);
        const QByteArray plain = QByteArray::fromHex("9c") + audio.left(63);
        const QByteArray withId = QByteArray::fromHex("0a9c") + audio.left(62);
        const QByteArray longAudio = QByteArray::fromHex("0a0139") + audio.left(61);
        const QByteArray multi = QByteArray::fromHex("0aff") + audio.left(62);
        QTest::newRow("audio without report id") << plain << plain.left(32) << QByteArray() << false;
        QTest::newRow("audio after report id") << withId << withId.mid(1, 32) << QByteArray() << false;
        QTest::newRow("long audio") << longAudio << longAudio.mid(3, 57) << QByteArray() << false;
        QTest::newRow("multicode") << multi << QByteArray() << QByteArray() << true;
        QTest::newRow("empty report") << QByteArray::fromHex("0a0000000000").leftJustified(64, '\0')
                                      << QByteArray() << QByteArray() << false;
        QTest::newRow("device report")
            << keyReport(7).leftJustified(64, '\x11') << QByteArray() << keyReport(7) << false;
        QTest::newRow("short audio") << plain.left(20) << QByteArray() << QByteArray() << false;
        QTest::newRow("short audio after report id")
            << withId.left(32) << QByteArray() << QByteArray() << false;
        QTest::newRow("short long audio") << longAudio.left(59) << QByteArray() << QByteArray() << false;
        QTest::newRow("short empty report")
            << QByteArray::fromHex("0a00") << QByteArray() << QByteArray() << false;
        QTest::newRow("short device report")
            << keyReport(7).left(6) << QByteArray() << keyReport(7).left(6) << false;
    }

    void reportSorting()
    {
        QFETCH(QByteArray, report);
        QFETCH(QByteArray, rowData);
        QFETCH(QByteArray, payload);
        QFETCH(bool, multiCode);
        // Recognised without an answer: every report goes to the sorting.
        loadMouseProduct("\"device\":\"Probe\",\"deviceCreateMode\":1," + kModel67);
        Rig rig;
        rig.device.queueReport(report);
        const QByteArray marker = keyReport(0x55);
        rig.device.queueReport(marker);
        rig.listener->startListen();
        QVERIFY(rig.waitUntilRecognised());
        QVERIFY(rig.logic()->waitForPayload(marker));
        QCoreApplication::processEvents();

        QList<QByteArray> payloads = rig.logic()->payloads();
        payloads.removeAll(marker);
        QCOMPARE(payloads, payload.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{payload});
        QCOMPARE(rig.signals_->rowData, rowData.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{rowData});
        QCOMPARE(rig.context->device->multiCode, multiCode ? report : QByteArray());
        QCOMPARE(rig.signals_->statusCodes.size(), multiCode ? 1 : 0);
        QVERIFY(rig.device.writes().isEmpty());
    }

    void resetBeforeRecognition_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("all-zero reports") << false;
        QTest::newRow("failed reads") << true;
    }

    void resetBeforeRecognition()
    {
        QFETCH(bool, unplugged);
        loadMouseProduct("\"device\":\"Probe\"," + kModel67);
        Rig rig;
        if (unplugged) {
            rig.device.unplug();
        } else {
            for (int i = 0; i < 3; ++i)
                rig.device.queueReport(QByteArray(32, '\0'));
        }
        LogCapture log(QsLogging::WarnLevel);
        rig.listener->startListen();
        QTRY_COMPARE(rig.signals_->resets, QList<DeviceContext *>{rig.context});
        QVERIFY(rig.listener->wait(5000));
        QCOMPARE(rig.listener->unmatchedCount(), 2);
        QCOMPARE(log.linesWith(QStringLiteral("Reset Listner since buf is invalid")).size(), 1);
        QVERIFY(!rig.context->logic);
    }

    void unrecognisedAnswersNeverReset()
    {
        loadMouseProduct("\"device\":\"Probe\"," + kModel67);
        Rig rig;
        const QByteArray other = QByteArray::fromHex("0a01").leftJustified(32, '\0');
        for (int i = 0; i < 25; ++i)
            rig.device.queueReport(other);
        LogCapture log(QsLogging::WarnLevel);
        rig.listener->startListen();
        QTRY_COMPARE(rig.listener->unmatchedCount(), 25);
        QCOMPARE(log.linesWith(QStringLiteral("Cannot to match device: ")).size(), 2);
        QVERIFY(rig.signals_->resets.isEmpty());
        QVERIFY(rig.listener->isRunning());
    }

    void readErrorRemovesTheDevice()
    {
        loadMouseProduct("\"device\":\"Probe\",\"deviceCreateMode\":1," + kModel67);
        Rig rig;
        rig.listener->startListen();
        QVERIFY(rig.waitUntilRecognised());
        rig.device.failNextRead();
        QTRY_COMPARE(rig.signals_->deletedDevices, QList<DeviceContext *>{rig.context});
        QVERIFY(rig.listener->wait(5000));
        QMutexLocker lock(&RunEnv::registryMutex);
        QVERIFY(!RunEnv::listeners.contains(rig.key()));
        QVERIFY(!RunEnv::deviceTags.contains(rig.key()));
    }

    void deletedWhileRecognising()
    {
        loadMouseProduct("\"device\":\"Probe\",\"deviceCreateMode\":1," + kModel67);
        QSemaphore entered;
        QSemaphore proceed;
        mouseFactory()->setLogicMaker([&](DeviceContext *context) {
            entered.release();
            proceed.acquire();
            return new RecordingDeviceLogic(context);
        });
        Rig rig;
        rig.listener->startListen();
        QVERIFY(entered.tryAcquire(1, 5000));
        // The owner takes the device out while the thread is about to register it.
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::listeners.remove(rig.key());
            RunEnv::deviceTags.remove(rig.key());
        }
        proceed.release();
        DeviceContext *gone = rig.context;
        delete rig.context;
        rig.context = nullptr;
        installRecordingLogic();
        QMutexLocker lock(&RunEnv::registryMutex);
        QVERIFY(!RunEnv::devices.values().contains(gone));
    }

    void stopWhileReading()
    {
        loadMouseProduct("\"device\":\"Probe\",\"deviceCreateMode\":1," + kModel67);
        Rig rig;
        rig.listener->setTiming({5, 1, 0, 100});
        rig.listener->startListen();
        QVERIFY(rig.waitUntilRecognised());
        QElapsedTimer timer;
        timer.start();
        rig.listener->stopListen();
        QVERIFY(rig.listener->isFinished());
        QVERIFY(!rig.context->device->handle);
        QVERIFY(!rig.device.isOpen());
        QCOMPARE(rig.device.closeCount(), 1);
        QCOMPARE(rig.hid.backend().misuses(), 0);
        QVERIFY2(timer.elapsed() < 3000, "the thread ends within a few read time-outs");
        // Writes after the stop find no handle.
        rig.listener->paste();
        QCOMPARE(rig.hid.backend().misuses(), 0);
    }

    void commandFrames_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QByteArray>("refresh");
        QTest::newRow("ordinary") << 0x1234 << 0x5678 << QByteArray::fromHex("0a04a00000");
        QTest::newRow("1ea7/0066") << 0x1EA7 << 0x0066 << QByteArray::fromHex("b52d000000000000");
        QTest::newRow("24ae/4149") << 0x24AE << 0x4149 << QByteArray::fromHex("ba0a04a00000");
    }

    void commandFrames()
    {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QByteArray, refresh);
        Rig rig(static_cast<unsigned short>(vid), static_cast<unsigned short>(pid));
        LogCapture log(QsLogging::DebugLevel);
        rig.listener->refresh();
        rig.listener->paste();
        rig.listener->enter();
        rig.listener->writeCommand24(1);
        rig.listener->writeCommand2700();
        QCOMPARE(
            rig.device.writes(),
            (QList<QByteArray>{refresh, QByteArray::fromHex("0a04a10119"), QByteArray::fromHex("0a04a10028"),
                               QByteArray::fromHex("0a032401"), QByteArray::fromHex("0a032700")}));
        // The log names the ordinary refresh whichever frame went out; writeCommand24 logs its argument.
        QVERIFY(log.linesWith(QStringLiteral("HidDeviceListener Refresh Data: "))
                    .first()
                    .trimmed()
                    .endsWith(QStringLiteral(" 0a04a00000")));
        QVERIFY(
            log.linesWith(QStringLiteral("write buf: ")).first().trimmed().endsWith(QStringLiteral(" 01")));

        // With a MultiCode answer stored the page-loaded command is not sent but reported.
        rig.device.clearWrites();
        rig.context->device->multiCode = QByteArray::fromHex("0aff01");
        QSignalSpy codes(rig.listener, &IDeviceListener::statusCodeChanged);
        rig.listener->writeCommand2700();
        QVERIFY(rig.device.writes().isEmpty());
        QCOMPARE(codes.count(), 1);

        rig.device.setWriteFails(true);
        LogCapture warnings(QsLogging::WarnLevel);
        rig.listener->enter();
        QCOMPARE(warnings.linesWith(QStringLiteral("hid_write failed. data: ")).size(), 1);
    }

    void systemMessageModes_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("reads");
        QTest::newRow("system messages only")
            << QByteArray(",\"enableFunctions\":\"enable_systemListen\"") << false;
        QTest::newRow("system messages and HID")
            << QByteArray(",\"enableFunctions\":\"enable_systemListen,enable_hid\"") << true;
    }

    void systemMessageModes()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, reads);
        loadMouseProduct("\"device\":\"Probe\",\"deviceCreateMode\":1," + kModel67 + extra);
        QList<ProbeDeviceListener *> made;
        IDeviceListener::setSystemListenerMaker([&made](DeviceContext *context) {
            auto *listener = new ProbeDeviceListener(context);
            made << listener;
            return listener;
        });
        Rig rig;
        rig.device.queueReport(keyReport(3));
        rig.listener->startListen();
        QVERIFY(rig.listener->wait(reads ? 300 : 5000) != reads);
        IDeviceListener::setSystemListenerMaker(nullptr);
        QCOMPARE(made.size(), 1);
        QCOMPARE(rig.context->systemListener, made.first());
        QCOMPARE(made.first()->starts, 1);
        if (reads)
            QVERIFY(rig.logic()->waitForPayload(keyReport(3)));
        else
            QCOMPARE(rig.device.pendingReports(), 1);
    }

    void systemListenerFreedWithDevice_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("reads");
        QTest::newRow("system messages only")
            << QByteArray(",\"enableFunctions\":\"enable_systemListen\"") << QString() << false;
        QTest::newRow("system messages and HID")
            << QByteArray(",\"enableFunctions\":\"enable_systemListen,enable_hid\"") << QString() << true;
        QTest::newRow("usb helper switch")
            << QByteArray(",\"enableFunctions\":\"is_usbhelper\"") << QString() << false;
        QTest::newRow("system mode of the product") << QByteArray() << QStringLiteral("system") << false;
        QTest::newRow("both modes of the product") << QByteArray() << QStringLiteral("both") << true;
    }

    void systemListenerFreedWithDevice()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, mode);
        QFETCH(bool, reads);
        const ProductInfoPtr product =
            loadMouseProduct("\"device\":\"Probe\",\"deviceCreateMode\":1," + kModel67 + extra);
        product->systemListenMode = mode;
        IDeviceListener::setSystemListenerMaker(
            [](DeviceContext *context) { return new CountedListener(context); });
        for (int i = 0; i < 10; ++i) {
            Rig rig;
            rig.listener->startListen();
            QTRY_VERIFY(rig.context->systemListener);
            if (!reads)
                QVERIFY(rig.listener->wait(5000));
            clearRegistries();
        } // the device goes: its context stops and releases both listeners
        IDeviceListener::setSystemListenerMaker(nullptr);
        QTRY_COMPARE(CountedListener::live.load(), 0);
    }

    void idReportDevice()
    {
        loadMouseProduct(
            "\"device\":\"Probe\",\"deviceCreateMode\":1,"
            "\"identification\":[{\"vid\":\"1ea7\",\"pid\":\"0066\",\"usagePage\":\"-1\",\"model\":1}]");
        Rig rig(0x1EA7, 0x0066);
        rig.device.queueHex(QStringLiteral("0a01 11223344 5566 0000"));
        rig.listener->startListen();
        QVERIFY(rig.listener->wait(5000));
        QCOMPARE(rig.context->device->serialNumber.load(), QStringLiteral("44332211-6655"));
        // Recognised at once: one refresh only.
        QCOMPARE(rig.device.writes(), QList<QByteArray>{QByteArray::fromHex("b52d000000000000")});
    }
};

KELVARIN_TEST_MAIN(TestHidDeviceListener)
#include "tst_app_hid_device_listener.moc"
