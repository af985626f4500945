#pragma once

#include "BleTransport.h"

#include <QHash>
#include <QMetaType>
#include <QMutex>
#include <QRecursiveMutex>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace KelvarinTest {

// A scripted Bluetooth LE radio: peripherals with GATT services, notifications and link loss
// delivered from a thread of its own, failures on demand, and a record of what was asked.
class FakeBleTransport : public BleTransport
{
public:
    static const QString ClientConfigurationUuid;

    struct Characteristic
    {
        QString uuid;
        int properties = BleProperty::Notify | BleProperty::Write;
        bool clientConfiguration = true; // has the notification switch descriptor
        bool failWrites = false;
    };
    struct Service
    {
        QString uuid;
        QVector<Characteristic> characteristics; // empty: held by another program
    };
    enum class Failure
    {
        None,
        OpenThrows, // opening the device fails
        NoAnswer,   // its service discovery never answers: the wait times out
    };
    struct Peripheral
    {
        QString id;
        QString name;
        bool connected = true;
        quint64 address = 0;
        Failure failure = Failure::None;
        QVector<Service> services;
    };
    struct Write
    {
        QString deviceId;
        QString uuid;
        QByteArray data;
        WriteMode mode = WriteMode::WithResponse;
    };

    FakeBleTransport();
    ~FakeBleTransport() override;

    // A transport that forwards to this one without owning it, for a helper that takes ownership.
    std::unique_ptr<BleTransport> borrow();

    // Script.
    void setAdapterPresent(bool present);
    void addPeripheral(const Peripheral &peripheral);
    // Forgets a peripheral: later enumerations do not list it and its handles stop working.
    void removePeripheral(const QString &id);
    // The device's answer: after each write of the request to one of its characteristics, the
    // reply is notified on that characteristic from the event thread.
    void setWriteReply(const QString &deviceId, const QByteArray &request, const QByteArray &reply);
    // Holds device enumerations until released.
    void holdEnumeration();
    void releaseEnumeration();

    // Answers writes as a device would: after each characteristic write that succeeded, the
    // answerer may give bytes, which are notified on the written device's answerUuid
    // characteristic from the event thread, after the write returned (not waited for).
    using Answerer = std::function<QByteArray(const Write &)>;
    void setAnswerer(const QString &answerUuid, Answerer answerer);

    // Events, delivered on the fake's event thread; each returns when delivered.
    void notify(const QString &deviceId, const QString &characteristicUuid, const QByteArray &data);
    void dropLink(const QString &deviceId);
    void announce(BleDeviceEvent event, const QString &deviceId);

    // What was asked.
    QVector<Write> writes() const;
    QVector<Write> descriptorWrites() const;
    QStringList calls() const; // "open <id>", "services <id>", "close <id>", ...
    int enumerations() const;
    int dataSubscriptions() const;
    int statusWatches() const;
    QVector<int> timedOutWaits() const; // the programmed time-out of each wait that ran out
    bool isShutDown() const;
    QThread *eventThread() const { return m_thread.get(); }

    // BleTransport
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

private:
    struct Item
    {
        QString deviceId;
        int service = -1;
        int characteristic = -1;
        bool descriptor = false;
    };
    struct Subscription
    {
        QString deviceId;
        QString uuid;
        DataHandler data;
        StatusHandler status;
        WatchHandler watch;
    };

    void checkOpen() const;
    const Peripheral &peripheral(const QString &id) const;
    Item item(BleHandle handle) const;
    const Characteristic &characteristicOf(const Item &item) const;
    void deliver(std::function<void()> job);
    void notifyHandlers(const QString &deviceId, const QString &characteristicUuid, const QByteArray &data);

    std::unique_ptr<QThread> m_thread;
    QObject *m_context = nullptr;
    QRecursiveMutex m_delivery;
    mutable QMutex m_mutex;
    std::mutex m_holdMutex;
    std::condition_variable m_holdWake;
    bool m_hold = false;

    bool m_adapter = true;
    bool m_shut = false;
    int m_waitTimeout = 0;
    int m_enumerations = 0;
    QVector<Peripheral> m_peripherals;
    QHash<BleHandle, Item> m_items;
    QHash<QString, BleHandle> m_open;
    QHash<BleHandle, Subscription> m_subscriptions;
    QVector<Write> m_writes;
    struct WriteReply
    {
        QString deviceId;
        QByteArray request;
        QByteArray reply;
    };
    QVector<WriteReply> m_writeReplies;
    QVector<Write> m_descriptorWrites;
    QStringList m_calls;
    QVector<int> m_timedOut;
    BleHandle m_next = 1;
    QString m_answerUuid;
    Answerer m_answerer;
};

} // namespace KelvarinTest

Q_DECLARE_METATYPE(KelvarinTest::FakeBleTransport::Peripheral)
