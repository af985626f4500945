// Bridge queries of pages: the page's address on the first line, the request text after it,
// through the whole synchronous dispatch (origin check, parsing, look-up, answer text).
#include "FuzzSupport.h"
#include "browser/BrowserConfig.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QCoreApplication>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        BridgeOriginPolicy policy;
        policy.localPagesUrl = localPagesUrl();
        policy.pageRoots << QStringLiteral("/data/assets/html");
        policy.webServerPort = 6001;
        policy.trustedHosts << QStringLiteral("www.kelvarin.example");
        CefProxy::instance()->setOriginPolicy(policy);
        IDistributor::instance()->registerMethod(
            QStringLiteral("app/userArea"), QString(),
            [](QList<QVariant> *, QMap<QString, QVariant> *items) {
                return RestfulResult().success(QStringLiteral("ok"),
                                               QJsonObject::fromVariantMap(QVariantMap(items->toStdMap())));
            },
            true);
        return true;
    }();
    (void)ready;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const int newline = text.indexOf(QLatin1Char('\n'));
    const QUrl origin(newline < 0 ? QString() : text.left(newline));
    const QString request = newline < 0 ? text : text.mid(newline + 1);
    CefProxy::instance()->dispatchQuery(origin, request, [](bool, const QString &, int) {});
    // A method run on a bridge worker ends with its input: no thread still starting or working
    // when libFuzzer checks for leaks, and its answer delivered.
    IDistributor::workerPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    BridgeOriginPolicy::originText(origin);
    CefProxy::instance()->originPolicy().allowsDocument(origin);
    return 0;
}
