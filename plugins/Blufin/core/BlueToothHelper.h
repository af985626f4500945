#pragma once

#include "BleDeviceEntry.h"
#include "BleTransport.h"
#include "BlueToothHelperInteface.h"
#include "IOtaNotify.h"
#include "OtaImp.h"
#include "SerialWorker.h"

#include <QHash>
#include <QMap>
#include <QMutex>

#include <atomic>
#include <memory>

// The Bluetooth LE helper: scans for the system's devices, sets up their GATT services,
// delivers their notifications and writes to them, all through one BleTransport. It also
// updates a device's firmware through the device's update service (OtaImp).
class BlueToothHelper : public BlueToothHelperInteface, public IOtaNotify
{
    Q_OBJECT
    Q_INTERFACES(BlueToothHelperInteface)
    // Longest wait for one answer of the radio, in milliseconds.
    Q_PROPERTY(int waitTimeout READ waitTimeout WRITE setWaitTimeout)
    // Longest wait for each answer of a firmware update, in milliseconds.
    Q_PROPERTY(int otaAnswerTimeout READ otaAnswerTimeout WRITE setOtaAnswerTimeout)
public:
    static constexpr int DefaultWaitTimeoutMs = 10000;

    // Log types handed to the logger.
    static constexpr LogType Success = LogType(0);
    static constexpr LogType Error = LogType(1);
    static constexpr LogType Progress = LogType(2);
    static constexpr LogType Data = LogType(3);

    static const QString DataServiceUuid;
    static const QString DataCharacteristicUuid;
    static const QString UpdateServiceUuid;
    static const QString UpdateCommandUuid;
    static const QString UpdateAnswerUuid;
    static const QString ClientConfigurationUuid;
    static const QString ScanFinished;

    explicit BlueToothHelper(std::unique_ptr<BleTransport> transport);
    ~BlueToothHelper() override;

    void setFilters(DeviceFilter deviceFilter, ServiceFilter serviceFilter) override;
    void setLogger(LogCallback callback) override;
    void scan() override;
    void disconnectDevice(const QString &id) override;
    void writeData(const WinRtBleDevice &device, const QByteArray &data) override;
    void registerDeviceWatcher(LogCallback callback) override;
    void getBleDevices(bool connectedOnly) override;
    void upgradeFirmware(QString deviceId, QString path, int size) override;

    int waitTimeout() const;
    void setWaitTimeout(int ms);
    int otaAnswerTimeout() const;
    void setOtaAnswerTimeout(int ms);

    // IOtaNotify, over the command characteristic of the device being updated.
    bool sendData(const QByteArray &frame) override;
    bool sendData(const uint8_t *frame, int length) override;
    void notifyProgress(int percent) override;
    void clearCharacteristics() override;

    // The last data characteristic set up, and the update service of a device (empty when none).
    BleGattItem dataCharacteristic() const;
    BleGattItem updateService(const QString &id) const;
    // Whether a firmware update runs.
    bool isUpgrading() const { return m_ota.isRunning(); }

private:
    using EntryPtr = std::shared_ptr<BleDeviceEntry>;

    template <typename Text> void log(LogType type, Text text) const
    {
        if (logCallback)
            logCallback(type, text());
    }

    void runScan();
    void scanDevice(const BleDeviceInfo &info, int &serviceCount);
    void setUpAcceptedService(const EntryPtr &entry, const BleGattItem &service);
    void setUpDataService(const QString &id, const BleGattItem &service);
    void setUpUpdateService(const QString &id, BleHandle device, const BleGattItem &service);
    void onOtaAnswer(const QString &id, const QByteArray &data);
    bool writeOta(const QByteArray &frame, LogType type, bool rawForm);
    void dropOtaChannel(const QString &id);
    void enableNotifications(const QVector<BleGattItem> &descriptors);
    void runWrite(const QString &id, const QByteArray &data);
    void writeThrough(const QVector<BleGattItem> &characteristics, const QByteArray &data);
    void runList(bool connectedOnly);

    void onAcceptedData(const EntryPtr &entry, const QByteArray &data);
    void onDataCharacteristic(const QString &id, const QByteArray &data);
    void onStatus(const QString &id, bool connected);
    void logReceived(const QByteArray &data) const;

    // Drops an entry that has left the map: its subscriptions and, unless still in use, its device.
    void releaseEntry(const EntryPtr &entry);
    // Replaces the subscription kept under the key, dropping the old one.
    void keepSubscription(QHash<QString, BleHandle> &kept, const QString &key, BleHandle subscription);

    std::unique_ptr<BleTransport> m_transport;

    QMap<QString, EntryPtr> deviceMap;
    BleGattItem m_dataCharacteristic;
    QHash<QString, BleGattItem> m_updateServices;
    mutable QMutex mapMutex;

    // The firmware-update characteristics of each device offering the service; the update in
    // progress writes to one of them. Under mapMutex.
    struct OtaChannel
    {
        BleHandle device = 0;
        BleGattItem command;
        BleGattItem answer;
    };
    QHash<QString, OtaChannel> m_otaChannels;
    QString m_otaDeviceId;
    OtaChannel m_otaActive;
    std::mutex m_otaStartMutex;

    // Subscriptions kept per device id (connection status, data characteristic) and watchers.
    QMutex m_subscriptionMutex;
    QHash<QString, BleHandle> m_statusWatches;
    QHash<QString, BleHandle> m_dataWatches;
    QHash<QString, BleHandle> m_otaWatches;
    QVector<BleHandle> m_deviceWatches;
    // One device watch however often it is registered: a later registration replaces the
    // callback that its events reach.
    std::mutex m_watchRegisterMutex;
    QMutex m_watchCallbackMutex;
    LogCallback m_watchCallback;

    std::mutex m_scanMutex;
    bool m_scanRunning = false;
    std::atomic<bool> m_closing{false};

    SerialWorker m_scanner{"Bluetooth LE scan"};
    SerialWorker m_writer{"Bluetooth LE write"};
    SerialWorker m_lister{"Bluetooth LE list"};

    OtaImp m_ota;
};
