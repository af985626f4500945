#include "BlueToothHelperInteface.h"
#include "TestMain.h"
#include "util/PluginLoader.h"

#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>

// The plug-in as the program loads it, over the real Qt Bluetooth backing. The test machines
// have no Bluetooth adapter, so a scan ends at once.
class TestBlufinModule : public QObject
{
    Q_OBJECT
private slots:
    void loadsAndScansWithoutAdapter()
    {
        PluginLoader<BlueToothHelperInteface> *loader = blueToothHelperLoader();
        QVERIFY(loader->instance);
        const QJsonObject meta = loader->loader->metaData();
        QCOMPARE(meta.value(QStringLiteral("IID")).toString(),
                 QStringLiteral("com.interface.plugin.DbConnProxy"));
        QCOMPARE(meta.value(QStringLiteral("className")).toString(), QStringLiteral("BlueToothHelper"));
        QVERIFY(!meta.contains(QStringLiteral("MetaData")) ||
                meta.value(QStringLiteral("MetaData")).toObject().isEmpty());

        BlueToothHelperInteface *ble = loader->instance;
        QMutex mutex;
        QStringList lines;
        ble->setLogger([&](BlueToothHelperInteface::LogType type, const QString &text) {
            QMutexLocker lock(&mutex);
            lines << QString::number(int(type)) + QLatin1Char(':') + text;
        });
        QSignalSpy finished(ble, &BlueToothHelperInteface::onFinish);
        ble->scan();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("Bluetooth Scan Finished"));
        {
            QMutexLocker lock(&mutex);
            QCOMPARE(lines, (QStringList{QStringLiteral("2:BlueToothHelper BLE Device Scan Start"),
                                         QStringLiteral("2:No Bluetooth adapter found.")}));
        }

        // A write to a device that was never set up goes nowhere.
        WinRtBleDevice device;
        device.id = QStringLiteral("BluetoothLE#BluetoothLE00:00:00:00:00:00-11:22:33:44:55:66");
        ble->writeData(device, "x");
        const QString missing = QStringLiteral("2:No service is found - id: ") + device.id;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     QMutexLocker lock(&mutex);
                                     return lines.contains(missing);
                                 }()),
                                 60000);
        ble->setLogger(nullptr);
    }
};

KELVARIN_TEST_MAIN(TestBlufinModule)
#include "tst_blufin_module.moc"
