#include "util/UpgradeHelper.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QVersionNumber>

UpgradeHelper *UpgradeHelper::instance()
{
    static UpgradeHelper helper;
    return &helper;
}

QString UpgradeHelper::ownVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(KELVARIN_VERSION) : version;
}

QString UpgradeHelper::getCurrentVersion()
{
    const QString own = ownVersion();
    QFile file(AppHelper::GetAppDataPath() + QStringLiteral("/config/VERSION"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return own;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    const QVersionNumber fileVersion = QVersionNumber::fromString(text);
    // Only the parsed version: whatever follows it in the file never reaches names or reports.
    if (!fileVersion.isNull() && fileVersion > QVersionNumber::fromString(own))
        return fileVersion.toString();
    return own;
}

QString UpgradeHelper::serviceName()
{
    return QStringLiteral("pemor.ai.upgradeservice");
}

bool UpgradeHelper::sendServiceCommand(const QString &command, const QJsonValue &params, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serviceName(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QJsonObject message;
    message.insert(QStringLiteral("command"), command);
    message.insert(QStringLiteral("params"), params);
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Indented));
    bool written = true;
    while (written && socket.bytesToWrite() > 0)
        written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}

bool UpgradeHelper::sendQuitToUpgradeService(int timeoutMs)
{
    return sendServiceCommand(QStringLiteral("quit"), QJsonObject(), timeoutMs);
}

bool UpgradeHelper::checkLocalUpgradePackage()
{
    QLOG_DEBUG() << "Local upgrade packages: not available";
    return false;
}

bool UpgradeHelper::startLocalUpdate()
{
    // An argument vector: nothing of the path is read by a shell.
    const QString program = AppHelper::getAppDir() + QStringLiteral("/Revamo");
    if (!QProcess::startDetached(program, {QStringLiteral("do_local_update")})) {
        QLOG_ERROR() << "The updater could not be started:" << program;
        return false;
    }
    return true;
}

void UpgradeHelper::checkUpdate(bool quiet, bool second)
{
    Q_UNUSED(quiet);
    Q_UNUSED(second);
    QLOG_DEBUG() << "Update check: not available";
}
