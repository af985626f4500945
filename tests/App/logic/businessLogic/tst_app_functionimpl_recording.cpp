#include "FakeAsrEngine.h"
#include "FakeAudioDevice.h"
#include "FakeHttpServer.h"
#include "FakeMainWindow.h"
#include "FakeObjectStorage.h"
#include "FakeWsServer.h"
#include "RecordDatabase.h"
#include "RunEnv.h"
#include "ScheduledSteps.h"
#include "SpeechCatalogue.h"
#include "TestMain.h"
#include "TipSpy.h"
#include "config/Configurations.h"
#include "config/PodMouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/MeetingHelper.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/client/QxDbClient.h"
#include "logic/common/OssCloudHelper.h"
#include "logic/common/PendingSaves.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace KelvarinTest;

namespace {

const QByteArray kSavePath = "/api/api-product/irecordShare/editiorSaveRecord";
const QByteArray kKeyPath = "/api/api-product/aiSetting/getUrl/v2.1";
const QByteArray kChatPath = "/v1/chat/completions";
const QString kSecret = QStringLiteral("Kv3qZp8sT2mW9xLr4nBc6yHd1fGj0a");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QStringList wavFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.wav")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// A WAV whose header sizes match its length.
bool completeWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    WavHeader header;
    if (!WavHeader::fromBytes(file.read(WavHeader::kSize), header))
        return false;
    return file.size() == qint64(WavHeader::kSize) + header.dataChunkSize &&
           header.chunkSize == header.dataChunkSize + 36;
}

void logIn(bool in)
{
    LoginBL::instance()->logout();
    if (!in)
        return;
    const QString path = ILoginBL::userFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"id":7,"name":"Tester","entityType":"Base"})");
}

} // namespace

// A recording from the device's function through the work flow to its saved record.
class TestFunctionImplRecording : public QObject
{
    Q_OBJECT

    QTemporaryDir m_records;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<FakeObjectStorage> m_storage;
    std::unique_ptr<FakeWsServer> m_speech;

    // A device of its own stream (no microphone to look up) with the catalogue's languages.
    static DeviceContext *rawStreamContext(PodMouseSetting &setting, const QString &key)
    {
        const SpeechCatalogue catalogue = installSpeechCatalogue();
        setting.asr_languageAndAccent = catalogue.xfChinese;
        setting.translation_toLanguage = catalogue.translationEnglish;
        setting.subtitle_ui_identify_disable = true;
        setting.chat_enable = false;
        auto *context = new DeviceContext;
        context->setting = &setting;
        context->device = new DeviceHardwareInfo;
        context->device->key = key;
        auto ident = std::make_shared<DeviceIdentifier>();
        ident->isRawdata = true;
        context->setCatalogueMatch(std::make_shared<ProductInfo>(), ident);
        return context;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_records.isValid());
        Configurations::get()->load();
        DeviceEnums::registerMetaTypes();
        DeviceContext::registerMetaTypes();
        IAsrEngine::registerMetaTypes();
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->isListening());
        AppConfig &config = Configurations::get()->appConfig;
        config.apiScheme = QStringLiteral("http");
        config.appServer = QStringLiteral("127.0.0.1:%1").arg(m_server->port());
        config.defaultRecordPath = m_records.path();
        config.noNetworkModel = true;
        m_storage = std::make_unique<FakeObjectStorage>(QStringLiteral("LTAI5tQz8Kv3Np2Xy7Wm4Rb9"), kSecret,
                                                        QStringLiteral("kelvarin-audio"));
        QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config")));
        QSettings oss(OssCloudHelper::Settings::filePath(), QSettings::IniFormat);
        oss.beginGroup(QStringLiteral("ObjectStorage"));
        oss.setValue(QStringLiteral("Endpoint"), m_storage->endpoint());
        oss.setValue(QStringLiteral("AccessKeyId"), QStringLiteral("LTAI5tQz8Kv3Np2Xy7Wm4Rb9"));
        oss.setValue(QStringLiteral("AccessKeySecret"), kSecret);
        oss.setValue(QStringLiteral("Bucket"), QStringLiteral("kelvarin-audio"));
        oss.setValue(QStringLiteral("BaseUrl"), QStringLiteral("https://audio.oss.example"));
        oss.sync();
        QString error;
        QVERIFY2(QxDbClient::getInstance()->createTable(&error), qPrintable(error));
        // The start-up's folders of the meetings' channel files.
        QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata")));

        // A little over one second of audio.
        const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/testdata");
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/a.pcm"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray pcm(33 * 1024, '\0');
        for (int i = 0; i + 1 < pcm.size(); i += 2)
            pcm[i + 1] = static_cast<char>((i / 2) % 16 < 8 ? 0x20 : -0x20);
        file.write(pcm);
    }

    void cleanupTestCase()
    {
        FunctionImpl::setAsrEngineMaker({});
        AudioRecordBL::setRecogniserMaker({});
    }

    void recordingThroughTheDispatcher()
    {
        m_speech = std::make_unique<FakeWsServer>();
        const QString url = m_speech->url(QStringLiteral("/asr"));
        FunctionImpl::setAsrEngineMaker(
            [url](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(url); });
        m_speech->enqueue(FakeWsReply::text(R"({"recognizeText": "会议记录", "type": 1})"),
                          FakeWsServer::isBinary());
        m_server->setDefaultReply(
            kSavePath,
            FakeHttpReply::json(json({{"resp_code", "0"}, {"datas", QJsonObject{{"id", "srv-7"}}}})));
        m_server->setDefaultReply(
            kKeyPath,
            FakeHttpReply::json(
                json({{"resp_code", "0"},
                      {"datas",
                       QJsonObject{{"appKey", "k"}, {"hostUrl", m_server->baseUrl()}, {"version", "m"}}}})));
        m_server->setDefaultReply(
            kChatPath,
            FakeHttpReply::json(
                json({{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", "概要"}}}}}}})));

        const SpeechCatalogue catalogue = installSpeechCatalogue();
        PodMouseSetting setting;
        setting.asr_languageAndAccent = catalogue.xfChinese;
        setting.translation_toLanguage = catalogue.translationEnglish;
        setting.subtitle_ui_identify_disable = true;
        auto *context = new DeviceContext;
        context->setting = &setting;
        context->device = new DeviceHardwareInfo;
        context->device->key = QStringLiteral("dev-r");
        auto ident = std::make_shared<DeviceIdentifier>();
        context->setCatalogueMatch(std::make_shared<ProductInfo>(), ident);

        FakeMainWindow window;
        auto *dispatcher = new FunctionImpl(&window, context);
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        dispatcher->invokeFunction(KA_Record, KF_Start, QString());
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        QVERIFY(m_speech->waitForConnections(1));
        // The captured audio enters where every source delivers it: 33 blocks of 1024 bytes.
        QFile file(AppHelper::GetAppDataPath() + QStringLiteral("/testdata/a.pcm"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        while (!file.atEnd())
            dispatcher->recordCallback()->onRecordData(file.read(1024));
        QTRY_VERIFY_WITH_TIMEOUT(dispatcher->recordImp()->recordText() == QStringLiteral("会议记录"), 30000);
        dispatcher->invokeFunction(KA_Record, KF_Stop, QString());
        QTRY_COMPARE_WITH_TIMEOUT(window.soundRecordingRefreshes, 1, 30000);

        QStringList texts;
        for (const QList<QVariant> &tip : tips)
            texts << tip.at(1).toString();
        QVERIFY2(texts.contains(QStringLiteral("提交成功!")), qPrintable(texts.join('|')));
        const QStringList wavs = wavFiles(m_records.path());
        QCOMPARE(wavs.size(), 1);
        QVERIFY(completeWav(wavs.first()));
        QCOMPARE(QFileInfo(wavs.first()).size(), qint64(44 + 33 * 1024));
        const QList<RecordDataVO> rows = QxDbClient::getInstance()->fetchRecords(10, 1, 0, QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().filePath, wavs.first());
        QCOMPARE(rows.first().code, QStringLiteral("srv-7"));
        QCOMPARE(rows.first().content, QStringLiteral("会议记录"));
        QCOMPARE(rows.first().summary, QStringLiteral("概要"));
        QCOMPARE(rows.first().duration, QStringLiteral("1"));
        QVERIFY(m_storage->objects.contains(QFileInfo(wavs.first()).fileName()));
        const QJsonObject sent = QJsonDocument::fromJson(m_server->lastRequest().body).object();
        QCOMPARE(m_server->lastRequest().path, kSavePath);
        QCOMPARE(sent.value("bucket").toString(), QStringLiteral("概要"));
        delete dispatcher;
        delete context;
        m_speech.reset();
    }

    // A meeting start during a recording is refused: the recording keeps its microphone.
    void meetingDuringRecording()
    {
        {
            RawRecordDb raw(QxDbClient::getInstance()->filePath());
            QVERIFY(raw.exec(QStringLiteral("DELETE FROM t_record")));
        }
        m_speech = std::make_unique<FakeWsServer>();
        const QString url = m_speech->url(QStringLiteral("/asr"));
        FunctionImpl::setAsrEngineMaker(
            [url](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(url); });
        const QString folder = m_records.filePath(QStringLiteral("overlap"));
        Configurations::get()->appConfig.defaultRecordPath = folder;
        const SpeechCatalogue catalogue = installSpeechCatalogue();
        PodMouseSetting setting;
        setting.asr_languageAndAccent = catalogue.xfChinese;
        setting.translation_toLanguage = catalogue.translationEnglish;
        setting.subtitle_ui_identify_disable = true;
        auto *context = new DeviceContext;
        context->setting = &setting;
        context->device = new DeviceHardwareInfo;
        context->device->key = QStringLiteral("dev-o");
        auto ident = std::make_shared<DeviceIdentifier>();
        ident->isRawdata = true; // the device's own stream: no microphone to look up
        context->setCatalogueMatch(std::make_shared<ProductInfo>(), ident);

        FakeMainWindow window;
        auto *dispatcher = new FunctionImpl(&window, context);
        dispatcher->createSpeakerFuncImpl();
        StepClock clock;
        dispatcher->speakerFuncImpl()->setScheduler(clock.scheduler());
        const QByteArray block(1024, '\x20');
        dispatcher->invokeFunction(KA_Record, KF_Start, QString());
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        for (int i = 0; i < 40; ++i)
            dispatcher->recordCallback()->onRecordData(block);
        dispatcher->invokeFunction(KA_Chat, KelvarinFunctionFlags(0x271), QString());
        while (clock.fire() >= 0) {
        }
        for (int i = 0; i < 40; ++i)
            dispatcher->recordCallback()->onRecordData(block);
        dispatcher->invokeFunction(KA_Record, KF_Stop, QString());
        QTRY_COMPARE_WITH_TIMEOUT(window.soundRecordingRefreshes, 1, 30000);

        QCOMPARE(dispatcher->speakerFuncImpl()->meetingHelper()->state(), int(MeetingHelper::NoMeeting));
        const QStringList wavs = wavFiles(folder);
        QCOMPARE(wavs.size(), 1);
        QVERIFY(completeWav(wavs.first()));
        QCOMPARE(QFileInfo(wavs.first()).size(), qint64(44 + 80 * 1024));
        const QList<RecordDataVO> rows = QxDbClient::getInstance()->fetchRecords(10, 1, 0, QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().filePath, wavs.first());
        delete dispatcher;
        delete context;
        m_speech.reset();
        Configurations::get()->appConfig.defaultRecordPath = m_records.path();
    }

    // A key of another function during a meeting or a recording: its start is refused with a tip
    // and its release stops nothing; the run keeps its microphone until its own stop.
    void otherKeyDuringRun_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<int>("blocks"); // each side of the second key
        QTest::addColumn<qint64>("wavSize");
        const QString meeting = QStringLiteral("正在处理会议记录中，请稍后!");
        QTest::newRow("record key during a meeting")
            << int(KA_Chat) << int(KA_Record) << meeting << 60 << qint64(44 + 2 * 120 * 1024);
        QTest::newRow("dictation key during a meeting")
            << int(KA_Chat) << int(KA_Typing) << meeting << 60 << qint64(44 + 2 * 120 * 1024);
        QTest::newRow("dictation key during a recording")
            << int(KA_Record) << int(KA_Typing) << QStringLiteral("录音进行中，请稍后!") << 40
            << qint64(44 + 80 * 1024);
    }

    void otherKeyDuringRun()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, tip);
        QFETCH(int, blocks);
        QFETCH(qint64, wavSize);
        {
            RawRecordDb raw(QxDbClient::getInstance()->filePath());
            QVERIFY(raw.exec(QStringLiteral("DELETE FROM t_record")));
        }
        m_speech = std::make_unique<FakeWsServer>();
        const QString url = m_speech->url(QStringLiteral("/asr"));
        FunctionImpl::setAsrEngineMaker(
            [url](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(url); });
        const QString folder = m_records.filePath(QStringLiteral("other-key-%1-%2").arg(first).arg(second));
        Configurations::get()->appConfig.defaultRecordPath = folder;
        PodMouseSetting setting;
        DeviceContext *context = rawStreamContext(setting, QStringLiteral("dev-k"));
        FakeMainWindow window;
        auto *dispatcher = new FunctionImpl(&window, context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        dispatcher->setScheduler(clock.scheduler());
        speaker->setScheduler(clock.scheduler());
        const auto fireAll = [&clock] {
            while (clock.fire() >= 0) {
            }
        };
        const QByteArray block(1024, '\x20');
        const auto feed = [&] {
            for (int i = 0; i < blocks; ++i)
                dispatcher->recordCallback()->onRecordData(block);
        };
        const auto action = [](int type) { return KelvarinActionType(type); };
        const KelvarinFunctionFlags start = first == KA_Chat ? KelvarinFunctionFlags(0x271) : KF_Start;
        const KelvarinFunctionFlags stop = first == KA_Chat ? KelvarinFunctionFlags(0x202) : KF_Stop;

        dispatcher->invokeFunction(action(first), start, QString());
        fireAll();
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        feed();
        TipSpy tips;
        dispatcher->invokeFunction(action(second), KF_Start, QString());
        dispatcher->invokeFunction(action(second), KF_Stop, QString());
        fireAll();
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        QCOMPARE(speaker->meetingHelper()->isMeetingActive(), first == KA_Chat);
        QCOMPARE(tips.messages(), QStringList{tip});
        feed();
        dispatcher->invokeFunction(action(first), stop, QString());
        fireAll();
        if (first == KA_Chat)
            QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 30000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(window.soundRecordingRefreshes, 1, 30000);

        const QStringList wavs = wavFiles(folder);
        QCOMPARE(wavs.size(), 1);
        QVERIFY(completeWav(wavs.first()));
        QCOMPARE(QFileInfo(wavs.first()).size(), wavSize);
        const QList<RecordDataVO> rows = QxDbClient::getInstance()->fetchRecords(10, 1, 0, QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().filePath, wavs.first());
        delete dispatcher;
        delete context;
        m_speech.reset();
        Configurations::get()->appConfig.defaultRecordPath = m_records.path();
    }

    // A record key in the meeting's warm-up (the system sound's capture still starting) is
    // refused with the meeting's tip: no recording; the meeting starts and keeps the microphone.
    void recordKeyInMeetingWarmUp()
    {
        {
            RawRecordDb raw(QxDbClient::getInstance()->filePath());
            QVERIFY(raw.exec(QStringLiteral("DELETE FROM t_record")));
        }
        m_speech = std::make_unique<FakeWsServer>();
        const QString url = m_speech->url(QStringLiteral("/asr"));
        FunctionImpl::setAsrEngineMaker(
            [url](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(url); });
        const QString folder = m_records.filePath(QStringLiteral("warm-up"));
        Configurations::get()->appConfig.defaultRecordPath = folder;
        const QStringList capturesBefore =
            QDir(RecordImp::captureFolder()).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        PodMouseSetting setting;
        DeviceContext *context = rawStreamContext(setting, QStringLiteral("dev-w"));
        setting.chat_enable = true; // the system sound's warm-up
        FakeMainWindow window;
        auto *dispatcher = new FunctionImpl(&window, context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        dispatcher->setScheduler(clock.scheduler());
        speaker->setScheduler(clock.scheduler());
        const QByteArray block(1024, '\x20');

        dispatcher->invokeFunction(KA_Chat, KelvarinFunctionFlags(0x271), QString());
        QCOMPARE(clock.steps.size(), 1);
        TipSpy tips;
        dispatcher->invokeFunction(KA_Record, KF_Start, QString());
        QVERIFY(!dispatcher->recordImp()->isRecording());
        for (int i = 0; i < 40; ++i)
            dispatcher->recordCallback()->onRecordData(block);
        QCOMPARE(clock.fire(), SpeakerFuncImpl::SpeakerWarmUpMs);
        QVERIFY(speaker->meetingHelper()->isMeetingActive());
        for (int i = 0; i < 40; ++i)
            dispatcher->recordCallback()->onRecordData(block);
        dispatcher->invokeFunction(KA_Record, KF_Stop, QString());
        while (clock.fire() >= 0) {
        }
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        QVERIFY(speaker->meetingHelper()->isMeetingActive());
        QCOMPARE(tips.messages(), QStringList{QStringLiteral("正在处理会议记录中，请稍后!")});
        const qint64 meeting = speaker->startTime();
        dispatcher->invokeFunction(KA_Chat, KelvarinFunctionFlags(0x202), QString());
        while (clock.fire() >= 0) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 30000);

        // The meeting's WAV alone, its microphone side holding the 40 blocks after the warm-up.
        const QStringList wavs = wavFiles(folder);
        QCOMPARE(wavs.size(), 1);
        QVERIFY(completeWav(wavs.first()));
        QVERIFY(QFileInfo(wavs.first()).size() >= qint64(44 + 2 * 40 * 1024));
        const QList<RecordDataVO> rows = QxDbClient::getInstance()->fetchRecords(10, 1, 0, QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().createTime, meeting);
        QCOMPARE(rows.first().filePath, wavs.first());
        QCOMPARE(QDir(RecordImp::captureFolder()).entryList({QStringLiteral("*.pcm")}, QDir::Files),
                 capturesBefore);
        delete dispatcher;
        delete context;
        m_speech.reset();
        Configurations::get()->appConfig.defaultRecordPath = m_records.path();
    }

    // The meeting page's start while a recording runs is refused with a tip: no meeting.
    void meetingPageDuringRecording()
    {
        m_speech = std::make_unique<FakeWsServer>();
        const QString url = m_speech->url(QStringLiteral("/asr"));
        FunctionImpl::setAsrEngineMaker(
            [url](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(url); });
        PodMouseSetting setting;
        DeviceContext *context = rawStreamContext(setting, QStringLiteral("dev-p"));
        FakeMainWindow window;
        auto *dispatcher = new FunctionImpl(&window, context);
        dispatcher->createSpeakerFuncImpl();
        StepClock clock;
        dispatcher->setScheduler(clock.scheduler());
        dispatcher->speakerFuncImpl()->setScheduler(clock.scheduler());
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = context;
        }
        dispatcher->invokeFunction(KA_Record, KF_Start, QString());
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        const QByteArray block(1024, '\x20');
        for (int i = 0; i < 40; ++i)
            dispatcher->recordCallback()->onRecordData(block);
        const DistributorEntryPtr entry = IDistributor::instance()->find(
            DistributorKind::Query, QStringLiteral("record/changeMeetingStatus"));
        QVERIFY(entry);
        TipSpy tips;
        QCOMPARE(IDistributor::run(*entry, {{QStringLiteral("status"), QStringLiteral("0")}}).code, 0);
        while (clock.fire() >= 0) {
        }
        QCOMPARE(dispatcher->speakerFuncImpl()->meetingHelper()->state(), int(MeetingHelper::NoMeeting));
        QVERIFY(!dispatcher->speakerFuncImpl()->isMeetingBusy());
        QCOMPARE(tips.messages(), QStringList{QStringLiteral("录音进行中，请稍后!")});
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        dispatcher->invokeFunction(KA_Record, KF_Stop, QString());
        while (clock.fire() >= 0) {
        }
        QTRY_COMPARE_WITH_TIMEOUT(window.soundRecordingRefreshes, 1, 30000);
        delete dispatcher;
        delete context;
        m_speech.reset();
    }

    // The dispatcher goes (an unplug) while the recording captures or while its WAV uploads: the
    // deletion does not wait for the save, which lists the WAV with its link and server id.
    void recordingOutlivesItsDispatcher_data()
    {
        QTest::addColumn<bool>("uploading");
        QTest::newRow("capturing") << false;
        QTest::newRow("uploading") << true;
    }

    void recordingOutlivesItsDispatcher()
    {
        QFETCH(bool, uploading);
        const QString folder = m_records.filePath(QStringLiteral("outlived-%1").arg(int(uploading)));
        Configurations::get()->appConfig.defaultRecordPath = folder;
        m_speech = std::make_unique<FakeWsServer>();
        const QString url = m_speech->url(QStringLiteral("/asr"));
        FunctionImpl::setAsrEngineMaker(
            [url](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(url); });
        m_server->setDefaultReply(
            kSavePath,
            FakeHttpReply::json(json({{"resp_code", "0"}, {"datas", QJsonObject{{"id", "srv-8"}}}})));
        m_server->setDefaultReply(
            kKeyPath,
            FakeHttpReply::json(
                json({{"resp_code", "0"},
                      {"datas",
                       QJsonObject{{"appKey", "k"}, {"hostUrl", m_server->baseUrl()}, {"version", "m"}}}})));
        m_server->setDefaultReply(
            kChatPath,
            FakeHttpReply::json(
                json({{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", "概要"}}}}}}})));

        const SpeechCatalogue catalogue = installSpeechCatalogue();
        // The settings go with the context: the save that outlives them reads neither.
        auto *setting = new PodMouseSetting;
        setting->asr_languageAndAccent = catalogue.xfChinese;
        setting->translation_toLanguage = catalogue.translationEnglish;
        setting->subtitle_ui_identify_disable = true;
        auto *context = new DeviceContext;
        context->setting = setting;
        context->device = new DeviceHardwareInfo;
        context->device->key = QStringLiteral("dev-u");
        context->deviceToken = QStringLiteral("token-u");
        context->setCatalogueMatch(std::make_shared<ProductInfo>(), std::make_shared<DeviceIdentifier>());

        FakeMainWindow window;
        auto *dispatcher = new FunctionImpl(&window, context);
        dispatcher->invokeFunction(KA_Record, KF_Start, QString());
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        const QByteArray block(1024, '\x20');
        for (int i = 0; i < 40; ++i)
            dispatcher->recordCallback()->onRecordData(block);
        if (uploading) {
            m_storage->holdStoredAnswers = 1;
            dispatcher->invokeFunction(KA_Record, KF_Stop, QString());
            QTRY_COMPARE_WITH_TIMEOUT(m_storage->server().heldCount(), 1, 30000);
        }
        delete dispatcher;
        delete context;
        delete setting;
        if (uploading) {
            // The deletion returned with the upload's answer still held and the save running.
            QCOMPARE(m_storage->server().heldCount(), 1);
            QCOMPARE(PendingSaves::running(), 1);
            m_storage->holdStoredAnswers = 0;
            m_storage->server().releaseHeld();
        }
        QTRY_COMPARE_WITH_TIMEOUT(PendingSaves::running(), 0, 60000);

        const QStringList wavs = wavFiles(folder);
        QCOMPARE(wavs.size(), 1);
        QVERIFY(completeWav(wavs.first()));
        QCOMPARE(QFileInfo(wavs.first()).size(), qint64(44 + 40 * 1024));
        const QString name = QFileInfo(wavs.first()).fileName();
        QList<RecordDataVO> rows;
        for (const RecordDataVO &row : QxDbClient::getInstance()->fetchRecords(100, 1, 0, QString())) {
            if (row.filePath.startsWith(folder))
                rows << row;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().filePath, wavs.first());
        QCOMPARE(rows.first().ossPath, QString(QStringLiteral("https://audio.oss.example/") + name));
        QCOMPARE(rows.first().code, QStringLiteral("srv-8"));
        QCOMPARE(rows.first().summary, QStringLiteral("概要"));
        QFile wav(wavs.first());
        QVERIFY(wav.open(QIODevice::ReadOnly));
        QCOMPARE(m_storage->objects.value(name), wav.readAll());
        m_speech.reset();
        Configurations::get()->appConfig.defaultRecordPath = m_records.path();
    }

    // The program quits through the main window's quit sequence while a recording captures: it
    // exits cleanly, the WAV listed. Released, the upload's link and the server id reach the row;
    // held past the quit's limit, the upload is cancelled and no server record is sent.
    void quitWhileRecording_data()
    {
        QTest::addColumn<bool>("release");
        QTest::newRow("released") << true;
        QTest::newRow("held") << false;
    }

    void quitWhileRecording()
    {
        QFETCH(bool, release);
        const QString folder = m_records.filePath(QStringLiteral("quit-%1").arg(int(release)));
        const auto recordPosts = [this] {
            int count = 0;
            for (const FakeHttpRequest &request : m_server->requests())
                count += request.path == kSavePath;
            return count;
        };
        m_server->reset();
        m_server->setDefaultReply(
            kSavePath,
            FakeHttpReply::json(json({{"resp_code", "0"}, {"datas", QJsonObject{{"id", "quit-r"}}}})));
        m_storage->objects.clear();
        m_storage->holdStoredAnswers = 1;
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_quit_while_saving"),
                   {QCoreApplication::applicationName(), folder,
                    QStringLiteral("127.0.0.1:%1").arg(m_server->port()),
                    release ? QStringLiteral("120000") : QStringLiteral("1000"),
                    QStringLiteral("recording")});
        QVERIFY(peer.waitForStarted(10000));
        // The WAV is stored; its answer is held.
        QTRY_COMPARE_WITH_TIMEOUT(m_storage->objects.size(), 1, 60000);
        if (release)
            m_storage->server().releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 120000);
        m_storage->holdStoredAnswers = 0;
        m_storage->server().releaseHeld();
        const QString out = QString::fromUtf8(peer.readAllStandardOutput());
        QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
        QVERIFY2(peer.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("ended 0")), qPrintable(out));

        const QStringList wavs = wavFiles(folder);
        QCOMPARE(wavs.size(), 1);
        QVERIFY(completeWav(wavs.first()));
        QCOMPARE(QFileInfo(wavs.first()).size(), qint64(44 + 64000)); // two seconds
        const QString name = QFileInfo(wavs.first()).fileName();
        QFile wav(wavs.first());
        QVERIFY(wav.open(QIODevice::ReadOnly));
        QCOMPARE(m_storage->objects.value(name), wav.readAll());
        QList<RecordDataVO> rows;
        for (const RecordDataVO &row : QxDbClient::getInstance()->fetchRecords(100, 1, 0, QString())) {
            if (row.filePath.startsWith(folder))
                rows << row;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().filePath, wavs.first());
        QCOMPARE(rows.first().duration, QStringLiteral("2"));
        if (release) {
            QCOMPARE(rows.first().ossPath, QString(QStringLiteral("https://audio.oss.example/") + name));
            QCOMPARE(rows.first().code, QStringLiteral("quit-r"));
            QCOMPARE(recordPosts(), 1);
        } else {
            QCOMPARE(rows.first().ossPath, QString());
            QCOMPARE(rows.first().code, QString());
            QCOMPARE(recordPosts(), 0);
        }
    }

    // The program quits while another connection holds the database's write lock and a
    // recording's save waits for it: the quit's short limit cancels that wait and the program
    // exits cleanly; the next start-up, the lock released, lists the recording.
    void quitWhileTheDatabaseIsLocked()
    {
        const QString folder = m_records.filePath(QStringLiteral("locked"));
        m_server->reset();
        m_server->setDefaultReply(
            kSavePath,
            FakeHttpReply::json(json({{"resp_code", "0"}, {"datas", QJsonObject{{"id", "locked-r"}}}})));
        m_storage->objects.clear();
        const QString captures = RecordImp::captureFolder();
        const QStringList before = QDir(captures).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        QProcess peer;
        {
            RawRecordDb writer(QxDbClient::getInstance()->filePath());
            QVERIFY(writer.exec(QStringLiteral("BEGIN IMMEDIATE")));
            peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_quit_while_saving"),
                       {QCoreApplication::applicationName(), folder,
                        QStringLiteral("127.0.0.1:%1").arg(m_server->port()), QStringLiteral("1000"),
                        QStringLiteral("recording")});
            QVERIFY(peer.waitForStarted(10000));
            QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 120000);
            QVERIFY(writer.exec(QStringLiteral("ROLLBACK")));
        }
        const QString out = QString::fromUtf8(peer.readAllStandardOutput());
        QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
        QVERIFY2(peer.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("ended 0")), qPrintable(out));

        // The start-up's recovery, from a folder of its own.
        QStringList left = QDir(captures).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        for (const QString &name : before)
            left.removeAll(name);
        QCOMPARE(left.size(), 1);
        const QString own = m_records.filePath(QStringLiteral("locked-captures"));
        QVERIFY(QDir().mkpath(own));
        QVERIFY(QFile::rename(QDir(captures).filePath(left.first()), own + QLatin1Char('/') + left.first()));
        RecordImp::recoverCaptures(own, folder, QStringLiteral("00:1A:2B:3C:4D:5E"));
        QList<RecordDataVO> rows;
        for (const RecordDataVO &row : QxDbClient::getInstance()->fetchRecords(100, 1, 0, QString())) {
            if (row.filePath.startsWith(folder))
                rows << row;
        }
        QCOMPARE(rows.size(), 1);
        QVERIFY(completeWav(rows.first().filePath));
        QCOMPARE(rows.first().duration, QStringLiteral("2"));
        QCOMPARE(wavFiles(folder), QStringList{rows.first().filePath});
    }

    // A save killed at any moment leaves complete WAVs only, and no row names a missing file.
    void killedMidSave()
    {
        const QString folder = m_records.filePath(QStringLiteral("killed"));
        QVERIFY(QDir().mkpath(folder));
        for (int run = 0; run < 3; ++run) {
            QProcess peer;
            peer.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_recordimp_save"));
            peer.setArguments({folder, QCoreApplication::applicationName(), QString::number(run)});
            peer.start();
            QVERIFY(peer.waitForStarted(30000));
            QVERIFY(QTest::qWaitFor([&] { return peer.readAllStandardOutput().contains("saving"); }, 60000));
            if (run < 2)
                peer.kill(); // SIGKILL
            QVERIFY(QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, 120000));
        }
        // The peers share this data folder and its recording database.
        int listed = 0;
        for (const RecordDataVO &row : QxDbClient::getInstance()->fetchRecords(100, 1, 0, QString())) {
            if (!row.filePath.startsWith(folder))
                continue;
            ++listed;
            QVERIFY2(QFile::exists(row.filePath), qPrintable(row.filePath));
        }
        // The last run was not killed: its recording is listed.
        QVERIFY(listed >= 1);
        for (const QString &wav : wavFiles(folder))
            QVERIFY2(completeWav(wav), qPrintable(wav));
    }

    // A recording killed while capturing leaves its PCM; the next start-up makes it a complete WAV
    // named by the capture's start and a row naming it, and the PCM goes.
    void killedCaptureIsRecovered()
    {
        const QString folder = m_records.filePath(QStringLiteral("recovered"));
        QVERIFY(QDir().mkpath(folder));
        const QString captures = RecordImp::captureFolder();
        const QStringList before = QDir(captures).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        QProcess peer;
        peer.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_recordimp_save"));
        peer.setArguments(
            {folder, QCoreApplication::applicationName(), QStringLiteral("0"), QStringLiteral("capture")});
        peer.start();
        QVERIFY(peer.waitForStarted(30000));
        QVERIFY(QTest::qWaitFor([&] { return peer.readAllStandardOutput().contains("captured"); }, 60000));
        peer.kill(); // SIGKILL
        QVERIFY(QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, 120000));

        QStringList left = QDir(captures).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        for (const QString &name : before)
            left.removeAll(name);
        QCOMPARE(left.size(), 1);
        // Recovered from a folder of its own: earlier cases' killed saves may have left captures.
        const QString own = m_records.filePath(QStringLiteral("captures"));
        QVERIFY(QDir().mkpath(own));
        QVERIFY(QFile::rename(QDir(captures).filePath(left.first()), own + QLatin1Char('/') + left.first()));
        QFile pcm(own + QLatin1Char('/') + left.first());
        QVERIFY(pcm.open(QIODevice::ReadOnly));
        const QByteArray samples = pcm.readAll();
        pcm.close();
        QVERIFY(samples.size() > 32000); // all but the file's last unwritten buffer
        const QDateTime start =
            QDateTime::fromMSecsSinceEpoch(left.first().section(QLatin1Char('-'), 0, 0).toLongLong());
        // A committed file holds the name: it stays as it is.
        const QString month = folder + QLatin1Char('/') + start.toString(QStringLiteral("yyyy-MM"));
        QVERIFY(QDir().mkpath(month));
        const QString taken =
            month +
            QStringLiteral("/001A2B3C4D5E_%1.wav").arg(start.toString(QStringLiteral("yyyyMMddhhmmss")));
        {
            QFile file(taken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("committed");
        }
        const QString scratch = month + QStringLiteral("/.001A2B3C4D5E_x.wav.0123456789ab.saving");
        {
            QFile file(scratch);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        RecordImp::recoverCaptures(own, folder, QStringLiteral("00:1A:2B:3C:4D:5E"));
        QCOMPARE(QDir(own).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(!QFileInfo::exists(scratch));
        QFile kept(taken);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("committed"));
        const QString wav = QString(taken).replace(QStringLiteral(".wav"), QStringLiteral("-2.wav"));
        QVERIFY2(completeWav(wav), qPrintable(wav));
        QFile saved(wav);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().mid(WavHeader::kSize) == samples);
        QList<RecordDataVO> rows;
        for (const RecordDataVO &row : QxDbClient::getInstance()->fetchRecords(100, 1, 0, QString())) {
            if (row.filePath.startsWith(folder))
                rows << row;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().filePath, wav);
        QCOMPARE(rows.first().status, 0);
        QCOMPARE(rows.first().duration, QString::number(samples.size() / 32000));
        // The next start finds nothing more to do.
        RecordImp::recoverCaptures(own, folder, QStringLiteral("00:1A:2B:3C:4D:5E"));
        QCOMPARE(wavFiles(folder).size(), 2);
    }

    // A save ended right after its WAV's commit or after its capture went: the next start-up
    // lists a row naming a complete WAV on disk.
    void endedAfterTheWav_data()
    {
        QTest::addColumn<QString>("stopAt");
        QTest::newRow("wav committed") << "wav committed";
        QTest::newRow("sources removed") << "sources removed";
    }

    void endedAfterTheWav()
    {
        QFETCH(QString, stopAt);
        const QString folder =
            m_records.filePath(QStringLiteral("ended-") + QString(stopAt).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder));
        const QString captures = RecordImp::captureFolder();
        const QStringList before = QDir(captures).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/peer_recordimp_save"),
            {folder, QCoreApplication::applicationName(), QStringLiteral("0"), QStringLiteral("at"), stopAt});
        QVERIFY(peer.waitForStarted(30000));
        QVERIFY(QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, 120000));
        QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(peer.exitCode(), 3); // ended at the named point

        // Recovered from a folder of its own: earlier cases' killed saves may have left captures.
        QStringList left = QDir(captures).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        for (const QString &name : before)
            left.removeAll(name);
        const QString own =
            m_records.filePath(QStringLiteral("captures-") + QString(stopAt).replace(' ', '-'));
        QVERIFY(QDir().mkpath(own));
        for (const QString &name : left)
            QVERIFY(QFile::rename(QDir(captures).filePath(name), own + QLatin1Char('/') + name));
        RecordImp::recoverCaptures(own, folder, QStringLiteral("00:1A:2B:3C:4D:5E"));
        QList<RecordDataVO> rows;
        for (const RecordDataVO &row : QxDbClient::getInstance()->fetchRecords(100, 1, 0, QString())) {
            if (row.filePath.startsWith(folder))
                rows << row;
        }
        QCOMPARE(rows.size(), 1);
        QVERIFY2(completeWav(rows.first().filePath), qPrintable(rows.first().filePath));
        QCOMPARE(QFileInfo(rows.first().filePath).size(), qint64(44 + 64 * 1024 * 1024));
        QCOMPARE(QDir(own).entryList(QDir::Files), QStringList());
    }

    // A recording session started logged in stops after the login ended, and keeps its WAV.
    void sessionStopsAfterLogout()
    {
        AudioRecordBL::setRecogniserMaker([](DeviceContext *) -> IAsrEngine * {
            return new FakeAsrEngine(QStringLiteral("ws://127.0.0.1:9/asr"));
        });
        PodMouseSetting setting;
        auto *context = new DeviceContext;
        context->setting = &setting;
        context->device = new DeviceHardwareInfo;
        context->device->key = QStringLiteral("dev-s");
        auto *audio = new FakeAudioDevice(AppHelper::GetAppDataPath() + QStringLiteral("/session.pcm"));
        context->audioDevice = audio; // the context deletes it
        FakeMainWindow window;
        auto *dispatcher = new FunctionImpl(&window, context);
        logIn(true);
        dispatcher->invokeFunction(KA_SubtitleRecord, KF_Start, QString());
        QVERIFY(dispatcher->audioRecordBL()->currentRecord);
        QByteArray block(32000, '\0');
        for (int i = 0; i + 1 < block.size(); i += 2)
            block[i + 1] = static_cast<char>((i / 2) % 16 < 8 ? 0x20 : -0x20);
        audio->feed(block);
        audio->feed(block);
        logIn(false);
        QSignalSpy stopped(dispatcher->audioRecordBL(), &AudioRecordBL::stopRecord);
        dispatcher->invokeFunction(KA_SubtitleRecord, KF_Stop, QString());
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(audio->calls.last(), QStringLiteral("stopRecord"));
        QVERIFY(!dispatcher->audioRecordBL()->currentRecord);
        QStringList kept;
        for (const QString &wav : wavFiles(m_records.path())) {
            if (QFileInfo(wav).fileName().contains(QLatin1Char(' '))) // the session's naming
                kept << wav;
        }
        QCOMPARE(kept.size(), 1);
        QVERIFY(completeWav(kept.first()));
        QCOMPARE(QFileInfo(kept.first()).size(), qint64(44 + 2 * block.size()));
        // The WAV holds the audio: the device's cache is gone.
        QVERIFY(!QFileInfo::exists(audio->pcmFilePath()));
        delete dispatcher;
        delete context;
    }
};

KELVARIN_TEST_MAIN(TestFunctionImplRecording)

#include "tst_app_functionimpl_recording.moc"
