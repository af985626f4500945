#include "CommandLine.h"
#include "PackageMode.h"
#include "QsLog.h"
#include "Startup.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "form/WebMainWindow.h"
#include "form/dialog/PakageHelperDialog.h"
#include "form/webview/DownloadManager.h"
#include "form/webview/WebWindow.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/workflow/device/HidAudioDevice.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "systems/CrashDump.h"
#include "systems/NetworkShutdown.h"
#include "util/AppHelper.h"
#include "util/ProcessUmask.h"
#include "util/UpgradeHelper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>

#include <memory>

namespace {

// The embedded browser with the local pages below the data folder's "assets/html".
std::unique_ptr<QObject> startBrowser()
{
    auto browser =
        std::make_unique<BrowserContext>(BrowserConfig::build(BrowserSettings::fromConfigurations()));
    browser->addLocalFolderResource(
        QDir::toNativeSeparators(QDir(AppHelper::GetAppDataPath()).filePath(QStringLiteral("assets/html"))),
        localPagesUrl());
    // Code that does not link the browser makes its web windows through the maker.
    WebWindow::installMaker();
    return browser;
}

IMainWindow *createMainWindow()
{
    auto *window = new WebMainWindow();
    AppHelper::getInstance()->setMainWindow(window);
    return window;
}

// Every web view and download goes before the browser's profile does.
void releaseWebViews()
{
    WebMainWindow::releaseWebViews();
    DownloadManager::instance().cancelAll();
}

int runProgram(int argc, char *argv[])
{
    // Whatever the program keeps is the user's alone; what it makes for the user keeps the
    // user's umask (ProcessUmask).
    ProcessUmask::restrict();
    // Crash reports from the first instruction on; renewed with the installed version below.
    CrashDump::install(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName(),
                       QStringLiteral(KELVARIN_VERSION));

    // The embedded browser shares its GL context with the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication::setApplicationName(QStringLiteral("Zarn"));
    // Without GPU nothing in the program draws through GL: the window system starts without its
    // GL layer, so that making the shared context does not load the GL driver. Only for the
    // application object (the programs this one starts do not inherit it); a choice made
    // outside stays.
    const QString dataFolder = AppHelper::dataFolderBeforeApplication();
    const bool withoutGl = !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION") && !dataFolder.isEmpty() &&
                           !BrowserSettings::gpuAtStart(Configurations::filePathIn(dataFolder));
    if (withoutGl)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    if (withoutGl)
        qunsetenv("QT_XCB_GL_INTEGRATION");
    QApplication::setApplicationVersion(QStringLiteral(KELVARIN_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/logo/logo.png")));
    QUIHelper::setUtf8Codec(true);
    // The widget kit's message box and tip box, both made on this (the GUI) thread.
    QUIHelper::setMessageBoxHandler(QUIHelper::widgetMessageBox());
    Toast::instance();

    Configurations::get()->initialize();
    CrashDump::install(QCoreApplication::applicationName(), UpgradeHelper::getCurrentVersion());
    QLOG_INFO() << "初始化日志和App配置完成...";

    const CommandLine commandLine = CommandLine::read(QCoreApplication::arguments());
    if (commandLine.isPackageMode()) {
        PakageHelper helper;
        return PackageMode::run(commandLine, &helper);
    }

    // The device audio and the recognisers the device factories hand out.
    HidAudioDevice::install();
    AsrEngineHelper::install();

    Startup::Parts parts;
    parts.startBrowser = startBrowser;
    parts.createMainWindow = createMainWindow;
    parts.releaseWebViews = releaseWebViews;
    const int result = Startup::run(parts);
    QLOG_INFO() << "程序退出" << result;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    const int result = runProgram(argc, argv);
    // The application object is gone; Qt's network bearer thread may not be yet.
    NetworkShutdown::awaitBearerThread();
    return result;
}
