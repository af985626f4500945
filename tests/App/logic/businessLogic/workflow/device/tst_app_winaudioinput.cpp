#include "AudioTestSupport.h"
#include "LogCapture.h"
#include "PulseAudioServer.h"
#include "RecordingAudioCapture.h"
#include "TestMain.h"

#include "logic/businessLogic/workflow/device/WinAudioInput.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

using namespace KelvarinTest;

namespace {

// An output that keeps every write and the thread it came on.
class RecordingOutput : public QIODevice
{
public:
    RecordingOutput() { open(QIODevice::WriteOnly); }
    QList<QByteArray> writes;
    QList<QThread *> threads;
    QByteArray joined() const
    {
        QByteArray all;
        for (const QByteArray &block : writes)
            all += block;
        return all;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        writes.append(QByteArray(data, int(length)));
        threads.append(QThread::currentThread());
        return length;
    }
};

QAudioFormat pcmFormat(int rate, int channels, int bits, QAudioFormat::SampleType type)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleSize(bits);
    format.setSampleType(type);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    return format;
}

} // namespace

class TestWinAudioInput : public QObject
{
    Q_OBJECT

    PulseAudioServer server;
    QTemporaryDir files;
    QString tone;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QAudio::State>();
        if (!PulseAudioServer::available() || !soxAvailable())
            QSKIP("needs pulseaudio, pactl and sox");
        qunsetenv("PULSE_SERVER");
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QVERIFY(server.setDefaultSource(QStringLiteral("null.monitor")));
        tone = files.filePath(QStringLiteral("tone.wav"));
        QVERIFY(soxToneFile(tone, 48000, 2, 3, 1000, -6));
    }

    void cleanupTestCase() { server.stop(); }

    void cleanup() { RecordingAudioCapture::uninstall(); }

    void recordsTheDefaultSourceInBlocks()
    {
        const std::shared_ptr<CaptureJournal> journal = RecordingAudioCapture::install();
        RecordingOutput output;
        WinAudioInput input(pcmFormat(16000, 1, 16, QAudioFormat::SignedInt));
        QCOMPARE(input.bufferSize(), 4096);
        QSignalSpy states(&input, &WinAudioInput::stateChanged);
        std::unique_ptr<QProcess> player = server.play(tone);
        input.start(&output);
        QCOMPARE(input.state(), QAudio::ActiveState);
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.at(0).at(0).value<QAudio::State>(), QAudio::ActiveState);
        QTRY_VERIFY_WITH_TIMEOUT(output.writes.size() >= 8, 15000);
        // A second start records on the same stream.
        input.start(&output);
        QCOMPARE(states.size(), 1);
        // The tone may have ended while the writes were awaited.
        QVERIFY(player->state() == QProcess::NotRunning || player->waitForFinished(30000));
        QCOMPARE(player->exitStatus(), QProcess::NormalExit);
        input.stop();
        QCOMPARE(input.state(), QAudio::StoppedState);
        QCOMPARE(states.size(), 2);
        QCOMPARE(states.at(1).at(0).value<QAudio::State>(), QAudio::StoppedState);

        QCOMPARE(journal->eventsWith(QStringLiteral("open ")),
                 QStringList{QStringLiteral("open null.monitor 0 1 16000")});
        // Every byte recorded is written, in whole blocks but the last, on this thread.
        QCOMPARE(qint64(output.joined().size()), journal->bytesRead());
        for (int i = 0; i < output.writes.size(); ++i) {
            QVERIFY(output.writes.at(i).size() == 4096 || i == output.writes.size() - 1);
            QCOMPARE(output.threads.at(i), QThread::currentThread());
        }
        // The tone is what was recorded: the loudest block is at 1 kHz.
        QByteArray loudest;
        for (const QByteArray &block : qAsConst(output.writes)) {
            if (block.size() == 4096 && rmsDb(block) > rmsDb(loudest))
                loudest = block;
        }
        QVERIFY2(std::abs(toneFrequency(loudest) - 1000.0) <= 20.0,
                 qPrintable(QString::number(toneFrequency(loudest))));
        const int written = output.writes.size();
        QTest::qWait(50);
        QCOMPARE(output.writes.size(), written);
    }

    void failsToOpenWithoutEmitting_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("bits");
        QTest::newRow("no sound server") << false << 16;
        QTest::newRow("24-bit samples") << true << 24;
    }

    void failsToOpenWithoutEmitting()
    {
        QFETCH(bool, server);
        QFETCH(int, bits);
        QTemporaryDir empty;
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!server)
            qputenv("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
        LogCapture log;
        RecordingOutput output;
        WinAudioInput input(pcmFormat(16000, 1, bits, QAudioFormat::SignedInt));
        QSignalSpy states(&input, &WinAudioInput::stateChanged);
        input.start(&output);
        qputenv("XDG_RUNTIME_DIR", runtime);
        QCOMPARE(input.state(), QAudio::IdleState);
        QCOMPARE(states.size(), 0);
        QCOMPARE(log.linesWith(QStringLiteral("waveInOpen failed!.")).size(), 1);
        QVERIFY(output.writes.isEmpty());
    }
};

KELVARIN_TEST_MAIN(TestWinAudioInput)
#include "tst_app_winaudioinput.moc"
