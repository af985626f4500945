#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"

#include "QsLog.h"
#include "browser/BrowserConfig.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"
#include "util/LoopbackListener.h"

#include <QDir>

BridgeOriginPolicy BridgeOriginPolicy::fromConfigurations()
{
    const AppConfig &app = Configurations::get()->appConfig;
    BridgeOriginPolicy policy;
    policy.localPagesUrl = ::localPagesUrl();
    policy.pageRoots << QDir(AppHelper::GetAppDataPath()).filePath(QStringLiteral("assets/html"));
    if (app.useWebServer) {
        policy.webServerPort = app.webServerPort;
        policy.webServerOwnerChecked = true;
    }
    for (const QString &host : app.bridgeTrustedHosts.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        policy.trustedHosts << host.trimmed();
    return policy;
}

bool BridgeOriginPolicy::allows(const QUrl &page) const
{
    if (!page.isValid() || !page.userInfo().isEmpty())
        return false;
    const QString scheme = page.scheme().toLower();
    const QString host = page.host().toLower();

    const QUrl local(localPagesUrl);
    if (!localPagesUrl.isEmpty() && scheme == local.scheme().toLower() && host == local.host().toLower())
        return true;

    if (scheme == QLatin1String("file")) {
        if (!host.isEmpty())
            return false;
        const QString path = QDir::cleanPath(page.path());
        for (const QString &root : pageRoots) {
            const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(root));
            if (!clean.isEmpty() && path.startsWith(clean + QLatin1Char('/')))
                return true;
        }
        return false;
    }

    if (scheme == QLatin1String("http")) {
        // The inner web server listens on 127.0.0.1 only: "localhost" may reach [::1] first, where
        // another user's server may be (or may have been when the page loaded).
        if (webServerPort <= 0 || host != QLatin1String("127.0.0.1") || page.port(80) != webServerPort)
            return false;
        // Another user's program on the port would serve pages of its own.
        QString why;
        if (webServerOwnerChecked &&
            !LoopbackListener::ownedByThisUser(LoopbackListener::Protocol::Tcp, host, webServerPort, &why)) {
            QLOG_WARN().noquote() << QStringLiteral("Inner web server not trusted: ") + why;
            return false;
        }
        return true;
    }

    if (scheme == QLatin1String("https")) {
        for (const QString &trusted : trustedHosts) {
            if (!trusted.isEmpty() && host == trusted.toLower())
                return true;
        }
    }
    return false;
}

bool BridgeOriginPolicy::allowsMethod(const QUrl &page, const QString &method) const
{
    if (!allows(page))
        return false;
    if (!localOnlyMethods().contains(method.trimmed()))
        return true;
    BridgeOriginPolicy local = *this;
    local.trustedHosts.clear();
    return local.allows(page);
}

const QStringList &BridgeOriginPolicy::localOnlyMethods()
{
    static const QStringList methods{QStringLiteral("app/getCustomProxyServer")};
    return methods;
}

bool BridgeOriginPolicy::allowsDocument(const QUrl &page) const
{
    const QString scheme = page.scheme().toLower();
    if (scheme == QLatin1String("blob") || scheme == QLatin1String("filesystem")) {
        const QUrl inner(page.path(QUrl::FullyEncoded), QUrl::StrictMode);
        const QString innerScheme = inner.scheme().toLower();
        if (innerScheme == QLatin1String("blob") || innerScheme == QLatin1String("filesystem"))
            return false;
        return allows(inner);
    }
    return allows(page);
}

QString BridgeOriginPolicy::originText(const QUrl &page)
{
    if (page.isEmpty())
        return QStringLiteral("(none)");
    if (page.isLocalFile())
        return page.toLocalFile();
    return page.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}
