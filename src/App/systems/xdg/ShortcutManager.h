#pragma once

#include <QString>

// The program's start-up link: an XDG autostart entry "Kelvarin.desktop" in the user's
// autostart folder, which the desktop session starts at logon.
class ShortcutManager
{
public:
    static const QString linkName;

    // Writes the entry starting the target with the arguments (separated by blanks);
    // true when the file was saved. An existing entry is replaced.
    static bool createStartupLink(const QString &target, const QString &arguments);
    // True when an entry existed and was deleted.
    static bool removeStartupLink();
    static bool hasStartupLink();

    // The entry's path; empty when the user's configuration folder is unknown.
    static QString startupLinkPath();
};
