#pragma once

// The Windows version checks the device settings depend on. The Linux backing answers as a
// modern system that is not Windows 11.
namespace WindowsVersion {

// The system is older than Windows 10.
bool isBelowWindows10();
// Tests: 1 answers isBelowWindows10 with true, 0 with false, -1 returns to the system's answer.
void overrideBelowWindows10(int below);

// The outcome of asking the system for its exact version (build number included).
enum class Windows11Check
{
    Unavailable, // the version could not be asked
    Windows11,   // 10.0, build 22000 or later
    NotWindows11
};
Windows11Check checkWindows11();

} // namespace WindowsVersion
