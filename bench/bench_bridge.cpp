// Answered bridge queries per second from a page: an empty synchronous and an empty asynchronous
// method, against a bare QWebChannel echo called the same way from the same page text; prints
// the ratios. Needs an X display (WebEngine).
// Usage: bench_bridge [queries]   (per kind, in nine rounds; default: 3600)
#include "BenchRow.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BridgeChannel.h"
#include "browser/webengine/BrowserContext.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QVector>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Runs n queries one after another; when done, the title becomes "done <tag> <milliseconds>".
const char *const benchPage = R"(<html><head><title>bench</title><script>
window.runBridge = function (tag, request, n) {
  var i = 0, start = performance.now();
  function next() {
    if (i++ >= n) { document.title = 'done ' + tag + ' ' + (performance.now() - start); return; }
    CallBridge.cefQuery({ request: request, onSuccess: next, onFailure: next });
  }
  next();
};
window.runEcho = function (tag, n) {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var echo = channel.objects.Echo, i = 0, start = performance.now();
    function next() {
      if (i++ >= n) { document.title = 'done ' + tag + ' ' + (performance.now() - start); return; }
      echo.echo('app/empty', next);
    }
    next();
  });
};
</script></head><body></body></html>)";

class Echo : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString echo(const QString &text) { return text; }
};

// Waits asleep (a loop that polls would take a processor from the threads that answer) until
// the page's title is one that `wanted` accepts, or 60 s passed; the title then.
QString waitTitle(QWebEnginePage *page, const std::function<bool(const QString &)> &wanted)
{
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QObject::connect(page, &QWebEnginePage::titleChanged, &loop, [&](const QString &title) {
        if (wanted(title))
            loop.quit();
    });
    if (!wanted(page->title()))
        loop.exec();
    return page->title();
}

bool waitTitle(QWebEnginePage *page, const QString &title)
{
    return waitTitle(page, [&](const QString &shown) { return shown == title; }) == title;
}

// Starts `call` (%1 the run's tag, %2 the number of queries) and returns the queries per second
// it reports.
double run(QWebEnginePage *page, const QString &call, int n)
{
    static int runs = 0;
    const QString done = QStringLiteral("done %1 ").arg(++runs);
    page->runJavaScript(call.arg(runs).arg(n));
    const QString title = waitTitle(page, [&](const QString &shown) { return shown.startsWith(done); });
    if (!title.startsWith(done))
        return 0;
    return n / (title.mid(done.size()).toDouble() / 1000.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 3600;

    QTemporaryDir dir;
    BrowserSettings settings;
    settings.dataFolder = dir.path();
    BrowserConfig config = BrowserConfig::build(settings);
    const QString pages = dir.filePath(QStringLiteral("assets/html"));
    QDir().mkpath(pages);
    QFile file(pages + QStringLiteral("/bench.html"));
    file.open(QIODevice::WriteOnly);
    file.write(benchPage);
    file.close();
    BrowserContext context(config);
    context.addLocalFolderResource(pages, localPagesUrl());
    BridgeOriginPolicy policy;
    policy.localPagesUrl = localPagesUrl();
    CefProxy::instance()->setOriginPolicy(policy);

    const auto empty = [](QList<QVariant> *, QMap<QString, QVariant> *) { return RestfulResult(); };
    IDistributor::instance()->registerMethod(QStringLiteral("bench/sync"), QString(), empty, true);
    IDistributor::instance()->registerMethod(QStringLiteral("bench/async"), QString(), empty, false);

    CefViewWidget view(localPagesUrl() + QStringLiteral("/bench.html"));
    BridgeChannel::connectProxy(&view);
    view.show();
    if (!waitTitle(view.page(), QStringLiteral("bench"))) {
        std::printf("the bench page did not load\n");
        return 1;
    }
    // The bare channel: a plain view of the same page with only an echo object.
    QWebEngineView bare;
    auto *page = new QWebEnginePage(context.profile(), &bare);
    QWebChannel channel;
    Echo echo;
    channel.registerObject(QStringLiteral("Echo"), &echo);
    page->setWebChannel(&channel);
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setSourceCode(QString::fromUtf8(library.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    page->scripts().insert(script);
    bare.setPage(page);
    bare.setUrl(QUrl(localPagesUrl() + QStringLiteral("/bench.html")));
    bare.show();
    if (!waitTitle(page, QStringLiteral("bench"))) {
        std::printf("the echo page did not load\n");
        return 1;
    }
    // Both pages are loaded and warmed up first; then the three kinds take turns in rounds, so that
    // a change of the machine's load meets all of them alike. Each figure is the median round.
    const QString syncCall = QStringLiteral("runBridge(%1, 'bench/sync?a=1', %2)");
    const QString asyncCall = QStringLiteral("runBridge(%1, 'bench/async?a=1', %2)");
    const QString bareCall = QStringLiteral("runEcho(%1, %2)");
    const int rounds = 9;
    const int perRound = qMax(1, n / rounds);
    run(view.page(), syncCall, qMax(1, perRound / 2));
    run(view.page(), asyncCall, qMax(1, perRound / 2));
    run(page, bareCall, qMax(1, perRound / 2));
    QVector<double> syncRates, asyncRates, bareRates;
    for (int round = 0; round < rounds; ++round) {
        syncRates << run(view.page(), syncCall, perRound);
        asyncRates << run(view.page(), asyncCall, perRound);
        bareRates << run(page, bareCall, perRound);
    }
    const auto median = [](QVector<double> rates) {
        std::sort(rates.begin(), rates.end());
        return rates.at(rates.size() / 2);
    };
    const double sync = median(syncRates);
    const double async = median(asyncRates);
    const double bareRate = median(bareRates);

    std::printf("queries per second, median of %d rounds of %d queries each\n", rounds, perRound);
    std::printf("  synchronous method:  %10.0f  (%.2f of the bare channel)\n", sync, sync / bareRate);
    std::printf("  asynchronous method: %10.0f  (%.2f of the bare channel)\n", async, async / bareRate);
    std::printf("  bare QWebChannel echo: %8.0f\n", bareRate);
    benchRow("bridge queries, synchronous method vs bare QWebChannel", sync, bareRate, "/s", Better::Higher);
    benchRow("bridge queries, asynchronous method vs bare QWebChannel", async, bareRate, "/s",
             Better::Higher);
    IDistributor::workerPool()->waitForDone();
    IDistributor::instance()->clear();
    return 0;
}

#include "bench_bridge.moc"
