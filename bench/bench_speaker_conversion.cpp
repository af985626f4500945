// One second of 48 kHz stereo float computer sound to 16 kHz mono 16-bit: the speaker device's
// chunk conversion (libsamplerate's best sinc) against sox converting the same data. sox runs as
// a process, so it is also timed on a minute of audio, where its start-up weighs little. The
// capture's stream conversion of that minute in one-second chunks is set against the same
// converter type over the minute at once.
//   bench_speaker_conversion [long file seconds [runs]]   (default: 60 10)
#include "BenchRow.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdio>

namespace {

QByteArray toneSeconds(int seconds)
{
    const int frames = 48000 * seconds;
    QByteArray data(frames * 2 * int(sizeof(float)), Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const float value = float(0.5 * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 48000.0));
        qToLittleEndian<float>(value, data.data() + 8 * i);
        qToLittleEndian<float>(value, data.data() + 8 * i + 4);
    }
    return data;
}

// Milliseconds per run of sox over the file, or -1 when sox fails.
double soxMs(const QString &input, const QString &output, const QStringList &effect, int runs)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  QStringList{QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-r"),
                              QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"), input,
                              QStringLiteral("-t"), QStringLiteral("s16"), QStringLiteral("-c"),
                              QStringLiteral("1"), output} +
                      effect);
        if (!sox.waitForFinished(120000) || sox.exitCode() != 0)
            return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6 / runs;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int longSeconds = argc > 1 ? qMax(1, atoi(argv[1])) : 60;
    const int runs = argc > 2 ? qMax(1, atoi(argv[2])) : 10;
    QTemporaryDir dir;
    const QByteArray second = toneSeconds(1);
    const QByteArray minute = toneSeconds(longSeconds);
    const QString secondFile = dir.filePath(QStringLiteral("second.f32"));
    const QString minuteFile = dir.filePath(QStringLiteral("minute.f32"));
    for (const auto &pair : {qMakePair(secondFile, second), qMakePair(minuteFile, minute)}) {
        QFile file(pair.first);
        if (!file.open(QIODevice::WriteOnly) || file.write(pair.second) != pair.second.size()) {
            std::printf("cannot write %s\n", qPrintable(pair.first));
            return 1;
        }
    }

    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    for (int i = 0; i < runs; ++i)
        bytes += AudioSpeaker::convertChunk(second, 2, 48000).size();
    const double oursMs = double(timer.nsecsElapsed()) / 1e6 / runs;

    // The capture's way: one converter kept across one-second chunks of the long file, against
    // the same converter type over the whole file at once.
    timer.restart();
    AudioSpeaker::StreamConverter stream;
    const int chunkBytes = 48000 * 2 * int(sizeof(float));
    for (int at = 0; at < minute.size(); at += chunkBytes)
        bytes += stream.convert(minute.mid(at, chunkBytes), 2, 48000).size();
    const double chunkedMs = double(timer.nsecsElapsed()) / 1e6 / longSeconds;
    timer.restart();
    bytes += AudioSpeaker::convertChunk(minute, 2, 48000).size();
    const double wholeMs = double(timer.nsecsElapsed()) / 1e6 / longSeconds;

    const QString out = dir.filePath(QStringLiteral("out.s16"));
    // sox's own very-high-quality resampler, and its default one.
    const QStringList veryHigh{QStringLiteral("rate"), QStringLiteral("-v"), QStringLiteral("16000")};
    const QStringList standard{QStringLiteral("rate"), QStringLiteral("16000")};
    const double soxSecondVhq = soxMs(secondFile, out, veryHigh, runs);
    const double soxSecond = soxMs(secondFile, out, standard, runs);
    const double soxMinuteVhq = soxMs(minuteFile, out, veryHigh, 1) / longSeconds;
    const double soxMinute = soxMs(minuteFile, out, standard, 1) / longSeconds;

    std::printf("1 s of 48 kHz stereo float -> 16 kHz mono 16-bit (%lld bytes per run)\n",
                static_cast<long long>(bytes / runs));
    std::printf("  AudioSpeaker::convertChunk (SRC_SINC_BEST_QUALITY): %8.2f ms per second of audio\n",
                oursMs);
    std::printf("  %d s in 1 s chunks, one converter: %8.2f ms per second; the file at once: %8.2f ms"
                "   ratio %.2f\n",
                longSeconds, chunkedMs, wholeMs, chunkedMs / wholeMs);
    benchRow("computer sound in 1 s chunks vs the whole stream at once, same converter", chunkedMs, wholeMs,
             "ms", Better::Lower);
    if (soxSecond < 0 || soxMinute < 0) {
        std::printf("  sox: not available\n");
        return 0;
    }
    std::printf("  sox rate -v, 1 s file (with process start): %8.2f ms   ratio ours/sox %.2f\n",
                soxSecondVhq, oursMs / soxSecondVhq);
    std::printf("  sox rate -v, per second of a %d s file:     %8.2f ms   ratio ours/sox %.2f\n", longSeconds,
                soxMinuteVhq, oursMs / soxMinuteVhq);
    std::printf("  sox rate, 1 s file (with process start):    %8.2f ms   ratio ours/sox %.2f\n", soxSecond,
                oursMs / soxSecond);
    std::printf("  sox rate, per second of a %d s file:        %8.2f ms   ratio ours/sox %.2f\n", longSeconds,
                soxMinute, oursMs / soxMinute);
    benchRow("computer sound to 16 kHz mono per second vs sox rate -v (long file)", oursMs, soxMinuteVhq,
             "ms", Better::Lower);
    benchRow("computer sound to 16 kHz mono per second vs sox rate (long file)", oursMs, soxMinute, "ms",
             Better::Lower);
    return 0;
}
