// The local forward proxy against tinyproxy on the same machine, both in front of one nginx:
// CONNECT throughput (a large file through a tunnel) and plain requests per second (a small
// file, 16 curl clients), medians of rounds taken in turns. Prints both ratios and the proxy's
// resident memory.
// Usage: bench_proxy [size in MiB] [requests per client]   (defaults: 200, 200)
#include "BenchRow.h"
#include "NginxServer.h"
#include "TinyProxy.h"
#include "config/Configurations.h"
#include "util/ProxyServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Runs the curl command lines at once, keeping this thread's event loop (and so our proxy)
// turning; the seconds they took together, or -1 when one failed.
double runCurls(const QList<QStringList> &commandLines)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy"})
        env.remove(QString::fromLatin1(name));
    std::vector<std::unique_ptr<QProcess>> processes;
    QEventLoop loop;
    int running = 0;
    bool failed = false;
    QElapsedTimer timer;
    timer.start();
    for (const QStringList &arguments : commandLines) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                         [&](int code, QProcess::ExitStatus status) {
                             failed = failed || code != 0 || status != QProcess::NormalExit;
                             if (--running == 0)
                                 loop.quit();
                         });
        process->start(QStringLiteral("curl"), arguments);
        ++running;
        processes.push_back(std::move(process));
    }
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (failed) {
        for (const auto &process : processes)
            std::fprintf(stderr, "%s", process->readAllStandardError().constData());
    }
    return failed ? -1 : seconds;
}

double tunnelSeconds(const QString &proxy, const QString &url)
{
    return runCurls({{QStringLiteral("-sS"), QStringLiteral("-p"), QStringLiteral("-x"), proxy, url}});
}

double plainSeconds(const QString &proxy, const QString &url, int clients, int requests)
{
    QList<QStringList> commandLines;
    for (int i = 0; i < clients; ++i)
        commandLines.append({QStringLiteral("-sS"), QStringLiteral("-x"), proxy,
                             url + QStringLiteral("?c=%1&r=[1-%2]").arg(i).arg(requests)});
    return runCurls(commandLines);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const int requests = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    const int clients = 16;
    Configurations::get()->initialize();

    if (!KelvarinTest::NginxServer::available() || !KelvarinTest::TinyProxy::available()) {
        std::printf("bench_proxy: nginx or tinyproxy is not installed\n");
        return 0;
    }
    KelvarinTest::NginxServer nginx;
    if (!nginx.addGeneratedFile(QStringLiteral("big.bin"), mib * 1048576) ||
        !nginx.addFile(QStringLiteral("small.txt"), QByteArray(1024, 's')) || !nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    KelvarinTest::TinyProxy tinyproxy;
    if (!tinyproxy.start()) {
        std::fprintf(stderr, "tinyproxy: %s\n", qPrintable(tinyproxy.errorString()));
        return 1;
    }
    ProxyServer ours;
    if (!ours.start(0)) {
        std::fprintf(stderr, "proxy did not start\n");
        return 1;
    }
    const QString oursAddress = QStringLiteral("http://127.0.0.1:%1").arg(ours.port());
    const QString tinyAddress = QStringLiteral("http://") + tinyproxy.hostPort();
    const qint64 rssBefore = statusKiB("VmRSS:");

    // Ours and tinyproxy take turns in rounds after a warm-up of each, so that a change of the
    // machine's load meets both alike; each figure is the median round.
    const QString big = nginx.url(QStringLiteral("/big.bin"));
    const QString small = nginx.url(QStringLiteral("/small.txt"));
    if (plainSeconds(oursAddress, small, clients, qMax(1, requests / 4)) <= 0 ||
        plainSeconds(tinyAddress, small, clients, qMax(1, requests / 4)) <= 0) {
        std::fprintf(stderr, "a transfer failed\n");
        return 1;
    }
    const auto median = [](QVector<double> seconds) {
        std::sort(seconds.begin(), seconds.end());
        return seconds.at(seconds.size() / 2);
    };
    QVector<double> oursTunnels, tinyTunnels, oursPlains, tinyPlains;
    for (int round = 0; round < 3; ++round) {
        oursTunnels << tunnelSeconds(oursAddress, big);
        tinyTunnels << tunnelSeconds(tinyAddress, big);
    }
    for (int round = 0; round < 7; ++round) {
        oursPlains << plainSeconds(oursAddress, small, clients, requests);
        tinyPlains << plainSeconds(tinyAddress, small, clients, requests);
    }
    for (const QVector<double> *rounds : {&oursTunnels, &tinyTunnels, &oursPlains, &tinyPlains}) {
        if (std::any_of(rounds->cbegin(), rounds->cend(), [](double seconds) { return seconds <= 0; })) {
            std::fprintf(stderr, "a transfer failed\n");
            return 1;
        }
    }
    const double oursTunnel = median(oursTunnels);
    const double tinyTunnel = median(tinyTunnels);
    const double oursPlain = median(oursPlains);
    const double tinyPlain = median(tinyPlains);

    const double total = double(clients) * requests;
    std::printf(
        "CONNECT tunnel, %lld MiB: ours %.1f MiB/s, tinyproxy %.1f MiB/s, ratio ours/tinyproxy %.2f\n",
        static_cast<long long>(mib), mib / oursTunnel, mib / tinyTunnel, tinyTunnel / oursTunnel);
    std::printf("plain requests, %d clients x %d: ours %.0f/s, tinyproxy %.0f/s, ratio ours/tinyproxy %.2f\n",
                clients, requests, total / oursPlain, total / tinyPlain, tinyPlain / oursPlain);
    benchRow("proxy CONNECT tunnel vs tinyproxy", mib / oursTunnel, mib / tinyTunnel, "MiB/s",
             Better::Higher);
    benchRow("proxy plain requests vs tinyproxy", total / oursPlain, total / tinyPlain, "/s", Better::Higher);
    std::printf("resident memory: %lld KiB before, %lld KiB after, peak %lld KiB\n",
                static_cast<long long>(rssBefore), static_cast<long long>(statusKiB("VmRSS:")),
                static_cast<long long>(statusKiB("VmHWM:")));
    return 0;
}
