#pragma once

#include "BlueToothHelperInteface.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class DeviceContext;
class IDeviceFactory;
class IDeviceListener;
class WinRtBleDevice;

// The process-wide Bluetooth LE monitor. It drives the Bluetooth LE plug-in (filters, log sink,
// scans) and turns each device whose service the plug-in opened into a context with a
// WinRtBleListener; recognition and the announcement of the device follow in the listener.
// Lives on the GUI thread; the filters and the log sink run on the plug-in's threads.
class BlueToothMonitor : public QObject
{
    Q_OBJECT
public:
    // Runs the step after the delay on the calling (GUI) thread.
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;

    // Built on the first call from any thread; kept until the process ends. Installs the
    // Bluetooth LE listener as the factories' Bluetooth listener maker.
    static BlueToothMonitor *getInstance();

    // Whether Bluetooth LE scans can run here: the system is Windows 10 or later and has an
    // adapter. The adapter check can be replaced (tests); an empty function restores the system's.
    static bool isSupported();
    static void setAdapterCheck(std::function<bool()> check);

    // "bluetooth-", the device name, "-" and the address without colons.
    static QString deviceKey(const WinRtBleDevice &device);

    // Loads the plug-in, connects its signals and hands it the filters and the log sink. A plug-in
    // that does not load leaves the monitor unavailable (logged). Later calls do nothing.
    void init();
    // Starts one scan unless Bluetooth is switched off in the settings, not supported or its
    // plug-in is not available (each logged); initialises first when nothing did.
    // showTip: the scan-finished tip two seconds later, whatever the scan has found.
    void start(bool showTip);

    // Writes the text and an end of line to the open Bluetooth device dump (any thread, one
    // writer at a time); false when no dump is open.
    static bool writeDump(const QString &text);

    // The device filter (plug-in scan thread): each device once per scan, never a registered one.
    bool acceptDevice(const WinRtBleDevice &device);
    // The log sink (any plug-in thread).
    void onPluginLog(BlueToothHelperInteface::LogType type, const QString &message);

    // The main window whose slots addDevice, removeDevice and onStatusCodeChanged receive the
    // devices' signals.
    void setMainWindow(QObject *window);
    QObject *mainWindow() const { return m_mainWindow; }

    // Tests: how the tip's delay is armed; an empty function restores the single-shot timer.
    void setScheduler(Scheduler scheduler);

signals:
    // Never emitted: Bluetooth LE devices are announced by their listeners.
    void newDevice(DeviceContext *context);
    void startScan();
    void finishScan();
    // A registered device left; emitted on the monitor's thread (the GUI thread) while the
    // context lives.
    void deleteDevice(DeviceContext *context);

private slots:
    void onNewBleDevice(const WinRtBleDevice &info, int code, const QString &msg);

private:
    BlueToothMonitor();

    void createContext(const QString &key, const QString &serviceUuid, IDeviceFactory *factory,
                       const WinRtBleDevice &device);
    void wire(IDeviceListener *listener);
    void wireMainWindow();
    // Plug-in thread.
    void onDeviceDisconnected(const WinRtBleDevice &device, const QString &msg);
    // GUI thread: frees the context and listener registered under the key for a device that was
    // never recognised; a device recognised meanwhile is announced for removal instead.
    void releaseUnrecognised(const QString &key, bool announceRecognised);

    mutable QMutex m_offeredMutex;
    QSet<QString> offeredKeys; // guarded by m_offeredMutex
    bool m_initialised = false;
    QPointer<QObject> m_mainWindow;
    Scheduler m_schedule;
};
