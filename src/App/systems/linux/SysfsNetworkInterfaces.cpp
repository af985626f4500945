#include "systems/NetworkInterfaces.h"

#include <QFileInfo>
#include <QNetworkInterface>

namespace NetworkInterfaces {

// Interfaces of a real device have a "device" link in sysfs; bridges, veth pairs,
// tunnels and other virtual interfaces have none.
QVector<NetworkInterfaceEntry> list()
{
    QVector<NetworkInterfaceEntry> result;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        NetworkInterfaceEntry entry;
        entry.name = iface.name();
        entry.hardwareAddress = iface.hardwareAddress();
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        entry.upAndRunning =
            flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
        entry.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        entry.deviceBacked = QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(iface.name()));
        result << entry;
    }
    return result;
}

} // namespace NetworkInterfaces
