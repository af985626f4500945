#include "systems/BluetoothAdapter.h"

#include <QDir>

namespace BluetoothAdapter {

bool present()
{
    const QDir adapters(QStringLiteral("/sys/class/bluetooth"));
    return !adapters.entryList({QStringLiteral("hci*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
}

} // namespace BluetoothAdapter
