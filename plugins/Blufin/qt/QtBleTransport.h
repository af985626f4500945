#pragma once

#include "BleTransport.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QHash>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyDescriptor>
#include <QMetaObject>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothLocalDevice;
class QLowEnergyController;
class QLowEnergyService;

// BleTransport over Qt Bluetooth (BlueZ). Every Qt Bluetooth object lives on one transport
// thread with its own event loop; callers' requests are queued to it and waited for there.
// Device ids are "BluetoothLE#BluetoothLE" + adapter address + "-" + device address, both in
// lower case with colons.
class QtBleTransport : public BleTransport
{
public:
    QtBleTransport();
    ~QtBleTransport() override;

    void setWaitTimeout(int ms) override;
    int waitTimeout() const override;

    bool hasAdapter() override;
    QVector<BleDeviceInfo> knownDevices() override;
    BleHandle openDevice(const QString &id) override;
    quint64 address(BleHandle device) override;
    bool isConnected(BleHandle device) override;
    void closeDevice(BleHandle device) override;
    QVector<BleGattItem> services(BleHandle device) override;
    QVector<BleGattItem> characteristics(BleHandle service) override;
    QVector<BleGattItem> descriptors(BleHandle characteristic) override;
    bool writeDescriptor(BleHandle descriptor, const QByteArray &value) override;
    bool writeCharacteristic(BleHandle characteristic, const QByteArray &value, WriteMode mode) override;
    BleHandle subscribe(BleHandle characteristic, DataHandler handler) override;
    BleHandle watchStatus(BleHandle device, StatusHandler handler) override;
    BleHandle watchDevices(WatchHandler handler) override;
    void unsubscribe(BleHandle subscription) override;
    void shutDown() override;

    // How long a device enumeration listens for advertisements.
    static constexpr int DiscoveryMs = 4000;

private:
    struct Waiter;
    template <typename T> struct Pending;

    struct Device
    {
        QString id;
        QBluetoothDeviceInfo info;
        QLowEnergyController *controller = nullptr;
    };
    struct Service
    {
        BleHandle device = 0;
        QBluetoothUuid uuid;
        QLowEnergyService *service = nullptr;
    };
    struct Characteristic
    {
        BleHandle service = 0;
        QLowEnergyCharacteristic characteristic;
    };
    struct Descriptor
    {
        BleHandle service = 0;
        QLowEnergyDescriptor descriptor;
    };

    // Runs the start function on the transport thread and waits for what it finishes the
    // pending answer with, at most the wait time-out plus extraMs.
    template <typename T>
    T call(const char *what, std::function<void(const std::shared_ptr<Pending<T>> &)> start, int extraMs = 0);
    // False once shut down: the job is dropped.
    bool post(std::function<void()> job);
    bool onTransportThread() const;
    void dropConnections(BleHandle subscription);
    void closeOnThread(BleHandle device);
    QString idFor(const QBluetoothAddress &device) const;
    BleHandle nextHandle() { return m_nextHandle++; }

    // Touched on the transport thread only.
    Device &device(BleHandle handle);
    Service &service(BleHandle handle);
    QLowEnergyService *openService(BleHandle handle);

    QThread m_thread;
    QObject *m_context = nullptr;
    std::atomic<int> m_waitTimeout{10000};
    std::atomic<bool> m_shut{false};
    std::mutex m_postMutex;
    std::mutex m_pendingMutex;
    std::set<std::shared_ptr<Waiter>> m_pending;

    // Transport thread state.
    QBluetoothAddress m_adapter;
    QBluetoothLocalDevice *m_local = nullptr;
    QBluetoothDeviceDiscoveryAgent *m_watcher = nullptr;
    QHash<QString, QBluetoothDeviceInfo> m_seen;
    QHash<BleHandle, Device> m_devices;
    QHash<QString, BleHandle> m_deviceIds;
    QHash<BleHandle, Service> m_services;
    QHash<BleHandle, Characteristic> m_characteristics;
    QHash<BleHandle, Descriptor> m_descriptors;
    QHash<BleHandle, QVector<QMetaObject::Connection>> m_connections;
    BleHandle m_nextHandle = 1;
};
