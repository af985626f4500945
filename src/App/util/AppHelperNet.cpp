#include "QsLog.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "systems/NetworkInterfaces.h"
#include "util/AppHelper.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"

#include <QHostAddress>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

namespace AppHelperNet {

QMutex runStateMutex;
AppHelper::ProxyRunStateSource runStateSource;

AppHelper::ProxyRunState currentRunState()
{
    AppHelper::ProxyRunStateSource source;
    {
        QMutexLocker lock(&runStateMutex);
        source = runStateSource;
    }
    if (source)
        return source();
    // The run-time registries: the sales area and the current device's product.
    AppHelper::ProxyRunState state;
    state.area = RunEnv::area;
    const ProductInfoPtr product = RunEnv::currentProduct();
    state.deviceUsesProxy = product && product->useProxy;
    return state;
}

bool isValidProxyHost(const QString &host)
{
    // A host name (letters, digits and "-" in dot-separated labels) or an IPv4 address: the
    // text reaches the browser's proxy switch and the proxy requests as it stands.
    static const QRegularExpression hostName(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-"
                       "z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    if (host.isEmpty())
        return false;
    QHostAddress address;
    if (address.setAddress(host))
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    return hostName.match(host).hasMatch();
}

// The whole text is a decimal number from 1 to 65535.
int proxyPort(const QString &text)
{
    if (text.isEmpty() || text.size() > 5)
        return 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    const int port = text.toInt();
    return port <= 65535 ? port : 0;
}

} // namespace AppHelperNet

QString AppHelper::getApiBaseUrl()
{
    const AppConfig config = Configurations::get()->snapshot();
    const QString host = config.appServer.isEmpty() ? InstallationDefaults::appServer() : config.appServer;
    return QStringLiteral("%1://%2/api/").arg(config.apiScheme, host);
}

QString AppHelper::transferServerHost()
{
    const QString host = Configurations::get()->value(QStringLiteral("/Setting/TransferServer")).toString();
    return host.isEmpty() ? InstallationDefaults::transferServer() : host;
}

QString AppHelper::getTransferBaseUrl()
{
    return QStringLiteral("%1://%2/").arg(Configurations::get()->snapshot().apiScheme, transferServerHost());
}

QString AppHelper::getMacAddress()
{
    const QString address = chooseMacAddress(NetworkInterfaces::list());
    if (address.isEmpty()) {
        QLOG_WARN() << "没有获取到有效的mac地址";
    }
    return address;
}

QString AppHelper::chooseMacAddress(const QVector<NetworkInterfaceEntry> &interfaces)
{
    const NetworkInterfaceEntry *chosen = nullptr;
    for (const NetworkInterfaceEntry &entry : interfaces) {
        if (!entry.upAndRunning || entry.loopback)
            continue;
        if (entry.deviceBacked)
            return entry.hardwareAddress;
        if (!chosen)
            chosen = &entry;
    }
    return chosen ? chosen->hardwareAddress : QString();
}

void AppHelper::setProxyRunStateSource(ProxyRunStateSource source)
{
    QMutexLocker lock(&AppHelperNet::runStateMutex);
    AppHelperNet::runStateSource = std::move(source);
}

QString AppHelper::proxyServerFor(int target)
{
    return chooseProxyServer(target, AppHelperNet::currentRunState(),
                             Configurations::get()->snapshot().proxyServer);
}

QString AppHelper::chooseProxyServer(int target, const ProxyRunState &state, const QString &proxyServer)
{
    if (!state.deviceUsesProxy)
        return QString();
    const bool applies = (target == 0 && state.area == 2) || (target == 1 && state.area == 1);
    if (!applies)
        return QString();
    QLOG_DEBUG() << "使用代理" << qUtf8Printable(proxyLogText(proxyServer));
    return proxyServer;
}

QString AppHelper::proxyLogText(const QString &proxy)
{
    const QString text = proxy.trimmed();
    if (text.isEmpty())
        return QString();
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text,
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("(unreadable proxy text)");
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

bool AppHelper::isValidProxyHost(const QString &host)
{
    return AppHelperNet::isValidProxyHost(host);
}

int AppHelper::proxyPortOf(const QString &text)
{
    return AppHelperNet::proxyPort(text);
}

bool AppHelper::validateCustomProxy(CustomProxyCallback callback, QString *error)
{
    return validateCustomProxy(Configurations::get()->snapshot().customProxyServer, std::move(callback),
                               error);
}

bool AppHelper::validateCustomProxy(const QString &proxyText, CustomProxyCallback callback, QString *error)
{
    if (error)
        error->clear();
    if (proxyText.isEmpty())
        return false;

    const QStringList parts = proxyText.split(QLatin1Char(':'));
    if (parts.size() != 4) {
        // The stored form cannot hold a ":" in the user name or password; the caller
        // learns why the text is not used instead of the proxy silently staying off.
        const QString reason =
            parts.size() > 4
                ? QStringLiteral("the proxy user name or password contains \":\", which cannot be used")
                : QStringLiteral("the proxy text is not in the form host:port:user:password");
        if (parts.size() > 4) {
            QLOG_WARN() << "custom proxy for host" << parts.first() << "refused:" << qUtf8Printable(reason);
        }
        if (error)
            *error = reason;
        return false;
    }

    const QString &host = parts.at(0);
    const int port = AppHelperNet::proxyPort(parts.at(1));
    const bool hostValid = AppHelperNet::isValidProxyHost(host);
    if (!hostValid || port == 0) {
        QString reason;
        if (!hostValid)
            reason += QStringLiteral("Host无效 ");
        if (port == 0)
            reason += QStringLiteral("端口无效");
        QLOG_DEBUG() << qUtf8Printable(QStringLiteral("无效的地址格式：") + reason);
        if (error)
            *error = QStringLiteral("无效的地址格式：") + reason;
        return false;
    }

    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("验证通过：%1:%2").arg(host).arg(port));
    if (!callback)
        return true;
    QLOG_DEBUG() << "start custom proxy server host : " << host << ",port : " << parts.at(1);
    callback(host, port, parts.at(2), parts.at(3));
    return true;
}
