#include "logic/businessLogic/monitor/BlueToothMonitor.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "systems/BluetoothAdapter.h"
#include "systems/WindowsVersion.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex adapterCheckMutex;
std::function<bool()> adapterCheck;

} // namespace

BlueToothMonitor *BlueToothMonitor::getInstance()
{
    static BlueToothMonitor *const monitor = new BlueToothMonitor();
    return monitor;
}

bool BlueToothMonitor::isSupported()
{
    if (WindowsVersion::isBelowWindows10())
        return false;
    std::function<bool()> check;
    {
        QMutexLocker lock(&adapterCheckMutex);
        check = adapterCheck;
    }
    return check ? check() : BluetoothAdapter::present();
}

void BlueToothMonitor::setAdapterCheck(std::function<bool()> check)
{
    QMutexLocker lock(&adapterCheckMutex);
    adapterCheck = std::move(check);
}

void BlueToothMonitor::init()
{
    QLOG_INFO() << "Bluetooth LE plug-in set-up not available";
}

void BlueToothMonitor::start(bool announce)
{
    Q_UNUSED(announce);
    if (Configurations::get()->snapshot().blueToothOff) {
        QLOG_DEBUG() << "System disable BlueTooth";
        return;
    }
    if (!isSupported()) {
        QLOG_DEBUG() << "System doesn't support : BlueTooth < WINDOWS7";
        return;
    }
    QLOG_DEBUG() << "BlueTooth Manager: Start";
    emit startScan();
}
