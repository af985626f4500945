#pragma once

#include "device/DeviceEnums.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <atomic>

#include <functional>

class DeviceContext;
class IDeviceFactory;

namespace KelvarinTest {

// A device logic that keeps every payload it is handed (from any thread).
class RecordingDeviceLogic : public IDeviceLogic
{
    Q_OBJECT
public:
    using IDeviceLogic::IDeviceLogic;

    void handleData(const unsigned char *data, int size) override;
    QList<QByteArray> payloads() const;
    // Waits (processing events) until a payload equal to the bytes has arrived.
    bool waitForPayload(const QByteArray &payload, int timeoutMs = 5000) const;

private:
    mutable QMutex m_mutex;
    QList<QByteArray> m_payloads;
};

// A device logic that records the key events handed to its key resolvers, in order.
class KeyRecordingLogic : public IDeviceLogic
{
    Q_OBJECT
public:
    struct Call
    {
        QString resolver; // "resolveKey", "handleCombineKey", "resolveSystemKey", "resolveSystemKeyRelease"
        DeviceKeyEvent event;
        QThread *thread = nullptr; // the thread the resolver ran on
    };
    using IDeviceLogic::IDeviceLogic;

    bool resolveKey(const DeviceKeyEvent &event) override { return record("resolveKey", event); }
    bool handleCombineKey(const DeviceKeyEvent &event) override { return record("handleCombineKey", event); }
    bool resolveSystemKey(const DeviceKeyEvent &event) override { return record("resolveSystemKey", event); }
    bool resolveSystemKeyRelease(const DeviceKeyEvent &event) override
    {
        return record("resolveSystemKeyRelease", event);
    }

    QList<Call> calls() const;
    // Each call as "resolver status/clicks/interval/key/modifiers", the key and modifiers in hex.
    QStringList callTexts() const;
    void clear();
    // What resolveKey and handleCombineKey answer (whether the click sequence is finished).
    void setAnswer(bool finished) { m_answer = finished; }

private:
    bool record(const char *resolver, const DeviceKeyEvent &event);

    mutable QMutex m_mutex;
    QList<Call> m_calls;
    std::atomic_bool m_answer{false};
};

// A listener without a transport; counts its starts, stops, status requests and the device-made pastes and
// Enters (onPaste, when set, runs at each paste).
class ProbeDeviceListener : public IDeviceListener
{
    Q_OBJECT
public:
    using IDeviceListener::IDeviceListener;
    void startListen() override { ++starts; }
    void stopListen() override { ++stops; }
    void paste() override
    {
        ++pastes;
        if (onPaste)
            onPaste();
    }
    void enter() override { ++enters; }
    void refresh() override { ++refreshes; }
    void fingerLeftSwing(int value) override { swings << QStringLiteral("left %1").arg(value); }
    void fingerRightSwing(int value) override { swings << QStringLiteral("right %1").arg(value); }
    int starts = 0;
    int refreshes = 0;
    int stops = 0;
    int pastes = 0;
    int enters = 0;
    QStringList swings; // the finger-swing commands, "left 5" / "right 2"
    std::function<void()> onPaste;
};

// Collects a listener's signals on the thread that made it (queued from the listener thread).
class ListenerSignals : public QObject
{
    Q_OBJECT
public:
    explicit ListenerSignals(IDeviceListener *listener);

    QList<DeviceContext *> newDevices;
    QList<DeviceContext *> deletedDevices;
    QList<DeviceContext *> resets;
    QList<QByteArray> rowData;
    QList<QPair<DeviceContext *, int>> statusCodes;
    QList<QPair<int, int>> firmware;
};

// The factory of the list with the display name, or null.
IDeviceFactory *factoryNamed(const QString &displayName);
// The mouse factory of the factory list.
IDeviceFactory *mouseFactory();
// Replaces the factory's catalogue by one product read from the JSON members (the text inside
// the outer braces of a device.json), and returns it.
ProductInfoPtr loadProduct(IDeviceFactory *factory, const QByteArray &members);
// Replaces the mouse factory's catalogue by one product read from the JSON members (the text
// inside the outer braces of a device.json), and returns it.
ProductInfoPtr loadMouseProduct(const QByteArray &members);
// Every factory makes RecordingDeviceLogic objects.
void installRecordingLogic();
// Empties the device, listener and tag registries.
void clearRegistries();

// A context as a recognised device has it for its server login: a hardware record with the
// serial number (model 7, product "TestPen", Bluetooth address "aa:bb:cc:dd:ee:ff") and a matched
// identifier with the USB ids, or with the service UUID when one is given. The caller owns it.
DeviceContext *newLoginContext(const QString &serial, int vid = 0x46D, int pid = 0xC52B,
                               const QString &uuid = QString());

} // namespace KelvarinTest
