// The Bluetooth LE notification path of one device: each input is a series of notifications
// (a length byte, then the bytes), sorted by the listener into audio, the MultiCode answer and
// device reports, which recognise the device against a one-product catalogue and then reach its
// logic.
#include "FuzzSupport.h"
#include "RunEnv.h"
#include "WinRtBleDevice.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "orm/http/HttpClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    // Firmware checks of recognised devices go nowhere.
    Configurations::get()->setApiScheme(QStringLiteral("http"));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:9"));
    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/config/mouse/product");
    QDir().mkpath(folder);
    KelvarinFuzz::writeDataFile(QStringLiteral("/config/mouse/product/device.json"),
                                "{\"device\":\"Fuzz Mouse\",\"identification\":[{\"uuid\":"
                                "\"{0000abcd-0000-1000-8000-00805f9b34fb}\",\"model\":67}]}");
    for (IDeviceFactory *factory : IDeviceFactory::factoryList()) {
        if (factory->displayName() == QLatin1String("Mouse Factory")) {
            factory->clearProducts();
            factory->loadDeviceConfig(folder);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> notifications = KelvarinFuzz::reports(KelvarinFuzz::bytes(data, size));
    {
        WinRtBleDevice ble;
        ble.id = QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-e4:5f:01:aa:bb:cc");
        ble.name = QStringLiteral("Fuzz Mouse");
        ble.serviceId = QStringLiteral("{0000abcd-0000-1000-8000-00805f9b34fb}");
        DeviceContext context;
        context.device = new DeviceHardwareInfo(ble);
        context.device->key = QStringLiteral("bluetooth-Fuzz Mouse-e45f01aabbcc");
        context.device->uuid = ble.serviceId;
        auto *listener = new WinRtBleListener(&context);
        context.listener = listener;
        for (const QByteArray &notification : notifications)
            listener->onReceiveBleData(ble, notification);
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.clear();
        RunEnv::listeners.clear();
        RunEnv::deviceTags.clear();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The firmware check a recognised device starts ends within its input: a network manager's
    // thread still at work when libFuzzer calls exit() races the destruction of Qt's statics
    // and can hang the exit.
    const QDeadlineTimer deadline(10000);
    while (HttpClient::requestsInFlight() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return 0;
}
