#include "CommandLine.h"
#include "PackageMode.h"
#include "QsLog.h"
#include "SingleInstance.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/device/HidAudioDevice.h"
#include "logic/common/HidHelper.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "systems/CrashDump.h"
#include "util/AppHelper.h"
#include "util/SpeedTestHelper.h"
#include "util/UpgradeHelper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

int main(int argc, char *argv[])
{
    // Crash reports from the first instruction on; renewed with the installed version below.
    CrashDump::install(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName(),
                       QStringLiteral(KELVARIN_VERSION));

    // The embedded browser shares its GL context with the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarn"));
    QApplication::setApplicationVersion(QStringLiteral(KELVARIN_VERSION));
    QUIHelper::setUtf8Codec(true);
    // The widget kit's message box and tip box, both made on this (the GUI) thread.
    QUIHelper::setMessageBoxHandler(QUIHelper::widgetMessageBox());
    Toast::instance();

    Configurations::get()->initialize();
    CrashDump::install(QCoreApplication::applicationName(), UpgradeHelper::getCurrentVersion());

    const CommandLine commandLine = CommandLine::read(QCoreApplication::arguments());
    if (commandLine.isPackageMode()) {
        // No package helper is built into the program yet: package mode reports that and fails.
        return PackageMode::run(commandLine, nullptr);
    }

    SingleInstanceGuard instanceGuard(QCoreApplication::applicationName());
    const SingleInstanceGuard::Outcome instance = instanceGuard.check(hiddenStart);
    if (instance == SingleInstanceGuard::Outcome::AlreadyRunning ||
        instance == SingleInstanceGuard::Outcome::Failed)
        return 1;
    // Later starts get their answer from here on, however long the set-up below takes.
    SingleInstanceServer instanceServer(instanceGuard.serverName());
    instanceServer.listen();

    BrowserContext browser(BrowserConfig::build(BrowserSettings::fromConfigurations()));
    browser.addLocalFolderResource(
        QDir::toNativeSeparators(QDir(AppHelper::GetAppDataPath()).filePath(QStringLiteral("assets/html"))),
        localPagesUrl());
    QLOG_INFO() << "初始化内置浏览器设置完成...";

    QLOG_INFO() << "检测地域,初始化语言参数...";
    Languages::get()->initialize(QString());

    // The application server: chosen on the first start, checked on every later one.
    if (!Configurations::get()->appConfig.noNetworkModel) {
        if (Configurations::get()->appConfig.isFirstOpened)
            SpeedTestHelper::getInstance()->chooseAppServer();
        else
            SpeedTestHelper::getInstance()->checkServerUsable();
    }

    // Devices: contexts and statuses travel in queued signals; HID is set up before any other
    // HID call; every factory loads its catalogue before a monitor looks for devices.
    DeviceContext::registerMetaTypes();
    DeviceEnums::registerMetaTypes();
    IAsrEngine::registerMetaTypes();
    HidHelper::instance()->init();
    HidAudioDevice::install();
    AsrEngineHelper::install();
    IDeviceFactory::initAll();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Zarn"));
    window.resize(640, 480);
    instanceServer.setWindow(&window);
    Toast::setSuppressed(hiddenStart);
    if (!hiddenStart)
        window.show();
    const int result = app.exec();
    QLOG_INFO() << "程序退出" << result;
    return result;
}
