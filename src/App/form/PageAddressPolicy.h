#pragma once

#include <QString>
#include <QUrl>

// Which addresses from devices, pages and the catalogue page views and the system browser may
// be given.
namespace PageAddressPolicy {

// http and https with a host, the local pages (localPagesUrl()'s scheme and host), and files
// below a page root (the resolved local tab addresses); "localhost:<port>/..." counts as http.
bool mayNavigate(const QString &address);
// http and https with a host.
bool mayOpenExternally(const QString &address);
// scheme "://" host path, each fully decoded: what page matching compares.
QString pageKey(const QUrl &url);

} // namespace PageAddressPolicy
