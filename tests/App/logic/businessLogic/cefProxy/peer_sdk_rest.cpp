// The program's start-up with a stand-in main window whose local REST server is opened as the
// diagnostics dialog's button opens it, so that an outside client can drive the bridge. The port
// is KELVARIN_REST_PORT; "rest <port>" is printed once the server listens.
#include "FakeMainWindow.h"
#include "Startup.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"
#include "util/RestServerHelper.h"
#include "util/server/RestServer.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Configurations *configurations = Configurations::get();
    configurations->initialize();
    configurations->setValue(QStringLiteral("/Setting/NoNetworkModel"), true);
    configurations->setValue(QStringLiteral("/Setting/isFirstOpened"), false);
    configurations->setValue(QStringLiteral("/Setting/RestServerPort"),
                             qEnvironmentVariableIntValue("KELVARIN_REST_PORT"));
    configurations->load();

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
        AppHelper::getInstance()->setMainWindowObject(window);
        return window;
    };
    parts.exec = [] {
        QTimer::singleShot(0, [] {
            if (!RestServerHelper::instance()->startServer()) {
                QCoreApplication::exit(3);
                return;
            }
            std::printf("rest %d\n", Server::RestServer::Port());
            std::fflush(stdout);
        });
        return QApplication::exec();
    };
    return Startup::run(parts);
}
