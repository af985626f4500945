// Lines per second of the logger, side by side with spdlog writing the same line
// synchronously to two files with a flush per line. Seconds are the process's processor time
// (user and system), so that other work on a shared machine does not count against either.
#include "BenchRow.h"
#include "QsLog.h"
#include "QsLogDestFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

using namespace QsLogging;

namespace {
template <typename F> double linesPerSecond(int lines, F &&f)
{
    const std::clock_t start = std::clock();
    for (int i = 0; i < lines; ++i)
        f(i);
    const double seconds = qMax(1.0, double(std::clock() - start)) / CLOCKS_PER_SEC;
    return lines / seconds;
}

// Both loggers in alternating rounds, so that a change in the machine's load meets both
// alike; the median round of each.
template <typename A, typename B> std::pair<double, double> alternating(int rounds, int lines, A &&a, B &&b)
{
    std::vector<double> ra;
    std::vector<double> rb;
    for (int r = 0; r < rounds; ++r) {
        ra.push_back(linesPerSecond(lines, a));
        rb.push_back(linesPerSecond(lines, b));
    }
    std::sort(ra.begin(), ra.end());
    std::sort(rb.begin(), rb.end());
    return {ra[ra.size() / 2], rb[rb.size() / 2]};
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int filtered = 10000000;
    const int written = 100000;

    Logger &logger = Logger::instance();
    logger.setLoggingLevel(InfoLevel);
    const QString logs = dir.path();
    const MaxSizeBytes size(qint64(64) * 1048576);
    const MaxOldLogCount count(2);
    logger.addDestination(
        DestinationFactory::MakeFileDestination(logs + "/log.txt", EnableLogRotation, size, count));
    logger.addDestination(DestinationFactory::MakeLevelFileDestination(
        logs + "/debug.txt", TraceLevel, DebugLevel, EnableLogRotation, size, count));
    logger.addDestination(DestinationFactory::MakeLevelFileDestination(
        logs + "/info.txt", InfoLevel, InfoLevel, EnableLogRotation, size, count));
    logger.addDestination(DestinationFactory::MakeLevelFileDestination(
        logs + "/error.txt", WarnLevel, FatalLevel, EnableLogRotation, size, count));

    auto sinkA =
        std::make_shared<spdlog::sinks::basic_file_sink_mt>(QString(logs + "/spd_a.txt").toStdString(), true);
    auto sinkB =
        std::make_shared<spdlog::sinks::basic_file_sink_mt>(QString(logs + "/spd_b.txt").toStdString(), true);
    spdlog::sinks_init_list sinks{sinkA, sinkB};
    spdlog::logger spd("bench", sinks);
    spd.set_level(spdlog::level::info);
    spd.flush_on(spdlog::level::trace);
    spd.set_pattern("[%-5l %Y-%m-%dT%H:%M:%S.%e ] %v");

    const auto [belowLevel, spdBelow] = alternating(
        5, filtered / 5, [](int i) { QLOG_DEBUG() << "filtered line" << i; },
        [&spd](int i) { spd.debug("filtered line {}", i); });
    const auto [infoLine, spdInfo] = alternating(
        11, written / 10, [](int i) { QLOG_INFO() << "benchmark line" << i << "with text"; },
        [&spd](int i) { spd.info("bench/bench_logger.cpp @ {} benchmark line {} with text", __LINE__, i); });

    std::printf("%-34s %16s %16s %8s\n", "case", "Kelvarin lines/s", "spdlog lines/s", "ratio");
    std::printf("%-34s %16.0f %16.0f %8.2f\n", "below level (filtered)", belowLevel, spdBelow,
                belowLevel / spdBelow);
    std::printf("%-34s %16.0f %16.0f %8.2f\n", "INFO line, all destinations", infoLine, spdInfo,
                infoLine / spdInfo);
    benchRow("log lines below level vs spdlog", belowLevel, spdBelow, "/s", Better::Higher);
    benchRow("INFO log lines, all destinations vs spdlog", infoLine, spdInfo, "/s", Better::Higher);
    return 0;
}
