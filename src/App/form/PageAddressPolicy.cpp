#include "form/PageAddressPolicy.h"

#include "browser/BrowserConfig.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"

namespace PageAddressPolicy {

namespace {

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

bool mayNavigate(const QString &address)
{
    QString text = address.trimmed();
    if (text.startsWith(QLatin1String("localhost:")))
        text.prepend(QStringLiteral("http://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (isWeb(url))
        return true;
    const QUrl local(localPagesUrl());
    if (url.scheme().compare(local.scheme(), Qt::CaseInsensitive) == 0)
        return url.host().compare(local.host(), Qt::CaseInsensitive) == 0;
    if (url.isLocalFile())
        return BridgeOriginPolicy::fromConfigurations().allows(url);
    return false;
}

bool mayOpenExternally(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && isWeb(url);
}

QString pageKey(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded) + url.path(QUrl::FullyDecoded);
}

} // namespace PageAddressPolicy
