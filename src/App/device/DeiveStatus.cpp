#include "device/DeiveStatus.h"

#include <QJsonDocument>
#include <QJsonObject>

QString DeiveStatus::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("battery"), battery);
    obj.insert(QStringLiteral("blueTooth"), blueTooth);
    obj.insert(QStringLiteral("usb"), usb);
    obj.insert(QStringLiteral("wired"), wired);
    obj.insert(QStringLiteral("dpi"), dpi);
    obj.insert(QStringLiteral("dpiIndex"), dpiIndex);
    obj.insert(QStringLiteral("ic"), ic);
    obj.insert(QStringLiteral("enableOpenUrl"), enableOpenUrl);
    obj.insert(QStringLiteral("enableLight"), enableLight);
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

QString DeiveStatus::toText() const
{
    return QStringLiteral("%1 : %2 ,").arg(QStringLiteral("battery")).arg(battery);
}

void DeiveStatus::registerMetaTypes()
{
    qRegisterMetaType<DeiveStatus>("DeiveStatus");
    qRegisterMetaType<DeiveStatus>("HidDeiveStatus");
}
