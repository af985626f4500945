// The program's start-up with a stand-in main window, so that a test can restart it for real.
// Every start appends "start <pid>" to the file named by KELVARIN_RESTART_LOG. The first start
// (a log without lines) changes the stored device settings "restart-probe" in memory only and
// presses the top-right panel's reboot button; a later start appends "settings <shortcut>" with
// the shortcut read back from the settings file, then quits.
#include "FakeMainWindow.h"
#include "Startup.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "form/panel/WebWinTopRightPanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QToolButton>

namespace {

QString logPath()
{
    return QString::fromLocal8Bit(qgetenv("KELVARIN_RESTART_LOG"));
}

QStringList logLines()
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void appendLine(const QString &line)
{
    QFile file(logPath());
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

const QString probeKey = QStringLiteral("restart-probe");

QString settingsFile()
{
    return DeviceConfigHelper::getInstance()->folder() + QLatin1Char('/') +
           DeviceConfigHelper::fileNameFor(probeKey);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Configurations *configurations = Configurations::get();
    configurations->initialize();
    configurations->setValue(QStringLiteral("/Setting/NoNetworkModel"), true);
    configurations->setValue(QStringLiteral("/Setting/isFirstOpened"), false);
    configurations->load();

    const bool first = logLines().isEmpty();
    appendLine(QStringLiteral("start %1").arg(QCoreApplication::applicationPid()));
    if (first) {
        QDir().mkpath(DeviceConfigHelper::getInstance()->folder());
        QFile file(settingsFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(R"({"key":"restart-probe","deviceName":"mouse","snapshot_shortcut":"Ctrl+Q"})");
    }

    Startup::Parts parts;
    parts.localUpdateWaits = [] { return false; };
    parts.startLocalUpdate = [] { return false; };
    parts.checkUpdate = [] {};
    parts.schedule = [](int, std::function<void()>) {};
    parts.autoSearch.deviceCurrent = [] { return true; };
    parts.autoSearch.blueToothSupported = [] { return false; };
    parts.autoSearch.scanHid = [] {};
    parts.autoSearch.scanBlueTooth = [] {};
    parts.createMainWindow = []() -> IMainWindow * {
        auto *window = new KelvarinTest::FakeMainWindow();
        window->setQuitStepTimeout(3000);
        new WebWinTopRightPanel(window);
        return window;
    };
    parts.exec = [first] {
        QTimer::singleShot(0, [first] {
            if (!first) {
                QFile file(settingsFile());
                file.open(QIODevice::ReadOnly);
                const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
                appendLine(QStringLiteral("settings ") +
                           json.value(QStringLiteral("snapshot_shortcut")).toString());
                QCoreApplication::quit();
                return;
            }
            BaseSetting *setting = DeviceConfigHelper::getInstance()->settings().value(probeKey);
            if (setting)
                setting->snapshot_shortcut = QStringLiteral("Ctrl+R");
            auto *panel = QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (auto *found = top->findChild<WebWinTopRightPanel *>())
                        return found;
                }
                return static_cast<WebWinTopRightPanel *>(nullptr);
            }();
            if (panel)
                panel->tbnReboot()->click();
            else
                QCoreApplication::exit(3);
        });
        return QApplication::exec();
    };
    return Startup::run(parts);
}
