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

PrimarySelection::PrimarySelection(const QString &text) : m_xclip(new QProcess)
{
    // xclip reports each request it serves on stderr.
    m_xclip->setStandardOutputFile(QProcess::nullDevice());
    m_xclip->setStandardErrorFile(QProcess::nullDevice());
    // -quiet keeps xclip in the foreground, serving the selection until it is killed.
    m_xclip->start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"),
                                             QStringLiteral("-quiet"), QStringLiteral("-i")});
    if (!m_xclip->waitForStarted(10000))
        return;
    m_xclip->write(text.toUtf8());
    m_xclip->closeWriteChannel();
}

PrimarySelection::~PrimarySelection()
{
    if (m_xclip->state() != QProcess::NotRunning) {
        m_xclip->kill();
        m_xclip->waitForFinished(10000);
    }
}

bool PrimarySelection::isOwning() const
{
    return m_xclip->state() == QProcess::Running;
}

} // namespace XDisplayTools
