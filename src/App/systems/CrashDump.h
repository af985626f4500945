#pragma once

#include <QDateTime>
#include <QString>

// Crash reports: when the process dies of a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL), one report file named "<application> <version> <yyyy-MM-dd-hhmmss>.dmp" is written
// into the report folder and the process then dies of that same signal.
namespace CrashDump {

// Installs the handler, or renews the name, version and folder it writes with. Everything the
// handler needs is prepared here, since the handler itself may only write. The default folder
// "." is the working folder at the time of the crash. False when the handler could not be
// installed or the texts do not fit.
bool install(const QString &applicationName, const QString &version,
             const QString &folder = QStringLiteral("."));

// The report's file name for a local time.
QString fileName(const QString &applicationName, const QString &version, const QDateTime &localTime);

} // namespace CrashDump
