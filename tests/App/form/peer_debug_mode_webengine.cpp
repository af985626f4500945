// The program's start-up with the embedded browser set up as main sets it up and the real main
// window, so that a test can follow developer mode across real starts. Every start appends
// "start <pid> listens <ports> level <stored level>" to the file named by
// KELVARIN_DEBUG_MODE_LOG, "listens" naming the TCP ports the program's processes listen on
// ("none" for none). The first start enters full developer mode by the logo's signal; the first
// two open the developer tools (entry 0) and append "devtools <yes|no> listens <ports>" once
// their page has loaded. Then the first quits, the second leaves developer mode (entry 14), which
// restarts the program, and the third quits.
#include "Startup.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/WebWindow.h"
#include "util/AppHelper.h"

#include "SocketProbe.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

namespace {

QString logPath()
{
    return QString::fromLocal8Bit(qgetenv("KELVARIN_DEBUG_MODE_LOG"));
}

QStringList startLines()
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll())
        .split(QLatin1Char('\n'))
        .filter(QRegularExpression(QStringLiteral("^start ")));
}

// Whether the process has ended (gone, or a zombie nothing reaped yet).
bool ended(const QString &pid)
{
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = file.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

void appendLine(const QString &line)
{
    QFile file(logPath());
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

// The TCP ports this program's processes (its own and the browser's helpers) listen on.
QString listeningPorts()
{
    const QList<quint16> ports =
        KelvarinTest::listeningTcpPorts(KelvarinTest::processTree(QCoreApplication::applicationPid()));
    QStringList names;
    for (quint16 port : ports)
        names << QString::number(port);
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(','));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QAction *entry(WebMainWindow *window, int index)
{
    for (QAction *action : window->rightPanel()->tbnDebug()->actions()) {
        if (action->data().toInt() == index)
            return action;
    }
    return nullptr;
}

WebMainWindow *mainWindow = nullptr;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarn"));
    Configurations *configurations = Configurations::get();
    configurations->initialize();
    configurations->setValue(QStringLiteral("/Setting/NoNetworkModel"), true);
    configurations->setValue(QStringLiteral("/Setting/isFirstOpened"), false);
    configurations->load();
    const QString pages = AppHelper::GetAppDataPath() + QStringLiteral("/assets/html");
    QDir().mkpath(pages + QStringLiteral("/common"));
    QFile page(pages + QStringLiteral("/common/index.html"));
    if (page.open(QIODevice::WriteOnly))
        page.write("<html><body>placeholder</body></html>");
    page.close();

    const QStringList earlier = startLines();
    const int run = earlier.size();
    // A restarted program looks at the ports once the program that restarted it has ended.
    const QString previous = run > 0 ? earlier.last().section(QLatin1Char(' '), 1, 1) : QString();
    Startup::Parts parts;
    parts.localUpdateWaits = [] { return false; };
    parts.startLocalUpdate = [] { return false; };
    parts.checkUpdate = [] {};
    parts.schedule = [](int, std::function<void()>) {};
    parts.autoSearch.deviceCurrent = [] { return true; };
    parts.autoSearch.blueToothSupported = [] { return false; };
    parts.autoSearch.scanHid = [] {};
    parts.autoSearch.scanBlueTooth = [] {};
    parts.startBrowser = []() -> std::unique_ptr<QObject> {
        auto browser =
            std::make_unique<BrowserContext>(BrowserConfig::build(BrowserSettings::fromConfigurations()));
        browser->addLocalFolderResource(AppHelper::GetAppDataPath() + QStringLiteral("/assets/html"),
                                        localPagesUrl());
        WebWindow::installMaker();
        return browser;
    };
    parts.createMainWindow = []() -> IMainWindow * {
        mainWindow = new WebMainWindow();
        return mainWindow;
    };
    parts.releaseWebViews = [] { WebMainWindow::releaseWebViews(); };
    parts.exec = [run, previous] {
        QTimer::singleShot(0, [run, previous] {
            if (run == 2)
                (void)QTest::qWaitFor([previous] { return ended(previous); }, 120000);
            WebviewWidget *placeholder = mainWindow->webviewAt(0);
            // The browser runs (and would open a port, if it did) once a page has loaded.
            (void)QTest::qWaitFor([placeholder] { return placeholder && placeholder->m_pageLoaded; }, 60000);
            appendLine(
                QStringLiteral("start %1 listens %2 level %3")
                    .arg(QCoreApplication::applicationPid())
                    .arg(listeningPorts(),
                         Configurations::get()->value(QStringLiteral("/Debug/EnableDebugUI")).toString()));
            if (run == 2) {
                mainWindow->quitApplication();
                return;
            }
            if (run == 0)
                emit mainWindow->leftPanel()->debugMode(1);
            if (QAction *tools = entry(mainWindow, 0))
                tools->trigger();
            CefViewWidget *view = mainWindow->currentCefView();
            QWebEngineView *devTools = view ? view->devToolsView() : nullptr;
            bool toolsLoaded = false;
            if (devTools) {
                QObject::connect(devTools, &QWebEngineView::loadFinished,
                                 [&toolsLoaded] { toolsLoaded = true; });
                (void)QTest::qWaitFor([&toolsLoaded] { return toolsLoaded; }, 60000);
                QObject::disconnect(devTools, &QWebEngineView::loadFinished, nullptr, nullptr);
            }
            appendLine(QStringLiteral("devtools %1 listens %2").arg(yesNo(toolsLoaded), listeningPorts()));
            if (run == 0) {
                mainWindow->quitApplication();
            } else if (QAction *leave = entry(mainWindow, 14)) {
                leave->trigger();
            } else {
                QCoreApplication::exit(3);
            }
        });
        return QApplication::exec();
    };
    return Startup::run(parts);
}
