#include "systems/linux/LogindSleepRelay.h"

#include <QDBusConnection>

bool LogindSleepRelay::connectToLogind()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    return bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                       this, SLOT(prepareForSleep(bool)));
}

void LogindSleepRelay::prepareForSleep(bool start)
{
    if (start)
        emit sleeping();
    else
        emit resumed();
}
