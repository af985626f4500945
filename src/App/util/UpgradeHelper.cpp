#include "util/UpgradeHelper.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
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

void UpgradeHelper::startLocalUpdate()
{
    // The updater program is not part of this build yet: nothing is started.
    QLOG_WARN() << "UpgradeHelper::startLocalUpdate: no updater available, the update is not started";
}
