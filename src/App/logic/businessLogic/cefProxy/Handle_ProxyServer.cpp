#include "logic/businessLogic/cefProxy/Handle_ProxyServer.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/Handle_VoiceSearch.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/cefProxy/RestfulResult.h"
#include "orm/data/LocalVoLists.h"
#include "qui/Toast.h"
#include "util/DomainFilterManager.h"
#include "util/ProxyServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUrl>

namespace HandleProxyServerImpl {

using Items = QMap<QString, QVariant>;

DataHandler<BlockedDomainVO> &domains()
{
    return LocalVoLists::getInstance()->blockedDomains;
}

RestfulResult getBlockedDomains(const Items *items)
{
    RestfulResult result(QStringLiteral("proxyServer/getBlockedDomains"));
    const QJsonArray array = Handle_ProxyServer::domainsJson();
    if (items && items->contains(QStringLiteral("pageSize")) && items->contains(QStringLiteral("pageNo"))) {
        const QJsonArray page =
            Handle_VoiceSearch::page(array, items->value(QStringLiteral("pageSize")).toInt(),
                                     items->value(QStringLiteral("pageNo")).toInt());
        return result.success(
            QStringLiteral("成功获取"),
            QJsonObject{{QStringLiteral("totalNum"), array.size()}, {QStringLiteral("array"), page}});
    }
    QLOG_DEBUG() << "成功获取 blockedDomains : "
                 << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    return result.success(QStringLiteral("成功获取"), array);
}

RestfulResult addBlockedDomain(const Items *items)
{
    RestfulResult result(QStringLiteral("proxyServer/addBlockedDomain"));
    if (!items || items->isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    if (!items->contains(QStringLiteral("domain")))
        return result.error(1, QStringLiteral("请求参数错误"));
    const QString text =
        QUrl::fromPercentEncoding(items->value(QStringLiteral("domain")).toString().toUtf8());
    if (Handle_ProxyServer::saveBlockedDomain(text) == Handle_ProxyServer::SaveOutcome::AlreadyListed) {
        const QString message = LangHelper::getUIString(QString(), QStringLiteral("域名已添加"));
        Toast::showTip(0, message, 1000);
        return result.error(1, message);
    }
    return result.success(QStringLiteral("成功获取"), Handle_ProxyServer::domainsJson());
}

RestfulResult deleteBlockedDomain(const Items *items)
{
    RestfulResult result(QStringLiteral("proxyServer/deleteBlockedDomain"));
    if (!items || items->isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    if (!items->contains(QStringLiteral("id")))
        return result.error(1, QStringLiteral("请求中没有带有效参数"));
    domains().remove(items->value(QStringLiteral("id")).toLongLong());
    DomainFilterManager::instance()->loadDomains();
    return result.success(
        QStringLiteral("成功获取"),
        QString::fromUtf8(QJsonDocument(Handle_ProxyServer::domainsJson()).toJson(QJsonDocument::Compact)));
}

RestfulResult startProxyServer()
{
    RestfulResult result(QStringLiteral("proxyServer/startProxyServer"));
    ProxyServer *proxy = ProxyServer::getInstance();
    proxy->setDomainFilter(DomainFilterManager::instance());
    if (!proxy->isRunning()) {
        QLOG_DEBUG() << "ProxyServer::getInstance()->start(8080);";
        // A proxy that did not start leaves the stored switch as it was.
        if (!proxy->start(8080))
            return result.error(1, QStringLiteral("打开代理失败: ") + proxy->errorString());
        proxy->setSystemProxy(true);
    }
    Configurations::get()->setUseLocalProxy(true);
    return result.success(QStringLiteral("打开代理成功"));
}

RestfulResult stopProxyServer()
{
    RestfulResult result(QStringLiteral("proxyServer/stopProxyServer"));
    Configurations::get()->setUseLocalProxy(false);
    ProxyServer::getInstance()->stop();
    return result.success(QStringLiteral("关闭代理成功"));
}

RestfulResult getUseLocalProxy()
{
    RestfulResult result(QStringLiteral("proxyServer/getUseLocalProxy"));
    return result.success(
        QStringLiteral("是否使用本地代理"),
        QJsonObject{{QStringLiteral("bUseLocalProxy"), Configurations::get()->snapshot().useLocalProxy}});
}

} // namespace HandleProxyServerImpl

namespace Hps = HandleProxyServerImpl;

namespace {
Handle_ProxyServer handleProxyServer;
} // namespace

Handle_ProxyServer::Handle_ProxyServer()
{
    IDistributor *registry = IDistributor::instance();
    const auto add = [registry](const char *name, const char *description, DistributorHandler handler,
                                bool synchronous) {
        registry->registerMethod(QLatin1String(name), QString::fromUtf8(description), std::move(handler),
                                 synchronous);
    };
    add(
        "proxyServer/getBlockedDomains", "网址列表",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) { return Hps::getBlockedDomains(items); },
        false);
    add(
        "proxyServer/addBlockedDomain", "网址添加",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) { return Hps::addBlockedDomain(items); },
        false);
    add(
        "proxyServer/deleteBlockedDomain", "删除网址",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) { return Hps::deleteBlockedDomain(items); },
        false);
    add(
        "proxyServer/startProxyServer", "打开代理",
        [](QList<QVariant> *, QMap<QString, QVariant> *) { return Hps::startProxyServer(); }, true);
    add(
        "proxyServer/stopProxyServer", "关闭代理",
        [](QList<QVariant> *, QMap<QString, QVariant> *) { return Hps::stopProxyServer(); }, true);
    add(
        "proxyServer/getUseLocalProxy", "是否使用本地代理",
        [](QList<QVariant> *, QMap<QString, QVariant> *) { return Hps::getUseLocalProxy(); }, false);
}

QString Handle_ProxyServer::storedForm(const QString &text)
{
    QString domain = text.toLower().trimmed();
    if (domain.startsWith(QLatin1String("http://")))
        domain.remove(0, 7);
    else if (domain.startsWith(QLatin1String("https://")))
        domain.remove(0, 8);
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = domain.indexOf(stop);
        if (at >= 0)
            domain.truncate(at);
    }
    // The host alone: a user part or a port would never match a request's host.
    const int at = domain.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        domain.remove(0, at + 1);
    if (domain.startsWith(QLatin1Char('['))) {
        const int close = domain.indexOf(QLatin1Char(']'));
        if (close >= 0)
            domain.truncate(close + 1);
    } else if (domain.count(QLatin1Char(':')) == 1) {
        domain.truncate(domain.indexOf(QLatin1Char(':')));
    }
    return domain;
}

Handle_ProxyServer::SaveOutcome Handle_ProxyServer::saveBlockedDomain(const QString &text)
{
    const QString domain = storedForm(text);
    DataHandler<BlockedDomainVO> &list = Hps::domains();
    {
        // The test and the addition are one step.
        QMutexLocker lock(&list.mutex());
        if (domain.isEmpty())
            return SaveOutcome::Empty;
        if (domainExists(domain))
            return SaveOutcome::AlreadyListed;
        BlockedDomainVO record;
        record.domain = domain;
        list.add(record);
    }
    DomainFilterManager::instance()->loadDomains();
    return SaveOutcome::Added;
}

bool Handle_ProxyServer::domainExists(const QString &domain)
{
    for (const BlockedDomainVO &record : Hps::domains().items()) {
        if (record.domain.compare(domain, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonArray Handle_ProxyServer::domainsJson()
{
    QJsonArray array;
    for (const BlockedDomainVO &record : Hps::domains().items())
        array.append(
            QJsonObject{{QStringLiteral("domain"), record.domain}, {QStringLiteral("id"), record.id}});
    return array;
}
