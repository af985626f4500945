#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Reading and writing freedesktop.org desktop entries (.desktop files) and the user's
// mimeapps.list, for auto-start, URL handlers and the list of installed programs.
namespace DesktopEntry {

// One argument of an Exec key: quoted when it holds a reserved character, with "%" doubled.
QString quoteExecArgument(const QString &argument);
// The escapes of a string value: backslash, line break, tab and carriage return.
QString escapeValue(const QString &value);
// Splits an Exec value (already unescaped) into its arguments, removing the quoting.
QStringList splitExec(const QString &exec);
// A text that cannot be carried by an Exec argument (control characters).
bool hasControlCharacters(const QString &text);

// The keys of the [Desktop Entry] group with their values unescaped; empty when the file
// cannot be read or has no such group. Localised keys ("Name[de]") are kept under their full name.
QMap<QString, QString> readGroup(const QString &path);

// Writes a [Desktop Entry] group with the keys in the given order (values escaped) atomically.
bool writeGroup(const QString &path, const QList<QPair<QString, QString>> &keys);

// A URL scheme as RFC 3986 allows it: a letter, then letters, digits, "+", "-" or ".".
bool isValidScheme(const QString &scheme);

// mimeapps.list in the user's configuration folder.
QString mimeAppsPath();
// The user's default handler (a desktop file id) of a MIME type, empty when none is set.
QString defaultHandler(const QString &mimeType);
// Makes the desktop file id the user's default handler of the MIME type, keeping every other line.
bool setDefaultHandler(const QString &mimeType, const QString &desktopId);

} // namespace DesktopEntry
