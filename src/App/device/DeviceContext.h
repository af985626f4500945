#pragma once

#include "device/AtomicValue.h"
#include "device/DeviceEnums.h"
#include "device/ProductInfo.h"

#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class BaseSetting;
class FunctionImpl;
class IAudioDevice;
class IDeviceFactory;
class IDeviceListener;
class IDeviceLogic;
class QObject;
class SpeakerFuncImpl;
struct DeviceHardwareInfo;

// The record of one connected device, from its detection by a monitor until it goes away.
//
// A monitor creates it with the hardware record and the listener; when the device has answered,
// a factory recognises it (the catalogue match) and creates its logic and settings; then the
// main window gives it its function dispatcher.
//
// Contexts are deleted on the GUI thread. Nothing keeps a DeviceContext* past the call that
// handed it over unless the context owns the holder (its listeners, logic, dispatcher). A holder
// that can outlive the context keeps aliveToken() and checks it before each use on the GUI
// thread (as WebWindow::liveContext does). Off the GUI thread, where a check and the use race,
// the work is handed to the GUI thread, or the context is used under RunEnv::registryMutex once
// found registered, or what is needed is copied there. A worker that must wait for the device
// (an answer, a status report) does not wait under that lock: it takes a Use of the context
// under it, releases it and works through the Use; the context's release stops its listeners
// (which ends their waits) and then blocks until every Use has ended.
//
// The catalogue match (product and identifier) may be replaced while other threads use the
// context (a cloud catalogue update, a late model number): it is set and read under a lock as
// one pair of shared records, so a reader never sees a product of one match with the identifier
// of another, and a record stays alive while a context or a reader holds it, whatever the
// factories do with their lists.
//
// Members one thread writes while another reads them have one owner: the match (its lock),
// deviceToken, oauthId, serverAuthUserId, userId and selectedAction (locked values),
// currentAction, currentFlags and deferTyping (atomic), the hardware record's shared members
// (see DeviceHardwareInfo) and the settings' members (the settings object's lock, see
// BaseSetting). The pointers (factory, device, setting, logic, listeners, audioDevice) and
// deviceType are set before the context is announced and not changed until its release;
// functionImpl, speakerFunc and currentMessage are the GUI thread's; serialNumber is the
// listener thread's. Queued or delayed work for a context holds its alive token and checks it on
// the GUI thread (isAlive, runWhileAlive) before it uses the context: a new context may take a
// freed one's address.
class DeviceContext
{
public:
    DeviceContext() = default;
    DeviceContext(const DeviceContext &) = delete;
    DeviceContext &operator=(const DeviceContext &) = delete;
    // Stops the listeners, waits until no Use is held, then deletes the microphone source, the
    // dispatcher, the logic and the hardware record.
    virtual ~DeviceContext();

    // Registers "DeviceContext*" and the device status types for queued signals (start-up).
    static void registerMetaTypes();

    // The product and identifier the device was recognised by, taken together.
    struct CatalogueMatch
    {
        ProductInfoPtr product;
        DeviceIdentifierPtr ident;
    };
    CatalogueMatch catalogueMatch() const;
    void setCatalogueMatch(ProductInfoPtr product, DeviceIdentifierPtr ident);
    // Sets the product, keeping the identifier, when the match still holds the old one; false
    // when it holds another.
    bool replaceProduct(const ProductInfoPtr &old, ProductInfoPtr product);
    // The matched product (null until recognised); product() is the same record.
    ProductInfoPtr productInfo() const;
    ProductInfoPtr product() const { return productInfo(); }
    DeviceIdentifierPtr deviceIdent() const;

    // The catalogue switch: enabled when the product's enableFunctions holds the name, else
    // disabled when its disableFunctions holds it (both ignoring case, as substrings), else the
    // default; the default too without a product.
    bool isFunctionEnabled(bool defaultValue, const QString &name) const;
    // The current action is a voice function (0, 1, 7, 8 or 16) and its start flag is set.
    bool isVoiceFunctionRunning() const;

    // The user id for server requests; empty (and a new request started) while unknown.
    QString ensureServerAuthUserId();
    // Asks the server for the user id bound to the device, while neither id is known.
    void updateAuthUserId();

    // True when the matched identifier carries a Bluetooth LE service UUID.
    bool isBluetooth() const;
    // A token that expires when the context is destroyed: answers of server requests check it
    // before they write into the context.
    std::weak_ptr<int> aliveToken() const { return m_alive; }
    // Hands work about a context to the receiver's thread (runs it at once when called there):
    // it runs only while alive holds, else "<what>: the device is gone already" is logged. alive
    // is taken where the context is known to live: on the thread of a listener announcing its own
    // context (the context's deletion waits for that thread), or under RunEnv::registryMutex from
    // a context found registered.
    static void runWhileAlive(QObject *receiver, std::weak_ptr<int> alive, const char *what,
                              std::function<void()> work);
    // The check of queued work that carries a context with its alive token (GUI thread): true
    // while the context lives; else "<what>: the device is gone already" is logged. A context
    // at the same address is another device: queued work never recognises its device by address.
    static bool isAlive(const std::weak_ptr<int> &alive, const char *what);

    // Keeps the context, its listeners, logic and hardware record from being released while a
    // worker uses them without RunEnv::registryMutex (to wait for the device). Taken under that
    // lock from a context found registered; false once the context is being released.
    class Use
    {
    public:
        explicit Use(DeviceContext *context);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        explicit operator bool() const { return m_context != nullptr; }

    private:
        DeviceContext *m_context = nullptr;
    };

    IDeviceFactory *factory = nullptr;    // the factory that created the logic; not owned
    int deviceType = 3;                   // 0 pointer, 1 mouse or pod mouse, 2 keyboard, 3 no logic
    DeviceHardwareInfo *device = nullptr; // owned
    std::atomic_bool deferTyping{false};
    // A copy of the key action selected for the last key (an entry of the product's keyActions),
    // or null: a reload of the product may free the entries, the copy stays. Set by the logic on
    // the listener's or the GUI thread, read and cleared by the typing output on the GUI thread.
    // The window the logic preloaded for the action is its own, found by the action's key
    // (IDeviceLogic::preloadedWindow).
    LockedValue<std::shared_ptr<const KeyAction>> selectedAction;
    BaseSetting *setting = nullptr;            // shared with the settings store; not owned
    IDeviceLogic *logic = nullptr;             // owned; null until the device is recognised
    IDeviceListener *listener = nullptr;       // owned
    IDeviceListener *systemListener = nullptr; // owned
    // Written on the GUI thread (the device login, the user-id answer) and copied by bridge
    // workers and speech engines: each is locked on its own.
    LockedValue<QString> deviceToken = QStringLiteral("");
    LockedValue<QString> serverAuthUserId = QStringLiteral("");
    LockedValue<QString> oauthId = QStringLiteral(""); // the OAuth id the device login returned
    LockedValue<QString> userId = QStringLiteral("");
    QString serialNumber = QStringLiteral(""); // the listener's thread only
    IAudioDevice *audioDevice = nullptr;       // owned
    FunctionImpl *functionImpl = nullptr;      // owned
    SpeakerFuncImpl *speakerFunc = nullptr;    // not owned
    // The last function request the dispatcher received for the device: written on the GUI
    // thread, read by the logic on the listener's thread and by audio threads.
    AtomicValue<KelvarinActionType> currentAction = KA_SubtitleRecord;
    AtomicValue<KelvarinFunctionFlags> currentFlags = KelvarinFunctionFlags();
    QString currentMessage; // GUI thread only

private:
    // Held by the answers of server requests, which find the context gone when it has expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // The Uses held; the release waits for none after its listeners have stopped.
    QMutex m_useMutex;
    QWaitCondition m_usesEnded;
    int m_uses = 0;
    bool m_releasing = false;
    mutable QMutex m_matchMutex;
    ProductInfoPtr m_product;
    DeviceIdentifierPtr m_deviceIdent;
};

Q_DECLARE_METATYPE(DeviceContext *)
Q_DECLARE_METATYPE(std::weak_ptr<int>)
