#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <stdexcept>

// GATT characteristic property bits.
namespace BleProperty {
enum : int
{
    Broadcast = 0x01,
    Read = 0x02,
    WriteWithoutResponse = 0x04,
    Write = 0x08,
    Notify = 0x10,
    Indicate = 0x20,
};
} // namespace BleProperty

// A transport's name for an opened device, a GATT item or a subscription; 0 names nothing.
using BleHandle = quint64;

// A Bluetooth LE device the system knows. The id ends in "-" and the device's address.
struct BleDeviceInfo
{
    QString id;
    QString name;
};

// A GATT service, characteristic or descriptor: its handle, its UUID text in braces and,
// for characteristics, the property bits.
struct BleGattItem
{
    BleHandle handle = 0;
    QString uuid;
    int properties = 0;
};

enum class BleDeviceEvent
{
    Added,
    Removed,
    Updated,
};

// A failed platform call.
class BleTransportError : public std::runtime_error
{
public:
    enum Code
    {
        Failed,
        TimedOut,
        NoAdapter,
        Closed, // the transport was shut down
    };

    BleTransportError(Code code, const QString &message);
    Code code() const { return m_code; }
    QString message() const;

private:
    Code m_code;
};

// What the Bluetooth LE helper asks of the radio. Every call that waits for the platform
// waits at most the wait time-out and then throws BleTransportError(TimedOut); other failures
// throw too. Handlers run on the transport's own event thread.
class BleTransport
{
public:
    using DataHandler = std::function<void(const QByteArray &)>;
    using StatusHandler = std::function<void(bool connected)>;
    using WatchHandler = std::function<void(BleDeviceEvent, const QString &id)>;

    enum class WriteMode
    {
        WithResponse,
        WithoutResponse,
    };

    virtual ~BleTransport();

    virtual void setWaitTimeout(int ms) = 0;
    virtual int waitTimeout() const = 0;

    virtual bool hasAdapter() = 0;
    // The Bluetooth LE devices the system knows, connected or not.
    virtual QVector<BleDeviceInfo> knownDevices() = 0;
    // Opens a device by id; the same id gives the same handle while it is open.
    virtual BleHandle openDevice(const QString &id) = 0;
    virtual quint64 address(BleHandle device) = 0;
    virtual bool isConnected(BleHandle device) = 0;
    // Closes a device; its GATT handles become invalid. Does not wait.
    virtual void closeDevice(BleHandle device) = 0;

    virtual QVector<BleGattItem> services(BleHandle device) = 0;
    // The characteristics of a service; empty when another program holds them.
    virtual QVector<BleGattItem> characteristics(BleHandle service) = 0;
    virtual QVector<BleGattItem> descriptors(BleHandle characteristic) = 0;
    // Whether the device confirmed the write.
    virtual bool writeDescriptor(BleHandle descriptor, const QByteArray &value) = 0;
    virtual bool writeCharacteristic(BleHandle characteristic, const QByteArray &value, WriteMode mode) = 0;

    // Subscriptions; each returns its handle for unsubscribe.
    virtual BleHandle subscribe(BleHandle characteristic, DataHandler handler) = 0;
    virtual BleHandle watchStatus(BleHandle device, StatusHandler handler) = 0;
    virtual BleHandle watchDevices(WatchHandler handler) = 0;
    // When this returns the handler is not running (unless called from it) and is not called again.
    // Never throws.
    virtual void unsubscribe(BleHandle subscription) = 0;

    // Ends every wait, stops event delivery and joins the event thread; later calls throw Closed.
    virtual void shutDown() = 0;
};
