#pragma once

#include <QObject>

#include <functional>

class DeviceContext;

// The process-wide Bluetooth LE monitor: announces scans and the devices that answered.
class BlueToothMonitor : public QObject
{
    Q_OBJECT
public:
    // Built on the first call from any thread; kept until the process ends.
    static BlueToothMonitor *getInstance();

    // Whether Bluetooth LE scans can run here: the system is Windows 10 or later and has an
    // adapter. The adapter check can be replaced (tests); an empty function restores the system's.
    static bool isSupported();
    static void setAdapterCheck(std::function<bool()> check);

    // Sets up the Bluetooth LE plug-in for the scans; here it is not available, which is logged.
    void init();

    // Starts one Bluetooth LE scan, unless Bluetooth is switched off in the settings or not
    // supported (both logged). announce: the user asked for the scan.
    void start(bool announce);

signals:
    void startScan();
    void finishScan();
    void newDevice(DeviceContext *context);

private:
    BlueToothMonitor() = default;
};
