// A meeting's save at two lengths: the stereo mix of its two channels and the upload of the WAV
// to the local object-storage fake, each run in a child process beside an idle child (the
// program's baseline). Prints the peak resident memory of each: a longer meeting should cost no
// more memory than a short one. Arguments: the two lengths in seconds (default 600 3600).
#include "BenchRow.h"
#include "MeetingChannels.h"
#include "FakeObjectStorage.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/common/OssCloudHelper.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char kKeyId[] = "LTAI5tQz8Kv3Np2Xy7Wm4Rb9";
const char kSecret[] = "Kv3qZp8sT2mW9xLr4nBc6yHd1fGj0a";
const char kBucket[] = "bench";

struct Run
{
    double seconds = -1;
    double peakMb = 0;
};

// Runs the program with its arguments (and dataHome as its data folder) while this thread's
// event loop serves the fake: wall time and the child's peak resident memory.
Run measure(const QStringList &command, const QString &dataHome)
{
    std::vector<QByteArray> owned;
    for (const QString &part : command)
        owned.push_back(part.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &part : owned)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    const QByteArray home = dataHome.toLocal8Bit();
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_DATA_HOME", home.constData(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return {};
    int status = 0;
    rusage usage{};
    pid_t done = 0;
    while ((done = wait4(pid, &status, WNOHANG, &usage)) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {timer.nsecsElapsed() / 1e9, usage.ru_maxrss / 1024.0};
}

// The child: the installation's object-storage settings, then (unless idle) the mix and upload.
int child(const QStringList &args)
{
    const QString config = AppHelper::GetAppDataPath() + QStringLiteral("/config");
    QDir().mkpath(config);
    {
        QSettings ini(OssCloudHelper::Settings::filePath(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("ObjectStorage"));
        ini.setValue(QStringLiteral("Endpoint"), args.at(2));
        ini.setValue(QStringLiteral("AccessKeyId"), QString::fromLatin1(kKeyId));
        ini.setValue(QStringLiteral("AccessKeySecret"), QString::fromLatin1(kSecret));
        ini.setValue(QStringLiteral("Bucket"), QString::fromLatin1(kBucket));
        ini.setValue(QStringLiteral("BaseUrl"), QStringLiteral("https://bench.oss.example"));
        ini.setValue(QStringLiteral("TimeoutMs"), 600000);
    }
    if (args.at(1) == QLatin1String("--idle"))
        return OssCloudHelper::Settings::load().bucket == QLatin1String(kBucket) ? 0 : 1;
    MeetingSave save;
    save.micPart = args.at(3);
    save.speakerPart = args.at(4);
    save.recordFolder = args.at(5);
    save.rawFolder = args.at(6);
    save.mac = QStringLiteral("bench");
    QString wav;
    int duration = 0;
    if (!SpeakerFuncImpl::mix2PcmsToStereo(save, wav, duration))
        return 1;
    const bool uploaded = !OssCloudHelper::uploadFile(wav).isEmpty();
    QFile::remove(wav);
    return uploaded ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && (args.at(1) == QLatin1String("--idle") || args.at(1) == QLatin1String("--save")))
        return child(args);

    const int shortSeconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 600;
    const int longSeconds = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 3600;

    KelvarinTest::FakeObjectStorage storage(QString::fromLatin1(kKeyId), QString::fromLatin1(kSecret),
                                            QString::fromLatin1(kBucket));
    storage.server().setBodyLimit(0); // count and hash only

    QTemporaryDir dir;
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    const Run idle =
        measure({app.applicationFilePath(), QStringLiteral("--idle"), storage.endpoint()}, dataHome);

    const auto saveOf = [&](int seconds) {
        const QString mic = dir.filePath(QStringLiteral("mic.raw"));
        const QString speaker = dir.filePath(QStringLiteral("speaker.raw"));
        writeMeetingChannel(mic, seconds, 37);
        writeMeetingChannel(speaker, seconds, 53);
        QDir().mkpath(dir.filePath(QStringLiteral("raw")));
        const int before = storage.server().requestCount();
        Run run =
            measure({app.applicationFilePath(), QStringLiteral("--save"), storage.endpoint(), mic, speaker,
                     dir.filePath(QStringLiteral("record")), dir.filePath(QStringLiteral("raw"))},
                    dataHome);
        if (storage.server().requestCount() == before) // the child's exit status tells the answer
            run = Run();
        QFile::remove(mic);
        QFile::remove(speaker);
        QDir(dir.filePath(QStringLiteral("raw"))).removeRecursively();
        return run;
    };
    const Run shorter = saveOf(shortSeconds);
    const Run longer = saveOf(longSeconds);

    std::printf("Meeting save and upload (stereo mix, WAV, PUT to the local object storage)\n");
    if (idle.seconds < 0 || shorter.seconds < 0 || longer.seconds < 0) {
        std::printf("  a child failed: idle %s, %d s %s, %d s %s\n", idle.seconds < 0 ? "failed" : "ok",
                    shortSeconds, shorter.seconds < 0 ? "failed" : "ok", longSeconds,
                    longer.seconds < 0 ? "failed" : "ok");
        return 1;
    }
    std::printf("  idle process:  peak %7.1f MB\n", idle.peakMb);
    std::printf("  %5d s:       peak %7.1f MB (%+.1f MB above idle), %.2f s\n", shortSeconds, shorter.peakMb,
                shorter.peakMb - idle.peakMb, shorter.seconds);
    std::printf("  %5d s:       peak %7.1f MB (%+.1f MB above idle), %.2f s\n", longSeconds, longer.peakMb,
                longer.peakMb - idle.peakMb, longer.seconds);
    std::printf("  growth %d s -> %d s: %+.1f MB\n", shortSeconds, longSeconds,
                longer.peakMb - shorter.peakMb);
    benchRow(QStringLiteral("meeting save+upload peak memory, %1 s vs %2 s")
                 .arg(longSeconds)
                 .arg(shortSeconds)
                 .toUtf8()
                 .constData(),
             longer.peakMb, shorter.peakMb, "MB", Better::Lower);
    benchRow(QStringLiteral("meeting save+upload peak memory above idle, %1 s")
                 .arg(longSeconds)
                 .toUtf8()
                 .constData(),
             longer.peakMb - idle.peakMb, 0, "MB", Better::Lower);
    return 0;
}
