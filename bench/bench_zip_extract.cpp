// The zip reader on an archive of many empty entries (which pass every byte limit): the whole
// archive extracted, against unzip on the same archive, and the images package's extraction,
// which stops at its entry limit.
//   bench_zip_extract [entries]   (default: 100000)
#include "BenchRow.h"
#include "util/CloudConfigHelper.h"
#include "util/ZipReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// An archive of count empty entries "e0", "e1", ... written by python3's zipfile module.
bool makeArchive(const QString &path, int count)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import sys, zipfile\n"
                                                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                            "    for i in range(int(sys.argv[2])):\n"
                                                            "        z.writestr('e%d' % i, b'')\n"),
                                             path, QString::number(count)});
    return python.waitForFinished(-1) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? qMax(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("many.zip"));
    if (!dir.isValid() || !makeArchive(zip, count)) {
        std::fprintf(stderr, "cannot write the archive\n");
        return 1;
    }

    const QString whole = dir.filePath(QStringLiteral("whole"));
    QDir().mkpath(whole);
    QElapsedTimer timer;
    timer.start();
    const ZipReader::Result result = ZipReader::extract(zip, whole, ZipReader::Options());
    const double ours = elapsedMs(timer);

    const QString byUnzip = dir.filePath(QStringLiteral("unzip"));
    QDir().mkpath(byUnzip);
    timer.restart();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-qq"), QStringLiteral("-o"), zip, QStringLiteral("-d"), byUnzip});
    const bool unzipRan = unzip.waitForFinished(-1) && unzip.exitCode() == 0;
    const double peer = unzipRan ? elapsedMs(timer) : 0;

    const QString images = dir.filePath(QStringLiteral("images"));
    QDir().mkpath(images);
    timer.restart();
    const bool imagesComplete = CloudConfigHelper::extractZip(zip, images, QString());
    const double capped = elapsedMs(timer);
    const int imagesWritten = int(QDir(images).entryList(QDir::Files).size());

    std::printf("%d empty entries: ours %.1f ms (%d written, complete %d), unzip %.1f ms%s\n", count, ours,
                int(result.written.size()), int(result.complete), peer,
                unzipRan ? " (a process start included)" : " (not run)");
    std::printf("images package (limit %d entries): %.1f ms, %d written, complete %d\n",
                CloudConfigHelper::imagePackageMaxEntries, capped, imagesWritten, int(imagesComplete));
    const QByteArray what = "extract " + QByteArray::number(count) + " empty zip entries vs unzip";
    benchRow(what.constData(), ours, peer, "ms", Better::Lower);
    const QByteArray cappedWhat = "images package of " + QByteArray::number(count) + " empty entries";
    benchRow(cappedWhat.constData(), capped, 0, "ms", Better::Lower);
    return 0;
}
