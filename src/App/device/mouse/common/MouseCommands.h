#pragma once

#include <QByteArray>

// The mouse's four-byte device commands (0a 03, a command byte, an argument), as the bytes
// handed to the device's listener.
namespace MouseCommands {

// "0a032101" / "0a032100".
QByteArray light(bool on);
// "0a032301" / "0a032300".
QByteArray openUrl(bool on);
// The voice indicator: "0a032401" while a keyboard voice function runs, else "0a032400".
QByteArray indicator(bool on);
// "0a0322" and the sensor's code of the DPI step.
QByteArray dpi(unsigned char code);

} // namespace MouseCommands
