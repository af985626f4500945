#include "logic/businessLogic/monitor/BlueToothMonitor.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "qui/Toast.h"
#include "systems/BluetoothAdapter.h"
#include "systems/WindowsVersion.h"
#include "util/LogStat.h"
#include "util/PluginLoader.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTextStream>
#include <QTimer>

namespace BlueToothMonitorImpl {

QMutex adapterCheckMutex;
std::function<bool()> adapterCheck;

void singleShot(int delayMs, std::function<void()> step)
{
    QTimer::singleShot(delayMs, std::move(step));
}

} // namespace BlueToothMonitorImpl

BlueToothMonitor *BlueToothMonitor::getInstance()
{
    static BlueToothMonitor *const monitor = new BlueToothMonitor();
    return monitor;
}

BlueToothMonitor::BlueToothMonitor() : QObject(nullptr), m_schedule(&BlueToothMonitorImpl::singleShot)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    DeviceContext::registerMetaTypes();
    DeviceEnums::registerMetaTypes();
    IDeviceFactory::setListenerMaker(IDeviceFactory::ListenerKind::BlueTooth, [](DeviceContext *context) {
        return static_cast<IDeviceListener *>(new WinRtBleListener(context));
    });
}

bool BlueToothMonitor::isSupported()
{
    if (WindowsVersion::isBelowWindows10())
        return false;
    std::function<bool()> check;
    {
        QMutexLocker lock(&BlueToothMonitorImpl::adapterCheckMutex);
        check = BlueToothMonitorImpl::adapterCheck;
    }
    return check ? check() : BluetoothAdapter::present();
}

void BlueToothMonitor::setAdapterCheck(std::function<bool()> check)
{
    QMutexLocker lock(&BlueToothMonitorImpl::adapterCheckMutex);
    BlueToothMonitorImpl::adapterCheck = std::move(check);
}

QString BlueToothMonitor::deviceKey(const WinRtBleDevice &device)
{
    QString address = device.getAddress();
    address.remove(QLatin1Char(':'));
    return QStringLiteral("bluetooth-") + device.name + QLatin1Char('-') + address;
}

bool BlueToothMonitor::writeDump(const QString &text)
{
    QMutexLocker lock(&RunEnv::blueToothDumpMutex);
    if (!RunEnv::blueToothDumpFile || !RunEnv::blueToothDumpStream)
        return false;
    *RunEnv::blueToothDumpStream << text << Qt::endl;
    return true;
}

void BlueToothMonitor::setMainWindow(QObject *window)
{
    if (m_mainWindow)
        disconnect(this, &BlueToothMonitor::deleteDevice, m_mainWindow, nullptr);
    m_mainWindow = window;
    if (m_initialised)
        wireMainWindow();
}

void BlueToothMonitor::wireMainWindow()
{
    QObject *window = m_mainWindow.data();
    if (!window)
        return;
    connect(this, SIGNAL(deleteDevice(DeviceContext *)), window, SLOT(removeDevice(DeviceContext *)),
            Qt::UniqueConnection);
    // The plug-in's firmware progress reaches the window's prompt (queued from its thread).
    if (m_initialised && blueToothHelperLoader()->instance)
        connect(blueToothHelperLoader()->instance, SIGNAL(upgradeProgress(int)), window,
                SLOT(firmwareUpgrade_upgradeProgress(int)), Qt::UniqueConnection);
}

void BlueToothMonitor::setScheduler(Scheduler scheduler)
{
    m_schedule = scheduler ? std::move(scheduler) : Scheduler(&BlueToothMonitorImpl::singleShot);
}

void BlueToothMonitor::init()
{
    if (m_initialised)
        return;
    if (Configurations::get()->snapshot().blueToothOff) {
        QLOG_DEBUG() << "System disable BlueTooth";
        return;
    }
    BlueToothHelperInteface *ble = availablePlugin(&blueToothHelperLoader, "Blufin");
    if (!ble) {
        QLOG_INFO() << "Bluetooth LE not available: its plug-in did not load";
        return;
    }
    // The radio's answer time-out is the plug-in's property.
    if (!ble->setProperty("waitTimeout", Configurations::get()->snapshot().bleWaitTimeoutMs))
        QLOG_DEBUG() << "The Bluetooth LE plug-in takes no answer time-out";
    connect(
        ble, &BlueToothHelperInteface::onFinish, this, [this](const QString &) { emit finishScan(); },
        Qt::DirectConnection);
    connect(
        ble, &BlueToothHelperInteface::onDisconnectBleDevice, this,
        [this](const WinRtBleDevice &device, const QString &msg) { onDeviceDisconnected(device, msg); },
        Qt::DirectConnection);
    ble->setLogger([this](BlueToothHelperInteface::LogType type, const QString &message) {
        onPluginLog(type, message);
    });
    ble->setFilters([this](const WinRtBleDevice &device) { return acceptDevice(device); },
                    [](const WinRtBleDevice &device, const QString &uuid) {
                        return IDeviceFactory::isKnownDevice(device.name, uuid);
                    });
    connect(ble, &BlueToothHelperInteface::onNewBleDevice, this, &BlueToothMonitor::onNewBleDevice);
    m_initialised = true;
    wireMainWindow();
}

void BlueToothMonitor::start(bool showTip)
{
    if (Configurations::get()->snapshot().blueToothOff) {
        QLOG_DEBUG() << "System disable BlueTooth";
        return;
    }
    if (!isSupported()) {
        QLOG_DEBUG() << "System doesn't support : BlueTooth < WINDOWS7";
        return;
    }
    init();
    if (!m_initialised) {
        QLOG_INFO() << "Bluetooth LE not available: no scan";
        return;
    }
    emit startScan();
    QLOG_TRACE() << "BlueTooth Manager: Start";
    {
        QMutexLocker lock(&m_offeredMutex);
        offeredKeys.clear();
    }
    blueToothHelperLoader()->instance->scan();
    if (showTip) {
        m_schedule(2000, [] {
            Toast::showTip(
                0,
                LangHelper::getUIString(QStringLiteral("i18n_scan_finish"), QStringLiteral("设备扫描完成")),
                2000);
        });
    }
}

bool BlueToothMonitor::acceptDevice(const WinRtBleDevice &device)
{
    const QString key = deviceKey(device);
    writeDump(QStringLiteral("\n1-> 发现WinRT蓝牙信息 - key: %1").arg(key));
    bool registered = false;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        registered = RunEnv::devices.contains(key);
    }
    if (registered) {
        QLOG_WARN() << qUtf8Printable(
            QStringLiteral("[BlueToothMonitor] The Device is added already, ignore - ") + key);
        return false;
    }
    QMutexLocker lock(&m_offeredMutex);
    if (offeredKeys.contains(key))
        return false;
    offeredKeys.insert(key);
    return true;
}

void BlueToothMonitor::onPluginLog(BlueToothHelperInteface::LogType type, const QString &message)
{
    if (type < 3)
        QLOG_DEBUG() << qUtf8Printable(QStringLiteral("[Blufin] ") + message);
}

void BlueToothMonitor::onNewBleDevice(const WinRtBleDevice &info, int code, const QString &msg)
{
    if (code != 0) {
        // The error line is also the statistics event.
        LogStat::instance();
        QLOG_ERROR() << qUtf8Printable(QStringLiteral("[Blufin]") + msg);
        return;
    }
    IDeviceFactory *factory = nullptr;
    for (IDeviceFactory *candidate : IDeviceFactory::factoryList()) {
        if (candidate->displayName().contains(QLatin1String("mouse"), Qt::CaseInsensitive)) {
            factory = candidate;
            break;
        }
    }
    createContext(deviceKey(info), info.serviceId, factory, info);
}

void BlueToothMonitor::createContext(const QString &key, const QString &serviceUuid, IDeviceFactory *factory,
                                     const WinRtBleDevice &device)
{
    if (!factory) {
        QLOG_FATAL() << "No factory is found!";
        return;
    }
    // A context of an earlier scan that never answered makes way for the new one.
    releaseUnrecognised(key, false);

    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo(device);
    context->factory = factory;
    context->device->key = key;
    context->device->uuid = serviceUuid;
    IDeviceListener *listener = factory->createListener(context);
    if (!listener) {
        delete context;
        return;
    }
    listener->setContext(context);
    context->listener = listener;
    const QString tag =
        QStringLiteral("%1 uuid = %2")
            .arg(LangHelper::getUIString(QStringLiteral("first_check_dev"), QStringLiteral("初步检测到设备")),
                 serviceUuid);
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::listeners.insert(key, listener);
        RunEnv::deviceTags.insert(key, {DeviceTag{1, tag, 0}});
    }
    if (writeDump(QStringLiteral("  2-> 蓝牙设备连接上 - key: %1, name: %2, service %3")
                      .arg(key, device.name, device.id))) {
        // The dump only lists the devices: their answers are not delivered.
        listener->refresh();
        return;
    }
    // The first command goes out once its answer can be received.
    wire(listener);
    listener->refresh();
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("蓝牙服务连接上 - ") + key + QStringLiteral(" , ") +
                                   device.id);
}

void BlueToothMonitor::wire(IDeviceListener *listener)
{
    if (auto *bleListener = qobject_cast<WinRtBleListener *>(listener))
        connect(blueToothHelperLoader()->instance, &BlueToothHelperInteface::onReceiveBleData, bleListener,
                bleListener->receiver(), Qt::DirectConnection);
    else
        QLOG_WARN() << "Not a Bluetooth LE listener: its notifications are not connected";
    if (QObject *window = m_mainWindow.data())
        connect(listener, SIGNAL(newDevice(DeviceContext *)), window, SLOT(addDevice(DeviceContext *)));
    connect(
        listener, &IDeviceListener::newDevice, this, [this](DeviceContext *) { emit finishScan(); },
        Qt::DirectConnection);
    if (QObject *window = m_mainWindow.data())
        connect(listener, SIGNAL(statusCodeChanged(DeviceContext *, StatusCodeType)), window,
                SLOT(onStatusCodeChanged(DeviceContext *, StatusCodeType)));
}

void BlueToothMonitor::onDeviceDisconnected(const WinRtBleDevice &device, const QString &msg)
{
    Q_UNUSED(msg)
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("Delete device") + device.id);
    const QString key = deviceKey(device);
    DeviceContext *context = nullptr;
    std::weak_ptr<int> alive;
    bool listening = false;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        context = RunEnv::devices.value(key);
        if (context)
            alive = context->aliveToken();
        listening = RunEnv::listeners.contains(key);
    }
    // Called on the plug-in's thread: the removal is announced on this monitor's thread, and only
    // while the context found registered still lives.
    if (context) {
        DeviceContext::runWhileAlive(this, alive, "removeDevice",
                                     [this, context] { emit deleteDevice(context); });
        return;
    }
    // A device that leaves before it was recognised: its context is freed on the GUI thread.
    if (listening)
        QMetaObject::invokeMethod(
            this, [this, key] { releaseUnrecognised(key, true); }, Qt::QueuedConnection);
}

void BlueToothMonitor::releaseUnrecognised(const QString &key, bool announceRecognised)
{
    DeviceContext *context = nullptr;
    DeviceContext *recognised = nullptr;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        IDeviceListener *listener = RunEnv::listeners.value(key);
        if (!listener || !listener->context())
            return;
        if (RunEnv::devices.value(key) == listener->context() || listener->context()->logic) {
            recognised = listener->context();
        } else {
            context = listener->context();
            RunEnv::listeners.remove(key);
            RunEnv::deviceTags.remove(key);
        }
    }
    if (recognised) {
        if (announceRecognised)
            emit deleteDevice(recognised);
        return;
    }
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("Release unrecognised device ") + key);
    delete context;
}
