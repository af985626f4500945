#include "QsLog.h"
#include "systems/SystemEvents.h"
#include "systems/linux/LogindSleepRelay.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SystemEventsLinux {

// The write end of the termination self-pipe, for the signal handler.
int terminationWriteFd = -1;

void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    if (terminationWriteFd >= 0)
        (void)::write(terminationWriteFd, &byte, 1);
    errno = saved;
}

// Device nodes of HID, USB and Bluetooth: an "add" or "remove" uevent is a device change.
bool watchDevices(SystemEvents *events)
{
    udev *context = udev_new();
    if (!context)
        return false;
    udev_monitor *monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor) {
        udev_unref(context);
        return false;
    }
    for (const char *subsystem : {"hidraw", "usb", "bluetooth"})
        udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem, nullptr);
    if (udev_monitor_enable_receiving(monitor) < 0) {
        udev_monitor_unref(monitor);
        udev_unref(context);
        return false;
    }
    auto *notifier = new QSocketNotifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read, events);
    QObject::connect(notifier, &QSocketNotifier::activated, events, [events, monitor]() {
        udev_device *device = udev_monitor_receive_device(monitor);
        if (!device)
            return;
        const QByteArray action = udev_device_get_action(device);
        udev_device_unref(device);
        if (action == "add" || action == "remove")
            emit events->devicesChanged();
    });
    // The monitor lives as long as the process.
    return true;
}

// SIGTERM (the session manager's or the system's request to end) through a self-pipe.
bool watchTermination(SystemEvents *events)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return false;
    terminationWriteFd = fds[0];
    auto *notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, events);
    const int readFd = fds[1];
    QObject::connect(notifier, &QSocketNotifier::activated, events, [events, readFd]() {
        char buffer[16];
        while (::read(readFd, buffer, sizeof buffer) > 0) {
        }
        emit events->sessionEnding();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace SystemEventsLinux

bool SystemEvents::startBacking()
{
    using namespace SystemEventsLinux;
    const bool devices = watchDevices(this);
    if (!devices)
        QLOG_WARN() << "Device changes are not watched: no udev monitor";

    auto *relay = new LogindSleepRelay(this);
    if (relay->connectToLogind()) {
        connect(relay, &LogindSleepRelay::sleeping, this, [this]() { emit suspending(Suspend); });
        connect(relay, &LogindSleepRelay::resumed, this, &SystemEvents::resumed);
    } else {
        QLOG_DEBUG() << "Suspend and resume are not watched: no system bus";
    }

    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, &SystemEvents::sessionEndQueried);
    }
    const bool termination = watchTermination(this);
    if (!termination)
        QLOG_WARN() << "Termination requests are not watched";
    return devices || termination;
}
