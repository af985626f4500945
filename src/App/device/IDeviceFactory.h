#pragma once

#include "device/ProductInfo.h"

#include <QMutex>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

class DeviceContext;
class IAudioDevice;
class IDeviceListener;
class IDeviceLogic;
class WinRtBleDevice;
struct DeviceHardwareInfo;
struct hid_device_info;

// A device factory knows one family of devices: it holds the family's catalogue (the products
// of its device.json files), recognises a detected device, picks the listener kind that reads
// it and creates its logic. The factories are global objects that enter themselves into one
// process-wide list in a fixed order; the rest of the program walks that list.
//
// Products are shared records: a catalogue reload or a cloud update replaces the list, while a
// context keeps the records it was matched with. The list is guarded by a lock; readers walk a
// copy of it.
class IDeviceFactory
{
public:
    // The kind of listener a device gets.
    enum class ListenerKind
    {
        BlueTooth,
        GameDevice,
        Hid
    };
    using ListenerMaker = std::function<IDeviceListener *(DeviceContext *)>;
    using LogicMaker = std::function<IDeviceLogic *(DeviceContext *)>;
    using AudioDeviceMaker = std::function<IAudioDevice *(DeviceContext *)>;

    // Enters the factory into the list at its position (1 first).
    explicit IDeviceFactory(int position);
    virtual ~IDeviceFactory();
    IDeviceFactory(const IDeviceFactory &) = delete;
    IDeviceFactory &operator=(const IDeviceFactory &) = delete;

    // Loads the family's catalogue; the base loads nothing.
    virtual void init();
    // Markdown: a header with the display name, then each product's identification section.
    virtual QString describe();
    virtual QString displayName();
    // Recognises the context's device and records the matched product and identifier in it.
    virtual bool match(DeviceContext *context);
    // The UUID of the first Bluetooth identifier whose name occurs in the device's name.
    virtual QString serviceUuidFor(const WinRtBleDevice &device);
    // Quick test of a HID enumeration entry against the catalogue.
    virtual bool matchHid(const hid_device_info *entry);
    // A new listener of the kind the device needs (listenerKindFor); the caller owns it.
    virtual IDeviceListener *createListener(DeviceContext *context);
    // Creates the device logic, the settings and, where the kind has one, the audio source.
    virtual void createDevice(DeviceContext *context) = 0;
    // Stores the kind and reads the cache, cloud and configuration folders of the kind, then the
    // common products of the cache and the configuration folder.
    virtual void loadCatalogue(const QString &kind);

    // The factories in list order (filled before main runs, never changed afterwards).
    static const std::vector<IDeviceFactory *> &factoryList();
    // init on every factory, in list order.
    static void initAll();
    // Empties every factory's catalogue and loads them all again.
    static void reloadAll();
    // A factory's catalogue holds a Bluetooth identifier for the name and service UUID text.
    static bool isKnownDevice(const QString &name, const QString &uuidText);
    // Reads the product's cloud-shape file again into a new record and installs it in place of
    // the old one in every factory's catalogue and every context holding it (the registered
    // devices and the current one); the old record is left as it was for its readers. GUI
    // thread. The new record, or the given one when nothing was read.
    static ProductInfoPtr installReloadedProduct(const ProductInfoPtr &product);

    // Loads the device.json of one product folder into the catalogue, at the end or in front;
    // in front it replaces a product loaded from the same folder before. A file that cannot be
    // read or holds no JSON object is logged and skipped.
    void loadDeviceConfig(const QString &folder, bool prepend = false);
    // The catalogue in matching order (a copy of the list; the records are shared).
    QVector<ProductInfoPtr> products() const;
    void clearProducts();
    QString kind() const;

    // Bluetooth when the device has no USB ids, else the game-device listener when the monitor
    // marked the device as a gaming mouse, else HID.
    static ListenerKind listenerKindFor(const DeviceHardwareInfo &device);
    // The listener kinds are installed by the program parts that implement them.
    static void setListenerMaker(ListenerKind kind, ListenerMaker maker);
    // The device logic of the factory's kind, installed by the part that implements it.
    void setLogicMaker(LogicMaker maker);
    // The device's own microphone source, installed by the voice work-flow.
    static void setAudioDeviceMaker(AudioDeviceMaker maker);

protected:
    // The steps every createDevice shares: the factory and, unless negative, the device type in
    // the context, then the logic and the settings from the store under the device key. False
    // (logged, context unchanged) when no logic can be made.
    bool attachLogic(DeviceContext *context, int deviceType);
    // The device's microphone source, when the voice work-flow has installed its maker.
    static void attachAudioDevice(DeviceContext *context);
    // Connection state recorded in the device's status without a change notification; wired
    // stays as it is unless given.
    static void recordConnection(DeviceContext *context, int blueTooth, int usb,
                                 std::optional<int> wired = std::nullopt);
    // The connection by the matched identifier: Bluetooth LE, otherwise USB.
    static void recordTransport(DeviceContext *context);

private:
    mutable QMutex m_mutex;
    QVector<ProductInfoPtr> m_products;
    QString m_kind;
    LogicMaker m_logicMaker;
    int m_position;
};
