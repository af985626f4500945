#include "FakeHidDevice.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/common/HidHelper.h"

#include <hidapi/hidapi.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>

using namespace KelvarinTest;

// The hardware record, the status record and HID access through the backend seam.
class TestHidHelper : public QObject
{
    Q_OBJECT

private slots:
    void recordFromNullEntry();
    void recordKeyAndDump();
    void bluetoothRecordDump();
    void recordCopyKeepsHandleAndStatus();
    void updateStatusReportsBatteryUsbBluetooth_data();
    void updateStatusReportsBatteryUsbBluetooth();
    void newStatusDefaults();
    void enumerationDump();
    void openFailureLogsBackendError();
    void scriptedDeviceRoundTrip();
    void blockingReadWakesForReportAndUnplug();

private:
    static FakeHidInterface receiver()
    {
        FakeHidInterface info;
        info.vendorId = 0x046D;
        info.productId = 0x00BA;
        info.manufacturer = QStringLiteral("Maker");
        info.product = QStringLiteral("Receiver");
        info.usagePage = 0xFF00;
        info.releaseNumber = 256;
        info.usage = 1;
        info.interfaceNumber = 2;
        return info;
    }
};

void TestHidHelper::recordFromNullEntry()
{
    DeviceHardwareInfo record(static_cast<const hid_device_info *>(nullptr));
    QVERIFY(record.product.isEmpty());
    QVERIFY(record.path.isEmpty());
    QCOMPARE(int(record.model), 9999999);
    QVERIFY(record.isBluetooth());
    QVERIFY(!record.handle);

    LogCapture log;
    QVERIFY(!HidHelper::instance()->open(&record));
    QCOMPARE(log.linesWith(QStringLiteral("设备路径无效：")).size(), 1);
    QVERIFY(!record.handle);
}

void TestHidHelper::recordKeyAndDump()
{
    FakeHidScope hid;
    hid.add(receiver());
    const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
    QVERIFY(!list.isEmpty());
    const DeviceHardwareInfo record(*list.begin());
    QCOMPARE(record.key, QStringLiteral("Maker-Receiver-186-1133"));
    QVERIFY(!record.isBluetooth());
    QVERIFY(record.serialNumber.load().isEmpty()); // null serial string
    QCOMPARE(record.toText(),
             QStringLiteral("[Maker - Receiver] vendorId : 0x046d ,productId : 0x00ba ,usagePage : "
                            "0xff00 ,key : Maker-Receiver-186-1133 ,serialNumber :  ,path : "
                            "/dev/hidraw-fake0 ,releaseNumber : 256 ,usage : 1 ,interfaceNumber : 2 ,"));
}

void TestHidHelper::bluetoothRecordDump()
{
    WinRtBleDevice ble;
    ble.id = QStringLiteral("BluetoothLE#BluetoothLE00:11-aa:bb:cc:dd:ee:ff");
    ble.name = QStringLiteral("AI Mouse");
    ble.serviceId = QStringLiteral("{0000fff0-0000-1000-8000-00805f9b34fb}");
    DeviceHardwareInfo record(ble);
    QCOMPARE(record.product, QStringLiteral("AI Mouse"));
    QCOMPARE(record.address, QStringLiteral("aa:bb:cc:dd:ee:ff"));
    QVERIFY(record.key.isEmpty());
    record.key = QStringLiteral("bluetooth-AI Mouse-aabbccddeeff");
    record.vendorId = 0x046d; // HID fields do not show in a Bluetooth dump
    record.path = QStringLiteral("/dev/x");
    QCOMPARE(record.toText(),
             QStringLiteral("key : bluetooth-AI Mouse-aabbccddeeff ,name : AI Mouse ,serviceUuid : "
                            "{0000fff0-0000-1000-8000-00805f9b34fb} ,"));
}

void TestHidHelper::recordCopyKeepsHandleAndStatus()
{
    FakeHidScope hid;
    hid.add(receiver());
    DeviceHardwareInfo found(*HidHelper::instance()->enumerate(0, 0).begin());
    QVERIFY(HidHelper::instance()->open(&found));
    found.model = 22;
    DeiveStatus old = found.currentStatus();
    DeiveStatus changed = old;
    changed.battery = 80;
    found.updateStatus(old, changed);

    DeviceHardwareInfo copy = found;
    QCOMPARE(copy.handle, found.handle);
    QCOMPARE(int(copy.model), 22);
    QCOMPARE(copy.currentStatus().battery, 80);
    QVERIFY(copy.currentStatus().received);
    HidHelper::instance()->close(copy.handle);
    QCOMPARE(hid.backend().misuses(), 0);
}

void TestHidHelper::updateStatusReportsBatteryUsbBluetooth_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("reported");
    QTest::newRow("battery") << "battery" << true;
    QTest::newRow("usb") << "usb" << true;
    QTest::newRow("blueTooth") << "blueTooth" << true;
    QTest::newRow("dpi") << "dpi" << false;
    QTest::newRow("enableLight") << "enableLight" << false;
}

void TestHidHelper::updateStatusReportsBatteryUsbBluetooth()
{
    QFETCH(QString, member);
    QFETCH(bool, reported);
    DeviceHardwareInfo record;
    DeiveStatus old = record.currentStatus();
    DeiveStatus changed = old;
    if (member == QLatin1String("battery"))
        changed.battery = 50;
    else if (member == QLatin1String("usb"))
        changed.usb = 0;
    else if (member == QLatin1String("blueTooth"))
        changed.blueTooth = 1;
    else if (member == QLatin1String("dpi"))
        changed.dpi = 1600;
    else
        changed.enableLight = 1;
    QCOMPARE(record.updateStatus(old, changed), reported);
    const DeiveStatus stored = record.currentStatus();
    QVERIFY(stored.received);
    QCOMPARE(stored.toJson(), changed.toJson());
}

void TestHidHelper::newStatusDefaults()
{
    const DeviceHardwareInfo record;
    QCOMPARE(record.status.toText(), QStringLiteral("battery : -1 ,"));
    QCOMPARE(record.status.toJson(),
             QStringLiteral("{\"battery\":-1,\"blueTooth\":-1,\"dpi\":0,\"dpiIndex\":-1,\"enableLight\":-1,"
                            "\"enableOpenUrl\":-1,\"ic\":0,\"usb\":1,\"wired\":-1}"));
    QVERIFY(!record.status.received);

    DeiveStatus::registerMetaTypes();
    QCOMPARE(QMetaType::type("HidDeiveStatus"), qMetaTypeId<DeiveStatus>());
    QCOMPARE(QMetaType::type("DeiveStatus"), qMetaTypeId<DeiveStatus>());
    DeiveStatus status;
    status.dpi = 800;
    QCOMPARE(QVariant::fromValue(status).value<DeiveStatus>().dpi, 800);
}

void TestHidHelper::enumerationDump()
{
    FakeHidScope hid;
    hid.add(receiver());
    FakeHidInterface other = receiver();
    other.productId = 0x00BB;
    other.serialNumber = QStringLiteral("SN1");
    hid.add(other);
    FakeHidInterface unrelated = receiver();
    unrelated.vendorId = 0x1234;
    hid.add(unrelated);

    QString text;
    QTextStream stream(&text);
    HidHelper::instance()->enumerateDevices(0x046D, 0, &stream);
    stream.flush();
    const QStringList blocks = text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    QCOMPARE(blocks.size(), 2);
    QVERIFY(blocks.at(0).contains(QStringLiteral("key : Maker-Receiver-186-1133 ,")));
    QVERIFY(blocks.at(1).contains(QStringLiteral("serialNumber : SN1 ,")));
    QVERIFY(text.endsWith(QStringLiteral(",\n\n")));

    LogCapture log(QsLogging::DebugLevel);
    HidHelper::instance()->enumerateDevices(0, 0, nullptr);
    QCOMPARE(log.linesWith(QStringLiteral("vendorId : 0x")).size(), 3);

    HidHelper::instance()->enumerateDevices(0x9999, 0, &stream); // nothing found: nothing written
    QCOMPARE(hid.backend().openEnumerations(), 0);
}

void TestHidHelper::openFailureLogsBackendError()
{
    FakeHidScope hid;
    FakeHidDevice &device = hid.add(receiver());
    device.setOpenFails(true, QStringLiteral("Permission denied"));
    DeviceHardwareInfo record(*HidHelper::instance()->enumerate(0, 0).begin());

    LogCapture log;
    QVERIFY(!HidHelper::instance()->open(&record));
    const QStringList lines = log.linesWith(QStringLiteral("获取设备句柄失败："));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(QStringLiteral("Maker-Receiver-186-1133")));
    QVERIFY(lines.first().contains(QStringLiteral("; Error: Permission denied")));

    // A record with a product but no path passes the first check and fails to open.
    DeviceHardwareInfo noPath;
    noPath.product = QStringLiteral("Receiver");
    QVERIFY(!HidHelper::instance()->open(&noPath));
    QCOMPARE(log.linesWith(QStringLiteral("获取设备句柄失败：")).size(), 2);
}

void TestHidHelper::scriptedDeviceRoundTrip()
{
    FakeHidScope hid;
    FakeHidDevice &device = hid.add(receiver());
    device.replyToHex(QStringLiteral("0a01"), {QStringLiteral("0a 01 01 00 16")}, true);
    device.queueHex(QStringLiteral("0a9c0102"));

    DeviceHardwareInfo record(*HidHelper::instance()->enumerate(0, 0).begin());
    QVERIFY(HidHelper::instance()->open(&record));
    QVERIFY(device.isOpen());

    unsigned char buffer[64] = {};
    HidHelper &helper = *HidHelper::instance();
    QCOMPARE(helper.readTimeout(record.handle, buffer, sizeof buffer, 0), 4);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 4).toHex(), QByteArray("0a9c0102"));
    QCOMPARE(helper.readTimeout(record.handle, buffer, sizeof buffer, 10), 0); // nothing queued

    const unsigned char command[] = {0x0a, 0x01, 0x00};
    QCOMPARE(helper.write(record.handle, command, sizeof command), 3);
    QCOMPARE(device.writes(), QList<QByteArray>{QByteArray::fromHex("0a0100")});
    QCOMPARE(helper.read(record.handle, buffer, 2), 2); // a short buffer takes the report's start
    QCOMPARE(buffer[1], 0x01);
    QCOMPARE(helper.write(record.handle, command, sizeof command), 3); // the rule was for once
    QCOMPARE(helper.readTimeout(record.handle, buffer, sizeof buffer, 0), 0);
    QCOMPARE(helper.productString(record.handle, 4), QStringLiteral("Rece"));

    device.failNextRead();
    QCOMPARE(helper.readTimeout(record.handle, buffer, sizeof buffer, 0), -1);
    device.queueHex(QStringLiteral("01"));
    QCOMPARE(helper.readTimeout(record.handle, buffer, sizeof buffer, 0), 1);

    device.unplug();
    QCOMPARE(helper.readTimeout(record.handle, buffer, sizeof buffer, 0), -1);
    QCOMPARE(helper.write(record.handle, command, sizeof command), -1);
    QVERIFY(helper.enumerate(0, 0).isEmpty());
    helper.close(record.handle);
    QCOMPARE(device.closeCount(), 1);
    QCOMPARE(hid.backend().misuses(), 0);
    QCOMPARE(helper.readTimeout(record.handle, buffer, sizeof buffer, 0), -1); // after close
    QCOMPARE(hid.backend().misuses(), 1);
}

void TestHidHelper::blockingReadWakesForReportAndUnplug()
{
    FakeHidScope hid;
    FakeHidDevice &device = hid.add(receiver());
    device.setResponder(
        [](const QByteArray &frame) { return QList<QByteArray>{frame + QByteArray("\x01", 1)}; });
    DeviceHardwareInfo record(*HidHelper::instance()->enumerate(0, 0).begin());
    QVERIFY(HidHelper::instance()->open(&record));

    QList<int> results;
    QByteArray first;
    QThread *reader = QThread::create([&] {
        unsigned char buffer[64];
        int n = HidHelper::instance()->read(record.handle, buffer, sizeof buffer);
        results << n;
        first = QByteArray(reinterpret_cast<char *>(buffer), qMax(n, 0));
        results << HidHelper::instance()->read(record.handle, buffer, sizeof buffer);
    });
    reader->start();
    const unsigned char command[] = {0x0a, 0x05};
    QCOMPARE(HidHelper::instance()->write(record.handle, command, sizeof command), 2);
    QTRY_COMPARE(results.size(), 1);
    device.unplug();
    QVERIFY(reader->wait(5000));
    delete reader;
    QCOMPARE(results, (QList<int>{3, -1}));
    QCOMPARE(first.toHex(), QByteArray("0a0501"));
    HidHelper::instance()->close(record.handle);
}

KELVARIN_TEST_MAIN(TestHidHelper)
#include "tst_app_hid_helper.moc"
