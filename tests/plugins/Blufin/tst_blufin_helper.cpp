#include "BlueToothHelper.h"
#include "FakeBleTransport.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QThread>

#include <memory>

using KelvarinTest::FakeBleTransport;
using Peripheral = FakeBleTransport::Peripheral;
using Service = FakeBleTransport::Service;
using Characteristic = FakeBleTransport::Characteristic;

namespace {

const QString Accepted = QStringLiteral("{6e400001-b5a3-f393-e0a9-e50e24dcca9e}");
const QString Other = QStringLiteral("{0000180f-0000-1000-8000-00805f9b34fb}");
const QString WriteChar = QStringLiteral("{6e400002-b5a3-f393-e0a9-e50e24dcca9e}");
const QString NotifyChar = QStringLiteral("{6e400003-b5a3-f393-e0a9-e50e24dcca9e}");
const QString OtaWrite = QStringLiteral("{02f00000-0000-0000-0000-00000000ff01}");

QString idOf(const char *address)
{
    return QStringLiteral("BluetoothLE#BluetoothLEaa:bb:cc:dd:ee:ff-") + QLatin1String(address);
}

Service acceptedService(const QString &uuid = Accepted)
{
    Characteristic write{WriteChar, BleProperty::Write | BleProperty::WriteWithoutResponse, false};
    Characteristic notify{NotifyChar, BleProperty::Notify, true};
    return {uuid, {notify, write}};
}

Service dataService(bool upper = false)
{
    QString service = BlueToothHelper::DataServiceUuid;
    QString data = BlueToothHelper::DataCharacteristicUuid;
    if (upper) {
        service = service.toUpper();
        data = data.toUpper();
    }
    return {service, {Characteristic{data, BleProperty::Notify, true}}};
}

Service updateService(bool upper = false)
{
    const QString uuid =
        upper ? BlueToothHelper::UpdateServiceUuid.toUpper() : BlueToothHelper::UpdateServiceUuid;
    return {uuid, {Characteristic{OtaWrite, BleProperty::WriteWithoutResponse, false}}};
}

Peripheral device(const char *address, const QString &name, QVector<Service> services, bool connected = true)
{
    Peripheral p;
    p.id = idOf(address);
    p.name = name;
    p.connected = connected;
    p.address = 0x112233445566ULL;
    p.services = std::move(services);
    return p;
}

// The helper over a fake radio, with its log and a device filter that takes names starting "K".
struct Rig
{
    FakeBleTransport fake;
    std::unique_ptr<BlueToothHelper> helper{new BlueToothHelper(fake.borrow())};
    mutable QMutex logMutex;
    QStringList logLines;
    QSignalSpy finished{helper.get(), &BlueToothHelper::onFinish};
    QSignalSpy reports{helper.get(), &BlueToothHelper::onNewBleDevice};
    QSignalSpy received{helper.get(), &BlueToothHelper::onReceiveBleData};
    QSignalSpy lost{helper.get(), &BlueToothHelper::onDisconnectBleDevice};

    Rig()
    {
        helper->setLogger([this](BlueToothHelperInteface::LogType type, const QString &text) {
            QMutexLocker lock(&logMutex);
            logLines << QString::number(int(type)) + QLatin1Char(':') + text;
        });
        helper->setFilters([](const WinRtBleDevice &d) { return d.name.startsWith(QLatin1Char('K')); },
                           [](const WinRtBleDevice &, const QString &uuid) {
                               return uuid.compare(Accepted, Qt::CaseInsensitive) == 0 ||
                                      uuid.compare(Other, Qt::CaseInsensitive) == 0;
                           });
    }

    // The logger writes into this object: the helper goes first.
    ~Rig() { helper.reset(); }

    QStringList log() const
    {
        QMutexLocker lock(&logMutex);
        return logLines;
    }

    // Scans and waits for its end.
    bool scan()
    {
        const int before = finished.size();
        helper->scan();
        return QTest::qWaitFor([&] { return finished.size() > before; }, 20000);
    }

    WinRtBleDevice known(const QString &id) const
    {
        WinRtBleDevice d;
        d.id = id;
        return d;
    }
};

QStringList reportsOf(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy) {
        const auto d = args.at(0).value<WinRtBleDevice>();
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(args.at(1).toInt())
                   .arg(d.id, d.serviceId, args.at(2).toString());
    }
    return out;
}

} // namespace

class TestBlufinHelper : public QObject
{
    Q_OBJECT
private slots:
    void scan_data()
    {
        QTest::addColumn<bool>("adapter");
        QTest::addColumn<QVector<Peripheral>>("peripherals");
        QTest::addColumn<QStringList>("reports");  // code|id|service|text
        QTest::addColumn<QStringList>("logLines"); // type:text, each present
        QTest::addColumn<QStringList>("absentCalls");

        const QString a = idOf("11:22:33:44:55:01");
        const QString b = idOf("11:22:33:44:55:02");
        const QString ok = QStringLiteral("Succeeded to create BLE Service (%1)");

        QTest::newRow("no adapter") << false
                                    << QVector<Peripheral>{device("11:22:33:44:55:01", "K1",
                                                                  {acceptedService()})}
                                    << QStringList()
                                    << QStringList{QStringLiteral("2:BlueToothHelper BLE Device Scan Start"),
                                                   QStringLiteral("2:No Bluetooth adapter found.")}
                                    << QStringList{QStringLiteral("enumerate")};
        QTest::newRow("no devices") << true << QVector<Peripheral>() << QStringList()
                                    << QStringList{QStringLiteral("2:BlueToothHelper find BluetoothAdapter"),
                                                   QStringLiteral("2:No Connected devices found.")}
                                    << QStringList();
        QTest::newRow("rejected device")
            << true << QVector<Peripheral>{device("11:22:33:44:55:01", "Other", {acceptedService()})}
            << QStringList()
            << QStringList{QStringLiteral("2:Connected BLE Id - %1, address11:22:33:44:55:01,name Other")
                               .arg(a),
                           QStringLiteral("2:Ignore - Device id: %1,name Other").arg(a),
                           QStringLiteral("1:No BLE device connected or matched")}
            << QStringList{QStringLiteral("services ") + a};
        QTest::newRow("not connected")
            << true << QVector<Peripheral>{device("11:22:33:44:55:01", "K1", {acceptedService()}, false)}
            << QStringList() << QStringList{QStringLiteral("1:No BLE device connected or matched")}
            << QStringList{QStringLiteral("services ") + a};
        QTest::newRow("data and update services only")
            << true
            << QVector<Peripheral>{device("11:22:33:44:55:01", "K1", {dataService(), updateService()})}
            << QStringList()
            << QStringList{QStringLiteral(
                               "2:start tamix BLE ServiceId - %1, Service Characteristics Count: 1")
                               .arg(BlueToothHelper::DataServiceUuid),
                           QStringLiteral("2:Notification enabled for characteristic")}
            << QStringList();
        QTest::newRow("two accepted services")
            << true
            << QVector<Peripheral>{device("11:22:33:44:55:01", "K1",
                                          {acceptedService(), acceptedService(Other)})}
            << QStringList{QStringLiteral("0|%1|%2|%3").arg(a, Accepted, ok.arg(a)),
                           QStringLiteral("0|%1|%2|%3").arg(a, Other, ok.arg(a))}
            << QStringList{QStringLiteral("0:") + ok.arg(a),
                           QStringLiteral("2:Match - Service UUID: ") + Other}
            << QStringList();
        QTest::newRow("no characteristics")
            << true << QVector<Peripheral>{device("11:22:33:44:55:01", "K1", {Service{Accepted, {}}})}
            << QStringList{QStringLiteral(
                               "1|%1|%2| %1 Service %2 is found, but characteristic is kept by other "
                               "application !!! ")
                               .arg(a, Accepted)}
            << QStringList{QStringLiteral("2:BLE ServiceId - %1, Service Characteristics Count: 0")
                               .arg(Accepted)}
            << QStringList();
        QTest::newRow("uuids in other case")
            << true
            << QVector<Peripheral>{device(
                   "11:22:33:44:55:01", "K1",
                   {dataService(true), updateService(true), acceptedService(Accepted.toUpper())})}
            << QStringList{QStringLiteral("0|%1|%2|%3").arg(a, Accepted.toUpper(), ok.arg(a))}
            << QStringList{QStringLiteral("2:Match - Service UUID: ") + Accepted.toUpper()} << QStringList();
        QTest::newRow("ignored service")
            << true
            << QVector<Peripheral>{device(
                   "11:22:33:44:55:01", "K1",
                   {Service{QStringLiteral("{00001812-0000-1000-8000-00805f9b34fb}"), {}}})}
            << QStringList()
            << QStringList{QStringLiteral("2:Ignore - Service UUID: {00001812-0000-1000-8000-00805f9b34fb}")}
            << QStringList();

        Peripheral throwing = device("11:22:33:44:55:01", "K1", {acceptedService()});
        throwing.failure = FakeBleTransport::Failure::OpenThrows;
        QTest::newRow("throwing device")
            << true << QVector<Peripheral>{throwing, device("11:22:33:44:55:02", "K2", {acceptedService()})}
            << QStringList{QStringLiteral("0|%1|%2|%3").arg(b, Accepted, ok.arg(b))}
            << QStringList{QStringLiteral("1:Exception to connect BLE device (%1)").arg(a)} << QStringList();

        Peripheral silent = device("11:22:33:44:55:02", "K2", {acceptedService()});
        silent.failure = FakeBleTransport::Failure::NoAnswer;
        QTest::newRow("no answer after an accepted device")
            << true << QVector<Peripheral>{device("11:22:33:44:55:01", "K1", {acceptedService()}), silent}
            << QStringList{QStringLiteral("0|%1|%2|%3").arg(a, Accepted, ok.arg(a))}
            << QStringList{QStringLiteral("1:Exception to connect BLE device (%1)").arg(b)} << QStringList();
    }

    void scan()
    {
        QFETCH(bool, adapter);
        QFETCH(QVector<Peripheral>, peripherals);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, logLines);
        QFETCH(QStringList, absentCalls);

        Rig rig;
        rig.fake.setAdapterPresent(adapter);
        for (const Peripheral &p : peripherals)
            rig.fake.addPeripheral(p);
        QVERIFY(rig.scan());

        QCOMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.finished.first().first().toString(), QStringLiteral("Bluetooth Scan Finished"));
        QCOMPARE(reportsOf(rig.reports), reports);
        const QStringList log = rig.log();
        for (const QString &line : logLines)
            QVERIFY2(log.contains(line), qPrintable(line + QStringLiteral("\nnot in\n") + log.join('\n')));
        const QStringList calls = rig.fake.calls();
        for (const QString &call : absentCalls)
            QVERIFY2(!calls.contains(call), qPrintable(call));
    }

    // Data and update services are set up whatever the case of their UUIDs; the service filter
    // is not asked about them.
    void fixedServicesAreRecognised()
    {
        Rig rig;
        QStringList asked;
        rig.helper->setFilters([](const WinRtBleDevice &) { return true; },
                               [&](const WinRtBleDevice &, const QString &uuid) {
                                   asked << uuid;
                                   return false;
                               });
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {dataService(true), updateService(true)}));
        QVERIFY(rig.scan());
        QVERIFY(asked.isEmpty());
        QCOMPARE(rig.helper->dataCharacteristic().uuid, BlueToothHelper::DataCharacteristicUuid.toUpper());
        QCOMPARE(rig.helper->updateService(idOf("11:22:33:44:55:01")).uuid,
                 BlueToothHelper::UpdateServiceUuid.toUpper());
        const auto switched = rig.fake.descriptorWrites();
        QCOMPARE(switched.size(), 1);
        QCOMPARE(switched.first().data, QByteArray("\x01\x00", 2));
    }

    void timeOutIsTheSetting()
    {
        Rig rig;
        QCOMPARE(rig.fake.waitTimeout(), BlueToothHelper::DefaultWaitTimeoutMs);
        QVERIFY(rig.helper->setProperty("waitTimeout", 2500));
        Peripheral silent = device("11:22:33:44:55:01", "K1", {acceptedService()});
        silent.failure = FakeBleTransport::Failure::NoAnswer;
        rig.fake.addPeripheral(silent);
        QVERIFY(rig.scan());
        QCOMPARE(rig.fake.timedOutWaits(), QVector<int>{2500});
    }

    void notificationIsDeliveredWhole()
    {
        Rig rig;
        const QString a = idOf("11:22:33:44:55:01");
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {acceptedService()}));
        QVERIFY(rig.scan());

        QByteArray frame;
        for (int i = 0; i < 20; ++i)
            frame.append(char(0xA0 + i));
        rig.fake.notify(a, NotifyChar, frame);
        QCOMPARE(rig.received.size(), 1);
        QCOMPARE(rig.received.first().at(0).value<WinRtBleDevice>().id, a);
        QCOMPARE(rig.received.first().at(0).value<WinRtBleDevice>().serviceId, Accepted);
        QCOMPARE(rig.received.first().at(1).toByteArray(), frame);
        QVERIFY(rig.log().contains(QStringLiteral("3:Data received:  ") + QString::fromLatin1(frame.toHex()) +
                                   QStringLiteral(", count20")));
    }

    // Data-characteristic notifications reach the program only for a device in the map.
    void dataCharacteristicNeedsAnAcceptedDevice()
    {
        Rig rig;
        const QString a = idOf("11:22:33:44:55:01");
        const QString b = idOf("11:22:33:44:55:02");
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {dataService()}));
        rig.fake.addPeripheral(device("11:22:33:44:55:02", "K2", {dataService(), acceptedService()}));
        QVERIFY(rig.scan());
        rig.fake.notify(a, BlueToothHelper::DataCharacteristicUuid, "dropped");
        QCOMPARE(rig.received.size(), 0);
        rig.fake.notify(b, BlueToothHelper::DataCharacteristicUuid, "kept");
        QCOMPARE(rig.received.size(), 1);
        QCOMPARE(rig.received.first().at(0).value<WinRtBleDevice>().id, b);
        QCOMPARE(rig.received.first().at(1).toByteArray(), QByteArray("kept"));
    }

    void rescanReplacesHandlers()
    {
        Rig rig;
        const QString a = idOf("11:22:33:44:55:01");
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {dataService(), acceptedService()}));
        QVERIFY(rig.scan());
        const int subscriptions = rig.fake.dataSubscriptions();
        QCOMPARE(subscriptions, 3); // data characteristic and both accepted characteristics
        QVERIFY(rig.scan());
        QCOMPARE(rig.fake.dataSubscriptions(), subscriptions);
        QCOMPARE(rig.fake.statusWatches(), 1);
        QVERIFY(!rig.fake.calls().contains(QStringLiteral("close ") + a));

        rig.fake.notify(a, NotifyChar, "once");
        rig.fake.notify(a, BlueToothHelper::DataCharacteristicUuid, "once too");
        QCOMPARE(rig.received.size(), 2);
    }

    // A scan asked for while one runs is answered by it.
    void scanWhileScanningIsFolded()
    {
        Rig rig;
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {acceptedService()}));
        rig.fake.holdEnumeration();
        rig.helper->scan();
        QTRY_COMPARE_WITH_TIMEOUT(rig.fake.enumerations(), 1, 20000);
        rig.helper->scan();
        rig.fake.releaseEnumeration();
        QTRY_COMPARE_WITH_TIMEOUT(rig.finished.size(), 1, 20000);
        QCOMPARE(rig.reports.size(), 1);

        // The next scan after the end runs again.
        QVERIFY(rig.scan());
        QCOMPARE(rig.finished.size(), 2);
        QCOMPARE(rig.fake.enumerations(), 2);
    }

    void writes_data()
    {
        QTest::addColumn<bool>("setUp");
        QTest::addColumn<QStringList>("written"); // uuid:hex in order
        QTest::addColumn<QStringList>("logLines");

        const QString a = idOf("11:22:33:44:55:01");
        QTest::newRow("unknown id") << false << QStringList()
                                    << QStringList{QStringLiteral("3:Write Data 0x0102"),
                                                   QStringLiteral("2:No service is found - id: ") + a};
        QTest::newRow("every writable characteristic")
            << true << QStringList{WriteChar + QStringLiteral(":0102"), OtaWrite + QStringLiteral(":0102")}
            << QStringList{QStringLiteral("3:1 characteristicsResult count : 3"),
                           QStringLiteral("3:Check Characteristic Id: ") + NotifyChar, QStringLiteral("3:16"),
                           QStringLiteral("3:") + WriteChar + QStringLiteral(" - write data success 0102"),
                           QStringLiteral("3:") + OtaWrite + QStringLiteral(" - Failed to write data 0102")};
    }

    void writes()
    {
        QFETCH(bool, setUp);
        QFETCH(QStringList, written);
        QFETCH(QStringList, logLines);

        Rig rig;
        const QString a = idOf("11:22:33:44:55:01");
        Service service = acceptedService();
        service.characteristics << Characteristic{OtaWrite, BleProperty::WriteWithoutResponse, false, true};
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {service}));
        if (setUp)
            QVERIFY(rig.scan());

        rig.helper->writeData(rig.known(a), QByteArray("\x01\x02", 2));
        const QString last = logLines.last();
        QTRY_VERIFY2_WITH_TIMEOUT(rig.log().contains(last), qPrintable(rig.log().join(QLatin1Char('\n'))),
                                  20000);
        QStringList seen;
        for (const auto &w : rig.fake.writes()) {
            QCOMPARE(w.deviceId, a);
            seen << w.uuid + QLatin1Char(':') + QString::fromLatin1(w.data.toHex());
        }
        QCOMPARE(seen, written);
        const QStringList log = rig.log();
        for (const QString &line : logLines)
            QVERIFY2(log.contains(line), qPrintable(line));
    }

    void writesFromThreeThreadsKeepCallOrder()
    {
        Rig rig;
        const QString a = idOf("11:22:33:44:55:01");
        rig.fake.addPeripheral(
            device("11:22:33:44:55:01", "K1",
                   {Service{Accepted, {Characteristic{WriteChar, BleProperty::Write, false}}}}));
        QVERIFY(rig.scan());

        QMutex orderMutex;
        QVector<QByteArray> called;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                for (int i = 0; i < 30; ++i) {
                    QMutexLocker lock(&orderMutex);
                    const QByteArray frame = QByteArray::number(t) + '-' + QByteArray::number(i);
                    called << frame;
                    rig.helper->writeData(rig.known(a), frame);
                }
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(rig.fake.writes().size(), 90, 20000);
        QVector<QByteArray> arrived;
        for (const auto &w : rig.fake.writes())
            arrived << w.data;
        QCOMPARE(arrived, called);
    }

    void deviceList_data()
    {
        QTest::addColumn<bool>("connectedOnly");
        QTest::addColumn<bool>("withDevices");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("all") << false << true << QStringList{QStringLiteral("K1"), QStringLiteral("Away")};
        QTest::newRow("connected only") << true << true << QStringList{QStringLiteral("K1")};
        QTest::newRow("none known") << false << false << QStringList();
        QTest::newRow("none connected") << true << false << QStringList();
    }

    void deviceList()
    {
        QFETCH(bool, connectedOnly);
        QFETCH(bool, withDevices);
        QFETCH(QStringList, names);

        Rig rig;
        if (withDevices) {
            rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {acceptedService()}));
            rig.fake.addPeripheral(device("11:22:33:44:55:02", "Away", {acceptedService()}, false));
        }
        QSignalSpy listed(rig.helper.get(), &BlueToothHelper::onGetBleDevices);
        rig.helper->getBleDevices(connectedOnly);
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 20000);
        QStringList got;
        for (const WinRtBleDevice &d : listed.first().first().value<QVector<WinRtBleDevice>>()) {
            QVERIFY(d.serviceId.isEmpty());
            got << d.name;
        }
        QCOMPARE(got, names);
    }

    void disconnectDeviceIsSilent()
    {
        Rig rig;
        const QString a = idOf("11:22:33:44:55:01");
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {acceptedService()}));
        QVERIFY(rig.scan());

        rig.helper->disconnectDevice(QStringLiteral("unknown"));
        rig.helper->disconnectDevice(a);
        QVERIFY(rig.log().contains(QStringLiteral("2:Device id:(%1) Disconnected!!").arg(a)));
        QVERIFY(rig.fake.calls().contains(QStringLiteral("close ") + a));
        QCOMPARE(rig.fake.dataSubscriptions(), 0);
        QCOMPARE(rig.lost.size(), 0);

        rig.helper->writeData(rig.known(a), "x");
        QTRY_VERIFY_WITH_TIMEOUT(rig.log().contains(QStringLiteral("2:No service is found - id: ") + a),
                                 20000);
        QVERIFY(rig.fake.writes().isEmpty());
    }

    // The device's own link loss is reported once, with the map lock released.
    void linkLossIsReportedOnce()
    {
        Rig rig;
        const QString a = idOf("11:22:33:44:55:01");
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {acceptedService()}));
        QVERIFY(rig.scan());

        QThread *deliveredOn = nullptr;
        connect(
            rig.helper.get(), &BlueToothHelper::onDisconnectBleDevice, rig.helper.get(),
            [&](const WinRtBleDevice &, const QString &) {
                deliveredOn = QThread::currentThread();
                rig.helper->dataCharacteristic(); // takes the map lock
                rig.helper->disconnectDevice(a);
            },
            Qt::DirectConnection);
        rig.fake.dropLink(a);
        rig.fake.dropLink(a);
        QCOMPARE(rig.lost.size(), 1);
        QCOMPARE(rig.lost.first().at(0).value<WinRtBleDevice>().id, a);
        QCOMPARE(rig.lost.first().at(1).toString(), QStringLiteral("Device Disconnected ") + a);
        QCOMPARE(deliveredOn, rig.fake.eventThread());
        QCOMPARE(rig.fake.dataSubscriptions(), 0);
    }

    void deviceWatcher()
    {
        Rig rig;
        QStringList seen;
        rig.helper->registerDeviceWatcher([&](BlueToothHelperInteface::LogType type, const QString &text) {
            seen << QString::number(int(type)) + QLatin1Char(':') + text;
        });
        QVERIFY(rig.log().contains(QStringLiteral("2:Register Device Change.")));
        rig.fake.announce(BleDeviceEvent::Added, QStringLiteral("id-1"));
        rig.fake.announce(BleDeviceEvent::Removed, QStringLiteral("id-1"));
        QCOMPARE(seen, (QStringList{QStringLiteral("2:Device Added: id-1"),
                                    QStringLiteral("2:Device Removed: id-1")}));
        QVERIFY(rig.log().contains(QStringLiteral("2:Device Added: id-1")));

        // Registered again: still one watch, each event once, to the latest callback.
        QStringList later;
        rig.helper->registerDeviceWatcher(
            [&](BlueToothHelperInteface::LogType, const QString &text) { later << text; });
        seen.clear();
        rig.fake.announce(BleDeviceEvent::Added, QStringLiteral("id-2"));
        QCOMPARE(later, QStringList{QStringLiteral("Device Added: id-2")});
        QVERIFY(seen.isEmpty());
    }

    void withoutLoggerNothingFails()
    {
        Rig rig;
        rig.helper->setLogger(nullptr);
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {acceptedService()}));
        QVERIFY(rig.scan());
        QCOMPARE(rig.reports.size(), 1);
    }

    // Destruction takes the handlers off the radio and stops its events first.
    void destructionUnsubscribes()
    {
        Rig rig;
        const QString a = idOf("11:22:33:44:55:01");
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {dataService(), acceptedService()}));
        QVERIFY(rig.scan());
        rig.helper->registerDeviceWatcher(nullptr);
        QVERIFY(rig.fake.dataSubscriptions() > 0);
        rig.helper.reset();
        QCOMPARE(rig.fake.dataSubscriptions(), 0);
        QCOMPARE(rig.fake.statusWatches(), 0);
        QVERIFY(rig.fake.isShutDown());
        rig.fake.notify(a, NotifyChar, "late");
        rig.fake.dropLink(a);
    }

    // A scan that is still waiting when the helper goes ends without reporting.
    void destructionDuringScan()
    {
        Rig rig;
        rig.fake.addPeripheral(device("11:22:33:44:55:01", "K1", {acceptedService()}));
        rig.fake.holdEnumeration();
        rig.helper->scan();
        QTRY_COMPARE_WITH_TIMEOUT(rig.fake.enumerations(), 1, 20000);
        rig.helper.reset();
        QCOMPARE(rig.reports.size(), 0);
        QCOMPARE(rig.finished.size(), 0);
    }
};

KELVARIN_TEST_MAIN(TestBlufinHelper)
#include "tst_blufin_helper.moc"
