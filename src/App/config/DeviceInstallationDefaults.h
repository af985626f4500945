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

// The manufacturer texts of devices that report their model in the new protocol: one compared
// whole and with its case ("/Setting/NewProtocolManufacturer"), names compared whole ignoring
// case ("/Setting/NewProtocolManufacturers") and five-letter prefixes of the manufacturer text
// compared ignoring case ("/Setting/NewProtocolManufacturerPrefixes"); lists separated by ";".
inline QString newProtocolManufacturer()
{
    return QStringLiteral("Vexo");
}

inline QString newProtocolManufacturers()
{
    return QStringLiteral("Vexo AI;Vexo Tech;Kelvarin;Orvia;Tamsen");
}

inline QString newProtocolManufacturerPrefixes()
{
    return QStringLiteral("VEXOL;LUMAR");
}

// The word in a device key that marks the partner product whose pastes are always sent as a
// simulated Ctrl+V, compared ignoring case ("/Setting/PastePartnerMarker"; empty for none).
inline QString pastePartnerMarker()
{
    return QStringLiteral("velmora");
}

} // namespace InstallationDefaults
