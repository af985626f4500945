// A meeting's two channels (16 kHz mono 16-bit) mixed into a stereo WAV: the meeting save's
// chunked mix (stereo PCM file and WAV) against sox -M on the same two files. Each side runs as
// a child process, so that its peak resident memory is its own. Argument: seconds of audio per
// side (default 600).
#include "BenchRow.h"
#include "MeetingChannels.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run
{
    double seconds = -1;
    double peakMb = 0;
};

// Runs the program with its arguments and waits: wall time and the child's peak resident memory.
Run measure(const QStringList &command)
{
    std::vector<QByteArray> owned;
    for (const QString &part : command)
        owned.push_back(part.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &part : owned)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {timer.nsecsElapsed() / 1e9, usage.ru_maxrss / 1024.0};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child: one mix of the meeting save.
    if (args.size() == 6 && args.at(1) == QLatin1String("--mix")) {
        MeetingSave save;
        save.micPart = args.at(2);
        save.speakerPart = args.at(3);
        save.recordFolder = args.at(4);
        save.rawFolder = args.at(5);
        save.mac = QStringLiteral("bench");
        QString wav;
        int duration = 0;
        return SpeakerFuncImpl::mix2PcmsToStereo(save, wav, duration) ? 0 : 1;
    }
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 600;
    QTemporaryDir dir;
    const QString mic = dir.filePath(QStringLiteral("mic.raw"));
    const QString speaker = dir.filePath(QStringLiteral("speaker.raw"));
    writeMeetingChannel(mic, seconds, 37);
    writeMeetingChannel(speaker, seconds, 53);
    QDir().mkpath(dir.filePath(QStringLiteral("raw")));

    const Run ours = measure({app.applicationFilePath(), QStringLiteral("--mix"), mic, speaker,
                              dir.filePath(QStringLiteral("record")), dir.filePath(QStringLiteral("raw"))});
    const QString raw = QStringLiteral("-traw -r16000 -b16 -c1 -esigned-integer");
    QStringList sox{QStringLiteral("sox"), QStringLiteral("-M")};
    sox << raw.split(QLatin1Char(' ')) << mic << raw.split(QLatin1Char(' ')) << speaker
        << dir.filePath(QStringLiteral("sox.wav"));
    const Run peer = measure(sox);

    std::printf("Meeting mix: %d s of two-channel audio into a stereo WAV\n", seconds);
    if (ours.seconds < 0) {
        std::printf("  the meeting mix failed\n");
        return 1;
    }
    std::printf("  meeting save (stereo PCM + WAV): %8.3f s, %8.0f audio s/s, peak %6.1f MB\n", ours.seconds,
                seconds / ours.seconds, ours.peakMb);
    if (peer.seconds < 0) {
        std::printf("  sox -M: not available\n");
        benchRow("meeting mix, audio seconds per second", seconds / ours.seconds, 0, "s/s", Better::Higher);
        benchRow("meeting mix, peak resident memory", ours.peakMb, 0, "MB", Better::Lower);
        return 0;
    }
    std::printf("  sox -M (WAV only):               %8.3f s, %8.0f audio s/s, peak %6.1f MB\n", peer.seconds,
                seconds / peer.seconds, peer.peakMb);
    std::printf("  ratio ours/sox: speed %.2f, peak memory %.2f\n", peer.seconds / ours.seconds,
                ours.peakMb / peer.peakMb);
    benchRow("meeting mix, audio seconds per second", seconds / ours.seconds, seconds / peer.seconds, "s/s",
             Better::Higher);
    benchRow("meeting mix, peak resident memory", ours.peakMb, peer.peakMb, "MB", Better::Lower);
    return 0;
}
