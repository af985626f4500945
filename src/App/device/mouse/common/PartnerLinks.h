#pragma once

#include "config/PartnerPages.h"

#include <QByteArray>
#include <QString>

// The partner page addresses with a device's identity appended, in the forms the partners
// expect: plain, signed with a partner key, or encrypted. Pure functions of their arguments.
namespace PartnerLinks {

// What a partner learns of the device and the computer.
struct Identity
{
    QString deviceId; // the device's serial number
    int model = 0;
    QString pcId;         // the computer's hardware address; empty when it has none
    qint64 timestamp = 0; // ms since the epoch
    QString version;      // the program's current version
};

// "&" when the address holds a "?", otherwise "?".
QString separator(const QString &address);
// The 32 lower-case hex digits of the MD5 of the Latin-1 bytes of data followed by key.
QString signature(const QString &data, const QString &key);
// The address, the separator, "data=", the data, "&cc=" and its signature.
QString appendSigned(const QString &address, const QString &data, const QString &key);
// Each byte XORed with the key's bytes repeated; the bytes unchanged for an empty key.
QByteArray xorBytes(const QByteArray &bytes, const QByteArray &key);
// The checksum of scheme F: the serial without the maker's prefix "Vexo" (any case), its
// two-character groups read as hex (a group that is not hex counts 0) summed, AND 0xFFF, in
// lower-case hex. Writes the serial without the prefix to *stripped when given.
QString serialChecksum(const QString &serial, QString *stripped = nullptr);

// The address a web tab of the partner of the row (1 to 14) shows; unchanged for any other row.
QString pageUrl(const QString &address, int row, const PartnerPages::Partner &partner,
                const Identity &identity);
// The address with the signed identity query of a key action (action "longPress" or "click").
QString keyUrl(const QString &address, bool longPress, const QString &key, const Identity &identity);

} // namespace PartnerLinks
