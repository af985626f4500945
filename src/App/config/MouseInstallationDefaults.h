#pragma once

#include <QString>

// Values an installation supplies for its mice. Placeholders of the reserved ".example"
// domain until an installation sets them.
namespace InstallationDefaults {

// The manufacturer text the maker's own devices carry besides the brand word.
inline QString makerSecondManufacturer()
{
    return QStringLiteral("Kelvarin Devices");
}

// The web page the M key opens by default.
inline QString mKeyUrl()
{
    return QStringLiteral("https://www.kelvarin.example/");
}

} // namespace InstallationDefaults
