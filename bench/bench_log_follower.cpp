// The log follower: the last 1000 lines of a 1 GiB log against tail -n 1000 on the same file,
// and lines per second followed while a writer appends flat out. Prints the figures, their
// ratios and the resident memory.
//   bench_log_follower [log MiB [following ms]]   (default: 1024 2000)
#include "BenchRow.h"
#include "util/LogFollower.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

QByteArray logLine(qint64 i)
{
    return "[INFO  2024-05-06T07:08:09.123 ] src/App/logic/businessLogic/FunctionImpl.cpp @ 321 line " +
           QByteArray::number(i) + " 语音输入开始\n";
}

template <typename F> double medianMs(int rounds, F &&f)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        f();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? qMax(2, atoi(argv[1])) : 1024;
    const int followMs = argc > 2 ? qMax(10, atoi(argv[2])) : 2000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // The log: holes, then 1 MiB of real lines.
    const QString big = dir.filePath(QStringLiteral("big.log"));
    {
        QFile file(big);
        if (!file.open(QIODevice::WriteOnly) || !file.resize((mib << 20) - (1 << 20)) ||
            !file.seek(file.size()))
            return 1;
        QByteArray lines;
        lines.reserve((1 << 20) + 256);
        for (qint64 i = 0; lines.size() < (1 << 20); ++i)
            lines.append(logLine(i));
        file.write(lines);
    }
    const qint64 before = residentKiB();
    qint64 bytesRead = 0;
    int shown = 0;
    const double ours = medianMs(21, [&] {
        LogFollower follower(big);
        shown = follower.readLast(1000).size();
        bytesRead = follower.bytesRead();
    });
    const double tail = medianMs(21, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("tail"), {QStringLiteral("-n"), QStringLiteral("1000"), big});
        process.waitForFinished(-1);
    });
    std::printf("last 1000 lines of %lld MiB: ours %.3f ms (%d lines, %lld bytes read), tail -n 1000 %.3f ms "
                "(a process start included); tail/ours %.2f\n",
                static_cast<long long>(mib), ours, shown, static_cast<long long>(bytesRead), tail,
                tail / ours);
    const QByteArray what = "last 1000 lines of a " + QByteArray::number(mib) + " MiB log vs tail -n 1000";
    benchRow(what.constData(), ours, tail, "ms", Better::Lower);

    // A writer appends flat out while the follower reads as fast as it can.
    const QString grow = dir.filePath(QStringLiteral("grow.log"));
    QFile(grow).open(QIODevice::WriteOnly);
    LogFollower follower(grow);
    follower.startAtEnd();
    std::atomic<bool> writing{true};
    std::atomic<qint64> written{0};
    std::thread writer([&] {
        const int fd = ::open(QFile::encodeName(grow).constData(), O_WRONLY | O_APPEND);
        QElapsedTimer timer;
        timer.start();
        qint64 i = 0;
        while (timer.elapsed() < followMs) {
            QByteArray batch;
            batch.reserve(64 * 128);
            for (int k = 0; k < 64; ++k)
                batch.append(logLine(i++));
            if (::write(fd, batch.constData(), size_t(batch.size())) != batch.size())
                break;
        }
        ::close(fd);
        written = i;
        writing = false;
    });
    QElapsedTimer timer;
    timer.start();
    qint64 followed = 0;
    int reads = 0;
    while (writing) {
        followed += follower.readNew().size();
        ++reads;
    }
    writer.join();
    followed += follower.readNew().size();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf(
        "following: %lld lines written, %lld followed in %d reads, %.0f lines/s; followed/written %.4f\n",
        static_cast<long long>(written.load()), static_cast<long long>(followed), reads, followed / seconds,
        double(followed) / double(qMax<qint64>(1, written.load())));
    benchRow("log lines followed vs lines appended by a writer", followed / seconds, written.load() / seconds,
             "/s", Better::Higher);
    std::printf("resident memory: %lld KiB before the reads, %lld KiB at the end\n",
                static_cast<long long>(before), static_cast<long long>(residentKiB()));
    return 0;
}
