#pragma once

#include <QStringList>

// The running processes, read from /proc.
namespace ProcessList {

// For every process it can see, the file name of its executable; when the executable link
// cannot be read (another user's process), the file name of its first argument, else its
// short command name.
QStringList executableNames(const QString &procRoot = QStringLiteral("/proc"));

} // namespace ProcessList
