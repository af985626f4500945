// File search: a substring query over a generated tree of 200,000 names through the Findly index
// against GNU find -iname on the same tree. Prints the index build time, its resident memory and
// the ratio of the two search times.
#include "BenchRow.h"
#include "FileIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int names = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const int perFolder = 1000;
    for (int i = 0; i < names; ++i) {
        const QString folder = dir.filePath(QStringLiteral("d%1").arg(i / perFolder));
        if (i % perFolder == 0)
            QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/file_%1_%2.txt")
                                .arg(i)
                                .arg(i % 7 == 0 ? QLatin1String("Report") : QLatin1String("note")));
        file.open(QIODevice::WriteOnly);
    }

    FileIndex index;
    index.setRoots({dir.path()});
    const qint64 before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    const int indexed = index.build();
    const qint64 buildMs = timer.elapsed();
    const qint64 after = residentKiB();

    const int rounds = 5;
    qint64 total = 0;
    timer.restart();
    for (int r = 0; r < rounds; ++r)
        index.query(FileQuery::parse(QStringLiteral("report"), false), 0, 50, &total);
    const double indexMs = double(timer.nsecsElapsed()) / 1e6 / rounds;

    timer.restart();
    int found = 0;
    for (int r = 0; r < rounds; ++r) {
        QProcess find;
        find.start(QStringLiteral("find"),
                   {dir.path(), QStringLiteral("-iname"), QStringLiteral("*report*")});
        find.waitForFinished(-1);
        found = find.readAllStandardOutput().count('\n');
    }
    const double findMs = double(timer.nsecsElapsed()) / 1e6 / rounds;

    std::printf("names indexed: %d, index build: %lld ms, index resident memory: %lld KiB\n", indexed,
                static_cast<long long>(buildMs), static_cast<long long>(after - before));
    std::printf(
        "substring search: index %.2f ms (%lld hits), find -iname %.2f ms (%d hits), find/index %.1f\n",
        indexMs, static_cast<long long>(total), findMs, found, findMs / qMax(indexMs, 0.001));
    benchRow("file search by substring vs find -iname", indexMs, findMs, "ms", Better::Lower);
    return 0;
}
