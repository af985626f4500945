#pragma once

#include <QString>

// Edition data of the device texts and protocols, supplied by the installation as the built-in
// defaults of their settings. Placeholders until an installation sets them.
namespace InstallationDefaults {

// The online manuals of the edition's device models (setting "/Setting/ManualLinks"):
// "model=address" entries separated by ";".
inline QString manualLinks()
{
    return QStringLiteral("K1=https://docs.kelvarin.example/manual/k1;"
                          "K2=https://docs.kelvarin.example/manual/k2;"
                          "M1=https://docs.kelvarin.example/manual/m1;"
                          "P1=https://docs.kelvarin.example/manual/p1");
}

} // namespace InstallationDefaults
