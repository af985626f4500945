#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Which pages may call bridge methods, judged by the address of the page that asks: the local
// pages (scheme and host of localPagesUrl()), files below a page root, the inner web server at
// 127.0.0.1 and its port, and the trusted page hosts over https. Everything else is refused.
struct BridgeOriginPolicy
{
    QString localPagesUrl;
    QStringList pageRoots;
    // 0: no inner web server.
    int webServerPort = 0;
    // Whether the inner web server's port must be listened on by this user's socket alone.
    bool webServerOwnerChecked = false;
    // Host names, compared without letter case; https only.
    QStringList trustedHosts;

    // From the settings: the data folder's page root, /Setting/WebServerPort when
    // /Setting/UseWebServer is on (its listener checked), and /Setting/BridgeTrustedHosts.
    static BridgeOriginPolicy fromConfigurations();

    bool allows(const QUrl &page) const;
    // As allows, for one method: the methods that hand out secrets (localOnlyMethods) answer
    // the program's own pages only, not the trusted hosts.
    bool allowsMethod(const QUrl &page, const QString &method) const;
    // "app/getCustomProxyServer" (the custom proxy's password).
    static const QStringList &localOnlyMethods();
    // As allows, for the document at that address: a blob: or filesystem: address is judged by
    // the origin inside it.
    bool allowsDocument(const QUrl &page) const;
    // The origin of a page for a log line: scheme, host and port, or the file path.
    static QString originText(const QUrl &page);
};
