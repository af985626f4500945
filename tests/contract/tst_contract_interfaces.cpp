#include "BlueToothHelperInteface.h"
#include "EverythingInterface.h"
#include "MicrosoftAsrHelperInteface.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"
#include "TestMain.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

Q_DECLARE_METATYPE(const QMetaObject *)

namespace {

// A plug-in root as Blufin would declare it.
class FakeBle : public BlueToothHelperInteface
{
    Q_OBJECT
    Q_INTERFACES(BlueToothHelperInteface)
public:
    void setFilters(DeviceFilter d, ServiceFilter s) override
    {
        deviceFilter = std::move(d);
        serviceFilter = std::move(s);
    }
    void setLogger(LogCallback callback) override { logCallback = std::move(callback); }
    void scan() override {}
    void disconnectDevice(const QString &) override {}
    void writeData(const WinRtBleDevice &, const QByteArray &) override {}
    void registerDeviceWatcher(LogCallback) override {}
    void getBleDevices(bool) override {}
    void upgradeFirmware(QString, QString, int) override {}
};

class FakeSpeedTest : public SpeedTestInterface
{
    Q_OBJECT
    Q_INTERFACES(SpeedTestInterface)
public:
    void checkServer(const QString &) override {}
    void chooseServer(const QStringList &) override {}
};

// Receives by signal name, the way older connection code does.
class NameReceiver : public QObject
{
    Q_OBJECT
public:
    QVector<WinRtBleDevice> devices;
    WinRtBleDevice device;
    QThread *thread = nullptr;
public slots:
    void onDevices(const QVector<WinRtBleDevice> &d)
    {
        devices = d;
        thread = QThread::currentThread();
    }
    void onDevice(const WinRtBleDevice &d, int, const QString &) { device = d; }
};

WinRtBleDevice makeDevice(const QString &id, const QString &name, const QString &service)
{
    WinRtBleDevice d;
    d.id = id;
    d.name = name;
    d.serviceId = service;
    return d;
}

QStringList signalsOf(const QMetaObject &mo)
{
    QStringList out;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() == QMetaMethod::Signal)
            out << QString::fromLatin1(m.methodSignature());
    }
    return out;
}

} // namespace

class TestContractInterfaces : public QObject
{
    Q_OBJECT
private slots:
    void address_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("address");
        QTest::newRow("device id") << "BluetoothLE#BluetoothLEe8:48:b8:c8:20:00-d4:3a:2c:11:22:33"
                                   << "d4:3a:2c:11:22:33";
        QTest::newRow("several dashes") << "a-b-c"
                                        << "c";
        QTest::newRow("no dash") << "d4:3a:2c:11:22:33"
                                 << "d4:3a:2c:11:22:33";
        QTest::newRow("trailing dash") << "abc-"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void address()
    {
        QFETCH(QString, id);
        QFETCH(QString, address);
        WinRtBleDevice d;
        d.id = id;
        QCOMPARE(d.getAddress(), address);
    }

    void deviceIsAValue()
    {
        const WinRtBleDevice empty;
        QVERIFY(empty.id.isEmpty() && empty.name.isEmpty() && empty.serviceId.isEmpty());

        const WinRtBleDevice d = makeDevice("id-1", "Pen", "{0000fff0-0000-1000-8000-00805f9b34fb}");
        WinRtBleDevice copy(d);
        QCOMPARE(copy.id, d.id);
        QCOMPARE(copy.name, d.name);
        QCOMPARE(copy.serviceId, d.serviceId);
        WinRtBleDevice moved(std::move(copy));
        QCOMPARE(moved.serviceId, d.serviceId);
        WinRtBleDevice assigned;
        assigned = moved;
        QCOMPARE(assigned.name, QStringLiteral("Pen"));
        WinRtBleDevice moveAssigned;
        moveAssigned = std::move(assigned);
        QCOMPARE(moveAssigned.id, QStringLiteral("id-1"));
        QCOMPARE(QMetaType::type("WinRtBleDevice"), qMetaTypeId<WinRtBleDevice>());
    }

    // Devices emitted on a plug-in thread arrive whole on the GUI thread.
    void devicesCrossThreadsQueued()
    {
        FakeBle ble;
        NameReceiver byName;
        QVERIFY(connect(&ble, SIGNAL(onGetBleDevices(QVector<WinRtBleDevice>)), &byName,
                        SLOT(onDevices(QVector<WinRtBleDevice>)), Qt::QueuedConnection));
        QVERIFY(connect(&ble, SIGNAL(onNewBleDevice(WinRtBleDevice, int, QString)), &byName,
                        SLOT(onDevice(WinRtBleDevice, int, QString)), Qt::QueuedConnection));
        QSignalSpy spy(&ble, &BlueToothHelperInteface::onReceiveBleData);
        WinRtBleDevice received;
        QByteArray data;
        connect(
            &ble, &BlueToothHelperInteface::onReceiveBleData, this,
            [&](const WinRtBleDevice &d, const QByteArray &bytes) {
                received = d;
                data = bytes;
            },
            Qt::QueuedConnection);

        const WinRtBleDevice a = makeDevice("x-aa:bb", "Mouse", "{1}");
        const WinRtBleDevice b = makeDevice("y-cc:dd", "Pointer", QString());
        QThread *worker = QThread::create([&] {
            emit ble.onGetBleDevices({a, b});
            emit ble.onNewBleDevice(b, 0, QStringLiteral("ok"));
            emit ble.onReceiveBleData(a, QByteArray("\x01\x02", 2));
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QTRY_COMPARE(byName.devices.size(), 2);
        QCOMPARE(byName.thread, QThread::currentThread());
        QCOMPARE(byName.devices.at(0).serviceId, QStringLiteral("{1}"));
        QCOMPARE(byName.devices.at(1).getAddress(), QStringLiteral("cc:dd"));
        QTRY_COMPARE(byName.device.name, QStringLiteral("Pointer"));
        QTRY_COMPARE(data, QByteArray("\x01\x02", 2));
        QCOMPARE(received.id, a.id);
        QVariant v = QVariant::fromValue(QVector<WinRtBleDevice>{a, b});
        QVERIFY(v.canConvert<QVariantList>());
        QCOMPARE(v.value<QSequentialIterable>().size(), 2);
    }

    // A cast by interface succeeds only for the interface the root class declares.
    void castByIid()
    {
        FakeSpeedTest speed;
        FakeBle ble;
        QObject *speedRoot = &speed;
        QObject *bleRoot = &ble;
        QCOMPARE(qobject_cast<SpeedTestInterface *>(speedRoot), &speed);
        QVERIFY(!qobject_cast<ScreenShotInterface *>(speedRoot));
        QVERIFY(!qobject_cast<ProxyTestInterface *>(speedRoot));
        QVERIFY(!qobject_cast<BlueToothHelperInteface *>(speedRoot));
        QCOMPARE(qobject_cast<BlueToothHelperInteface *>(bleRoot), &ble);
        QVERIFY(!qobject_cast<EverythingInterface *>(bleRoot));
        QVERIFY(speedRoot->qt_metacast(SpeedTestInterface_iid));
        QVERIFY(!bleRoot->qt_metacast(SpeedTestInterface_iid));
        QVERIFY(bleRoot->qt_metacast("com.interface.plugin.DbConnProxy"));
    }

    void filtersAndLogger()
    {
        FakeBle ble;
        QVERIFY(!ble.logCallback && !ble.deviceFilter && !ble.serviceFilter);
        QString logged;
        ble.setLogger([&](BlueToothHelperInteface::LogType type, const QString &text) {
            logged = QString::number(type) + text;
        });
        ble.setFilters(
            [](const WinRtBleDevice &d) { return d.name.startsWith(QLatin1String("K")); },
            [](const WinRtBleDevice &, const QString &uuid) { return uuid.contains(QLatin1String("fff0")); });
        ble.logCallback(BlueToothHelperInteface::LinkLost, QStringLiteral("lost"));
        QCOMPARE(logged, QStringLiteral("1lost"));
        QVERIFY(ble.deviceFilter(makeDevice("a", "Kel", "")));
        QVERIFY(!ble.serviceFilter(makeDevice("a", "Kel", ""), QStringLiteral("{180f}")));
    }

    // Plug-ins built apart rely on these names and their order.
    void metaObjects_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<QStringList>("signalList");
        QTest::newRow("BlueToothHelperInteface")
            << &BlueToothHelperInteface::staticMetaObject
            << QStringList{"onGetBleDevices(QVector<WinRtBleDevice>)",
                           "onDisconnectBleDevice(WinRtBleDevice,QString)",
                           "onNewBleDevice(WinRtBleDevice,int,QString)",
                           "onReceiveBleData(WinRtBleDevice,QByteArray)",
                           "onFinish(QString)",
                           "upgradeProgress(int)"};
        QTest::newRow("ProxyTestInterface")
            << &ProxyTestInterface::staticMetaObject
            << QStringList{"switchProxy(QString)", "speedTestFinished(QMap<QString,qint64>&)"};
        QTest::newRow("ScreenShotInterface")
            << &ScreenShotInterface::staticMetaObject << QStringList{"finish(int)"};
        QTest::newRow("SpeedTestInterface") << &SpeedTestInterface::staticMetaObject
                                            << QStringList{"serverUsable(bool)", "bestServer(QString)"};
        QTest::newRow("MicrosoftAsrHelperInteface")
            << &MicrosoftAsrHelperInteface::staticMetaObject
            << QStringList{"textMessageReceived(QString)", "recognitionEnded()"};
        QTest::newRow("EverythingInterface")
            << &EverythingInterface::staticMetaObject << QStringList{"searchStarted()",
                                                                     "searchFinished(QStringList)",
                                                                     "searchFinishedEx(QList<SearchResult>)",
                                                                     "searchCancelled()",
                                                                     "searchProgress(int,int)",
                                                                     "error(QString)",
                                                                     "statusChanged(QString)"};
    }
    void metaObjects()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(QStringList, signalList);
        QCOMPARE(QString::fromLatin1(meta->className()), QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
        QCOMPARE(signalsOf(*meta), signalList);
        QCOMPARE(meta->methodCount() - meta->methodOffset(), signalList.size());
    }
};

KELVARIN_TEST_MAIN(TestContractInterfaces)
#include "tst_contract_interfaces.moc"
