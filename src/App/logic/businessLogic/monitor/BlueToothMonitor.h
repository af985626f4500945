#pragma once

#include <QObject>

class DeviceContext;

// The process-wide Bluetooth LE monitor: announces scans and the devices that answered.
class BlueToothMonitor : public QObject
{
    Q_OBJECT
public:
    // Built on the first call from any thread; kept until the process ends.
    static BlueToothMonitor *getInstance();

signals:
    void startScan();
    void finishScan();
    void newDevice(DeviceContext *context);

private:
    BlueToothMonitor() = default;
};
