// Settings changes per second for the largest settings class: each change by name rewrites the
// device's settings file (as a slider drag on the settings page does).
#include "BenchRow.h"
#include "config/DeviceConfigHelper.h"
#include "config/KeyboardSetting.h"
#include "device/IDeviceLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class KeyboardLogic : public IDeviceLogic
{
public:
    BaseSetting *createSetting() override { return new KeyboardSetting(); }
};

void report(const char *what, int changes, qint64 nanoseconds)
{
    const double seconds = nanoseconds / 1e9;
    std::printf("%-44s %7d changes  %9.1f ms  %10.0f changes/s  %8.1f us/change\n", what, changes,
                seconds * 1000.0, changes / seconds, nanoseconds / 1000.0 / changes);
    benchRow(what, changes / seconds, 0, "changes/s", Better::Higher);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int changes = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;

    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/setting"));
    DeviceConfigHelper store(dir.path() + QStringLiteral("/setting/"));
    KeyboardLogic logic;
    BaseSetting *setting = store.initDeviceSetting(QStringLiteral("4660-22136-AI Keyboard-Maker"), &logic);

    KeyboardSetting unsaved;
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= changes; ++i)
        unsaved.setValue(QStringLiteral("slider_value"), i);
    report("change by name, no listener", changes, timer.nsecsElapsed());

    timer.restart();
    for (int i = 1; i <= changes; ++i)
        setting->setValue(QStringLiteral("slider_value"), i);
    report("change by name, file rewritten (keyboard)", changes, timer.nsecsElapsed());

    timer.restart();
    for (int i = 0; i < changes; ++i)
        setting->setValue(QStringLiteral("slider_value"), changes);
    report("same value again (nothing written)", changes, timer.nsecsElapsed());

    std::printf("settings file: %lld bytes\n",
                static_cast<long long>(QFileInfo(dir.path() + QStringLiteral("/setting/") +
                                                 DeviceConfigHelper::fileNameFor(setting->key))
                                           .size()));
    return 0;
}
