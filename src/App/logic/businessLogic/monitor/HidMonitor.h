#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class DeviceContext;
class IDeviceListener;

// Finds the HID devices the program serves: a scan enumerates every HID interface, opens those
// a device factory knows, builds their contexts and listeners, registers and wires the listeners
// and starts them. Recognition follows on the listeners' threads. One monitor per process; it
// runs on the GUI thread.
class HidMonitor : public QObject
{
    Q_OBJECT
public:
    static HidMonitor *instance();

    // One pass over all HID interfaces.
    void scan();
    // One scan when the interval has passed since the last call.
    void restartTimer(int milliseconds);
    // The single-shot timer of the next scan.
    const QTimer &scanTimer() const { return m_timer; }

    // The main window whose slots addDevice, removeDevice, onStatusCodeChanged and
    // firmwareUpgrade_doUpgrade receive the listeners' signals; until there is one, the
    // monitor relays newDevice and removeDevice itself.
    void setMainWindow(QObject *window);
    QObject *mainWindow() const { return m_mainWindow; }

public slots:
    // Removes the context of a listener that asked to be reset, and scans again, 200 ms later.
    void onResetListener(DeviceContext *context);

signals:
    void newDevice(DeviceContext *context);
    void removeDevice(DeviceContext *context);

private:
    HidMonitor();
    void wire(IDeviceListener *listener);
    void resetListener(DeviceContext *context);

    QTimer m_timer;
    QPointer<QObject> m_mainWindow;
};
