// Lines per second of the logger, side by side with spdlog writing the same line
// synchronously to two files with a flush per line.
#include "QsLog.h"
#include "QsLogDestFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>

using namespace QsLogging;

namespace {
template <typename F> double linesPerSecond(int lines, F &&f)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < lines; ++i)
        f(i);
    const qint64 ns = qMax<qint64>(1, timer.nsecsElapsed());
    return lines * 1e9 / double(ns);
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
    logger.addDestination(DestinationFactory::MakeFileDestination(logs + "/log.txt", EnableLogRotation, size, count));
    logger.addDestination(
        DestinationFactory::MakeLevelFileDestination(logs + "/debug.txt", TraceLevel, DebugLevel, EnableLogRotation, size, count));
    logger.addDestination(
        DestinationFactory::MakeLevelFileDestination(logs + "/info.txt", InfoLevel, InfoLevel, EnableLogRotation, size, count));
    logger.addDestination(
        DestinationFactory::MakeLevelFileDestination(logs + "/error.txt", WarnLevel, FatalLevel, EnableLogRotation, size, count));

    const double belowLevel = linesPerSecond(filtered, [](int i) { QLOG_DEBUG() << "filtered line" << i; });
    const double infoLine = linesPerSecond(written, [](int i) { QLOG_INFO() << "benchmark line" << i << "with text"; });

    auto sinkA = std::make_shared<spdlog::sinks::basic_file_sink_mt>(QString(logs + "/spd_a.txt").toStdString(), true);
    auto sinkB = std::make_shared<spdlog::sinks::basic_file_sink_mt>(QString(logs + "/spd_b.txt").toStdString(), true);
    spdlog::sinks_init_list sinks{sinkA, sinkB};
    spdlog::logger spd("bench", sinks);
    spd.set_level(spdlog::level::info);
    spd.flush_on(spdlog::level::trace);
    spd.set_pattern("[%-5l %Y-%m-%dT%H:%M:%S.%e ] %v");
    const double spdBelow = linesPerSecond(filtered, [&spd](int i) { spd.debug("filtered line {}", i); });
    const double spdInfo = linesPerSecond(written, [&spd](int i) {
        spd.info("bench/bench_logger.cpp @ {} benchmark line {} with text", __LINE__, i);
    });

    std::printf("%-34s %16s %16s %8s\n", "case", "Kelvarin lines/s", "spdlog lines/s", "ratio");
    std::printf("%-34s %16.0f %16.0f %8.2f\n", "below level (filtered)", belowLevel, spdBelow, belowLevel / spdBelow);
    std::printf("%-34s %16.0f %16.0f %8.2f\n", "INFO line, all destinations", infoLine, spdInfo, infoLine / spdInfo);
    return 0;
}
