#include "PackageMode.h"

#include "CommandLine.h"
#include "QsLog.h"
#include "SingleInstance.h"
#include "qui/Toast.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <exception>

namespace PackageMode {

namespace {

int runWindowless(const CommandLine &commandLine, IPackageHelper &helper, int timeoutMs)
{
    try {
        helper.pullResources(commandLine.vid, commandLine.pid, commandLine.model, commandLine.tenantName);
    } catch (const std::exception &e) {
        QLOG_ERROR() << "拉取资源失败:" << e.what();
        return 1;
    }
    Toast::showTip(0, QStringLiteral("拉取资源, 请等待"), timeoutMs);
    QTimer::singleShot(timeoutMs, [&helper] {
        QLOG_DEBUG() << "拉取资源无UI模式下, 超时退出";
        helper.finishPull();
        // Counted after the outcomes the background work has posted so far.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&helper] {
                const int failed = helper.failedRequests();
                if (failed > 0) {
                    QLOG_ERROR() << "拉取资源失败的请求:" << failed;
                }
                QCoreApplication::exit(failed > 0 ? 1 : 0);
            },
            Qt::QueuedConnection);
    });
    return QCoreApplication::exec();
}

int runDialog(const CommandLine &commandLine, IPackageHelper &helper)
{
    QWidget *dialog = helper.createDialog(commandLine);
    if (!dialog) {
        QLOG_ERROR() << "The package helper dialog could not be created";
        return 1;
    }
    QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(), &QCoreApplication::quit);
    dialog->show();
    return QCoreApplication::exec();
}

} // namespace

int run(const CommandLine &commandLine, IPackageHelper *helper, int timeoutMs)
{
    QLOG_INFO() << "仅用于获取云端资源, 包括国际化和配置";
    if (!helper) {
        QLOG_ERROR() << "No package helper in this program; nothing is pulled";
        return 1;
    }
    // Held until the pull has ended: a start meanwhile finds this instance running.
    SingleInstanceGuard guard(QCoreApplication::applicationName());
    const SingleInstanceGuard::Outcome instance = guard.check(true);
    if (instance == SingleInstanceGuard::Outcome::AlreadyRunning ||
        instance == SingleInstanceGuard::Outcome::Failed) {
        QLOG_ERROR() << "The program is running or its instance cannot be claimed; nothing is pulled";
        return 1;
    }
    int result = 1;
    try {
        result = commandLine.isWindowless() ? runWindowless(commandLine, *helper, timeoutMs)
                                            : runDialog(commandLine, *helper);
    } catch (const std::exception &e) {
        QLOG_FATAL() << "Exception Happen!!" << e.what();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    helper->finishPull();
    return result;
}

} // namespace PackageMode
