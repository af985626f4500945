#include "logic/businessLogic/monitor/BlueToothMonitor.h"

BlueToothMonitor *BlueToothMonitor::getInstance()
{
    static BlueToothMonitor *const monitor = new BlueToothMonitor();
    return monitor;
}
