// Upload of one large object through OssCloudHelper to the local object-storage fake, beside
// `curl -T` of the same file to it (unsigned). Prints both times, their ratio and the peak
// resident memory. Usage: bench_oss_upload [size in MiB]   (default: 64)
#include "BenchRow.h"
#include "FakeObjectStorage.h"
#include "logic/common/OssCloudHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <future>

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
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 64;
    const qint64 size = mib * 1024 * 1024;

    KelvarinTest::FakeObjectStorage storage(QStringLiteral("LTAI5tQz8Kv3Np2Xy7Wm4Rb9"),
                                            QStringLiteral("Kv3qZp8sT2mW9xLr4nBc6yHd1fGj0a"),
                                            QStringLiteral("bench"));
    storage.allowUnsigned = true;
    storage.server().setBodyLimit(0); // count and hash only

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("object.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(KelvarinTest::generatedBytes(0, size)) != size) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const qint64 rssBefore = peakRssKiB();

    OssCloudHelper::Settings settings;
    settings.endpoint = storage.endpoint();
    settings.accessKeyId = QStringLiteral("LTAI5tQz8Kv3Np2Xy7Wm4Rb9");
    settings.accessKeySecret = QStringLiteral("Kv3qZp8sT2mW9xLr4nBc6yHd1fGj0a");
    settings.bucket = QStringLiteral("bench");
    settings.baseUrl = QStringLiteral("https://bench.oss.example");
    settings.timeoutMs = 600000;

    QElapsedTimer timer;
    timer.start();
    std::future<QString> upload = std::async(std::launch::async, [&]() {
        return OssCloudHelper::uploadFile(QStringLiteral("signed.bin"), path, settings);
    });
    while (upload.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double ours = timer.nsecsElapsed() / 1e9;
    const bool oursOk =
        !upload.get().isEmpty() && storage.storedSizes.value(QStringLiteral("signed.bin")) == size;
    const qint64 rssAfter = peakRssKiB();

    double theirs = -1;
    if (!QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        QProcess curl;
        timer.restart();
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-T"), path, storage.endpoint() + QStringLiteral("/bench/curl.bin")});
        while (curl.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        theirs = timer.nsecsElapsed() / 1e9;
        if (storage.storedSizes.value(QStringLiteral("curl.bin")) != size)
            theirs = -1;
    }

    std::printf("object size            %lld MiB\n", static_cast<long long>(mib));
    std::printf("OssCloudHelper upload  %.3f s %s\n", ours, oursOk ? "ok" : "FAILED");
    if (theirs > 0)
        std::printf("curl -T                %.3f s\nratio ours/curl        %.2f\n", theirs, ours / theirs);
    else
        std::printf("curl -T                not available\n");
    benchRow(QStringLiteral("object upload of %1 MiB vs curl -T").arg(mib).toUtf8().constData(), ours,
             theirs > 0 ? theirs : 0.0, "s", Better::Lower);
    std::printf("peak RSS               %lld KiB before, %lld KiB after the upload (object: %lld KiB)\n",
                static_cast<long long>(rssBefore), static_cast<long long>(rssAfter),
                static_cast<long long>(size / 1024));
    return oursOk ? 0 : 1;
}
