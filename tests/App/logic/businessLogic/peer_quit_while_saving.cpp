// Quits through the main window's quit sequence while a device of RunEnv::devices records.
// Arguments: the application name whose data folder (database, object storage settings, login)
// to use, the recordings folder, the API server ("host:port"), how long the quit waits for the
// saves (ms), and what runs: "meeting" (a meeting with two seconds of the device's audio),
// "session" (an open subtitle session with two seconds of audio) or "recording" (a voice
// recording capturing two seconds of the device's audio); optionally a mark file: the quit then
// waits for that file to exist before it starts waiting for the saves, so that the saves' limit
// counts from a point the caller chooses (e.g. once its store holds the upload). Prints
// "recording <row>" before the quit (the meeting's row, 0 otherwise) and "ended <code>" after the
// event loop.
#include "FakeAsrEngine.h"
#include "FakeAudioDevice.h"
#include "FakeMainWindow.h"
#include "FakeWsServer.h"
#include "RunEnv.h"
#include "SpeechTestDevice.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <cstdio>

using namespace KelvarinTest;

namespace {

QByteArray tone(int samples)
{
    QByteArray bytes(samples * 2, '\0');
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(i % 16 < 8 ? 0x2000 : -0x2000, bytes.data() + 2 * i);
    return bytes;
}

// The quit sequence, with a step before the wait for the saves that waits (bounded) for a mark.
class MarkedQuitWindow : public FakeMainWindow
{
public:
    explicit MarkedQuitWindow(QString mark) : m_mark(std::move(mark)) {}

protected:
    QVector<QuitStep> quitSteps() override
    {
        QVector<QuitStep> steps = FakeMainWindow::quitSteps();
        if (m_mark.isEmpty())
            return steps;
        constexpr int markWaitMs = 120000;
        const QString mark = m_mark;
        for (int i = 0; i < steps.size(); ++i) {
            if (steps.at(i).name != QLatin1String("wait for the saves"))
                continue;
            steps.insert(i, {QStringLiteral("wait for the caller's mark"), QuitStep::Worker,
                             [mark] {
                                 const QDeadlineTimer deadline(markWaitMs);
                                 while (!QFile::exists(mark) && !deadline.hasExpired())
                                     QThread::msleep(20);
                             },
                             markWaitMs + 1000});
            break;
        }
        return steps;
    }

private:
    QString m_mark;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: peer_quit_while_saving appName recordFolder apiServer waitMs mode [markFile]\n");
        return 2;
    }
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));
    Configurations::get()->load();
    DeviceEnums::registerMetaTypes();
    DeviceContext::registerMetaTypes();
    IAsrEngine::registerMetaTypes();
    AppConfig &config = Configurations::get()->appConfig;
    config.defaultRecordPath = QString::fromLocal8Bit(argv[2]);
    config.apiScheme = QStringLiteral("http");
    config.appServer = QString::fromLocal8Bit(argv[3]);
    config.noNetworkModel = true;
    const int waitMs = QString::fromLocal8Bit(argv[4]).toInt();
    const QString mode = QString::fromLocal8Bit(argv[5]);

    FakeWsServer asr;
    FunctionImpl::setAsrEngineMaker(
        [&asr](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(asr.url("/asr")); });
    AudioRecordBL::setRecogniserMaker(
        [&asr](DeviceContext *) -> IAsrEngine * { return new FakeAsrEngine(asr.url("/asr")); });

    // The quit sequence releases the window.
    auto *window = new MarkedQuitWindow(argc == 7 ? QString::fromLocal8Bit(argv[6]) : QString());
    window->setQuitSaveWait(waitMs);
    // The device's own stream; the quit sequence deletes its context.
    auto device = std::make_unique<SpeechTestDevice>(QStringLiteral("dev-q"), true);
    device->setting.chat_enable = false;
    DeviceContext *context = device->context;
    FakeAudioDevice *audio = nullptr;
    if (mode == QLatin1String("session")) {
        audio = new FakeAudioDevice(AppHelper::GetAppDataPath() + QStringLiteral("/session.pcm"));
        context->audioDevice = audio; // the context deletes it
    }
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.insert(context->device->key, context);
    }
    auto *dispatcher = new FunctionImpl(window, context); // the context deletes it

    qint64 row = 0;
    if (mode == QLatin1String("meeting")) {
        dispatcher->createSpeakerFuncImpl();
        dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
        row = dispatcher->speakerFuncImpl()->startTime();
        dispatcher->recordCallback()->onRecordData(tone(32000));
    } else if (mode == QLatin1String("recording")) {
        dispatcher->invokeFunction(KA_Record, KF_Start, QString());
        dispatcher->recordCallback()->onRecordData(tone(32000));
    } else {
        dispatcher->invokeFunction(KA_SubtitleRecord, KF_Start, QString());
        audio->feed(tone(16000));
        audio->feed(tone(16000));
    }
    std::printf("recording %lld\n", row);
    std::fflush(stdout);

    QMetaObject::invokeMethod(
        window, [window] { window->quitApplication(); }, Qt::QueuedConnection);
    const int code = app.exec();
    // The quit sequence deleted the context.
    device->context = nullptr;
    FunctionImpl::setAsrEngineMaker({});
    AudioRecordBL::setRecogniserMaker({});
    std::printf("ended %d\n", code);
    std::fflush(stdout);
    return code;
}
