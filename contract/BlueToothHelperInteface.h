#pragma once

#include "ContractExport.h"
#include "WinRtBleDevice.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

// Bluetooth LE access, implemented by the Blufin plug-in.
class CONTRACT_EXPORT BlueToothHelperInteface : public QObject
{
    Q_OBJECT
public:
    // Kind of a log line the plug-in hands to its log sink.
    enum LogType
    {
        Info = 0,
        LinkLost = 1, // a device link was lost
        Event = 2,    // events and progress
        Traffic = 3,  // per-packet traffic and GATT detail
    };

    using LogCallback = std::function<void(LogType, const QString &)>;
    using DeviceFilter = std::function<bool(const WinRtBleDevice &)>;
    using ServiceFilter = std::function<bool(const WinRtBleDevice &, const QString &)>;

    BlueToothHelperInteface();
    ~BlueToothHelperInteface() override;

    virtual void setFilters(DeviceFilter deviceFilter, ServiceFilter serviceFilter) = 0;
    virtual void setLogger(LogCallback callback) = 0;
    // Starts a scan and returns at once; results arrive as onNewBleDevice and onFinish.
    virtual void scan() = 0;
    virtual void disconnectDevice(const QString &id) = 0;
    virtual void writeData(const WinRtBleDevice &device, const QByteArray &data) = 0;
    virtual void registerDeviceWatcher(LogCallback callback) = 0;
    // Starts an enumeration and returns at once; the answer is onGetBleDevices.
    virtual void getBleDevices(bool refresh) = 0;
    // Flashes the image into the device of the Bluetooth LE id, through its own update service;
    // refused (-1) when that device has none connected. Progress arrives as upgradeProgress.
    virtual void upgradeFirmware(QString deviceId, QString path, int size) = 0;

    LogCallback logCallback;
    DeviceFilter deviceFilter;
    ServiceFilter serviceFilter;

signals:
    void onGetBleDevices(const QVector<WinRtBleDevice> &devices);
    void onDisconnectBleDevice(const WinRtBleDevice &, const QString &);
    // Code 0: the device's GATT service is set up; 1: its characteristic is held by another program.
    void onNewBleDevice(const WinRtBleDevice &, int, const QString &);
    void onReceiveBleData(const WinRtBleDevice &device, const QByteArray &data);
    void onFinish(const QString &msg);
    void upgradeProgress(int progress);
};

#define BlueToothHelperInteface_iid "com.interface.plugin.DbConnProxy"
Q_DECLARE_INTERFACE(BlueToothHelperInteface, BlueToothHelperInteface_iid)
