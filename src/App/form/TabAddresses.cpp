#include "form/TabAddresses.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "orm/http/HttpRedaction.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace TabAddresses {

Inputs currentInputs(DeviceContext *context)
{
    Inputs inputs;
    const AppConfig &config = Configurations::get()->appConfig;
    inputs.area = RunEnv::area;
    inputs.useWebServer = config.useWebServer;
    inputs.webServerPort = config.webServerPort;
    inputs.dataFolder = AppHelper::GetAppDataPath();
    inputs.hasContext = context != nullptr;
    if (context) {
        const ProductInfoPtr product = context->productInfo();
        if (product)
            inputs.productName = product->name;
    }
    return inputs;
}

QString deviceFolder(const QString &productName)
{
    if (productName.isEmpty() || productName == QLatin1String(".") || productName == QLatin1String("..") ||
        productName.contains(QLatin1Char('/')) || productName.contains(QLatin1Char('\\')) ||
        productName.contains(QChar(0)))
        return QString();
    return productName;
}

namespace {

// The device's folder below the root when it exists; empty otherwise.
QString existingDeviceFolder(const QString &root, const Inputs &inputs)
{
    if (!inputs.hasContext)
        return QString();
    const QString folder = deviceFolder(inputs.productName);
    if (folder.isEmpty()) {
        if (!inputs.productName.isEmpty())
            QLOG_WARN() << "[页面加载] product name is not a folder name, using common:"
                        << inputs.productName;
        return QString();
    }
    return QFileInfo(root + QLatin1Char('/') + folder).isDir() ? folder : QString();
}

// http or https with a host.
bool isWebAddress(const QString &part)
{
    const QUrl url(part, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Whether the text begins with a scheme ("javascript:", "data:", "http:" without a host ...):
// such an address is never a path below a page root.
bool hasScheme(const QString &part)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(part.trimmed()).hasMatch();
}

} // namespace

QString resolve(const QString &urlPath, const Inputs &inputs)
{
    if (urlPath.isEmpty())
        return QString();
    const QStringList parts = urlPath.split(QLatin1Char(','));
    QString part = parts.first();
    const int areaIndex = inputs.area - 1;
    if (parts.size() > 1 && areaIndex >= 0 && areaIndex < parts.size())
        part = parts.at(areaIndex);
    if (isWebAddress(part))
        return part;
    if (hasScheme(part)) {
        QLOG_WARN() << "[页面加载] tab address with a scheme other than http(s) refused:"
                    << HttpRedaction::url(part);
        return QString();
    }

    const bool rootRelative = part.startsWith(QLatin1String("./"));
    if (inputs.useWebServer) {
        const QString root = inputs.dataFolder + QStringLiteral("/InnerWebServer/html");
        const QString port = QString::number(inputs.webServerPort);
        // The server listens on 127.0.0.1 only; "localhost" may be [::1] first.
        if (rootRelative)
            return QStringLiteral("http://127.0.0.1:%1/%2").arg(port, part);
        const QString folder = existingDeviceFolder(root, inputs);
        if (!folder.isEmpty())
            return QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(port, folder, part);
        return QStringLiteral("http://127.0.0.1:%1/common/%2").arg(port, part);
    }
    // The root is absolute ("/..."), so "file://" + root gives the usual "file:///" form.
    const QString root = inputs.dataFolder + QStringLiteral("/assets/html");
    if (rootRelative) {
        const QString result = QStringLiteral("file://%1/%2").arg(root, part);
        QLOG_TRACE() << "读取 - urlPath  -  " << result;
        return result;
    }
    const QString folder = existingDeviceFolder(root, inputs);
    if (!folder.isEmpty())
        return QStringLiteral("file://%1/%2/%3").arg(root, folder, part);
    return QStringLiteral("file://%1/%2").arg(root, part);
}

QVector<DeviceTab> savedTabs(const QString &tabInfo, int model)
{
    const QJsonDocument document = QJsonDocument::fromJson(tabInfo.toUtf8());
    const QJsonObject object = document.object();
    if (!document.isObject() || object.isEmpty())
        return {};
    const QJsonValue tabArr = object.value(QStringLiteral("tabArr"));
    if (!tabArr.isArray() || tabArr.toArray().isEmpty() ||
        object.value(QStringLiteral("tabModel")).toVariant().toInt() != model)
        return {};
    QVector<DeviceTab> tabs;
    for (const QJsonValue &value : tabArr.toArray()) {
        DeviceTab tab;
        tab.fromJson(value.toObject());
        tabs.append(tab);
    }
    return tabs;
}

bool isDeviceTabId(const QString &tabId)
{
    return tabId.isEmpty() || tabId.contains(QLatin1String("device"), Qt::CaseInsensitive);
}

} // namespace TabAddresses
