#pragma once

#include <QString>

// Host names an installation supplies as the built-in defaults of its settings.
// Placeholders of the reserved ".example" domain until an installation sets them.
namespace InstallationDefaults {

inline QString appServer()
{
    return QStringLiteral("api.kelvarin.example");
}

inline QString serverList()
{
    return QStringLiteral("api.kelvarin.example;api2.kelvarin.example;api3.kelvarin.example");
}

inline QString downloadIgnore()
{
    return QStringLiteral("viewer.docs.example");
}

} // namespace InstallationDefaults
