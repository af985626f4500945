// The web view pool: time from acquire to load end for a reused idle view against a newly created
// one, and the memory an idle view keeps (the program's and its browser processes' resident
// memory, per view); prints the figures and the ratio. Needs an X display (WebEngine).
// Usage: bench_webview_pool [rounds]   (default: 10)
#include "BenchRow.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/WebviewPool.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

const char *const page = "<html><head><title>bench</title></head><body><p>page</p></body></html>";

// Resident memory in kB of this process and its direct children (the browser's processes).
long residentKb()
{
    const pid_t self = getpid();
    long total = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 22)
            continue;
        const int ppid = fields.at(1).toInt();
        if (pid != self && ppid != self)
            continue;
        total += fields.at(21).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
    }
    return total;
}

// Milliseconds from acquire to the page's load end.
double acquireToLoadEnd(const QString &url, const DeviceTab &tab, QWidget *parent, WebviewWidget **out)
{
    QElapsedTimer timer;
    timer.start();
    WebviewWidget *view = WebviewPool::instance()->acquire(url, nullptr, tab, parent);
    if (!view)
        return -1;
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    if (!loaded.wait(30000))
        return -1;
    *out = view;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QT_QUICK_BACKEND", "software");
    // A data folder of its own: the pages lie below its page root, where page views may load files.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    const QString pageRoot = QDir(AppHelper::GetAppDataPath()).filePath(QStringLiteral("assets/html"));
    QDir().mkpath(pageRoot);
    BrowserSettings settings;
    settings.dataFolder = dir.filePath(QStringLiteral("browser"));
    BrowserConfig config = BrowserConfig::build(settings);
    auto *browser = new BrowserContext(config);

    QWidget parent;
    parent.resize(800, 600);
    WebviewPool *pool = WebviewPool::instance();
    pool->setMaxSize(rounds * 2);
    QStringList urls;
    for (int i = 0; i < rounds; ++i) {
        QFile file(QDir(pageRoot).filePath(QStringLiteral("page%1.html").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write(page);
        urls << QUrl::fromLocalFile(file.fileName()).toString();
    }

    // Warm-up: the browser's first process start is not part of either figure.
    WebviewWidget *warm = nullptr;
    acquireToLoadEnd(urls.first() + QStringLiteral("?warm"), DeviceTab(), &parent, &warm);
    pool->release(warm);
    pool->clear();

    const long before = residentKb();
    double newTotal = 0;
    QList<WebviewWidget *> views;
    for (int i = 0; i < rounds; ++i) {
        DeviceTab tab;
        tab.url = urls.at(i);
        WebviewWidget *view = nullptr;
        const double ms = acquireToLoadEnd(urls.at(i), tab, &parent, &view);
        newTotal = ms < 0 || newTotal < 0 ? -1 : newTotal + ms;
        views << view;
    }
    for (WebviewWidget *view : views)
        pool->release(view);
    QTest::qWait(500);
    const long idle = residentKb();

    double reusedTotal = 0;
    for (int i = 0; i < rounds; ++i) {
        DeviceTab tab;
        tab.url = urls.at(i);
        WebviewWidget *view = nullptr;
        const double ms = acquireToLoadEnd(urls.at(i) + QStringLiteral("?again"), tab, &parent, &view);
        reusedTotal = ms < 0 || reusedTotal < 0 ? -1 : reusedTotal + ms;
    }

    if (newTotal < 0 || reusedTotal < 0) {
        // A refused address or a load that never ended: no figure rather than a wrong one.
        std::printf("a page view was refused or its page did not load (see the log)\n");
        pool->clear();
        delete browser;
        return 1;
    }
    const double newMs = newTotal / rounds;
    const double reusedMs = reusedTotal / rounds;
    std::printf("acquire to load end, new view:    %8.2f ms\n", newMs);
    std::printf("acquire to load end, reused view: %8.2f ms\n", reusedMs);
    std::printf("ratio new / reused:               %8.2f\n", reusedMs > 0 ? newMs / reusedMs : 0.0);
    benchRow("web view acquire to load end, reused vs new", reusedMs, newMs, "ms", Better::Lower);
    benchRow("memory per idle view", double(idle - before) / rounds, 0, "kB", Better::Lower);
    std::printf("memory per idle view:             %8.1f kB (%d views, program and browser processes)\n",
                double(idle - before) / rounds, rounds);
    pool->clear();
    delete browser;
    return 0;
}
