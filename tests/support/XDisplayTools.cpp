#include "XDisplayTools.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

namespace XDisplayTools {

bool available()
{
    return !qgetenv("DISPLAY").isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool xdotool(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool showAndFocus(QWidget *widget)
{
    widget->show();
    widget->activateWindow();
    if (!QTest::qWaitForWindowExposed(widget))
        return false;
    const QString id = QString::number(widget->winId());
    if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}))
        return false;
    return QTest::qWaitForWindowActive(widget);
}

} // namespace XDisplayTools
