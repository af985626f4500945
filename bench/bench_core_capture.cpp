// Direct capture against parec on a private sound server: CPU time per minute of capture (from
// a null source, which runs at the real-time pace) and the delay from a block written into a
// pipe source to its delivery as a whole block (parec: a block's worth of output with the
// sound). Prints both figures and their ratios.
#include "AudioTestSupport.h"
#include "BenchRow.h"
#include "PulseAudioServer.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/workflow/device/WinCoreAudioInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int CaptureSeconds = 5;
constexpr int LatencyRounds = 30;
constexpr int BlockBytes = 1280;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// utime + stime of a running process, from /proc.
double childCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Runs the event loop (idle, without spinning) for the time given.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray loudBlock()
{
    QByteArray pcm(BlockBytes, Qt::Uninitialized);
    for (int i = 0; i < BlockBytes / 2; ++i)
        qToLittleEndian<qint16>(qint16(1000 + i), pcm.data() + 2 * i);
    return pcm;
}

bool hasSound(const QByteArray &pcm)
{
    for (char c : pcm) {
        if (c != 0)
            return true;
    }
    return false;
}

// Receives chunks, notes when the first one with sound arrived and ends the waiting loop then.
class Probe : public IRecordCallback
{
public:
    void onRecordData(const QByteArray &data) override
    {
        if (arrived || !hasSound(data))
            return;
        arrived = true;
        if (waiting)
            waiting->quit();
    }
    bool arrived = false;
    QEventLoop *waiting = nullptr;
};

QStringList parecArguments(const QString &source)
{
    return {QStringLiteral("--device=") + source, QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=16000"),       QStringLiteral("--channels=1"),
            QStringLiteral("--latency-msec=10"),  QStringLiteral("--raw")};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!PulseAudioServer::available() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        std::printf("needs pulseaudio, pactl and parec\n");
        return 0;
    }
    qunsetenv("PULSE_SERVER");
    PulseAudioServer server;
    if (!server.start() || !server.loadNullSource(QStringLiteral("quiet"), QStringLiteral("Quiet Mic"))) {
        std::printf("sound server failed: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    const QString fifo = server.loadPipeSource(QStringLiteral("benchpipe"), QStringLiteral("Bench Pipe"));
    Configurations::get()->appConfig.bufferSize = BlockBytes;
    DeviceContext context;
    context.device = new DeviceHardwareInfo();
    // A product name that names no source, so the input-device name decides.
    context.device->product = QStringLiteral("Bench Device");
    auto product = std::make_shared<ProductInfo>();
    context.setCatalogueMatch(product, nullptr);

    // CPU per minute of capture.
    product->inputDevice = QStringLiteral("Quiet Mic");
    double ownCpu = 0;
    {
        WinCoreAudioInput input(&context);
        input.initAudioClient();
        const double before = processCpuSeconds();
        input.start();
        spin(CaptureSeconds * 1000);
        input.stop();
        ownCpu = (processCpuSeconds() - before) * 60.0 / CaptureSeconds;
    }
    double parecCpu = 0;
    {
        QProcess parec;
        parec.setStandardOutputFile(QProcess::nullDevice());
        parec.start(QStringLiteral("parec"), parecArguments(QStringLiteral("quiet")));
        parec.waitForStarted();
        spin(CaptureSeconds * 1000);
        parecCpu = childCpuSeconds(parec.processId()) * 60.0 / CaptureSeconds;
        parec.kill();
        parec.waitForFinished();
    }

    // Delay from a block written into the pipe source to its delivery.
    product->inputDevice = QStringLiteral("Bench Pipe");
    double ownDelay = 0;
    {
        WinCoreAudioInput input(&context);
        Probe probe;
        input.setRecordCallback(&probe);
        input.initAudioClient();
        input.start();
        spin(300);
        for (int round = 0; round < LatencyRounds; ++round) {
            probe.arrived = false;
            // Waits asleep, as for parec's output: a loop that polls would take a processor
            // from the threads that deliver.
            QEventLoop waiting;
            QTimer::singleShot(5000, &waiting, &QEventLoop::quit);
            probe.waiting = &waiting;
            QElapsedTimer timer;
            timer.start();
            PulseAudioServer::writePipe(fifo, loudBlock());
            if (!probe.arrived)
                waiting.exec();
            probe.waiting = nullptr;
            ownDelay += double(timer.nsecsElapsed()) / 1e6;
            spin(100);
        }
        input.stop();
        ownDelay /= LatencyRounds;
    }
    double parecDelay = 0;
    {
        QProcess parec;
        parec.start(QStringLiteral("parec"), parecArguments(QStringLiteral("benchpipe")));
        parec.waitForStarted();
        spin(300);
        parec.readAllStandardOutput();
        for (int round = 0; round < LatencyRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            PulseAudioServer::writePipe(fifo, loudBlock());
            // Like the capture's delivery, a whole block: what arrived since the write, until it
            // is a block long and carries the sound.
            QByteArray arrived;
            while (timer.elapsed() < 5000) {
                parec.waitForReadyRead(1);
                arrived += parec.readAllStandardOutput();
                if (arrived.size() >= BlockBytes && hasSound(arrived))
                    break;
            }
            parecDelay += double(timer.nsecsElapsed()) / 1e6;
            spin(100);
            parec.readAllStandardOutput();
        }
        parec.kill();
        parec.waitForFinished();
        parecDelay /= LatencyRounds;
    }

    std::printf("CPU seconds per minute of capture: direct %.3f, parec %.3f, ratio %.2f\n", ownCpu, parecCpu,
                parecCpu > 0 ? ownCpu / parecCpu : 0.0);
    std::printf("block-to-delivery delay (ms): direct %.2f, parec %.2f, ratio %.2f\n", ownDelay, parecDelay,
                parecDelay > 0 ? ownDelay / parecDelay : 0.0);
    benchRow("capture CPU per minute vs parec", ownCpu, parecCpu, "s", Better::Lower);
    benchRow("capture block -> delivery vs parec", ownDelay, parecDelay, "ms", Better::Lower);
    server.stop();
    return 0;
}
