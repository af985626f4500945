#pragma once

#include "ProgramThread.h"
#include "device/ContextContainer.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"

#include <QByteArray>
#include <QThread>

#include <functional>

struct DeviceHardwareInfo;

// The base of every object that talks to one device: it reads the device (on a thread of its
// own or from notifications), recognises it from its first answers and from then on hands the
// payloads to the device logic; it writes the device's command frames.
//
// A command frame is a hexadecimal text converted two digits to a byte, optionally followed by
// one argument byte; write() wraps it for the transport.
class IDeviceListener : public ProgramThread, public ContextContainer
{
    Q_OBJECT
public:
    // Makes the system-message listener of a device whose keys arrive as keyboard messages;
    // installed by that listener's module.
    using SystemListenerMaker = std::function<IDeviceListener *(DeviceContext *)>;

    explicit IDeviceListener(DeviceContext *context);
    ~IDeviceListener() override;

    virtual void startListen() = 0;
    virtual void stopListen() = 0;
    // The base ignores the frame.
    virtual void write(const QByteArray &frame);
    // Command frames; the base sends nothing.
    virtual void refresh();
    virtual void paste();
    virtual void enter();
    virtual void scale(bool on);
    virtual void edge(bool on);
    virtual void smooth(bool on);
    virtual void fingerLeftSwing(int value);
    virtual void fingerRightSwing(int value);
    virtual void osReport();
    virtual void writeCommand2700();
    virtual void writeCommand24(char value);

    // Handles one answer of a device without device logic; true when a factory recognised the
    // device, created its logic and newDevice was emitted. A null answer means the device does
    // not answer: its model becomes unknown and the factories are asked at once. The answer may
    // be changed in place (the serial number's byte 11). Bytes past the length are never read:
    // an answer too short for the model (10 bytes) or the serial number (16 bytes) skips them.
    bool processReport(unsigned char *answer, int length);
    // The model number the answer carries ("/Debug/MockModel" above 0 replaces it); the
    // record's model when the answer is shorter than 10 bytes.
    static int productModel(const DeviceHardwareInfo *device, const unsigned char *answer, int length);
    // Sets the record's serial number from answer bytes 10 to 15 (clearing byte 11).
    void readSerialNumber(unsigned char *answer, int length);

    // The frame of a hexadecimal command text, with the argument byte appended when given.
    static QByteArray commandFrame(const char *hex);
    static QByteArray commandFrame(const char *hex, char argument);

    static void setSystemListenerMaker(SystemListenerMaker maker);

signals:
    void newDevice(DeviceContext *context);
    void deleteDevice(DeviceContext *context);
    void notifyRowdata(QByteArray msg);
    void resetListener(DeviceContext *context);
    void statusCodeChanged(DeviceContext *context, StatusCodeType codeType);
    // The device's model and firmware version, with its key.
    void notifyFirmware(int model, int version, QString deviceKey);

protected:
    // Creates and starts the system-message listener when the context has none yet (moved to
    // the GUI thread); true when the context has one afterwards.
    bool ensureSystemListener(const char *logText);
};
