#pragma once

#include "systems/SystemProxy.h"

#include <QStringList>

namespace KelvarinTest {

// Records what the program asks of the desktop's proxy setting ("enable host:port",
// "restore"), and answers success. Install it with ISystemProxy::install.
class RecordingSystemProxy : public ISystemProxy
{
public:
    bool isSupported() override { return true; }
    bool enable(const QString &host, int port) override
    {
        calls << QStringLiteral("enable %1:%2").arg(host).arg(port);
        return true;
    }
    bool restore() override
    {
        calls << QStringLiteral("restore");
        return true;
    }
    QStringList calls;
};

} // namespace KelvarinTest
