#include "AudioTestSupport.h"
#include "DeviceTestSupport.h"
#include "LogCapture.h"
#include "PulseAudioServer.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/workflow/device/AudioRecord.h"
#include "logic/businessLogic/workflow/device/HidAudioDevice.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"

#include <QAudioInput>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>

#include <memory>

using namespace KelvarinTest;

namespace {

// A block of 16-bit samples that alternate in sign, with the given magnitudes.
QByteArray block(const QList<int> &magnitudes)
{
    QByteArray bytes;
    int sign = 1;
    for (int magnitude : magnitudes) {
        char le[2];
        qToLittleEndian<qint16>(static_cast<qint16>(sign * magnitude), le);
        bytes.append(le, 2);
        sign = -sign;
    }
    return bytes;
}

int loudestLevel(const RecordedBlocks &blocks)
{
    int loudest = 0;
    for (const QByteArray &data : blocks.blocks)
        loudest = qMax(loudest, MediaHelper::pcmLevelDb(data.constData(), data.size()));
    return loudest;
}

} // namespace

class TestAudioRecord : public QObject
{
    Q_OBJECT

    PulseAudioServer server;
    std::unique_ptr<QProcess> tone;
    DeviceContext context;

private slots:
    // Qt Multimedia binds to the sound server it finds on first use: the server starts first.
    void initTestCase()
    {
        if (!PulseAudioServer::available() || !soxAvailable())
            QSKIP("needs pulseaudio, pactl and sox");
        qunsetenv("PULSE_SERVER");
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QString fifo = server.loadPipeSource(QStringLiteral("pipemic"));
        QVERIFY(!fifo.isEmpty());
        tone = server.feedTone(fifo, 440, 600);
        QCOMPARE(tone->state(), QProcess::Running);
        context.logic = new RecordingDeviceLogic(&context);
        context.currentAction = static_cast<KelvarinActionType>(1);
        QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/record/temp"));
    }

    void cleanupTestCase()
    {
        if (tone) {
            tone->kill();
            tone->waitForFinished();
        }
        server.stop();
    }

    void microphoneDeliversWhatTheSourcePlays()
    {
        Configurations::get()->appConfig.bufferSize = 1000;
        LogCapture log;
        AudioRecord recorder(&context);
        RecordedBlocks blocks;
        recorder.setRecordCallback(&blocks);
        recorder.openInput();
        recorder.start();
        QTRY_VERIFY_WITH_TIMEOUT(loudestLevel(blocks) >= 60, 15000);
        QVERIFY(recorder.input());
        QCOMPARE(AudioRecord::inputBufferSize(1000), 5000);
        const QStringList bufferLines = log.linesWith(QStringLiteral("set buffer :"));
        QCOMPARE(bufferLines.size(), 1);
        QVERIFY2(bufferLines.first().trimmed().endsWith(QStringLiteral("5000")),
                 qPrintable(bufferLines.first()));
        QCOMPARE(log.linesWith(QStringLiteral("Used QAudioDeviceInfo is: ")).size(), 1);

        recorder.stop();
        QCOMPARE(recorder.input()->state(), QAudio::StoppedState);
        QVERIFY(!recorder.isOpen());
        QCOMPARE(log.linesWith(QStringLiteral("音频时间 - ")).size(), 1);
    }

    void stopOrDeletionBeforeTheOpeningOpensNothing()
    {
        LogCapture log;
        auto *deleted = new AudioRecord(&context);
        deleted->openInput();
        delete deleted;
        AudioRecord stopped(&context);
        stopped.openInput();
        stopped.stop();
        AudioRecord opened(&context);
        opened.openInput();
        QTRY_VERIFY_WITH_TIMEOUT(opened.input(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("Used QAudioDeviceInfo is: ")).size(), 1,
                                  15000);
        QVERIFY(!stopped.input());
        opened.stop();
    }

    void silenceStopsTheFunctionForProductsThatAskForIt_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("stops");
        const QByteArray meanOne = block({1, 1, 1, 1, 1});
        const QByteArray meanOnePointTwo = block({1, 1, 1, 1, 2});
        QTest::newRow("mean 1.0 asks to stop") << true << meanOne << true;
        QTest::newRow("mean 1.2 does not") << true << meanOnePointTwo << false;
        QTest::newRow("silence without the product switch") << false << block({0, 0, 0, 0}) << false;
        QTest::newRow("silence") << true << block({0, 0, 0, 0}) << true;
    }

    void silenceStopsTheFunctionForProductsThatAskForIt()
    {
        QFETCH(bool, enabled);
        QFETCH(QByteArray, data);
        QFETCH(bool, stops);

        DeviceContext device;
        auto *logic = new RecordingDeviceLogic(&device);
        device.logic = logic;
        device.currentAction = static_cast<KelvarinActionType>(7);
        auto product = std::make_shared<ProductInfo>();
        if (enabled)
            product->enableFunctions = QStringLiteral("wheel,closeflow_by_emptydata");
        device.setCatalogueMatch(product, std::make_shared<const DeviceIdentifier>());
        QSignalSpy requests(logic, &IDeviceLogic::invokeFunction);

        AudioRecord recorder(&device);
        RecordedBlocks blocks;
        recorder.setRecordCallback(&blocks);
        QVERIFY(recorder.open(QIODevice::WriteOnly));
        QCOMPARE(recorder.write(data), qint64(data.size()));
        QCOMPARE(blocks.blocks, QList<QByteArray>{data});
        QCOMPARE(requests.count(), stops ? 1 : 0);
        if (stops) {
            QCOMPARE(requests.at(0).at(0).value<KelvarinActionType>(), static_cast<KelvarinActionType>(7));
            QCOMPARE(int(requests.at(0).at(1).value<KelvarinFunctionFlags>()), 2);
            QCOMPARE(requests.at(0).at(2).toString(), QStringLiteral("Stop"));
        }
    }

    void deviceMicrophoneRecordsIntoItsCacheFile()
    {
        HidAudioDevice device(&context);
        device.open();
        // A second open replaces the first input.
        device.open();
        qint64 announced = 0;
        connect(&device, &IAudioDevice::handleData, this,
                [&announced](const char *, qlonglong len) { announced += len; });
        QSignalSpy states(&device, &IAudioDevice::deviceStateChanged);
        device.startRecord(QStringLiteral("mic-test"));
        QTRY_VERIFY_WITH_TIMEOUT(announced >= 16000, 15000);
        device.stopRecord();
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.first().at(0).toString(), QStringLiteral("HidAudioDevice"));
        QCOMPARE(states.first().at(1).toString(), QStringLiteral("QAudio::State"));

        const QString pcmPath = device.pcmFilePath();
        QCOMPARE(pcmPath, AppHelper::GetAppDataPath() + QStringLiteral("/record/temp/mic-test.pcm"));
        QFile pcm(pcmPath);
        QVERIFY(pcm.open(QIODevice::ReadOnly));
        const QByteArray recorded = pcm.readAll();
        QCOMPARE(qint64(recorded.size()), announced);
        QVERIFY(MediaHelper::pcmLevelDb(recorded.constData(), recorded.size()) >= 60);

        // The recording becomes a WAV file that sox reads.
        WavHeader header;
        const QString wavPath = AppHelper::GetAppDataPath() + QStringLiteral("/record/temp/mic-test.wav");
        QVERIFY(MediaHelper::pcmToWav(header, pcmPath, wavPath));
        bool ok = false;
        const QByteArray info = runTool(QStringLiteral("sox"), {"--i", "-s", wavPath}, &ok).trimmed();
        QVERIFY(ok);
        QCOMPARE(info.toLongLong(), qint64(recorded.size() / 2));
    }
};

KELVARIN_TEST_MAIN(TestAudioRecord)
#include "tst_app_audiorecord.moc"
