#include "AudioTestSupport.h"
#include "LogCapture.h"
#include "PulseAudioServer.h"
#include "RecordingAudioCapture.h"
#include "TestMain.h"

#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerWorkHandler.h"
#include "util/MediaHelper.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

using namespace KelvarinTest;

namespace {

// Interleaved float frames, every channel of every frame at the value.
QByteArray floatFrames(int frames, int channels, float value)
{
    QByteArray data(frames * channels * int(sizeof(float)), Qt::Uninitialized);
    for (int i = 0; i < frames * channels; ++i)
        qToLittleEndian<float>(value, data.data() + sizeof(float) * size_t(i));
    return data;
}

qint16 sampleAt(const QByteArray &pcm, int index)
{
    return qFromLittleEndian<qint16>(pcm.constData() + 2 * index);
}

// The 16 kHz output a run gives for the frames it read, chunk by chunk of one second.
qint64 expectedOutputBytes(qint64 frames, int rate)
{
    const qint64 whole = frames / rate;
    const qint64 rest = frames % rate;
    return whole * 2 * AudioSpeaker::TargetRate + 2 * (rest * AudioSpeaker::TargetRate / rate);
}

// A stage that writes what reaches it into a shared journal.
class JournalStage : public IWorkHandle
{
public:
    explicit JournalStage(QStringList *journal) : m_journal(journal) {}
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override
    {
        const auto *pcm = static_cast<const QByteArray *>(data->payload);
        m_journal->append(
            QStringLiteral("data %1 %2").arg(int(data->nodeType)).arg(QString::fromLatin1(pcm->toHex())));
        return {};
    }

private:
    QStringList *m_journal;
};

class JournalStatus : public IRecordStatus
{
public:
    explicit JournalStatus(QStringList *journal) : m_journal(journal) {}
    void recordingVolume(int level) override { m_journal->append(QStringLiteral("level %1").arg(level)); }

private:
    QStringList *m_journal;
};

class CountingSpeaker : public ISpeakerDevice
{
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void setCallback(ISpeakerCallback *) override {}
    int starts = 0;
    int stops = 0;
};

} // namespace

class TestAudioSpeaker : public QObject
{
    Q_OBJECT

    PulseAudioServer server;
    QTemporaryDir files;
    QString tone48;
    QString tone44;

    // A speaker whose run is up: its format has arrived.
    static bool initialised(AudioSpeaker &speaker, int rate)
    {
        speaker.initialize();
        return QTest::qWaitFor([&] { return speaker.format().sampleRate == rate; }, 15000) &&
               speaker.format().channels == 2;
    }

private slots:
    void initTestCase()
    {
        if (!PulseAudioServer::available() || !soxAvailable())
            QSKIP("needs pulseaudio, pactl and sox");
        qunsetenv("PULSE_SERVER");
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QVERIFY(server.setDefaultSink(QStringLiteral("null")));
        tone48 = files.filePath(QStringLiteral("tone48.wav"));
        tone44 = files.filePath(QStringLiteral("tone44.wav"));
        QVERIFY(soxToneFile(tone48, 48000, 2, 3, 1000, -6));
        QVERIFY(soxToneFile(tone44, 44100, 2, 3, 1000, -6));
    }

    void cleanupTestCase() { server.stop(); }

    void cleanup() { RecordingAudioCapture::uninstall(); }

    void convertsChunks_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("frames");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("expected"); // every sample of an unresampled chunk, else the middle one

        QTest::newRow("1.0") << 16000 << 1600 << 1.0f << 1600 << 32767;
        QTest::newRow("-1.0") << 16000 << 1600 << -1.0f << 1600 << -32767;
        QTest::newRow("beyond 1") << 16000 << 1600 << 1.5f << 1600 << 32767;
        QTest::newRow("beyond -1") << 16000 << 1600 << -1.5f << 1600 << -32768;
        QTest::newRow("half, truncated") << 16000 << 1600 << 0.5f << 1600 << 16383;
        QTest::newRow("48 kHz") << 48000 << 48000 << 0.5f << 16000 << 16383;
        QTest::newRow("44.1 kHz") << 44100 << 44100 << 0.5f << 16000 << 16383;
    }

    void convertsChunks()
    {
        QFETCH(int, rate);
        QFETCH(int, frames);
        QFETCH(float, value);
        QFETCH(int, samples);
        QFETCH(int, expected);
        AudioSpeaker speaker(nullptr);
        RecordedSpeakerChunks chunks;
        speaker.setCallback(&chunks);
        speaker.onInit(WaveFormat{2, rate});
        speaker.onResult(floatFrames(frames, 2, value));
        QCOMPARE(chunks.chunks.size(), 1);
        const QByteArray pcm = chunks.chunks.first();
        QCOMPARE(pcm.size(), 2 * samples);
        if (rate == AudioSpeaker::TargetRate) {
            for (int i = 0; i < samples; ++i)
                QCOMPARE(sampleAt(pcm, i), qint16(expected));
        } else {
            QVERIFY2(std::abs(sampleAt(pcm, samples / 2) - expected) <= 3,
                     qPrintable(QString::number(sampleAt(pcm, samples / 2))));
        }
    }

    // A steady tone fed in the capture's one-second chunks comes out as converting the whole
    // tone at once gives, behind by the converter's delay: no chunk edge is filtered against
    // silence.
    void chunkedToneMatchesTheWholeStream_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("48 kHz") << 48000;
        QTest::newRow("44.1 kHz") << 44100;
    }

    void chunkedToneMatchesTheWholeStream()
    {
        QFETCH(int, rate);
        constexpr int seconds = 4;
        QByteArray tone(rate * seconds * 2 * int(sizeof(float)), Qt::Uninitialized);
        for (int i = 0; i < rate * seconds; ++i) {
            const float value = float(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
            qToLittleEndian<float>(value, tone.data() + 8 * i);
            qToLittleEndian<float>(value, tone.data() + 8 * i + 4);
        }
        AudioSpeaker speaker(nullptr);
        RecordedSpeakerChunks chunks;
        speaker.setCallback(&chunks);
        speaker.onInit(WaveFormat{2, rate});
        const int chunkBytes = rate * 2 * int(sizeof(float));
        for (int at = 0; at < tone.size(); at += chunkBytes)
            speaker.onResult(tone.mid(at, chunkBytes));
        QCOMPARE(chunks.chunks.size(), seconds);
        QByteArray chunked;
        for (const QByteArray &chunk : qAsConst(chunks.chunks)) {
            QCOMPARE(chunk.size(), 2 * AudioSpeaker::TargetRate);
            chunked += chunk;
        }
        const QByteArray whole = AudioSpeaker::convertChunk(tone, 2, rate);
        QCOMPARE(whole.size(), chunked.size());
        const int lead = speaker.streamConverter().leadFrames();
        QVERIFY(lead > 0 && lead < AudioSpeaker::TargetRate / 10);
        for (int i = 0; i < lead; ++i)
            QCOMPARE(sampleAt(chunked, i), qint16(0));
        int worst = 0;
        int worstAt = -1;
        for (int i = 0; lead + i < whole.size() / 2; ++i) {
            const int difference = std::abs(sampleAt(chunked, lead + i) - sampleAt(whole, i));
            if (difference > worst) {
                worst = difference;
                worstAt = i;
            }
        }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("%1 at sample %2").arg(worst).arg(worstAt)));
    }

    void withoutCallbackChunksAreDropped()
    {
        AudioSpeaker speaker(nullptr);
        RecordedSpeakerChunks chunks;
        speaker.onInit(WaveFormat{2, 48000});
        speaker.onResult(floatFrames(4800, 2, 0.25f));
        speaker.setCallback(&chunks);
        speaker.onResult(floatFrames(4800, 2, 0.25f));
        speaker.setCallback(nullptr);
        speaker.onResult(floatFrames(4800, 2, 0.25f));
        QCOMPARE(chunks.chunks.size(), 1);
        QCOMPARE(chunks.chunks.first().size(), 3200);
    }

    void workHandlerDrivesTheDevice()
    {
        CountingSpeaker device;
        SpeakerWorkHandler handler(&device);
        QVERIFY(handler.startHandle());
        QVERIFY(handler.stopHandle());
        QCOMPARE(device.starts, 1);
        QCOMPARE(device.stops, 1);
        QVERIFY(SpeakerWorkHandler(nullptr).startHandle());

        QByteArray bytes("\x01\x02", 2);
        auto record = QSharedPointer<WorkData>::create(nullptr);
        record->nodeType = NodeType_Device;
        record->payload = &bytes;
        QWeakPointer<WorkData> watch = record;
        QVERIFY(handler.messageHandle(record).isNull());
        QVERIFY(!watch.isNull());
        QCOMPARE(record->payload, static_cast<void *>(&bytes));
    }

    void callbackReportsTheLevelThenPushesEachChunk()
    {
        QStringList journal;
        CountingSpeaker device;
        auto start = QSharedPointer<AsynWorkNode>::create(
            QStringLiteral("Node Start&Speaker"), QSharedPointer<SpeakerWorkHandler>::create(&device));
        SpeakerCallback callback(start);
        // Without followers a chunk goes nowhere.
        callback.onData(QByteArray(320, '\0'));
        QVERIFY(journal.isEmpty());

        start->addNext(QSharedPointer<WorkNode>::create(QStringLiteral("follower"),
                                                        QSharedPointer<JournalStage>::create(&journal)));
        callback.setRecordStatus(QSharedPointer<JournalStatus>::create(&journal));
        QByteArray chunk(640, '\0');
        for (int i = 0; i < 320; ++i)
            qToLittleEndian<qint16>(qint16(1000), chunk.data() + 2 * i);
        callback.onData(chunk);
        callback.onData(chunk.left(2));
        const QString level =
            QStringLiteral("level %1").arg(MediaHelper::pcmLevelDb(chunk.constData(), chunk.size()));
        QCOMPARE(journal, QStringList({level, QStringLiteral("data 0 ") + QString::fromLatin1(chunk.toHex()),
                                       level, QStringLiteral("data 0 e803")}));
        callback.setRecordStatus({});
        callback.onData(chunk.left(2));
        QCOMPARE(journal.size(), 5);
    }

    void capturesTheToneAsSixteenKilohertzMono_data()
    {
        QTest::addColumn<QString>("sink");
        QTest::addColumn<int>("rate");
        QTest::newRow("48 kHz") << "null" << 48000;
        QTest::newRow("44.1 kHz") << "null44" << 44100;
    }

    void capturesTheToneAsSixteenKilohertzMono()
    {
        QFETCH(QString, sink);
        QFETCH(int, rate);
        if (sink != QLatin1String("null")) {
            QString sinks;
            server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &sinks);
            if (!sinks.contains(sink))
                QVERIFY(server.loadNullSink(sink, rate));
        }
        QVERIFY(server.setDefaultSink(sink));
        const std::shared_ptr<CaptureJournal> journal = RecordingAudioCapture::install();
        LogCapture log;
        RecordedSpeakerChunks chunks;
        {
            AudioSpeaker speaker(nullptr);
            speaker.setCallback(&chunks);
            QVERIFY(initialised(speaker, rate));
            speaker.start();
            // Silence first: the output plays nothing yet.
            QTRY_VERIFY_WITH_TIMEOUT(chunks.chunks.size() >= 1, 15000);
            QCOMPARE(chunks.chunks.first(), QByteArray(32000, '\0'));
            std::unique_ptr<QProcess> player = server.play(rate == 48000 ? tone48 : tone44, sink);
            QVERIFY(player->waitForFinished(30000));
            QCOMPARE(player->exitCode(), 0);
            speaker.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!speaker.hasCaptureRun(), 15000);
            server.setDefaultSink(QStringLiteral("null"));
        }
        QCOMPARE(log.linesWith(QStringLiteral("fomat ")).size(), 1);
        QCOMPARE(journal->eventsWith(QStringLiteral("open ")),
                 QStringList{QStringLiteral("open %1.monitor 2 2 %2").arg(sink).arg(rate)});
        // Whole chunks of a second, then the part of the last one.
        for (int i = 0; i + 1 < chunks.chunks.size(); ++i)
            QCOMPARE(chunks.chunks.at(i).size(), 32000);
        QCOMPARE(chunks.totalBytes(), expectedOutputBytes(journal->bytesRead() / 8, rate));
        QVERIFY(!chunks.chunks.last().isEmpty());
        // The loudest chunk is the tone: its middle half is measured.
        QByteArray loudest;
        for (const QByteArray &chunk : qAsConst(chunks.chunks)) {
            if (chunk.size() == 32000 && rmsDb(chunk) > rmsDb(loudest))
                loudest = chunk;
        }
        const QByteArray middle = loudest.mid(8000, 16000);
        const double frequency = toneFrequency(middle);
        QVERIFY2(std::abs(frequency - 1000.0) <= 10.0, qPrintable(QString::number(frequency)));
        // A sine at -6 dB of full scale has an RMS level of -6 - 3.01 dB.
        const double level = rmsDb(middle);
        QVERIFY2(std::abs(level - (-6.0 - 10.0 * std::log10(2.0))) <= 1.0,
                 qPrintable(QString::number(level)));
    }

    void stopWakesTheWaitingReadAndEndsTheRun()
    {
        const std::shared_ptr<CaptureJournal> journal = RecordingAudioCapture::install();
        QVERIFY(server.suspendSink(QStringLiteral("null"), true));
        LogCapture log;
        {
            AudioSpeaker speaker(nullptr);
            RecordedSpeakerChunks chunks;
            speaker.setCallback(&chunks);
            QVERIFY(initialised(speaker, 48000));
            speaker.start();
            // No audio: the reads wait their full time-out.
            QTRY_VERIFY_WITH_TIMEOUT(journal->eventsWith(QStringLiteral("read-end 0")).size() >= 1, 15000);
            QTRY_VERIFY_WITH_TIMEOUT(journal->events().last() == QLatin1String("read 2000"), 15000);
            speaker.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!speaker.hasCaptureRun(), 15000);
            QVERIFY(chunks.chunks.isEmpty());
        }
        server.suspendSink(QStringLiteral("null"), false);
        const QStringList reads = journal->eventsWith(QStringLiteral("read "));
        QVERIFY(!reads.isEmpty());
        for (const QString &read : reads)
            QCOMPARE(read, QStringLiteral("read 2000"));
        const QStringList events = journal->events();
        const int interrupt = events.indexOf(QStringLiteral("interrupt"));
        QVERIFY(interrupt > 0);
        QCOMPARE(events.mid(interrupt),
                 QStringList({QStringLiteral("interrupt"), QStringLiteral("read-end 0 interrupted"),
                              QStringLiteral("close")}));
        QCOMPARE(log.linesWith(QStringLiteral("QTread SpeakService will terminate.")).size(), 1);
    }

    void clearingTheCallbackStopsDelivery()
    {
        RecordedSpeakerChunks chunks;
        AudioSpeaker speaker(nullptr);
        speaker.setCallback(&chunks);
        QVERIFY(initialised(speaker, 48000));
        speaker.start();
        std::unique_ptr<QProcess> player = server.play(tone48);
        QTRY_VERIFY_WITH_TIMEOUT(chunks.chunks.size() >= 1, 15000);
        // The last, partial chunk is still on its way when the callback goes.
        speaker.stop();
        speaker.setCallback(nullptr);
        const int delivered = chunks.chunks.size();
        QTRY_VERIFY_WITH_TIMEOUT(!speaker.hasCaptureRun(), 15000);
        QCOMPARE(chunks.chunks.size(), delivered);
        player->kill();
        player->waitForFinished();
    }

    void stoppingOneSpeakerLeavesTheOtherCapturing()
    {
        RecordedSpeakerChunks first;
        RecordedSpeakerChunks second;
        AudioSpeaker one(nullptr);
        AudioSpeaker other(nullptr);
        one.setCallback(&first);
        other.setCallback(&second);
        QVERIFY(initialised(one, 48000));
        QVERIFY(initialised(other, 48000));
        one.start();
        other.start();
        QTRY_VERIFY_WITH_TIMEOUT(first.chunks.size() >= 1 && second.chunks.size() >= 1, 15000);
        one.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!one.hasCaptureRun(), 15000);
        const int delivered = second.chunks.size();
        QTRY_VERIFY_WITH_TIMEOUT(second.chunks.size() >= delivered + 2, 15000);
        QVERIFY(other.hasCaptureRun());
        other.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!other.hasCaptureRun(), 15000);
    }

    void destroyedWhileCapturing()
    {
        const std::shared_ptr<CaptureJournal> journal = RecordingAudioCapture::install();
        RecordedSpeakerChunks chunks;
        {
            AudioSpeaker speaker(nullptr);
            speaker.setCallback(&chunks);
            QVERIFY(initialised(speaker, 48000));
            speaker.start();
            QTRY_VERIFY_WITH_TIMEOUT(chunks.chunks.size() >= 1, 15000);
        }
        // The run ended with its owner: the stream is closed and nothing more arrives.
        QCOMPARE(journal->eventsWith(QStringLiteral("close")).size(), 1);
        const int delivered = chunks.chunks.size();
        QCoreApplication::processEvents();
        QCOMPARE(chunks.chunks.size(), delivered);
    }

    void withoutSoundServerNothingStarts()
    {
        QTemporaryDir empty;
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
        LogCapture log;
        {
            AudioSpeaker speaker(nullptr);
            speaker.initialize();
            QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("声卡设备创建失败")).isEmpty(), 15000);
            speaker.start();
            speaker.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!speaker.hasCaptureRun(), 15000);
            QCOMPARE(speaker.format().sampleRate, 0);
        }
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(log.linesWith(QStringLiteral("fomat")).isEmpty());
    }
};

KELVARIN_TEST_MAIN(TestAudioSpeaker)
#include "tst_app_audiospeaker.moc"
