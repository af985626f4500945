// Query items of "app/setCustomProxyServer" as a page sends them ("name=value&..."), run on the
// calling thread with the browser part left out (it asks a question), then the stored custom
// proxy read back and checked as the browser's start-up checks it.
#include "FuzzSupport.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QNetworkProxy>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        Toast::setSuppressed(true);
        return true;
    }();
    Q_UNUSED(quiet)
    CefProxy::ParsedQuery query =
        CefProxy::parseQuery(QStringLiteral("app/setCustomProxyServer?") +
                             QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    query.items.remove(QStringLiteral("browserUseCustomProxy"));
    Handle_App::setCustomProxyServer(query.items);
    Handle_App::getCustomProxyServer({});
    AppHelper::validateCustomProxy([](const QString &host, int port, const QString &, const QString &) {
        if (host.isEmpty() || port <= 0 || port > 65535)
            __builtin_trap();
    });
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return 0;
}
