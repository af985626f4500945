#include "DeviceTestSupport.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"

#include <memory>

namespace {

const int kVid = 0x1234;
const int kPid = 0x5678;

using ProbeListener = KelvarinTest::ProbeDeviceListener;

// Replaces the mouse catalogue by one product for the test device.
ProductInfoPtr loadProduct(const QByteArray &identification, const QByteArray &extra = QByteArray())
{
    return KelvarinTest::loadMouseProduct("\"device\":\"Probe\",\"identification\":[" + identification + "]" +
                                          extra);
}

struct Device
{
    explicit Device(const QString &manufacturer = QStringLiteral("Maker"))
    {
        context = std::make_unique<DeviceContext>();
        auto *device = new DeviceHardwareInfo();
        device->vendorId = kVid;
        device->productId = kPid;
        device->manufacturer = manufacturer;
        device->product = QStringLiteral("AI Mouse");
        device->key = DeviceHardwareInfo::hidKey(device->manufacturer, device->product, kPid, kVid);
        context->device = device;
        listener = new ProbeListener(context.get());
        context->listener = listener;
    }

    DeviceHardwareInfo *record() const { return context->device; }

    std::unique_ptr<DeviceContext> context;
    ProbeListener *listener = nullptr;
};

QByteArray answer(int byte6, int byte7, int byte9,
                  const QByteArray &serial = QByteArray::fromHex("123456789abc"))
{
    QByteArray bytes(32, '\0');
    bytes[0] = 0x0A;
    bytes[1] = 0x01;
    bytes[6] = static_cast<char>(byte6);
    bytes[7] = static_cast<char>(byte7);
    bytes[8] = 0x05;
    bytes[9] = static_cast<char>(byte9);
    bytes.replace(10, serial.size(), serial);
    return bytes;
}

} // namespace

class TestDeviceListener : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DeviceEnums::registerMetaTypes();
        KelvarinTest::installRecordingLogic();
    }

    void cleanup()
    {
        Configurations::get()->appConfig.mockModel = -1;
        IDeviceListener::setSystemListenerMaker(nullptr);
        KelvarinTest::clearRegistries();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void productModel_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("mock");
        QTest::addColumn<int>("expected");
        const int newProtocol = 0x40 * 256 + 0x12;
        QTest::newRow("nibbles of bytes 7 and 9") << "Maker" << QString() << 32 << -1 << 67;
        QTest::newRow("new-protocol uuid, upper case")
            << "Maker"
            << "{0000FFF1-0000-1000-8000-00805F9B34FB}" << 32 << -1 << newProtocol;
        QTest::newRow("other uuid") << "Maker"
                                    << "{0000aaaa-0000-1000-8000-00805f9b34fb}" << 32 << -1 << 67;
        QTest::newRow("brand compared with its case") << "Vexo" << QString() << 32 << -1 << newProtocol;
        QTest::newRow("brand in other case") << "vexo" << QString() << 32 << -1 << 67;
        QTest::newRow("brand ignoring case") << "KELVARIN" << QString() << 32 << -1 << newProtocol;
        QTest::newRow("brand prefix") << "vexolink devices" << QString() << 32 << -1 << newProtocol;
        QTest::newRow("mock model") << "Maker" << QString() << 32 << 20 << 20;
        QTest::newRow("too short") << "Maker" << QString() << 9 << -1 << 9999999;
    }

    void productModel()
    {
        QFETCH(QString, manufacturer);
        QFETCH(QString, uuid);
        QFETCH(int, length);
        QFETCH(int, mock);
        QFETCH(int, expected);
        Configurations::get()->appConfig.mockModel = mock;
        DeviceHardwareInfo device;
        device.manufacturer = manufacturer;
        if (uuid.isEmpty()) {
            device.vendorId = kVid;
            device.productId = kPid;
        }
        device.uuid = uuid;
        const QByteArray bytes = answer(0x12, 0x35, 0x40);
        QCOMPARE(IDeviceListener::productModel(
                     &device, reinterpret_cast<const unsigned char *>(bytes.constData()), length),
                 expected);
    }

    void processReport_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("contextSerial");
        const int unknown = DeviceHardwareInfo::UnknownModel;
        QTest::newRow("model and serial")
            << answer(0, 0x35, 0x40) << 32 << "Maker" << true << 67 << "Vexo120056789abc"
            << "120056789abc";
        QTest::newRow("audio frame") << QByteArray::fromHex("0a9c01020304050607080910111213141516") +
                                            QByteArray(14, 1)
                                     << 32 << "Maker" << false << unknown << ""
                                     << "";
        QTest::newRow("no data") << QByteArray::fromHex("0a00") + QByteArray(30, 7) << 32 << "Maker" << false
                                 << unknown << ""
                                 << "";
        QTest::newRow("one byte") << QByteArray::fromHex("0a") << 1 << "Maker" << false << unknown << ""
                                  << "";
        QTest::newRow("serial byte 10 zero")
            << answer(0, 0x35, 0x40, QByteArray::fromHex("003456789abc")) << 32 << "Maker" << true << 67 << ""
            << "000056789abc";
        QTest::newRow("model 2185 keeps no serial")
            << answer(0x89, 0, 0x08) << 32 << "Vexo" << false << 2185 << ""
            << "123456789abc";
        QTest::newRow("too short for the serial")
            << answer(0, 0x35, 0x40) << 12 << "Maker" << true << 67 << ""
            << "";
        QTest::newRow("too short for the model")
            << answer(0, 0x35, 0x40) << 9 << "Maker" << false << unknown << ""
            << "";
    }

    void processReport()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, length);
        QFETCH(QString, manufacturer);
        QFETCH(bool, recognised);
        QFETCH(int, model);
        QFETCH(QString, serial);
        QFETCH(QString, contextSerial);
        loadProduct("{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}");
        Device d(manufacturer);
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::deviceTags.insert(d.record()->key, {});
        }
        QSignalSpy announced(d.listener, &IDeviceListener::newDevice);
        // The answer lies at the end of its own buffer: a read past its length is caught.
        QByteArray buffer = answer.left(length);
        QCOMPARE(d.listener->processReport(reinterpret_cast<unsigned char *>(buffer.data()), length),
                 recognised);
        QCOMPARE(d.record()->model, model);
        QCOMPARE(d.record()->serialNumber.load(), serial);
        QCOMPARE(d.context->serialNumber, contextSerial);
        QCOMPARE(announced.count(), recognised ? 1 : 0);
        QCOMPARE(d.context->logic != nullptr, recognised);
        QMutexLocker lock(&RunEnv::registryMutex);
        QCOMPARE(RunEnv::devices.value(d.record()->key), recognised ? d.context.get() : nullptr);
        if (length > 1)
            QCOMPARE(RunEnv::deviceTags.value(d.record()->key).first().step, 1);
    }

    void nullAnswer()
    {
        Device d;
        d.record()->model = 67;
        loadProduct("{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}");
        QVERIFY(!d.listener->processReport(nullptr, 0));
        QCOMPARE(d.record()->model, DeviceHardwareInfo::UnknownModel);

        // A product created without a model check takes a device that does not answer.
        loadProduct("{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}",
                    ",\"deviceCreateMode\":1");
        QSignalSpy announced(d.listener, &IDeviceListener::newDevice);
        QVERIFY(d.listener->processReport(nullptr, 0));
        QCOMPARE(announced.count(), 1);
        QVERIFY(d.context->logic);
    }

    void deviceWithoutLogicIsNotAnnounced()
    {
        loadProduct("{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}");
        KelvarinTest::mouseFactory()->setLogicMaker(nullptr);
        Device d;
        QSignalSpy announced(d.listener, &IDeviceListener::newDevice);
        QByteArray bytes = answer(0, 0x35, 0x40);
        QVERIFY(!d.listener->processReport(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size()));
        QCOMPARE(announced.count(), 0);
        QVERIFY(!d.context->logic);
        QVERIFY(!RunEnv::devicesCopy().contains(d.record()->key));
        KelvarinTest::installRecordingLogic();
    }

    void serialReadOnce()
    {
        loadProduct("{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}");
        Device d;
        d.record()->serialNumber = QStringLiteral("Vexo000000000001");
        QByteArray bytes = answer(0, 0x35, 0x40);
        QVERIFY(d.listener->processReport(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size()));
        QCOMPARE(d.record()->serialNumber.load(), QStringLiteral("Vexo000000000001"));
        // Byte 11 was not cleared: the context's text keeps it.
        QCOMPARE(d.context->serialNumber, QStringLiteral("123456789abc"));
    }

    void systemListener_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("made");
        QTest::newRow("none") << QString() << QString() << 0;
        QTest::newRow("usb helper") << QStringLiteral("is_usbhelper") << QString() << 1;
        QTest::newRow("system mode") << QString() << QStringLiteral("System") << 1;
        QTest::newRow("both mode") << QString() << QStringLiteral("BOTH") << 1;
        QTest::newRow("switch and mode, one listener")
            << QStringLiteral("is_usbhelper") << QStringLiteral("both") << 1;
    }

    void systemListener()
    {
        QFETCH(QString, enabled);
        QFETCH(QString, mode);
        QFETCH(int, made);
        ProductInfoPtr product =
            loadProduct("{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}");
        product->enableFunctions = enabled;
        product->systemListenMode = mode;
        QList<ProbeListener *> listeners;
        IDeviceListener::setSystemListenerMaker([&listeners](DeviceContext *context) {
            auto *listener = new ProbeListener(context);
            listeners << listener;
            return listener;
        });
        Device d;
        KelvarinTest::LogCapture log(QsLogging::InfoLevel);
        QByteArray bytes = answer(0, 0x35, 0x40);
        QVERIFY(d.listener->processReport(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size()));
        QCOMPARE(listeners.size(), made);
        QCOMPARE(d.context->systemListener, made ? listeners.first() : nullptr);
        if (made) {
            QCOMPARE(listeners.first()->starts, 1);
            QCOMPARE(log.linesWith(QStringLiteral("开启系统消息...")).size(), 1);
        }
    }

    void systemListenerNotAvailable()
    {
        ProductInfoPtr product =
            loadProduct("{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}");
        product->systemListenMode = QStringLiteral("system");
        Device d;
        KelvarinTest::LogCapture log(QsLogging::WarnLevel);
        QByteArray bytes = answer(0, 0x35, 0x40);
        QVERIFY(d.listener->processReport(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size()));
        QVERIFY(!d.context->systemListener);
        QCOMPARE(log.linesWith(QStringLiteral("System-message listener not available")).size(), 1);
    }

    void unmatchedReportsTagEachStepOnce_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QList<int>>("steps");
        QTest::newRow("audio frames")
            << QByteArray::fromHex("0a9c0102030405060708").leftJustified(32, '\x11') << QList<int>{0, 1};
        QTest::newRow("reports without data")
            << QByteArray::fromHex("0a00").leftJustified(32, '\0') << QList<int>{0, 1};
        QTest::newRow("answers of an unknown model") << answer(0, 0x77, 0x70) << QList<int>{0, 1, 2};
    }

    void unmatchedReportsTagEachStepOnce()
    {
        QFETCH(QByteArray, report);
        loadProduct("{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}");
        Device d;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::deviceTags.insert(d.record()->key, {DeviceTag{1, QStringLiteral("detected"), 0}});
        }
        for (int i = 0; i < 1000; ++i) {
            QByteArray bytes = report;
            QVERIFY(
                !d.listener->processReport(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size()));
        }
        QList<int> steps;
        for (const DeviceTag &tag : RunEnv::deviceTagsCopy().value(d.record()->key))
            steps << tag.step;
        QTEST(steps, "steps");
    }

    void commandFrames()
    {
        QCOMPARE(IDeviceListener::commandFrame("0a04a10119"), QByteArray::fromHex("0a04a10119"));
        QCOMPARE(IDeviceListener::commandFrame("0a03c2", true), QByteArray::fromHex("0a03c201"));
        QCOMPARE(IDeviceListener::commandFrame("0a03c0", static_cast<char>(0x1ff & 0xff)),
                 QByteArray::fromHex("0a03c0ff"));
    }
};

KELVARIN_TEST_MAIN(TestDeviceListener)
#include "tst_app_device_listener.moc"
