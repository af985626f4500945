#include "logic/businessLogic/monitor/HidMonitor.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"
#include "logic/common/HidHelper.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <exception>

namespace HidMonitorImpl {

// A gaming mouse is served by the gaming-mouse listener, which the factories pick by the
// record's game-device flag.
bool isGameListener(IDeviceListener *listener)
{
    DeviceContext *context = listener ? listener->context() : nullptr;
    return context && context->device && !context->device->isBluetooth() && context->device->isGameDevice();
}

bool isGameMouseIds(int vendorId, int productId)
{
    return (productId == 0x00BA && vendorId == 0x046D) || (productId == 0x00B9 && vendorId == 0x056D);
}

// The window's slot (addDevice, removeDevice) gets a context its listener announced, on the
// window's thread and only while the context lives: a queued announcement may otherwise arrive
// after another path deleted the context. A listener announces its own context on its thread,
// whose end the context's deletion waits for, or on the GUI thread, which deletes contexts: the
// alive token is taken there.
void connectToWindow(IDeviceListener *listener, void (IDeviceListener::*signal)(DeviceContext *),
                     QObject *window, const char *slot)
{
    const QByteArray name(slot);
    QObject::connect(
        listener, signal, window,
        [window, name](DeviceContext *context) {
            const std::weak_ptr<int> alive = context ? context->aliveToken() : std::weak_ptr<int>();
            DeviceContext::runWhileAlive(window, alive, name.constData(), [window, name, context] {
                if (!QMetaObject::invokeMethod(window, name.constData(), Qt::DirectConnection,
                                               Q_ARG(DeviceContext *, context)))
                    QLOG_WARN() << "The main window takes no" << name.constData() << "(DeviceContext*)";
            });
        },
        Qt::DirectConnection);
}

} // namespace HidMonitorImpl

HidMonitor *HidMonitor::instance()
{
    static HidMonitor *const monitor = new HidMonitor();
    return monitor;
}

HidMonitor::HidMonitor() : QObject(nullptr)
{
    DeviceEnums::registerMetaTypes();
    IDeviceFactory::setListenerMaker(IDeviceFactory::ListenerKind::Hid, [](DeviceContext *context) {
        return static_cast<IDeviceListener *>(new HidDeviceListener(context));
    });
    IDeviceFactory::setListenerMaker(IDeviceFactory::ListenerKind::GameDevice, [](DeviceContext *context) {
        return static_cast<IDeviceListener *>(new GameDevListener(context));
    });
    IDeviceListener::setSystemListenerMaker([](DeviceContext *context) {
        return static_cast<IDeviceListener *>(new SystemMsgListener(context));
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HidMonitor::scan);
}

void HidMonitor::restartTimer(int milliseconds)
{
    m_timer.stop();
    m_timer.setInterval(milliseconds);
    m_timer.start();
}

void HidMonitor::setMainWindow(QObject *window)
{
    m_mainWindow = window;
}

void HidMonitor::scan()
{
    using namespace HidMonitorImpl;
    const std::vector<IDeviceFactory *> &factories = IDeviceFactory::factoryList();
    HidHelper *hid = HidHelper::instance();
    const HidEnumeration interfaces = hid->enumerate(0, 0);
    for (const hid_device_info *entry : interfaces) {
        DeviceHardwareInfo probe(entry);
        IDeviceListener *firstListener = nullptr;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            if (RunEnv::listeners.contains(probe.key))
                continue;
            if (!RunEnv::listeners.isEmpty())
                firstListener = RunEnv::listeners.first();
        }
        if (isGameListener(firstListener)) {
            DeviceContext *gameContext = firstListener->context();
            if (probe.vendorId == 0x046D && probe.productId == 0x00BA &&
                gameContext->device->vendorId != 0x046D) {
                emit firstListener->deleteDevice(gameContext);
            } else {
                QLOG_DEBUG() << "game mouse already exit!!";
                continue;
            }
        }

        IDeviceFactory *factory = nullptr;
        for (IDeviceFactory *candidate : factories) {
            if (candidate->matchHid(entry)) {
                factory = candidate;
                break;
            }
        }
        if (!factory)
            continue;
        QLOG_TRACE() << "Find HID devcie: " << qUtf8Printable(probe.toText());
        if (!hid->open(&probe)) {
            QLOG_WARN() << "设备打开失败: " << qUtf8Printable(probe.toText());
            continue;
        }

        auto *context = new DeviceContext();
        context->device = new DeviceHardwareInfo(probe);
        if (isGameMouseIds(probe.vendorId, probe.productId)) {
            QLOG_DEBUG() << "处理游戏鼠标!!!";
            context->device->setGameDevice(true);
        }
        IDeviceListener *listener = factory->createListener(context);
        if (!listener) {
            QLOG_WARN() << "No listener for the device: " << qUtf8Printable(probe.toText());
            hid->close(context->device->handle);
            context->device->handle = nullptr;
            delete context;
            continue;
        }
        context->listener = listener;
        const QString tag = QStringLiteral("%1 pid = 0x%2, vid = 0x%3")
                                .arg(LangHelper::getUIString(QStringLiteral("first_check_dev"),
                                                             QStringLiteral("初步检测到设备")))
                                .arg(probe.productId, 4, 16, QLatin1Char('0'))
                                .arg(probe.vendorId, 4, 16, QLatin1Char('0'));
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::listeners.insert(probe.key, listener);
            RunEnv::deviceTags.insert(probe.key, {DeviceTag{1, tag, 0}});
        }
        wire(listener);
        QLOG_INFO() << "开启设备监听:" << qUtf8Printable(context->device->toText());
        listener->startListen();
    }
    QLOG_INFO() << "HID设备搜索完成";
}

void HidMonitor::wire(IDeviceListener *listener)
{
    if (QObject *window = m_mainWindow.data()) {
        HidMonitorImpl::connectToWindow(listener, &IDeviceListener::newDevice, window, "addDevice");
        HidMonitorImpl::connectToWindow(listener, &IDeviceListener::deleteDevice, window, "removeDevice");
        connect(listener, &IDeviceListener::resetListener, this, &HidMonitor::onResetListener);
        connect(listener, SIGNAL(statusCodeChanged(DeviceContext *, StatusCodeType)), window,
                SLOT(onStatusCodeChanged(DeviceContext *, StatusCodeType)));
        connect(listener, SIGNAL(notifyFirmware(int, int, QString)), window,
                SLOT(firmwareUpgrade_doUpgrade(int, int, QString)));
        return;
    }
    connect(
        listener, &IDeviceListener::newDevice, listener,
        [this](DeviceContext *context) { emit newDevice(context); }, Qt::DirectConnection);
    connect(
        listener, &IDeviceListener::deleteDevice, listener,
        [this](DeviceContext *context) { emit removeDevice(context); }, Qt::DirectConnection);
}

void HidMonitor::onResetListener(DeviceContext *context)
{
    QTimer::singleShot(200, this, [this, context] { resetListener(context); });
}

void HidMonitor::resetListener(DeviceContext *context)
{
    QLOG_DEBUG() << "onResetListener";
    if (!context)
        return;
    try {
        // The context may be gone already (the main window removed the device meanwhile): it is
        // deleted only while a registered listener still belongs to it.
        bool registered = false;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            for (auto it = RunEnv::listeners.begin(); it != RunEnv::listeners.end(); ++it) {
                if (it.value() && it.value()->context() == context) {
                    const QString key = it.key();
                    RunEnv::listeners.remove(key);
                    RunEnv::devices.remove(key);
                    RunEnv::deviceTags.remove(key);
                    registered = true;
                    break;
                }
            }
        }
        if (registered)
            delete context;
        else
            QLOG_DEBUG() << "onResetListener: the device was removed already";
        scan();
    } catch (...) {
        QLOG_ERROR() << "Exception happen when Reset Listener";
    }
}
