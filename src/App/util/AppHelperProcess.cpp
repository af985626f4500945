#include "QsLog.h"
#include "systems/IDesktopWindows.h"
#include "systems/IProcessTable.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/DetachedProcess.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace AppHelperProcess {

const char *const cloudDesktopExecutable = "CtyunClouddeskUniversal.exe";

QString fileNamePart(const QString &path)
{
    const int slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

} // namespace AppHelperProcess

bool AppHelper::callProgram(const QString &relativePath)
{
    const QString fileName = AppHelperProcess::fileNamePart(relativePath);
    QLOG_DEBUG() << "call program: " << fileName;
    if (OsHelperWin::getInstance()->isProcessRunning(fileName)) {
        QLOG_DEBUG() << relativePath << " is running";
        return true;
    }
    // The program itself with no arguments; no shell sees the path.
    if (!DetachedProcess::start(getAppDir() + relativePath)) {
        QLOG_DEBUG() << "failed to start the program :" << relativePath;
        return false;
    }
    return true;
}

bool AppHelper::openScheme(const QString &command)
{
    QLOG_DEBUG() << "openScheme : " << command;
    // The callers' command is "start " followed by the URL of an application's scheme;
    // the URL goes to the handler registered for the scheme, never to a shell.
    const QString start = QStringLiteral("start ");
    const QString text =
        command.startsWith(start, Qt::CaseInsensitive) ? command.mid(start.size()).trimmed() : QString();
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        QLOG_WARN() << "openScheme: not \"start\" followed by a URL; nothing is opened";
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool AppHelper::openLocalPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool AppHelper::startProgram(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return false;
    return DetachedProcess::start(program, arguments);
}

bool AppHelper::isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool AppHelper::openProgramOrPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (isExecutableFile(path))
        return startProgram(path);
    return openLocalPath(path);
}

bool AppHelper::openWebAddress(const QString &address)
{
    QString text = address.trimmed();
    if (text.isEmpty())
        return false;
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

qint64 AppHelper::findProcessId(const QString &executableName)
{
    QVector<ProcessEntry> processes;
    if (!IProcessTable::instance()->snapshot(&processes))
        return 0;
    for (const ProcessEntry &process : qAsConst(processes)) {
        if (process.executableName.compare(executableName, Qt::CaseInsensitive) == 0) {
            QLOG_DEBUG() << "process " << executableName << "found";
            return process.pid;
        }
    }
    return 0;
}

bool AppHelper::isCTYunForground()
{
    QLOG_DEBUG() << "isCTYunForground";
    const qint64 pid = findProcessId(QLatin1String(AppHelperProcess::cloudDesktopExecutable));
    if (pid == 0)
        return false;

    IDesktopWindows *desktop = IDesktopWindows::instance();
    const QVector<IDesktopWindows::WindowId> windows = desktop->topLevelWindowsOf(pid);
    QLOG_DEBUG() << "vecHWnds.size() = " << windows.size();
    if (windows.isEmpty())
        return false;
    const IDesktopWindows::WindowId foreground = desktop->foregroundWindow();
    if (foreground == 0 || !windows.contains(foreground))
        return false;
    QLOG_INFO() << "天翼云电脑正在运行中 ...";
    return true;
}
