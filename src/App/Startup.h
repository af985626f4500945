#pragma once

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>

class IMainWindow;
class IOsHelper;
class QObject;
class QTimer;

// True when the 32-bit process runs on a 64-bit system; a native build never does.
bool isWow64();

// The program's start-up after the command line was read and package mode ruled out: the
// environment, the single-instance guard, the local update, the language, the browser, the
// devices and the main window, then the event loop and the teardown.
namespace Startup {

constexpr int updateCheckDelayMs = 5000;
constexpr int cacheClearDelayMs = 1000;
constexpr int scanDelayMs = 200;
constexpr int autoSearchIntervalMs = 2000;
constexpr int autoSearchLimit = 8;
// The exit code when an exception escaped the start-up or the event loop.
constexpr int exceptionExitCode = 1;

// The UI language for the system's language among the comma-separated codes (a code counts
// when the text contains it): the first row of the choice table that matches, else "en" when
// available, else the first code.
QString chooseUiLanguage(QLocale::Language systemLanguage, const QString &codes);

// Registers the types that travel in queued signals under their program names.
void registerMetaTypes();

// The URL protocol: the program's file name up to its first dot.
QString urlProtocolName(const QString &programPath);

// The HTTP proxy the Google recogniser uses when "/Debug/GoogleASRUseProxy" is set: the setting
// "/Debug/GoogleASRProxy", by default the installation's.
QString googleAsrProxy();
// Points gRPC at the program folder's roots.pem when the OS helper finds the environment not in
// order and that file exists (otherwise gRPC keeps the system's store), and sets GRPC_PROXY to
// the proxy when one is given.
void setGoogleAsrEnvironment(IOsHelper &os, const QString &appDir, const QString &proxy);

// Writes the program's common pages (no device, loading, load error) into the data folder's
// "assets/html" where they are missing; pages already there are left as they are.
bool installCommonPages(const QString &dataFolder);

// What the device auto-search calls; empty members use the program's monitors.
struct AutoSearchHooks
{
    std::function<bool()> deviceCurrent;
    std::function<bool()> blueToothSupported;
    std::function<void()> scanBlueTooth;
    std::function<void()> scanHid;
};
// One timeout of the auto-search timer. Without a current device and below the limit both
// monitors scan and the counter grows; with a device the timer ends silently; at the limit
// the timer ends with an info line.
void autoSearchStep(QTimer *timer, int limit, int &counter, const AutoSearchHooks &hooks);
// Starts the repeating auto-search timer (no parent; it deletes itself when it ends).
QTimer *startDeviceAutoSearch(AutoSearchHooks hooks);

// The parts of the start-up a caller supplies or replaces; empty members take the program's own.
struct Parts
{
    // Whether a verified local update package waits, and the updater's start: true when the
    // updater started (it then ends the program), false when it could not be started.
    std::function<bool()> localUpdateWaits;
    std::function<bool()> startLocalUpdate;
    // The quiet update check after start.
    std::function<void()> checkUpdate;
    // Runs the job once, the delay in milliseconds later, on the GUI thread.
    std::function<void(int, std::function<void()>)> schedule;
    // The embedded browser with the local pages; lives until the teardown. May be empty.
    std::function<std::unique_ptr<QObject>()> startBrowser;
    // The main window, not yet shown.
    std::function<IMainWindow *()> createMainWindow;
    // Releases every web view and cancels running downloads while the browser still lives.
    std::function<void()> releaseWebViews;
    // The event loop.
    std::function<int()> exec;
    // Starts the program again (detached, no arguments); true when it started.
    std::function<bool()> startAgain;
    AutoSearchHooks autoSearch;
};

// Runs the start-up, the event loop and the teardown; the process's exit code. When a restart
// was requested, the program is started again after the teardown has released the
// single-instance guard.
int run(Parts parts);

// Asks run to start the program again once this run has ended (any thread).
void requestRestart();
bool restartRequested();

} // namespace Startup
