// The proxy methods of the application area: the proxy list with its speed test, and the
// user's custom proxy.
#include "logic/businessLogic/cefProxy/Handle_App.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "util/AppHelper.h"
#include "util/SpeedTestHelper.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>

#include <atomic>
#include <optional>

namespace HandleAppProxy {

constexpr int defaultRefreshWaitMs = 12000;
std::atomic_int refreshWaitMs{defaultRefreshWaitMs};

bool productMayUseProxies()
{
    QMutexLocker lock(&RunEnv::registryMutex);
    const ProductInfoPtr product = RunEnv::currentDevice ? RunEnv::currentDevice->productInfo() : nullptr;
    return product && product->useProxy;
}

// Starts a proxy test on the helper's thread and waits for that test's own result (or a newer
// one that replaced it), at most the wait; nothing when no test could be started, its result did
// not come in time or the application's event loop ended.
std::optional<QMap<QString, qint64>> freshLatencies(int waitMs)
{
    SpeedTestHelper *helper = SpeedTestHelper::getInstance();
    const int test = helper->testProxyServers();
    if (test <= 0) {
        QLOG_INFO() << "app/proxyList: no proxy test could be started";
        return std::nullopt;
    }
    return helper->waitForProxyTest(test, waitMs);
}

QString text(const Handle_App::Items &items, const char *name)
{
    return items.value(QLatin1String(name)).toString();
}

bool flag(const Handle_App::Items &items, const char *name)
{
    return items.value(QLatin1String(name)).toBool();
}

} // namespace HandleAppProxy

int Handle_App::proxyRefreshWaitMs()
{
    return HandleAppProxy::refreshWaitMs.load();
}

void Handle_App::setProxyRefreshWaitMs(int milliseconds)
{
    HandleAppProxy::refreshWaitMs.store(milliseconds > 0 ? milliseconds
                                                         : HandleAppProxy::defaultRefreshWaitMs);
}

void Handle_App::applyApplicationProxy(const QString &host, int port, const QString &user,
                                       const QString &password)
{
    QLOG_INFO() << "application proxy:" << QStringLiteral("%1:%2").arg(host).arg(port);
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port), user, password));
}

RestfulResult Handle_App::proxyList(const Items &items)
{
    RestfulResult result(QStringLiteral("app/proxyList"));
    if (!HandleAppProxy::productMayUseProxies())
        return result.success(
            QStringLiteral("无权限获取代理服务器列表"),
            QJsonObject{{QStringLiteral("display"), false}, {QStringLiteral("data"), QJsonArray()}});
    const AppConfig config = Configurations::get()->snapshot();
    if (config.proxyList.isEmpty())
        return result.success(
            QStringLiteral("成功获取"),
            QJsonObject{{QStringLiteral("display"), true}, {QStringLiteral("data"), QJsonArray()}});

    QMap<QString, qint64> latencies;
    if (items.contains(QStringLiteral("refresh")) && HandleAppProxy::flag(items, "refresh")) {
        const auto fresh = HandleAppProxy::freshLatencies(proxyRefreshWaitMs());
        if (!fresh)
            return result.success(QStringLiteral("超时"));
        latencies = *fresh;
    } else {
        latencies = SpeedTestHelper::getInstance()->getElapses();
    }

    const QString current = config.proxyServer;
    QString currentName;
    const QStringList names = config.proxyNameList.split(QLatin1Char(';'));
    const QStringList addresses = config.proxyList.split(QLatin1Char(';'));
    QJsonArray entries;
    for (int i = 0; i < addresses.size(); ++i) {
        const QString &address = addresses.at(i);
        const QString name = names.value(i);
        if (!current.isEmpty() && current == address)
            currentName = name;
        QJsonObject entry{{QStringLiteral("ip"), address}};
        const auto found = latencies.constFind(address);
        if (found == latencies.constEnd()) {
            entry.insert(QStringLiteral("name"), name);
            entry.insert(QStringLiteral("latency"), -1);
        } else {
            const qint64 t = found.value();
            entry.insert(QStringLiteral("name"), t >= 0 ? QStringLiteral("%1(%2ms)").arg(name).arg(t)
                                                        : QStringLiteral("%1(NaN)").arg(name));
            entry.insert(QStringLiteral("latency"), t);
        }
        entries.append(entry);
    }

    const QString automatic =
        LangHelper::getUIString(QStringLiteral("i18n_automatic"), QStringLiteral("自动"));
    QJsonObject autoEntry{{QStringLiteral("ip"), QStringLiteral("auto")},
                          {QStringLiteral("name"), automatic},
                          {QStringLiteral("latency"), -1}};
    const auto chosen = latencies.constFind(current);
    if (config.enableProxyAutoSet && !current.isEmpty() && chosen != latencies.constEnd() &&
        chosen.value() > 0) {
        autoEntry.insert(QStringLiteral("name"),
                         QStringLiteral("%1(%2 %3ms)").arg(automatic, currentName).arg(chosen.value()));
        autoEntry.insert(QStringLiteral("latency"), chosen.value());
    }
    entries.prepend(autoEntry);
    return result.success(QStringLiteral("成功获取"),
                          QJsonObject{{QStringLiteral("display"), true}, {QStringLiteral("data"), entries}});
}

RestfulResult Handle_App::getCustomProxyServer(const Items &)
{
    const AppConfig config = Configurations::get()->snapshot();
    QJsonObject object{{QStringLiteral("useCustomProxy"), config.useCustomProxy},
                       {QStringLiteral("browserUseCustomProxy"), config.cefUseCustomProxy}};
    const QString stored = config.customProxyServer;
    if (!stored.isEmpty() && stored.contains(QLatin1Char(':'))) {
        const QStringList parts = stored.split(QLatin1Char(':'));
        if (parts.size() == 4) {
            object.insert(QStringLiteral("host"), parts.at(0));
            object.insert(QStringLiteral("port"), parts.at(1));
            object.insert(QStringLiteral("user"), parts.at(2));
            object.insert(QStringLiteral("pwd"), parts.at(3));
        }
    }
    return RestfulResult(QStringLiteral("app/getCustomProxyServer"))
        .success(QStringLiteral("成功获取"), object);
}

RestfulResult Handle_App::setCustomProxyServer(const Items &items)
{
    RestfulResult result(QStringLiteral("app/setCustomProxyServer"));
    if (items.isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    QJsonObject echo;
    for (auto it = items.constBegin(); it != items.constEnd(); ++it)
        echo.insert(it.key(), it.value().toString());

    const QString host = HandleAppProxy::text(items, "host");
    const QString port = HandleAppProxy::text(items, "port");
    const QString user = HandleAppProxy::text(items, "user");
    const QString password = HandleAppProxy::text(items, "pwd");
    const bool hasUse = items.contains(QStringLiteral("useCustomProxy"));
    const bool use = HandleAppProxy::flag(items, "useCustomProxy");
    const bool hasBrowser = items.contains(QStringLiteral("browserUseCustomProxy"));
    const bool browser = HandleAppProxy::flag(items, "browserUseCustomProxy");

    // Everything is checked before anything changes.
    if ((hasUse && use) || (hasBrowser && browser)) {
        const bool hostValid = AppHelper::isValidProxyHost(host);
        const bool portValid = AppHelper::proxyPortOf(port) > 0;
        if (!hostValid || !portValid) {
            const QStringList parts{QStringLiteral("无效的地址格式："),
                                    hostValid ? QString() : QStringLiteral("host无效 "),
                                    portValid ? QString() : QStringLiteral("端口无效")};
            return result.error(1, parts.join(QLatin1Char(' ')));
        }
        // The stored form "host:port:user:password" cannot hold a ":" in the user or password.
        if (user.contains(QLatin1Char(':')) || password.contains(QLatin1Char(':')))
            return result.error(1, QStringLiteral("无效的地址格式： 用户名和密码不能包含\":\""));
    }
    const QString proxyText = QStringLiteral("%1:%2:%3:%4").arg(host, port, user, password);

    Configurations *configurations = Configurations::get();
    // A proxy that cannot be stored is not used either.
    if (((hasUse && use) || (hasBrowser && browser)) && !configurations->setCustomProxyServer(proxyText))
        return result.error(1, QStringLiteral("代理设置无法保存"));
    if (hasUse) {
        if (!use) {
            configurations->setUseCustomProxy(false);
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy, QString(), 0));
        } else {
            configurations->setUseCustomProxy(true);
            AppHelper::validateCustomProxy(&Handle_App::applyApplicationProxy);
        }
    }
    if (hasBrowser) {
        const bool browserUses = configurations->snapshot().cefUseCustomProxy;
        if (browser || browserUses) {
            configurations->setCefUseCustomProxy(browser);
            askRestart(false);
        }
    }
    return result.success(QStringLiteral("成功获取"), echo);
}
