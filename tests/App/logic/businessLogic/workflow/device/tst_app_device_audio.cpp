#include "AudioTestSupport.h"
#include "DeviceTestSupport.h"
#include "LogCapture.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/workflow/device/AudioFile.h"
#include "logic/businessLogic/workflow/device/AudioRecord.h"
#include "logic/businessLogic/workflow/device/FileDataRecordDevice.h"
#include "logic/businessLogic/workflow/device/HidAudioDevice.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <stdexcept>

using namespace KelvarinTest;

namespace {

QByteArray concat(const QList<QByteArray> &parts)
{
    QByteArray all;
    for (const QByteArray &part : parts)
        all += part;
    return all;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// A device context with a logic that records its function requests and a listener of its own.
struct TestDevice
{
    TestDevice()
    {
        context.logic = new RecordingDeviceLogic(&context);
        context.listener = &listener;
        context.currentAction = static_cast<KelvarinActionType>(1);
        QObject::connect(
            context.logic, &IDeviceLogic::invokeFunction, context.logic,
            [this](KelvarinActionType type, KelvarinFunctionFlags flags, const QString &message) {
                requests.append({int(type), int(flags), message, blocksAtRequest()});
            });
    }
    ~TestDevice() { context.listener = nullptr; }

    struct Request
    {
        int type;
        int flags;
        QString message;
        int blocks;
    };
    std::function<int()> blocksAtRequest = [] { return -1; };
    DeviceContext context;
    ProbeDeviceListener listener{nullptr};
    QList<Request> requests;
};

} // namespace

#define REQUIRE_SBC_TOOLS()                                                                                  \
    if (!sbcToolsAvailable())                                                                                \
    QSKIP("needs sox and sbc-tools")

class TestDeviceAudio : public QObject
{
    Q_OBJECT

    QList<QByteArray> sbcFrames;  // 32-byte device frames of a tone
    QList<QByteArray> msbcFrames; // 57-byte mSBC frames of the same tone

private slots:
    void initTestCase()
    {
        if (!sbcToolsAvailable())
            return;
        const QByteArray tone = soxTone(440, 0.3);
        sbcFrames = splitFrames(sbcEncode(tone, {"-s", "8", "-B", "16", "-b", "12"}), 32);
        msbcFrames = splitFrames(sbcEncode(tone, {QStringLiteral("-m")}), 57);
        QVERIFY(sbcFrames.size() >= 8);
        QVERIFY(msbcFrames.size() >= 8);
        QCOMPARE(sbcFrames[0].left(3), QByteArray("\x9C\x31\x0C", 3));
    }

    void deviceStream_data()
    {
        REQUIRE_SBC_TOOLS();
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QByteArray>("pcm");

        const QList<QByteArray> four = sbcFrames.mid(0, 4);
        const QByteArray fourPcm = sbcDecode(concat(four), false);
        QCOMPARE(fourPcm.size(), 1024);
        QTest::newRow("four SBC frames") << four << QList<int>{1024} << fourPcm;
        QTest::newRow("three SBC frames") << sbcFrames.mid(0, 3) << QList<int>{} << QByteArray();
        QTest::newRow("one 128-byte message of four frames")
            << QList<QByteArray>{concat(four)} << QList<int>{1024} << fourPcm;
        QTest::newRow("four mSBC frames")
            << msbcFrames.mid(0, 4) << QList<int>{960} << sbcDecode(concat(msbcFrames.mid(0, 4)), true);

        QList<QByteArray> padded56;
        QList<QByteArray> padded58;
        for (const QByteArray &frame : four) {
            padded56.append(frame + QByteArray(24, '\0'));
            padded58.append(frame + QByteArray(26, '\0'));
        }
        QTest::newRow("56-byte messages go the SBC way") << padded56 << QList<int>{1024} << fourPcm;
        QTest::newRow("58-byte messages go the SBC way") << padded58 << QList<int>{1024} << fourPcm;

        // Packets shorter than a frame are reassembled.
        QList<QByteArray> packets;
        const QByteArray all = concat(four);
        for (int at = 0; at < all.size(); at += 20)
            packets.append(all.mid(at, 20));
        QTest::newRow("20-byte packets") << packets << QList<int>{1024} << fourPcm;

        // A frame the decoder rejects adds nothing; the stream goes on.
        QByteArray broken = sbcFrames[4];
        broken[3] = char(broken[3] ^ 0xFF);
        QTest::newRow("rejected frame")
            << QList<QByteArray>{four[0], broken, four[1], four[2], four[3]} << QList<int>{1024} << fourPcm;
        QTest::newRow("frame cut across messages")
            << QList<QByteArray>{four[0] + four[1].left(10), four[1].mid(10), four[2], four[3]}
            << QList<int>{1024} << fourPcm;
        QTest::newRow("eight frames in one message")
            << QList<QByteArray>{concat(sbcFrames.mid(0, 8))} << QList<int>{1024, 1024}
            << sbcDecode(concat(sbcFrames.mid(0, 8)), false);
    }

    void deviceStream()
    {
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QList<int>, sizes);
        QFETCH(QByteArray, pcm);

        RowDataRecordDevice source;
        RecordedBlocks blocks;
        source.setRecordCallback(&blocks);
        source.start();
        for (const QByteArray &message : messages)
            source.onSbcData(message);
        QCOMPARE(blocks.sizes(), sizes);
        QCOMPARE(blocks.joined(), pcm);
    }

    void stopDeliversTheTailAndStartClearsIt()
    {
        REQUIRE_SBC_TOOLS();
        RowDataRecordDevice source;
        RecordedBlocks blocks;
        source.setRecordCallback(&blocks);
        source.start();
        for (int i = 0; i < 3; ++i)
            source.onSbcData(sbcFrames[i]);
        source.onSbcData(msbcFrames[0]);
        QVERIFY(blocks.blocks.isEmpty());
        source.stop();
        QCOMPARE(blocks.sizes(), (QList<int>{768, 240}));
        QCOMPARE(blocks.blocks[0], sbcDecode(concat(sbcFrames.mid(0, 3)), false));

        // A run's remainder does not reach the front of the next run, nor does its decoder state.
        blocks.blocks.clear();
        source.start();
        source.onSbcData(msbcFrames[1]);
        source.start();
        for (int i = 2; i < 6; ++i)
            source.onSbcData(msbcFrames[i]);
        QCOMPARE(blocks.sizes(), QList<int>{960});
        QCOMPARE(blocks.blocks[0], sbcDecode(concat(msbcFrames.mid(2, 4)), true));
    }

    void everyRunDecodesFromAFreshState_data()
    {
        REQUIRE_SBC_TOOLS();
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<bool>("msbc");
        QTest::newRow("SBC") << sbcFrames << false;
        QTest::newRow("mSBC") << msbcFrames << true;
    }

    void everyRunDecodesFromAFreshState()
    {
        QFETCH(QList<QByteArray>, frames);
        QFETCH(bool, msbc);
        const QByteArray reference = sbcDecode(concat(frames), msbc);
        TestDevice device;
        RecordDeviceAdapter adapter(&device.context);
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
        for (int run = 0; run < 2; ++run) {
            RecordedBlocks blocks;
            adapter.setRecordCallback(&blocks);
            adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
            adapter.start();
            for (const QByteArray &frame : frames)
                emit device.listener.notifyRowdata(frame);
            adapter.stop();
            QCOMPARE(blocks.joined(), reference);
        }
    }

    void sourcesDecodeIndependently()
    {
        REQUIRE_SBC_TOOLS();
        const QByteArray other = soxTone(1000, 0.1, 0.8);
        const QList<QByteArray> otherSbc =
            splitFrames(sbcEncode(other, {"-s", "8", "-B", "16", "-b", "12"}), 32);
        const QList<QByteArray> otherMsbc = splitFrames(sbcEncode(other, {QStringLiteral("-m")}), 57);
        RowDataRecordDevice first;
        RowDataRecordDevice second;
        RecordedBlocks firstBlocks;
        RecordedBlocks secondBlocks;
        first.setRecordCallback(&firstBlocks);
        second.setRecordCallback(&secondBlocks);
        for (int i = 0; i < 4; ++i) {
            first.onSbcData(sbcFrames[i]);
            second.onSbcData(otherSbc[i]);
            first.onSbcData(msbcFrames[i]);
            second.onSbcData(otherMsbc[i]);
        }
        QCOMPARE(firstBlocks.blocks.size(), 2);
        QCOMPARE(secondBlocks.blocks.size(), 2);
        QCOMPARE(firstBlocks.blocks[0], sbcDecode(concat(sbcFrames.mid(0, 4)), false));
        QCOMPARE(firstBlocks.blocks[1], sbcDecode(concat(msbcFrames.mid(0, 4)), true));
        QCOMPARE(secondBlocks.blocks[0], sbcDecode(concat(otherSbc.mid(0, 4)), false));
        QCOMPARE(secondBlocks.blocks[1], sbcDecode(concat(otherMsbc.mid(0, 4)), true));
    }

    void sourceWithoutCallbackDeliversNothing()
    {
        REQUIRE_SBC_TOOLS();
        RowDataRecordDevice source;
        RecordedBlocks blocks;
        source.setRecordCallback(&blocks);
        source.setRecordCallback(nullptr);
        for (int i = 0; i < 4; ++i)
            source.onSbcData(sbcFrames[i]);
        source.setRecordCallback(&blocks);
        for (int i = 4; i < 8; ++i)
            source.onSbcData(sbcFrames[i]);
        QCOMPARE(blocks.sizes(), QList<int>{1024});
    }

    void adapterRefusesOtherTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("ErrorType") << int(RecordDeviceAdapter::ErrorType);
        QTest::newRow("7") << 7;
        QTest::newRow("-1") << -1;
    }

    void adapterRefusesOtherTypes()
    {
        REQUIRE_SBC_TOOLS();
        QFETCH(int, type);
        TestDevice device;
        RecordDeviceAdapter adapter(&device.context);
        RecordedBlocks blocks;
        adapter.setRecordCallback(&blocks);
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
        try {
            adapter.setRecordDevice(type);
            QFAIL("no exception");
        } catch (const std::logic_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("RecordDevice::setRecordDevice ErrorType"));
        }
        QCOMPARE(adapter.type(), type);
        // The old source is detached.
        adapter.start();
        for (int i = 0; i < 4; ++i)
            emit device.listener.notifyRowdata(sbcFrames[i]);
        QVERIFY(blocks.blocks.isEmpty());
        adapter.stop();
    }

    void adapterStreamsDeviceFramesOnce()
    {
        REQUIRE_SBC_TOOLS();
        TestDevice device;
        RecordDeviceAdapter adapter(&device.context);
        RecordedBlocks blocks;
        adapter.setRecordCallback(&blocks);
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
        QCOMPARE(adapter.current(), static_cast<IRecordDevice *>(adapter.rawSource().data()));
        adapter.start();
        adapter.start();
        for (int i = 0; i < 4; ++i)
            emit device.listener.notifyRowdata(sbcFrames[i]);
        QCOMPARE(blocks.sizes(), QList<int>{1024});
        adapter.stop();
        emit device.listener.notifyRowdata(sbcFrames[4]);
        QCOMPARE(blocks.sizes(), QList<int>{1024});

        // A new callback reaches the source at the next selection only.
        RecordedBlocks later;
        adapter.setRecordCallback(&later);
        adapter.start();
        for (int i = 4; i < 8; ++i)
            emit device.listener.notifyRowdata(sbcFrames[i]);
        QCOMPARE(blocks.blocks.size(), 2);
        QVERIFY(later.blocks.isEmpty());
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
        for (int i = 0; i < 4; ++i)
            emit device.listener.notifyRowdata(sbcFrames[i]);
        QCOMPARE(later.blocks.size(), 1);
        adapter.stop();
    }

    void adapterStartWithoutSourceOnlyConnects()
    {
        REQUIRE_SBC_TOOLS();
        TestDevice device;
        RecordDeviceAdapter adapter(&device.context);
        QCOMPARE(adapter.type(), int(RecordDeviceAdapter::ErrorType));
        QVERIFY(!adapter.current());
        RecordedBlocks blocks;
        adapter.setRecordCallback(&blocks);
        adapter.start();
        // The listener is connected: frames reach the raw-data source once it is selected.
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
        for (int i = 0; i < 4; ++i)
            emit device.listener.notifyRowdata(sbcFrames[i]);
        QCOMPARE(blocks.sizes(), QList<int>{1024});
        adapter.stop();
        for (int i = 4; i < 8; ++i)
            emit device.listener.notifyRowdata(sbcFrames[i]);
        QCOMPARE(blocks.sizes(), QList<int>{1024});
    }

    void adapterMakesARecorderPerMicrophoneRun()
    {
        TestDevice device;
        RecordDeviceAdapter adapter(&device.context);
        adapter.setRecordDevice(RecordDeviceAdapter::AudioType);
        QPointer<AudioRecord> first = adapter.micSource().data();
        QList<QPointer<QThread>> openers{first->opener()};
        QCOMPARE(adapter.current(), static_cast<IRecordDevice *>(first.data()));
        adapter.setRecordDevice(RecordDeviceAdapter::AudioType);
        QVERIFY(!first);
        QVERIFY(adapter.micSource());
        openers << adapter.micSource()->opener();
        QCOMPARE(adapter.current(), static_cast<IRecordDevice *>(adapter.micSource().data()));
        adapter.setRecordDevice(RecordDeviceAdapter::FileDataType);
        QCOMPARE(adapter.current(), static_cast<IRecordDevice *>(adapter.fileSource().data()));
        QCOMPARE(adapter.fileSource()->fileInput()->notifyInterval(), 80);
        // The input look-ups end within the test, not while the program exits.
        for (const QPointer<QThread> &opener : openers)
            QVERIFY(!opener || opener->wait(30000));
    }

    void testFilesPlayInBlocksAndStopTheFunction()
    {
        const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/testdata");
        QDir(folder).removeRecursively();
        writeFile(folder + QStringLiteral("/a.pcm"), QByteArray(2500, 'a'));
        FileAudioInput::setFileIndex(0);

        TestDevice device;
        RecordedBlocks blocks;
        device.blocksAtRequest = [&blocks] { return blocks.blocks.size(); };
        FileDataRecordDevice source(&device.context);
        source.initInput();
        source.setRecordCallback(&blocks);
        QSignalSpy states(source.fileInput(), &FileAudioInput::stateChanged);
        Configurations::get()->appConfig.runFlagB = true;
        source.start();
        QVERIFY(!Configurations::get()->appConfig.runFlagB);
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).value<QAudio::State>(), QAudio::ActiveState);
        QCOMPARE(source.fileInput()->findChild<QTimer *>()->interval(), 80);

        QTRY_COMPARE_WITH_TIMEOUT(blocks.sizes(), (QList<int>{1024, 1024, 452}), 10000);
        QCOMPARE(blocks.joined(), QByteArray(2500, 'a'));
        QCOMPARE(states.last().at(0).value<QAudio::State>(), QAudio::IdleState);
        // The stop request comes with the end of the file, before its last block.
        QCOMPARE(device.requests.size(), 1);
        QCOMPARE(device.requests[0].type, 1);
        QCOMPARE(device.requests[0].flags, 2);
        QCOMPARE(device.requests[0].message, QStringLiteral("Stop"));
        QCOMPARE(device.requests[0].blocks, 2);
        QVERIFY(Configurations::get()->appConfig.runFlagB);
        QVERIFY(!source.fileInput()->findChild<QTimer *>()->isActive());
    }

    void testFilesTakeTurns()
    {
        const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/testdata");
        QDir(folder).removeRecursively();
        writeFile(folder + QStringLiteral("/B.pcm"), QByteArray(1500, 'b'));
        writeFile(folder + QStringLiteral("/a.pcm"), QByteArray(3000, 'a'));
        writeFile(folder + QStringLiteral("/notes.txt"), QByteArray(10, 'n'));
        FileAudioInput::setFileIndex(0);

        TestDevice device;
        FileDataRecordDevice source(&device.context);
        source.initInput();
        auto run = [&source](bool toTheEnd) {
            RecordedBlocks blocks;
            source.setRecordCallback(&blocks);
            source.start();
            if (toTheEnd) {
                [&] { QTRY_VERIFY_WITH_TIMEOUT(Configurations::get()->appConfig.runFlagB, 10000); }();
            } else {
                // One block by hand, then the stop: a busy machine's timer cannot read further.
                source.fileInput()->findChild<QTimer *>()->stop();
                emit source.fileInput()->notify();
            }
            source.stop();
            source.setRecordCallback(nullptr);
            return blocks.joined();
        };
        QSignalSpy states(source.fileInput(), &FileAudioInput::stateChanged);
        // Stopped early: the same file again, and stop does not mark the test finished.
        QCOMPARE(run(false).at(0), 'a');
        QCOMPARE(states.last().at(0).value<QAudio::State>(), QAudio::StoppedState);
        QVERIFY(!Configurations::get()->appConfig.runFlagB);
        QCOMPARE(run(true), QByteArray(3000, 'a'));
        QCOMPARE(run(true), QByteArray(1500, 'b'));
        QCOMPARE(run(true), QByteArray(3000, 'a'));
    }

    void missingTestFolderStopsAtOnce()
    {
        QDir(AppHelper::GetAppDataPath() + QStringLiteral("/testdata")).removeRecursively();
        QVERIFY(FileAudioInput::nextFilePath().isEmpty());
        TestDevice device;
        FileDataRecordDevice source(&device.context);
        source.initInput();
        RecordedBlocks blocks;
        source.setRecordCallback(&blocks);
        source.start();
        QTRY_COMPARE_WITH_TIMEOUT(device.requests.size(), 1, 10000);
        QCOMPARE(blocks.sizes(), QList<int>{0});
        QVERIFY(Configurations::get()->appConfig.runFlagB);
    }

    void hidAudioDeviceWithoutOpen()
    {
        LogCapture log;
        HidAudioDevice device(nullptr);
        QVERIFY(device.pcmFilePath().isEmpty());
        QCOMPARE(log.linesWith(QStringLiteral("获取pcm音频文件失败, 没有IO设备-audioFile")).size(), 1);
    }

    void audioFileWritesTheCacheAndPassesBlocksOn()
    {
        QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/record/temp"));
        AudioFile file;
        QVERIFY(file.fileName().isEmpty());
        QList<QByteArray> passed;
        file.setDataCallback(
            [&passed](const char *data, qint64 length) { passed.append(QByteArray(data, int(length))); });
        file.start();
        // Unnamed: a fresh UUID names the cache file.
        const QFileInfo info(file.fileName());
        QCOMPARE(info.absolutePath(),
                 QDir(AppHelper::GetAppDataPath() + QStringLiteral("/record/temp")).absolutePath());
        QCOMPARE(info.suffix(), QStringLiteral("pcm"));
        QCOMPARE(info.completeBaseName().size(), 36);
        QVERIFY(!info.completeBaseName().contains(QLatin1Char('{')));
        QCOMPARE(file.write(QByteArray("abcd")), qint64(4));
        QCOMPARE(file.write(QByteArray()), qint64(0));
        char buffer[8];
        QCOMPARE(file.read(buffer, sizeof buffer), qint64(-1)); // write-only
        file.stop();
        QCOMPARE(passed, (QList<QByteArray>{QByteArray("abcd"), QByteArray()}));
        QFile written(file.fileName());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("abcd"));
        // The user's voice: for its owner alone.
        QCOMPARE(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        // A new start truncates the same file.
        file.start();
        file.write(QByteArray("xy"));
        file.stop();
        written.close();
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("xy"));
    }

    void audioFileThatCannotBeWrittenStillPassesBlocksOn()
    {
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        LogCapture log;
        AudioFile file;
        int passed = 0;
        file.setDataCallback([&passed](const char *, qint64 length) { passed += int(length); });
        file.setFileName(QStringLiteral("missing-folder/name"));
        file.start();
        file.write(QByteArray(100, '\1'));
        file.write(QByteArray(100, '\1'));
        file.stop();
        QCOMPARE(passed, 200);
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("pcm缓存文件写入失败")).size(), 1);
        QTRY_COMPARE(tips.count(), 1);
        QCOMPARE(tips.at(0).at(0).toInt(), 2);
    }

    void factoriesGiveContextsADeviceMicrophone()
    {
        HidAudioDevice::install();
        installRecordingLogic();
        DeviceContext context;
        auto *hardware = new DeviceHardwareInfo();
        hardware->vendorId = 0x46d;
        hardware->productId = 0xba;
        hardware->model = 1;
        hardware->manufacturer = QStringLiteral("Maker");
        hardware->product = QStringLiteral("Mic Mouse");
        hardware->key = DeviceHardwareInfo::hidKey(hardware->manufacturer, hardware->product, 0xba, 0x46d);
        context.device = hardware;
        context.setCatalogueMatch(std::make_shared<ProductInfo>(),
                                  std::make_shared<const DeviceIdentifier>());
        mouseFactory()->createDevice(&context);
        IDeviceFactory::setAudioDeviceMaker(nullptr);
        QVERIFY(qobject_cast<HidAudioDevice *>(context.audioDevice));
        QCOMPARE(context.audioDevice->context(), &context);
    }

    void contextReleasesItsMicrophoneSource()
    {
        QPointer<IAudioDevice> audio;
        {
            DeviceContext context;
            context.audioDevice = new HidAudioDevice(&context);
            audio = context.audioDevice;
        }
        QVERIFY(!audio);
    }
};

KELVARIN_TEST_MAIN(TestDeviceAudio)
#include "tst_app_device_audio.moc"
