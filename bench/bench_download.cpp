// A view's file download (Download) of a large generated file from a local nginx, against curl
// fetching the same file: prints the time ratio and the memory. The server runs in a process of
// its own, so that neither client shares its thread with the server.
// Usage: bench_download [size in MiB]   (default: 200)
#include "BenchRow.h"
#include "HeapProbe.h"
#include "NginxServer.h"
#include "form/webview/Download.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

qint64 peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const qint64 bytes = mib * 1048576;
    QTemporaryDir dir;
    if (!KelvarinTest::NginxServer::available()) {
        std::printf("bench_download: nginx is not installed\n");
        return 0;
    }
    KelvarinTest::NginxServer server;
    if (!server.addGeneratedFile(QStringLiteral("big.zip"), bytes) || !server.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    // Download, with the live heap sampled.
    Download download(nullptr, nullptr);
    download.setFileLocation(dir.filePath(QStringLiteral("big")), QStringLiteral("zip"));
    QEventLoop loop;
    bool ok = false;
    int updates = 0;
    QObject::connect(&download, &Download::downloadUpdate, [&] { ++updates; });
    QObject::connect(&download, &Download::downloadStop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&download, &Download::downloadError, [&](const QString &error) {
        std::printf("download failed: %s\n", qPrintable(error));
        loop.quit();
    });
    QTimer sampler;
    const qint64 base = KelvarinTest::liveHeapBytes();
    qint64 peak = base;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = qMax(peak, KelvarinTest::liveHeapBytes()); });
    sampler.start(2);
    QElapsedTimer timer;
    timer.start();
    download.startDownload(server.url(QStringLiteral("/big.zip")));
    loop.exec();
    const double ours = timer.nsecsElapsed() / 1e9;
    sampler.stop();
    const bool complete = QFile(dir.filePath(QStringLiteral("big.zip"))).size() == bytes;

    // curl against the same server.
    QProcess curl;
    QEventLoop curlLoop;
    QObject::connect(&curl, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &curlLoop,
                     &QEventLoop::quit);
    timer.restart();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), dir.filePath(QStringLiteral("curl.bin")),
                server.url(QStringLiteral("/big.zip"))});
    curlLoop.exec();
    const double theirs = timer.nsecsElapsed() / 1e9;
    const bool curlOk =
        curl.exitCode() == 0 && QFile(dir.filePath(QStringLiteral("curl.bin"))).size() == bytes;

    std::printf("Download %lld MiB: %s %.2f s (%d updates), heap growth %.2f MiB, peak RSS %lld MiB\n",
                static_cast<long long>(mib), ok && complete ? "ok" : "FAIL", ours, updates,
                (peak - base) / 1048576.0, static_cast<long long>(peakRssKiB() / 1024));
    std::printf("curl     %lld MiB: %s %.2f s\n", static_cast<long long>(mib), curlOk ? "ok" : "FAIL",
                theirs);
    std::printf("ratio Download/curl: %.2f\n", ours / qMax(theirs, 1e-9));
    benchRow(QStringLiteral("view download of %1 MiB vs curl").arg(mib).toUtf8().constData(), ours,
             curlOk ? theirs : 0.0, "s", Better::Lower);
    return 0;
}
