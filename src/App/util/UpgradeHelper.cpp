#include "util/UpgradeHelper.h"

#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QFile>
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
