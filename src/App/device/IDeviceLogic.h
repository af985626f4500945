#pragma once

#include "device/DeviceEnums.h"

#include <QAudioDeviceInfo>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class AudioRecordVO;
class BaseSetting;
class DeviceContext;
class QPainter;
class QStyleOption;
class QWidget;

// The behaviour of one connected device: turns its payloads into function requests and status
// changes. The device's context owns it. For HID devices it runs on the listener's thread, for
// Bluetooth LE devices on the GUI thread; its signals reach the GUI thread queued.
class IDeviceLogic : public QObject
{
    Q_OBJECT
public:
    // Key press status of a key event.
    enum PressStatus
    {
        Press_Click = 0,
        Press_On = 1,
        Press_Off = 2
    };

    // A key event handed to the key resolvers.
    struct DeviceKeyEvent
    {
        int clickCount = 0;
        int clickInterval = 0; // ms between the last two presses of the same key
        int key = 0;
        int modifiers = 0; // Qt keyboard-modifier bits
        int pressStatus = 0;
        int source = 0; // 0 a device payload, 1 a keyboard message
    };

    // The key timing state; the two leading words are the device kind's own.
    struct KeyState
    {
        int kindState[2] = {0, 0};
        int keyMode = 0; // 1: the device is driven by an outside client
        int reserved = 0;
        int lastKey = 0;
        qint64 lastPressTime = 0;
        qint64 pressTime = 0;
        int clickCount = 0;
        int clickInterval = 0;
    };

    // Payload layout: 32 bytes, the key code at index 5 (0: no key), the model at 6, 7 and 9.
    static constexpr int PayloadSize = 32;
    static constexpr int KeyIndex = 5;

    explicit IDeviceLogic(DeviceContext *context = nullptr);
    ~IDeviceLogic() override;

    DeviceContext *context() const { return m_context; }

    // Draws the device, link and battery icons into a device tab of the program's tab bar;
    // false (nothing drawn) for any other element, option or widget.
    virtual bool drawDeviceTab(int element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget);
    // The key-state block (the argument is not used).
    virtual KeyState *keyState(int which);
    // Writes the device's product into a recording record; true.
    virtual bool fillRecordProduct(int kind, AudioRecordVO *record);
    virtual void preloadPage();
    // The hidden web window preloaded for the key action (by its key), or null. GUI thread.
    virtual QWidget *preloadedWindow(const QString &actionKey) const;
    // The device's pages are taken down: cut any own connection to its FunctionImpl.
    virtual void detachFunctionImpl();
    // A new settings object of the device's kind; the caller owns it.
    virtual BaseSetting *createSetting();
    // One payload of the device (see the class comment for its layout).
    virtual void handleData(const unsigned char *data, int size);
    virtual void releaseDevice();
    virtual void onLinkData(int first, int second);
    virtual bool resolveKey(const DeviceKeyEvent &event);
    virtual bool resolveSdkKey(const DeviceKeyEvent &event);
    virtual bool resolveSystemKey(const DeviceKeyEvent &event);
    virtual bool resolveSystemKeyRelease(const DeviceKeyEvent &event);
    virtual bool handleCombineKey(const DeviceKeyEvent &event);
    // The status part of a payload.
    virtual void onStatusData(const unsigned char *data, int size);
    // The selected M-key function.
    virtual int mKeyFunction();
    // The M-key function of a long or a short press; -1 (KA_AirMouse) when the product's own
    // AI function list decides.
    virtual int mKeyPressFunction(bool shortPress);
    // The mouse settings' functions of the three key pairs.
    virtual int trKeyFunction(bool shortPress);
    virtual int aiKeyFunction(bool shortPress);
    virtual int voiceKeyFunction(bool shortPress);

    // Updates the key timing state for a payload carrying the key and returns its event.
    DeviceKeyEvent makeKeyEvent(int key);
    // The clock of the key timing in ms since the epoch: the system clock unless set. Set it
    // before the first payload.
    void setClock(std::function<qint64()> msecsSinceEpoch) { m_clock = std::move(msecsSinceEpoch); }
    // The key as compact JSON for outside clients.
    static QString keyEventJson(const DeviceKeyEvent &event);
    // The log form of a key event.
    static QString keyEventText(const DeviceKeyEvent &event);
    // The only way requests reach invokeFunction: a stop of typing, translation typing or voice
    // search is dropped for products that end those flows when the audio stops
    // ("closeflow_by_emptydata").
    void emitInvokeFunction(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &message);
    // The input to record from: the first whose name holds the setting audio_input_device, else
    // the first whose name holds the device's product text (ignoring case); else the default input.
    QAudioDeviceInfo getAudioDevice();
    // What getAudioDevice matches the inputs by, read from the context; with findAudioDevice it
    // splits the look-up so that a worker thread enumerates the inputs without the context.
    struct AudioDeviceQuery
    {
        QString setting;
        QString product;
    };
    AudioDeviceQuery audioDeviceQuery() const;
    static QAudioDeviceInfo findAudioDevice(const QString &setting, const QString &product);
    // The index of the input picked by the rule of getAudioDevice, or -1 for the default input.
    static int pickInputDevice(const QStringList &inputNames, const QString &setting, const QString &product);
    QString productDisplayName() const;
    int setMode(int mode);

    // The battery icon for a battery value: empty below 0.
    static QString batteryIconPath(int battery);

signals:
    void notifyChange(NotifyType type, QVariant oldStatus, QVariant newStatus);
    void invokeFunction(KelvarinActionType messageType, KelvarinFunctionFlags flags, QString msg);
    void dataKey(QString msg);
    void dataVoice(QString msg);

protected:
    // The product text of the device for log lines.
    QString productText() const;

    DeviceContext *const m_context;
    KeyState m_keyState;

private:
    std::function<qint64()> m_clock;
};
