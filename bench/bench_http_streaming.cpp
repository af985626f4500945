// Memory and speed of large HTTP downloads and uploads through HttpClient against the local
// fake server: the heap should stay flat whatever the transfer size.
// Usage: bench_http_streaming [size in MiB ...]   (default: 16 64 256)
#include "BenchRow.h"
#include "FakeHttpServer.h"
#include "HeapProbe.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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

struct Figures
{
    bool ok = false;
    double seconds = 0;
    qint64 heapGrowth = 0;
};

// Runs one request to its end while sampling the live heap.
template <typename Send> Figures measure(Send &&send)
{
    Figures f;
    QEventLoop loop;
    QTimer sampler;
    const qint64 base = KelvarinTest::liveHeapBytes();
    qint64 peak = base;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = qMax(peak, KelvarinTest::liveHeapBytes()); });
    sampler.start(2);
    QElapsedTimer timer;
    timer.start();
    send([&](bool ok) {
        f.ok = ok;
        loop.quit();
    });
    loop.exec();
    f.seconds = timer.nsecsElapsed() / 1e9;
    f.heapGrowth = peak - base;
    return f;
}

void print(const char *what, qint64 mib, const Figures &f)
{
    std::printf("%-8s %6lld MiB  %-4s %7.2f s  %8.1f MiB/s  heap growth %7.2f MiB  peak RSS %lld MiB\n", what,
                static_cast<long long>(mib), f.ok ? "ok" : "FAIL", f.seconds, mib / qMax(f.seconds, 1e-9),
                f.heapGrowth / 1048576.0, static_cast<long long>(peakRssKiB() / 1024));
    benchRow(QStringLiteral("HttpClient %1 of %2 MiB").arg(QLatin1String(what)).arg(mib).toUtf8().constData(),
             mib / qMax(f.seconds, 1e-9), 0, "MiB/s", Better::Higher);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes = {16, 64, 256};

    QTemporaryDir dir;
    KelvarinTest::FakeHttpServer server;
    server.setBodyLimit(0);
    server.setDefaultReply("/up", KelvarinTest::FakeHttpReply::text("ok"));
    for (const qint64 mib : qAsConst(sizes)) {
        const qint64 bytes = mib * 1048576;
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(mib));
        server.enqueue("/down", KelvarinTest::FakeHttpReply::generated(bytes));

        const Figures down = measure([&](std::function<void(bool)> done) {
            auto *client = new HttpClient(server.url(QStringLiteral("/down")));
            auto *i = new HttpRequest::RawHttpInterceptor(client, nullptr);
            client->interceptor(i);
            client->success([done](const QString &) { done(true); })
                .fail([done](const QString &, int) { done(false); })
                .complete([client] { QTimer::singleShot(0, [client] { delete client; }); });
            client->download(path, nullptr);
        });
        print("download", mib, down);

        const Figures up = measure([&](std::function<void(bool)> done) {
            HttpClient client(server.url(QStringLiteral("/up")));
            client.interceptor(new HttpRequest::RawHttpInterceptor(&client, nullptr));
            client.success([done](const QString &) { done(true); }).fail([done](const QString &, int) {
                done(false);
            });
            client.upload(path);
        });
        print("upload", mib, up);
        QFile::remove(path);
    }
    return 0;
}
