#pragma once

#include <QString>
#include <QVector>

// One network interface as the computer reports it.
struct NetworkInterfaceEntry
{
    QString name;
    // Six upper-case hexadecimal pairs joined by ":", or empty.
    QString hardwareAddress;
    bool upAndRunning = false;
    bool loopback = false;
    // Backed by a hardware device (a network card, a USB adapter), not a virtual
    // interface such as a bridge, a veth pair or a tunnel.
    bool deviceBacked = false;
};

namespace NetworkInterfaces {

// The interfaces in the order the platform reports them.
QVector<NetworkInterfaceEntry> list();

} // namespace NetworkInterfaces
