#pragma once

#include <QString>

class QWidget;
struct CommandLine;

// The package helper: pulls one device's cloud resources into the data folder so that an
// installation can be packed with them.
class IPackageHelper
{
public:
    virtual ~IPackageHelper() = default;

    // Looks the device up and sends the resource requests, which complete inside the event
    // loop. Throws when no catalogue entry matches the device; nothing is requested then.
    virtual void pullResources(const QString &vid, const QString &pid, const QString &model,
                               const QString &tenantName) = 0;
    // Requests of the pull that have failed so far.
    virtual int failedRequests() const = 0;
    // Ends the pull's background work before package mode returns; outcomes it reports arrive as
    // queued events. What has not ended by then counts as failed.
    virtual void finishPull() {}
    // The helper dialog, given the command-line device; the caller shows it.
    virtual QWidget *createDialog(const CommandLine &commandLine) = 0;
};

namespace PackageMode {

constexpr int pullTimeoutMs = 30000;

// Runs package mode for a command line that names a device and returns the exit code:
// without window, the pull runs for pullTimeoutMs and the code is 0 unless a request
// failed; with the dialog, the event loop runs until the dialog is gone. The program's
// instance lock is held throughout, so that no instance starts beside the pull; while another
// instance runs nothing is pulled. A running instance, a pull that cannot start, a missing
// helper or an escaped exception give 1. The helper's background work has ended on return.
int run(const CommandLine &commandLine, IPackageHelper *helper, int timeoutMs = pullTimeoutMs);

} // namespace PackageMode
