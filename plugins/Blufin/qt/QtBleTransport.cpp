#include "QtBleTransport.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <optional>

struct QtBleTransport::Waiter
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool failed = false;
    BleTransportError::Code code = BleTransportError::Failed;
    QString error;
    // Connections made for this call, on the transport thread; dropped when it is answered.
    QPointer<QObject> scope;

    void fail(BleTransportError::Code failCode, const QString &text)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (finished)
                return;
            finished = failed = true;
            code = failCode;
            error = text;
            done.notify_all();
        }
        dropScope();
    }

    void dropScope()
    {
        if (scope)
            scope->deleteLater();
    }
};

template <typename T> struct QtBleTransport::Pending : QtBleTransport::Waiter
{
    std::optional<T> value;

    void finish(T answer)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (finished)
                return;
            finished = true;
            value = std::move(answer);
            done.notify_all();
        }
        dropScope();
    }
};

namespace {

QString uuidText(const QBluetoothUuid &uuid)
{
    return uuid.toString(QUuid::WithBraces).toLower();
}

} // namespace

QtBleTransport::QtBleTransport()
{
    m_thread.setObjectName(QStringLiteral("Bluetooth LE transport"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // Runs on the transport thread as its event loop ends.
    QObject::connect(
        &m_thread, &QThread::finished, m_context,
        [this] {
            for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
                it->controller->disconnectFromDevice();
            m_connections.clear();
            delete m_context;
            m_local = nullptr;
            m_watcher = nullptr;
            m_devices.clear();
            m_services.clear();
        },
        Qt::DirectConnection);
    m_thread.start();
}

QtBleTransport::~QtBleTransport()
{
    shutDown();
}

void QtBleTransport::setWaitTimeout(int ms)
{
    m_waitTimeout = ms;
}

int QtBleTransport::waitTimeout() const
{
    return m_waitTimeout;
}

bool QtBleTransport::onTransportThread() const
{
    return QThread::currentThread() == &m_thread;
}

bool QtBleTransport::post(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_postMutex);
    if (m_shut)
        return false;
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
    return true;
}

template <typename T>
T QtBleTransport::call(const char *what, std::function<void(const std::shared_ptr<Pending<T>> &)> start,
                       int extraMs)
{
    if (m_shut)
        throw BleTransportError(BleTransportError::Closed, QStringLiteral("transport closed"));
    if (onTransportThread())
        throw BleTransportError(
            BleTransportError::Failed,
            QStringLiteral("%1 waited for on the transport thread").arg(QLatin1String(what)));
    auto pending = std::make_shared<Pending<T>>();
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.insert(pending);
    }
    const bool posted = post([this, pending, start] {
        pending->scope = new QObject(m_context);
        try {
            start(pending);
        } catch (const BleTransportError &e) {
            pending->fail(e.code(), e.message());
        }
    });
    if (!posted)
        pending->fail(BleTransportError::Closed, QStringLiteral("transport closed"));

    std::unique_lock<std::mutex> lock(pending->mutex);
    const bool answered = pending->done.wait_for(lock, std::chrono::milliseconds(m_waitTimeout + extraMs),
                                                 [&] { return pending->finished; });
    lock.unlock();
    {
        std::lock_guard<std::mutex> pendingLock(m_pendingMutex);
        m_pending.erase(pending);
    }
    if (!answered)
        throw BleTransportError(
            BleTransportError::TimedOut,
            QStringLiteral("no answer to %1 within %2 ms").arg(QLatin1String(what)).arg(m_waitTimeout));
    if (pending->failed)
        throw BleTransportError(pending->code, pending->error);
    return std::move(*pending->value);
}

QtBleTransport::Device &QtBleTransport::device(BleHandle handle)
{
    auto it = m_devices.find(handle);
    if (it == m_devices.end())
        throw BleTransportError(BleTransportError::Failed, QStringLiteral("device not open"));
    return it.value();
}

QtBleTransport::Service &QtBleTransport::service(BleHandle handle)
{
    auto it = m_services.find(handle);
    if (it == m_services.end())
        throw BleTransportError(BleTransportError::Failed, QStringLiteral("unknown service"));
    return it.value();
}

QLowEnergyService *QtBleTransport::openService(BleHandle handle)
{
    Service &entry = service(handle);
    if (!entry.service) {
        Device &owner = device(entry.device);
        entry.service = owner.controller->createServiceObject(entry.uuid, m_context);
        if (!entry.service)
            throw BleTransportError(BleTransportError::Failed, QStringLiteral("service not offered"));
    }
    return entry.service;
}

QString QtBleTransport::idFor(const QBluetoothAddress &device) const
{
    return QStringLiteral("BluetoothLE#BluetoothLE") + m_adapter.toString().toLower() + QLatin1Char('-') +
           device.toString().toLower();
}

bool QtBleTransport::hasAdapter()
{
    return call<bool>("adapter", [this](const std::shared_ptr<Pending<bool>> &pending) {
        if (!m_local) {
            const QList<QBluetoothHostInfo> hosts = QBluetoothLocalDevice::allDevices();
            if (hosts.isEmpty()) {
                pending->finish(false);
                return;
            }
            m_adapter = hosts.first().address();
            m_local = new QBluetoothLocalDevice(m_adapter, m_context);
        }
        pending->finish(m_local->isValid());
    });
}

QVector<BleDeviceInfo> QtBleTransport::knownDevices()
{
    if (!hasAdapter())
        throw BleTransportError(BleTransportError::NoAdapter, QStringLiteral("no Bluetooth adapter"));
    using Answer = QVector<BleDeviceInfo>;
    return call<Answer>(
        "device enumeration",
        [this](const std::shared_ptr<Pending<Answer>> &pending) {
            auto *agent = new QBluetoothDeviceDiscoveryAgent(m_adapter, pending->scope);
            agent->setLowEnergyDiscoveryTimeout(DiscoveryMs);
            QObject::connect(
                agent, &QBluetoothDeviceDiscoveryAgent::finished, pending->scope, [this, agent, pending] {
                    Answer devices;
                    const QList<QBluetoothDeviceInfo> found = agent->discoveredDevices();
                    for (const QBluetoothDeviceInfo &info : found) {
                        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
                            continue;
                        const QString id = idFor(info.address());
                        m_seen.insert(id, info);
                        devices.append({id, info.name()});
                    }
                    pending->finish(devices);
                });
            QObject::connect(
                agent,
                QOverload<QBluetoothDeviceDiscoveryAgent::Error>::of(&QBluetoothDeviceDiscoveryAgent::error),
                pending->scope,
                [agent, pending] { pending->fail(BleTransportError::Failed, agent->errorString()); });
            agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        },
        DiscoveryMs);
}

BleHandle QtBleTransport::openDevice(const QString &id)
{
    return call<BleHandle>("open", [this, id](const std::shared_ptr<Pending<BleHandle>> &pending) {
        if (m_deviceIds.contains(id)) {
            pending->finish(m_deviceIds.value(id));
            return;
        }
        QBluetoothDeviceInfo info = m_seen.value(id);
        if (!info.isValid()) {
            const QBluetoothAddress address(id.mid(id.lastIndexOf(QLatin1Char('-')) + 1));
            if (address.isNull())
                throw BleTransportError(BleTransportError::Failed, QStringLiteral("not a device id"));
            info = QBluetoothDeviceInfo(address, QString(), 0);
            info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        }
        Device entry;
        entry.id = id;
        entry.info = info;
        entry.controller = QLowEnergyController::createCentral(info, m_context);
        const BleHandle handle = nextHandle();
        m_devices.insert(handle, entry);
        m_deviceIds.insert(id, handle);
        pending->finish(handle);
    });
}

quint64 QtBleTransport::address(BleHandle handle)
{
    return call<quint64>("address", [this, handle](const std::shared_ptr<Pending<quint64>> &pending) {
        pending->finish(device(handle).info.address().toUInt64());
    });
}

bool QtBleTransport::isConnected(BleHandle handle)
{
    return call<bool>("connection status", [this, handle](const std::shared_ptr<Pending<bool>> &pending) {
        const Device &entry = device(handle);
        const QLowEnergyController::ControllerState state = entry.controller->state();
        const bool linked = m_local && m_local->connectedDevices().contains(entry.info.address());
        pending->finish(linked || state == QLowEnergyController::ConnectedState ||
                        state == QLowEnergyController::DiscoveringState ||
                        state == QLowEnergyController::DiscoveredState);
    });
}

void QtBleTransport::closeOnThread(BleHandle handle)
{
    auto it = m_devices.find(handle);
    if (it == m_devices.end())
        return;
    for (auto service = m_services.begin(); service != m_services.end();) {
        if (service->device != handle) {
            ++service;
            continue;
        }
        const BleHandle serviceHandle = service.key();
        for (auto c = m_characteristics.begin(); c != m_characteristics.end();)
            c = c->service == serviceHandle ? m_characteristics.erase(c) : std::next(c);
        for (auto d = m_descriptors.begin(); d != m_descriptors.end();)
            d = d->service == serviceHandle ? m_descriptors.erase(d) : std::next(d);
        if (service->service)
            service->service->deleteLater();
        service = m_services.erase(service);
    }
    QLowEnergyController *controller = it->controller;
    m_deviceIds.remove(it->id);
    m_devices.erase(it);
    controller->disconnectFromDevice();
    controller->deleteLater();
}

void QtBleTransport::closeDevice(BleHandle handle)
{
    if (m_shut)
        return;
    if (onTransportThread())
        closeOnThread(handle);
    else
        post([this, handle] { closeOnThread(handle); });
}

QVector<BleGattItem> QtBleTransport::services(BleHandle handle)
{
    using Answer = QVector<BleGattItem>;
    return call<Answer>("service discovery", [this, handle](const std::shared_ptr<Pending<Answer>> &pending) {
        QLowEnergyController *controller = device(handle).controller;
        auto answer = [this, handle, controller, pending] {
            Answer list;
            const QList<QBluetoothUuid> uuids = controller->services();
            for (const QBluetoothUuid &uuid : uuids) {
                BleHandle serviceHandle = 0;
                for (auto it = m_services.cbegin(); it != m_services.cend(); ++it) {
                    if (it->device == handle && it->uuid == uuid)
                        serviceHandle = it.key();
                }
                if (!serviceHandle) {
                    serviceHandle = nextHandle();
                    m_services.insert(serviceHandle, {handle, uuid, nullptr});
                }
                list.append({serviceHandle, uuidText(uuid), 0});
            }
            pending->finish(list);
        };
        QObject::connect(controller, &QLowEnergyController::discoveryFinished, pending->scope, answer);
        QObject::connect(controller, QOverload<QLowEnergyController::Error>::of(&QLowEnergyController::error),
                         pending->scope, [controller, pending] {
                             pending->fail(BleTransportError::Failed, controller->errorString());
                         });
        QObject::connect(controller, &QLowEnergyController::disconnected, pending->scope, [pending] {
            pending->fail(BleTransportError::Failed, QStringLiteral("device disconnected"));
        });
        switch (controller->state()) {
        case QLowEnergyController::DiscoveredState:
            answer();
            break;
        case QLowEnergyController::ConnectedState:
            controller->discoverServices();
            break;
        case QLowEnergyController::UnconnectedState:
            QObject::connect(controller, &QLowEnergyController::connected, pending->scope,
                             [controller] { controller->discoverServices(); });
            controller->connectToDevice();
            break;
        default:
            break; // connecting or discovering: the signals above answer
        }
    });
}

QVector<BleGattItem> QtBleTransport::characteristics(BleHandle handle)
{
    using Answer = QVector<BleGattItem>;
    return call<Answer>("characteristic discovery", [this, handle](
                                                        const std::shared_ptr<Pending<Answer>> &pending) {
        QLowEnergyService *service = openService(handle);
        auto answer = [this, handle, service, pending] {
            Answer list;
            const QList<QLowEnergyCharacteristic> found = service->characteristics();
            for (const QLowEnergyCharacteristic &c : found) {
                BleHandle characteristicHandle = 0;
                for (auto it = m_characteristics.cbegin(); it != m_characteristics.cend(); ++it) {
                    if (it->service == handle && it->characteristic.handle() == c.handle())
                        characteristicHandle = it.key();
                }
                if (!characteristicHandle) {
                    characteristicHandle = nextHandle();
                    m_characteristics.insert(characteristicHandle, {handle, c});
                }
                list.append({characteristicHandle, uuidText(c.uuid()), int(c.properties())});
            }
            pending->finish(list);
        };
        if (service->state() == QLowEnergyService::ServiceDiscovered) {
            answer();
            return;
        }
        QObject::connect(service, &QLowEnergyService::stateChanged, pending->scope,
                         [answer](QLowEnergyService::ServiceState state) {
                             if (state == QLowEnergyService::ServiceDiscovered)
                                 answer();
                         });
        QObject::connect(service, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error),
                         pending->scope, [pending](QLowEnergyService::ServiceError error) {
                             pending->fail(BleTransportError::Failed,
                                           QStringLiteral("service error %1").arg(int(error)));
                         });
        if (service->state() == QLowEnergyService::DiscoveryRequired)
            service->discoverDetails();
    });
}

QVector<BleGattItem> QtBleTransport::descriptors(BleHandle handle)
{
    using Answer = QVector<BleGattItem>;
    return call<Answer>("descriptors", [this, handle](const std::shared_ptr<Pending<Answer>> &pending) {
        auto it = m_characteristics.constFind(handle);
        if (it == m_characteristics.constEnd())
            throw BleTransportError(BleTransportError::Failed, QStringLiteral("unknown characteristic"));
        const BleHandle serviceHandle = it->service;
        Answer list;
        const QList<QLowEnergyDescriptor> found = it->characteristic.descriptors();
        for (const QLowEnergyDescriptor &d : found) {
            const BleHandle descriptorHandle = nextHandle();
            m_descriptors.insert(descriptorHandle, {serviceHandle, d});
            list.append({descriptorHandle, uuidText(d.uuid()), 0});
        }
        pending->finish(list);
    });
}

bool QtBleTransport::writeDescriptor(BleHandle handle, const QByteArray &value)
{
    return call<bool>("descriptor write", [this, handle,
                                           value](const std::shared_ptr<Pending<bool>> &pending) {
        auto it = m_descriptors.constFind(handle);
        if (it == m_descriptors.constEnd())
            throw BleTransportError(BleTransportError::Failed, QStringLiteral("unknown descriptor"));
        QLowEnergyService *service = openService(it->service);
        const QLowEnergyDescriptor descriptor = it->descriptor;
        QObject::connect(service, &QLowEnergyService::descriptorWritten, pending->scope,
                         [descriptor, pending](const QLowEnergyDescriptor &written, const QByteArray &) {
                             if (written == descriptor)
                                 pending->finish(true);
                         });
        QObject::connect(service, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error),
                         pending->scope, [pending](QLowEnergyService::ServiceError error) {
                             if (error == QLowEnergyService::DescriptorWriteError)
                                 pending->finish(false);
                         });
        service->writeDescriptor(descriptor, value);
    });
}

bool QtBleTransport::writeCharacteristic(BleHandle handle, const QByteArray &value, WriteMode mode)
{
    return call<bool>("write", [this, handle, value, mode](const std::shared_ptr<Pending<bool>> &pending) {
        auto it = m_characteristics.constFind(handle);
        if (it == m_characteristics.constEnd())
            throw BleTransportError(BleTransportError::Failed, QStringLiteral("unknown characteristic"));
        QLowEnergyService *service = openService(it->service);
        const QLowEnergyCharacteristic characteristic = it->characteristic;
        if (mode == WriteMode::WithoutResponse) {
            service->writeCharacteristic(characteristic, value, QLowEnergyService::WriteWithoutResponse);
            pending->finish(true);
            return;
        }
        QObject::connect(
            service, &QLowEnergyService::characteristicWritten, pending->scope,
            [characteristic, pending](const QLowEnergyCharacteristic &written, const QByteArray &) {
                if (written == characteristic)
                    pending->finish(true);
            });
        QObject::connect(service, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error),
                         pending->scope, [pending](QLowEnergyService::ServiceError error) {
                             if (error == QLowEnergyService::CharacteristicWriteError)
                                 pending->finish(false);
                         });
        service->writeCharacteristic(characteristic, value, QLowEnergyService::WriteWithResponse);
    });
}

BleHandle QtBleTransport::subscribe(BleHandle handle, DataHandler handler)
{
    return call<BleHandle>(
        "subscribe", [this, handle, handler](const std::shared_ptr<Pending<BleHandle>> &pending) {
            auto it = m_characteristics.constFind(handle);
            if (it == m_characteristics.constEnd())
                throw BleTransportError(BleTransportError::Failed, QStringLiteral("unknown characteristic"));
            QLowEnergyService *service = openService(it->service);
            const QLowEnergyHandle valueHandle = it->characteristic.handle();
            const BleHandle subscription = nextHandle();
            m_connections[subscription] << QObject::connect(
                service, &QLowEnergyService::characteristicChanged, m_context,
                [valueHandle, handler](const QLowEnergyCharacteristic &changed, const QByteArray &value) {
                    if (changed.handle() == valueHandle)
                        handler(value);
                });
            pending->finish(subscription);
        });
}

BleHandle QtBleTransport::watchStatus(BleHandle handle, StatusHandler handler)
{
    return call<BleHandle>(
        "status watch", [this, handle, handler](const std::shared_ptr<Pending<BleHandle>> &pending) {
            const Device &entry = device(handle);
            const QBluetoothAddress address = entry.info.address();
            const BleHandle subscription = nextHandle();
            QVector<QMetaObject::Connection> &connections = m_connections[subscription];
            connections << QObject::connect(entry.controller, &QLowEnergyController::disconnected, m_context,
                                            [handler] { handler(false); });
            connections << QObject::connect(entry.controller, &QLowEnergyController::connected, m_context,
                                            [handler] { handler(true); });
            if (m_local) {
                connections << QObject::connect(m_local, &QBluetoothLocalDevice::deviceDisconnected,
                                                m_context, [address, handler](const QBluetoothAddress &gone) {
                                                    if (gone == address)
                                                        handler(false);
                                                });
            }
            pending->finish(subscription);
        });
}

BleHandle QtBleTransport::watchDevices(WatchHandler handler)
{
    if (!hasAdapter())
        throw BleTransportError(BleTransportError::NoAdapter, QStringLiteral("no Bluetooth adapter"));
    return call<BleHandle>(
        "device watch", [this, handler](const std::shared_ptr<Pending<BleHandle>> &pending) {
            if (!m_watcher) {
                m_watcher = new QBluetoothDeviceDiscoveryAgent(m_adapter, m_context);
                m_watcher->setLowEnergyDiscoveryTimeout(0);
            }
            const BleHandle subscription = nextHandle();
            QVector<QMetaObject::Connection> &connections = m_connections[subscription];
            connections << QObject::connect(m_watcher, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered,
                                            m_context, [this, handler](const QBluetoothDeviceInfo &info) {
                                                if (info.coreConfigurations() &
                                                    QBluetoothDeviceInfo::LowEnergyCoreConfiguration)
                                                    handler(BleDeviceEvent::Added, idFor(info.address()));
                                            });
            connections << QObject::connect(m_watcher, &QBluetoothDeviceDiscoveryAgent::deviceUpdated,
                                            m_context, [this, handler](const QBluetoothDeviceInfo &info) {
                                                handler(BleDeviceEvent::Updated, idFor(info.address()));
                                            });
            if (!m_watcher->isActive())
                m_watcher->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
            pending->finish(subscription);
        });
}

void QtBleTransport::dropConnections(BleHandle subscription)
{
    const QVector<QMetaObject::Connection> connections = m_connections.take(subscription);
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
}

void QtBleTransport::unsubscribe(BleHandle subscription)
{
    if (m_shut)
        return; // the event thread has ended: nothing is delivered any more
    if (onTransportThread()) {
        dropConnections(subscription);
        return;
    }
    try {
        call<bool>("unsubscribe", [this, subscription](const std::shared_ptr<Pending<bool>> &pending) {
            dropConnections(subscription);
            pending->finish(true);
        });
    } catch (const BleTransportError &) {
        // Closed meanwhile, or the thread is stuck: delivery ends with the shut-down.
    }
}

void QtBleTransport::shutDown()
{
    std::lock_guard<std::mutex> postLock(m_postMutex);
    if (m_shut.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        for (const std::shared_ptr<Waiter> &waiter : m_pending)
            waiter->fail(BleTransportError::Closed, QStringLiteral("transport closed"));
    }
    // The thread's end deletes the Qt Bluetooth objects there (see the constructor). Quitting needs
    // no posted event, so this works after the application object has gone too.
    m_thread.quit();
    m_thread.wait();
    m_context = nullptr;
}
