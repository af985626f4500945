#include "AudioTestSupport.h"
#include "DeviceTestSupport.h"
#include "FakeAsrEngine.h"
#include "FakeAsrScripts.h"
#include "FakeSpeechServer.h"
#include "FakeWsServer.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "PulseAudioServer.h"
#include "RunEnv.h"
#include "ScheduledSteps.h"
#include "SpeechCatalogue.h"
#include "SpeechTestDevice.h"
#include "TestMain.h"
#include "TipSpy.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "form/IMainWindow.h"
#include "form/floating/RecordVolumeDialog.h"
#include "form/floating/SubtitleWidget.h"
#include "form/floating/TypingTextWidget.h"
#include "form/tester/VoiceTestDialog.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"
#include "logic/businessLogic/AsrEngine/MicrosoftEngine.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/IAudioDevice.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/businessLogic/workflow/search/SearchImp.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "orm/data/LocalVoLists.h"
#include "qui/Toast.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/SocketHelper.h"
#include "util/StatUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTextCodec>
#include <QThread>
#include <QUdpSocket>
#include <QWebSocket>
#include <QtTest>

#include <memory>
#include <thread>

using namespace KelvarinTest;

namespace {

// The main window as the dispatcher reaches it.
class FakeMainWindow : public IMainWindow
{
    Q_OBJECT
public:
    void addDevice(DeviceContext *) override {}
    void removeDevice(DeviceContext *) override {}
    void onStatusCodeChanged(DeviceContext *, StatusCodeType) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void addPlaceholderTab() override {}
    void removePlaceholderTab() override {}
    int updateSoundRecording() override
    {
        refreshThreads << QThread::currentThread();
        return 0;
    }
    QList<QThread *> refreshThreads;
};

// A recogniser that counts the live engines.
class CountingEngine : public FakeAsrEngine
{
    Q_OBJECT
public:
    explicit CountingEngine(const QString &url) : FakeAsrEngine(url) { ++live; }
    ~CountingEngine() override { --live; }
    static int live;
};
int CountingEngine::live = 0;

// A device microphone for recording sessions that counts its opens.
class FakeAudioDevice : public IAudioDevice
{
    Q_OBJECT
public:
    void open() override { ++opens; }
    void startRecord(QString) override { ++starts; }
    void stopRecord() override { ++stops; }
    QString pcmFilePath() override { return QString(); }
    int opens = 0;
    int starts = 0;
    int stops = 0;
};

struct FunctionEvents
{
    FunctionEvents()
    {
        StatUtil::setObserver([this](const StatUtil::StatEvent &event) {
            if (const auto *f = dynamic_cast<const StatUtil::FunctionEvent *>(&event))
                functions << f->function;
        });
    }
    ~FunctionEvents() { StatUtil::setObserver({}); }
    QStringList functions;
};

struct Device : SpeechTestDevice
{
    Device() : SpeechTestDevice(QStringLiteral("dev-v"), false)
    {
        setting.translation_toLanguage = catalogue.translationEnglish;
    }
};

void writeTestFile(int bytes, char level = 0x20)
{
    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/testdata");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/a.pcm"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray pcm(bytes, '\0');
    for (int i = 0; i + 1 < bytes; i += 2)
        pcm[i + 1] = static_cast<char>((i / 2) % 16 < 8 ? level : -level);
    file.write(pcm);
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
    file.close();
    // Nothing reads the file before the first function that needs the login asks.
}

} // namespace

class FunctionImplVoiceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void delayedStopTimeline_data();
    void delayedStopTimeline();
    void voiceSearchEndToEnd();
    void voiceSearchLateFinalStaysWithItsRun();
    void secondStopWhilePending();
    void startDuringCompletionKeepsNewSession();
    void closeAllFunctions();
    void startsWhileBusyAreDropped();
    void twoSessionsTwoEngines();
    void framesRightAfterThePress();
    void lastSentenceAfterTheEnd_data();
    void lastSentenceAfterTheEnd();
    void replacedEngineFinishesItsRun_data();
    void replacedEngineFinishesItsRun();
    void replacedGoogleEngineFinishesItsRun();
    void replacedRunEndsAtItsBound_data();
    void replacedRunEndsAtItsBound();
    void microsoftLastPhraseAfterTheStop_data();
    void microsoftLastPhraseAfterTheStop();
    void lateFinalStaysWithItsRun_data();
    void lateFinalStaysWithItsRun();
    void languageLookup();
    void googleFlagFollowsEngine();
    void failureTable_data();
    void failureTable();
    void stopIgnoresLanguageChange();
    void sdkStreamsCaptureOnly();
    void sdkStartDuringPendingStop();
    void voiceTestMode();
    void voiceTestDumpsOnlyItsRun();
    void voiceTestDialogClosedMidFlow();
    void voiceTestDialogOpenedAndClosedUnderLevels();
    void recordingSessionWidgets_data();
    void recordingSessionWidgets();
    void recordingSourcesConnectedOnce();
    void recordChainConnectsOnce();
    void recordSavedOnGuiThread();
    void hideRecordingWidgetsOnlyVisible();
    void meetingAssistant();
    void recordingFlowShowsSubtitles();

private:
    void installMaker(bool makes = true);
    // A sound server with the microphone "testmic", when one can run here.
    PulseAudioServer m_pulse;
    bool m_microphone = false;
    std::unique_ptr<FakeWsServer> m_server;
    QList<QPointer<CountingEngine>> m_engines;
};

void FunctionImplVoiceTest::initTestCase()
{
    Configurations::get()->load();
    DeviceEnums::registerMetaTypes();
    DeviceContext::registerMetaTypes();
    IAsrEngine::registerMetaTypes();
    // Qt Multimedia binds to the sound server it finds on first use: start it before any request.
    if (PulseAudioServer::available()) {
        qunsetenv("PULSE_SERVER");
        m_microphone = m_pulse.start() &&
                       OsHelperWin::getInstance()->getAudioInputDevices().contains(QStringLiteral("testmic"));
    }
}

void FunctionImplVoiceTest::cleanupTestCase()
{
    m_pulse.stop();
}

void FunctionImplVoiceTest::init()
{
    m_server = std::make_unique<FakeWsServer>();
    m_engines.clear();
    AppConfig &config = Configurations::get()->appConfig;
    config.runFlagA = true;
    config.enableRawFileSave = true;
    config.noNetworkModel = true;
    config.socketDataPort = 0;
    writeTestFile(32000);
    QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata"));
    installMaker();
}

void FunctionImplVoiceTest::cleanup()
{
    FunctionImpl::setAsrEngineMaker({});
    AppConfig &config = Configurations::get()->appConfig;
    config.runFlagA = false;
    config.enableRawFileSave = false;
    config.socketDataPort = 0;
    AppHelper::closeRawDataFiles();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
}

void FunctionImplVoiceTest::installMaker(bool makes)
{
    const QString url = m_server->url(QStringLiteral("/asr"));
    FunctionImpl::setAsrEngineMaker([this, url, makes](const LanguageSetting *) -> IAsrEngine * {
        if (!makes)
            return nullptr;
        auto *engine = new CountingEngine(url);
        m_engines << engine;
        return engine;
    });
}

void FunctionImplVoiceTest::delayedStopTimeline_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("stopFlags");
    QTest::addColumn<bool>("dumpsClosed");
    QTest::newRow("voice typing") << int(KA_Typing) << 0x2 << true;
    QTest::newRow("voice search") << int(KA_VoiceSearch) << 0x2 << true;
    QTest::newRow("recording keeps dumps, hides widgets") << int(KA_Record) << 0x2 << false;
    QTest::newRow("bit 0x100 keeps dumps") << int(KA_Typing) << 0x102 << false;
}

void FunctionImplVoiceTest::delayedStopTimeline()
{
    QFETCH(int, type);
    QFETCH(int, stopFlags);
    QFETCH(bool, dumpsClosed);
    Device device;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());

    dispatcher->invokeFunction(KelvarinActionType(type), KelvarinFunctionFlags(KF_Start | KF_VolumeUi),
                               QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
    QVERIFY(AppHelper::rawDataFile(1));
    QVERIFY(m_server->waitForConnections(1));
    if (type == KA_Record)
        QVERIFY(dispatcher->recordVolumeDialog()->isVisible());
    else
        dispatcher->typeImp()->dialog()->show();

    // Release at t.
    dispatcher->invokeFunction(KelvarinActionType(type), KelvarinFunctionFlags(stopFlags), QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::StopPending));
    if (type != KA_Record)
        QVERIFY(!dispatcher->typeImp()->dialog()->isVisible());
    QVERIFY(!m_engines.last()->calls.contains(QStringLiteral("stop")));

    // t + 500: capture and recogniser stop; the service sees the end of the session.
    QCOMPARE(clock.fire(), 500);
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
    QVERIFY(m_engines.last()->calls.contains(QStringLiteral("stop")));
    QVERIFY(dispatcher->recordCallback()->recordStatus().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(m_server->frames().cbegin(), m_server->frames().cend(),
                    [](const FakeWsFrame &frame) { return frame.text() == QStringLiteral("--end--"); }),
        10000);
    QVERIFY(AppHelper::rawDataFile(1));
    if (type == KA_Record)
        QVERIFY(dispatcher->recordVolumeDialog()->isVisible());

    // t + 1000: the completion.
    QCOMPARE(clock.fire(), 500);
    QCOMPARE(AppHelper::rawDataFile(1) == nullptr, dumpsClosed);
    if (type == KA_Record)
        QVERIFY(!dispatcher->recordVolumeDialog()->isVisible());
    QVERIFY(clock.steps.isEmpty());
}

// Voice search from the device's function to the desktop's handler: the recognised sentences,
// the keyword list and the device's search engine decide what opens after the stop.
void FunctionImplVoiceTest::voiceSearchEndToEnd()
{
    Device device;
    device.setting.search_engine = QStringLiteral("https://search.example.test/?q=");
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    DataHandler<KeywordVO> &keywords = LocalVoLists::getInstance()->keywords;
    {
        QMutexLocker lock(&keywords.mutex());
        keywords.list = {
            KeywordVO(2, QStringLiteral("notes"), QStringLiteral("notes.example.test"), QString())};
    }
    UrlRecorder urls;

    const QList<QByteArrayList> runs = {
        {R"({"recognizeText":"Open my","type":1})", R"({"recognizeText":" notes.","type":1})"},
        {R"({"recognizeText":"rain & snow?","type":1})"}};
    for (int run = 0; run < runs.size(); ++run) {
        dispatcher->invokeFunction(KA_VoiceSearch, KF_Start, QString());
        QVERIFY(m_server->waitForConnections(run + 1));
        for (const QByteArray &message : runs[run])
            QVERIFY(m_server->sendText(run + 1, message));
        const QString expected =
            runs[run].size() == 2 ? QStringLiteral("Open my notes.") : QStringLiteral("rain & snow?");
        QTRY_COMPARE_WITH_TIMEOUT(dispatcher->searchImp()->texts().searchText, expected, 15000);
        dispatcher->invokeFunction(KA_VoiceSearch, KF_Stop, QString());
        QCOMPARE(clock.fire(), 500);
        // The service answers the end and closes: the run has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->framesOf(run + 1).isEmpty() &&
                                     m_server->framesOf(run + 1).last().text() == QStringLiteral("--end--"),
                                 15000);
        QVERIFY(m_server->closeConnection(run + 1));
        QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), run + 1, 15000);
        clock.fire();
    }
    QCOMPARE(urls.urls.at(0), QUrl(QStringLiteral("http://notes.example.test")));
    QCOMPARE(urls.urls.at(1).toString(QUrl::FullyEncoded),
             QStringLiteral("https://search.example.test/?q=rain%20%26%20snow"));
    {
        QMutexLocker lock(&keywords.mutex());
        keywords.list.clear();
    }
}

// Run 1's last sentence comes after run 2 began: run 1 searches it once its run has ended, and
// run 2 searches its own text alone.
void FunctionImplVoiceTest::voiceSearchLateFinalStaysWithItsRun()
{
    Device device;
    device.setting.search_engine = QStringLiteral("https://search.example.test/?q=");
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    UrlRecorder urls;
    const auto endFrameSeen = [this](int connection) {
        const QList<FakeWsFrame> frames = m_server->framesOf(connection);
        return !frames.isEmpty() && frames.last().text() == QStringLiteral("--end--");
    };

    dispatcher->invokeFunction(KA_VoiceSearch, KF_Start, QString());
    QVERIFY(m_server->waitForConnections(1));
    QVERIFY(m_server->sendText(1, R"({"recognizeText":"weather in","type":0})"));
    QTRY_COMPARE_WITH_TIMEOUT(dispatcher->searchImp()->texts().currentText, QStringLiteral("weather in"), 15000);
    dispatcher->invokeFunction(KA_VoiceSearch, KF_Stop, QString());
    QCOMPARE(clock.fire(), 500);
    QTRY_VERIFY_WITH_TIMEOUT(endFrameSeen(1), 15000);
    QCOMPARE(clock.fire(), 500);

    dispatcher->invokeFunction(KA_VoiceSearch, KF_Start, QString());
    QCOMPARE(m_engines.size(), 2);
    QVERIFY(m_server->waitForConnections(2));
    QVERIFY(m_server->sendText(1, R"({"recognizeText":"weather in Paris.","type":1})"));
    QVERIFY(m_server->sendText(2, R"({"recognizeText":"news","type":1})"));
    QTRY_COMPARE_WITH_TIMEOUT(dispatcher->searchImp()->texts().searchText, QStringLiteral("news"), 15000);
    QVERIFY(m_server->closeConnection(1));
    QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), 1, 15000);

    dispatcher->invokeFunction(KA_VoiceSearch, KF_Stop, QString());
    QCOMPARE(clock.fire(), 500);
    QTRY_VERIFY_WITH_TIMEOUT(endFrameSeen(2), 15000);
    QVERIFY(m_server->closeConnection(2));
    QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), 2, 15000);
    clock.fire();
    QCOMPARE(urls.urls.at(0).toString(QUrl::FullyEncoded),
             QStringLiteral("https://search.example.test/?q=weather%20in%20Paris"));
    QCOMPARE(urls.urls.at(1).toString(QUrl::FullyEncoded), QStringLiteral("https://search.example.test/?q=news"));
}

void FunctionImplVoiceTest::secondStopWhilePending()
{
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    int done = 0;
    dispatcher->stopWorkFlowLater(500, [&done] { ++done; });
    dispatcher->stopWorkFlowLater(500, [&done] { done += 100; });
    QCOMPARE(clock.steps.size(), 1);
    QCOMPARE(clock.fire(), 500);
    // After the flow stopped, a stop finds nothing running either.
    dispatcher->stopWorkFlowLater(500, [&done] { done += 100; });
    QCOMPARE(clock.fire(), 500);
    QCOMPARE(clock.fire(), -1);
    QCOMPARE(done, 1);
}

void FunctionImplVoiceTest::startDuringCompletionKeepsNewSession()
{
    Device device;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    dispatcher->invokeFunction(KA_Record, KelvarinFunctionFlags(KF_Start | KF_VolumeUi), QString());
    dispatcher->invokeFunction(KA_Record, KF_Stop, QString());
    QCOMPARE(clock.fire(), 500);

    // Accepted during the second delay: the old stop's completion leaves the new session alone.
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
    dispatcher->recordVolumeDialog()->show();
    QCOMPARE(clock.fire(), 500);
    QVERIFY(AppHelper::rawDataFile(1));
    QVERIFY(dispatcher->recordVolumeDialog()->isVisible());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
}

void FunctionImplVoiceTest::closeAllFunctions()
{
    logIn(true);
    Device device;
    auto *audio = new FakeAudioDevice;
    device.context->audioDevice = audio;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    dispatcher->invokeFunction(KA_SubtitleRecord, KelvarinFunctionFlags(KF_Start | KF_SubtitleUi), QString());
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QVERIFY(dispatcher->subtitleWidget()->isVisible());
    QVERIFY(dispatcher->audioRecordBL()->currentRecord);

    QStringList messages;
    dispatcher->closeAllFunctions([&messages](const QString &message) { messages << message; });
    // The session's outcome reaches done: this microphone wrote no PCM, so no WAV was made.
    QCOMPARE(messages, QStringList{QStringLiteral("生成音频文件失败")});
    QCOMPARE(audio->stops, 1);
    QVERIFY(!dispatcher->subtitleWidget()->isVisible());
    // The subtitle bar no longer follows the session.
    emit dispatcher->audioRecordBL()->text(QStringLiteral("late"));
    QVERIFY(dispatcher->subtitleWidget()->text().isEmpty());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::StopPending));
    QCOMPARE(clock.fire(), 10);
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
    QCOMPARE(clock.fire(), 10);
    QVERIFY(!AppHelper::rawDataFile(1));

    // Nothing open: only the widgets hide, and done is dropped.
    dispatcher->closeAllFunctions([&messages](const QString &message) { messages << message; });
    QCOMPARE(messages.size(), 1);
    QVERIFY(clock.steps.isEmpty());

    // A later subtitle session's texts reach the bar again.
    dispatcher->invokeFunction(KA_SubtitleRecord, KelvarinFunctionFlags(KF_Start | KF_SubtitleUi), QString());
    QVERIFY(dispatcher->subtitleWidget()->isVisible());
    emit dispatcher->audioRecordBL()->text(QStringLiteral("again"));
    emit dispatcher->audioRecordBL()->translatedText(QStringLiteral("nochmal"));
    QCOMPARE(dispatcher->subtitleWidget()->text(), QStringLiteral("again"));
    QCOMPARE(dispatcher->subtitleWidget()->translatedText(), QStringLiteral("nochmal"));
    dispatcher->invokeFunction(KA_SubtitleRecord, KF_Stop, QString());
    logIn(false);
}

void FunctionImplVoiceTest::startsWhileBusyAreDropped()
{
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    Configurations::get()->appConfig.noNetworkModel = false;
    FunctionEvents events;
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    dispatcher->invokeFunction(KA_VoiceSearch, KF_Start, QString());
    QCOMPARE(m_engines.size(), 1);
    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    // Within the pending 500 ms.
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    dispatcher->invokeFunction(KA_Record, KF_Start, QString());
    QCOMPARE(m_engines.size(), 1);
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::StopPending));
    QCOMPARE(events.functions, QStringList{StatUtil::functionName(KA_Typing)});
    Configurations::get()->appConfig.noNetworkModel = true;
}

void FunctionImplVoiceTest::twoSessionsTwoEngines()
{
    {
        Device device;
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        StepClock clock;
        dispatcher->setScheduler(clock.scheduler());
        for (int i = 0; i < 2; ++i) {
            dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
            dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
            clock.fire();
            clock.fire();
        }
        QCOMPARE(m_engines.size(), 2);
        // The first engine delivers its run's end, then goes once the service closed the session.
        const auto ended = [this](int connection) {
            return !m_server->framesOf(connection).isEmpty() &&
                   m_server->framesOf(connection).last().text() == QStringLiteral("--end--");
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(1) && ended(2), 15000);
        QVERIFY(m_server->closeConnection(1));
        QVERIFY(m_server->closeConnection(2));
        QTRY_VERIFY_WITH_TIMEOUT(!m_engines.first(), 15000);
        QVERIFY(m_engines.last());
        QCOMPARE(dispatcher->asrEngine().data(), static_cast<IAsrEngine *>(m_engines.last().data()));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(CountingEngine::live, 0);
}

// The listener reads the press and the first frames before the GUI thread takes the press.
void FunctionImplVoiceTest::framesRightAfterThePress()
{
    if (!sbcToolsAvailable())
        QSKIP("needs sox and sbc-tools");
    const QList<QByteArray> frames =
        splitFrames(sbcEncode(soxTone(440, 0.3), {"-s", "8", "-B", "16", "-b", "12"}), 32);
    Configurations::get()->appConfig.runFlagA = false;
    Device device;
    device.ident->isRawdata = true;
    device.context->logic = new RecordingDeviceLogic(device.context);
    auto *listener = new ProbeDeviceListener(nullptr);
    device.context->listener = listener; // the context's from now on
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    connect(device.context->logic, &IDeviceLogic::invokeFunction, dispatcher, &FunctionImpl::invokeFunction);

    for (int run = 1; run <= 2; ++run) {
        // The GUI thread is busy until the listener thread has handed over the press and every frame.
        std::thread listenerThread([&] {
            emit device.context->logic->invokeFunction(KA_Typing, KF_Start, QString());
            for (const QByteArray &frame : frames)
                emit listener->notifyRowdata(frame);
        });
        listenerThread.join();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
        QCOMPARE(clock.fire(), 500);
        QCOMPARE(clock.fire(), 500);
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->framesOf(run).isEmpty() &&
                                     m_server->framesOf(run).last().text() == QStringLiteral("--end--"),
                                 15000);
        QByteArray audio;
        for (const FakeWsFrame &frame : m_server->framesOf(run))
            if (frame.binary)
                audio += frame.data;
        QCOMPARE(audio, sbcDecode(frames.join(), false));
    }
}

void FunctionImplVoiceTest::lastSentenceAfterTheEnd_data()
{
    QTest::addColumn<bool>("secondPress");
    QTest::newRow("no second press") << false;
    QTest::newRow("second press before the last result") << true;
}

// The service answers the last sentence after the end frame; a new press meanwhile replaces the
// engine, and the replaced one still types its run's sentence before it goes.
void FunctionImplVoiceTest::lastSentenceAfterTheEnd()
{
    QFETCH(bool, secondPress);
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    QSignalSpy typed(dispatcher->typeImpl().data(), &TypeImp::typingSignal);

    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QVERIFY(m_server->waitForConnections(1));
    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    QCOMPARE(clock.fire(), 500);
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->framesOf(1).isEmpty() &&
                                 m_server->framesOf(1).last().text() == QStringLiteral("--end--"),
                             15000);
    QCOMPARE(clock.fire(), 500);
    if (secondPress) {
        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        QCOMPARE(m_engines.size(), 2);
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QVERIFY(m_server->sendText(1, R"({"recognizeText":"last words.","type":1})"));
    QTRY_COMPARE_WITH_TIMEOUT(typed.size(), 1, 15000);
    QCOMPARE(typed.at(0).at(1).toString(), QStringLiteral("last words."));

    if (!secondPress)
        return;
    // The replaced engine goes once its session has closed.
    QVERIFY(m_engines.first());
    QVERIFY(m_server->closeConnection(1));
    QTRY_VERIFY_WITH_TIMEOUT(!m_engines.first(), 15000);
    QVERIFY(m_engines.last());
}

void FunctionImplVoiceTest::replacedEngineFinishesItsRun_data()
{
    QTest::addColumn<bool>("secondPress");
    QTest::addColumn<bool>("connects");
    QTest::newRow("no second press") << false << true;
    QTest::newRow("second press while the end waits behind the backlog") << true << true;
    QTest::newRow("second press while the connection opens, then fails") << true << false;
}

// The run's connection opens slowly: its audio and end wait for it past the flow's stop. A
// second press meanwhile replaces the engine; the replaced one delivers the run, then goes.
void FunctionImplVoiceTest::replacedEngineFinishesItsRun()
{
    QFETCH(bool, secondPress);
    QFETCH(bool, connects);
    const int liveBefore = CountingEngine::live;
    m_server->setHandshakeMode(FakeWsServer::Stall);
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    QSignalSpy typed(dispatcher->typeImpl().data(), &TypeImp::typingSignal);

    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QCOMPARE(m_engines.size(), 1);
    const QPointer<CountingEngine> first = m_engines.first();
    // The backlog goes out paced, each tick on the next turn of the event loop.
    AsrSocketSession *session = first->session();
    session->setScheduler(
        [session](int, std::function<void()> step) { QTimer::singleShot(0, session, std::move(step)); });
    QVERIFY(m_server->waitForTcpConnections(1));
    for (int i = 0; i < 60; ++i)
        first->writeAudio(QByteArray(640, char(i)));
    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    QCOMPARE(clock.fire(), 500);
    QCOMPARE(clock.fire(), 500);
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
    QVERIFY(first->hasRunWork());
    if (secondPress) {
        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        QCOMPARE(m_engines.size(), 2);
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);
    }

    if (!connects) {
        QVERIFY(m_server->dropStalled());
        QTRY_VERIFY_WITH_TIMEOUT(!first, 15000);
        QCOMPARE(m_server->connectionCount(), 0);
        QCOMPARE(CountingEngine::live, liveBefore + 1);
        return;
    }
    QVERIFY(m_server->acceptStalled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->framesOf(1).isEmpty() &&
                                 m_server->framesOf(1).last().text() == QStringLiteral("--end--"),
                             15000);
    // Every chunk the engine was given, in order, then the end.
    QByteArray audio;
    for (const FakeWsFrame &frame : m_server->framesOf(1))
        if (frame.binary)
            audio += frame.data;
    QCOMPARE(qint64(audio.size()), first->audioBytes);
    QVERIFY(audio.endsWith(QByteArray(640, char(59))));
    QVERIFY(first->hasRunWork());

    QVERIFY(m_server->sendText(1, R"({"recognizeText":"last words.","type":1})"));
    QTRY_COMPARE_WITH_TIMEOUT(typed.size(), 1, 15000);
    QCOMPARE(typed.at(0).at(1).toString(), QStringLiteral("last words."));
    QVERIFY(m_server->closeConnection(1));
    QTRY_VERIFY_WITH_TIMEOUT(!first || !first->hasRunWork(), 15000);
    if (secondPress)
        QTRY_VERIFY_WITH_TIMEOUT(!first, 15000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(CountingEngine::live, liveBefore + 1);
}

// The Google recogniser's run ends with its call, after the service's last answer: a second press
// while that answer is held keeps the replaced recogniser until its sentence is typed.
void FunctionImplVoiceTest::replacedGoogleEngineFinishesItsRun()
{
    QTemporaryDir keyDir;
    QByteArray keyJson;
    QString publicKey;
    QString email;
    QVERIFY(FakeSpeechServer::makeServiceAccount(keyDir.path(), &keyJson, &publicKey, &email));
    FakeSpeechServer server;
    QVERIFY(server.start());
    const QString defaults = AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini");
    {
        QSettings file(defaults, QSettings::IniFormat);
        file.setValue(QStringLiteral("Engines/GoogleSpeechEndpoint"), server.target());
        file.sync();
    }
    QList<QPointer<GoogleEngine>> engines;
    FunctionImpl::setAsrEngineMaker([&engines, keyJson](const LanguageSetting *) -> IAsrEngine * {
        auto *engine = new GoogleEngine(QStringLiteral("unused"), QString::fromUtf8(keyJson));
        engines << engine;
        return engine;
    });
    // The run's last sentence answers its half-close, held until released.
    server.setHeld(true);
    server.enqueue(
        {FakeSpeechReply::response(FakeSpeechServer::response({{{QStringLiteral("last words.")}, true, 0}}))},
        [](const FakeSpeechRequest &r) { return r.halfClose; });
    const auto halfClosed = [&server] {
        for (const FakeSpeechCall &call : server.calls()) {
            if (call.halfClosed)
                return true;
        }
        return false;
    };

    {
        Device device;
        device.setting.asr_typingOutputMode = 1;
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        StepClock clock;
        dispatcher->setScheduler(clock.scheduler());
        QStringList typed;
        connect(
            dispatcher->typeImpl().data(), &TypeImp::typingSignal, dispatcher,
            [&typed](DeviceContext *, const QString &text, const QString &, const QString &, int) {
                typed << text;
            },
            Qt::QueuedConnection);

        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        QCOMPARE(engines.size(), 1);
        const QPointer<GoogleEngine> first = engines.first();
        QTRY_COMPARE_WITH_TIMEOUT(first->connectionState(), GoogleEngine::kConnected, 15000);
        dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
        QCOMPARE(clock.fire(), 500);
        QCOMPARE(clock.fire(), 500);
        QTRY_VERIFY_WITH_TIMEOUT(halfClosed(), 15000);
        QVERIFY(first->hasRunWork());

        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        QCOMPARE(engines.size(), 2);
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);

        server.setHeld(false);
        // The recogniser ends a sentence with a space.
        QTRY_COMPARE_WITH_TIMEOUT(typed, QStringList{QStringLiteral("last words. ")}, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!first, 15000);
        QVERIFY(engines.last());
        // The next run's recogniser has made both its calls and connected before the device goes:
        // its connecting worker reads the device's settings.
        QTRY_COMPARE_WITH_TIMEOUT(server.callCount(), 4, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(engines.last()->connectionState(), GoogleEngine::kConnected, 15000);
        dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
        QCOMPARE(clock.fire(), 500);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!engines.last());
    QVERIFY(QFile::remove(defaults));
}

void FunctionImplVoiceTest::replacedRunEndsAtItsBound_data()
{
    QTest::addColumn<QString>("first");
    QTest::newRow("connection never ready") << QStringLiteral("held");
    QTest::newRow("Google call silent after the half-close") << QStringLiteral("google");
    QTest::newRow("ready connection") << QStringLiteral("ready");
}

// Run 1's recogniser never ends its run: run 2's text waits for it until the bound on run 1's
// end, where run 1 fails with one line and its replaced recogniser goes.
void FunctionImplVoiceTest::replacedRunEndsAtItsBound()
{
    QFETCH(QString, first);
    const bool google = first == QLatin1String("google");
    const bool bounded = first != QLatin1String("ready");
    const int liveBefore = CountingEngine::live;
    QTemporaryDir keyDir;
    QByteArray keyJson;
    FakeSpeechServer speech;
    const QString defaults = AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini");
    if (google) {
        QString publicKey;
        QString email;
        QVERIFY(FakeSpeechServer::makeServiceAccount(keyDir.path(), &keyJson, &publicKey, &email));
        QVERIFY(speech.start());
        QSettings file(defaults, QSettings::IniFormat);
        file.setValue(QStringLiteral("Engines/GoogleSpeechEndpoint"), speech.target());
        file.sync();
    }
    StepClock bounds;
    QList<QPointer<IAsrEngine>> engines;
    const QString url = m_server->url(QStringLiteral("/asr"));
    FunctionImpl::setAsrEngineMaker([&, url](const LanguageSetting *) -> IAsrEngine * {
        IAsrEngine *engine = nullptr;
        if (engines.isEmpty() && google) {
            engine = new GoogleEngine(QStringLiteral("unused"), QString::fromUtf8(keyJson));
        } else {
            auto *counted = new CountingEngine(url);
            // The service never says it is ready for this connection's audio.
            if (engines.isEmpty() && first == QLatin1String("held"))
                counted->session()->setHoldsUntilReady(true);
            engine = counted;
        }
        engine->setRunEndScheduler(bounds.scheduler());
        engines << engine;
        return engine;
    });
    // The service answers nothing of run 1, its half-close included.
    if (google)
        speech.setHeld(true);
    LogCapture log(QsLogging::WarnLevel);
    {
        Device device;
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        StepClock clock;
        dispatcher->setScheduler(clock.scheduler());
        // What is typed (the Google run's stop types its empty interim text).
        QStringList typed;
        connect(dispatcher->typeImpl().data(), &TypeImp::typingSignal, dispatcher,
                [&typed](DeviceContext *, const QString &text, const QString &, const QString &, int) {
                    if (!text.isEmpty())
                        typed << text;
                });

        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        QCOMPARE(engines.size(), 1);
        const QPointer<IAsrEngine> engine1 = engines.first();
        if (google)
            QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<GoogleEngine *>(engine1.data())->connectionState(),
                                      GoogleEngine::kConnected, 15000);
        else
            // Up on the engine's side too: a connection coming up after the stop is progress.
            QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<CountingEngine *>(engine1.data())->socket()->state(),
                                      QAbstractSocket::ConnectedState, 15000);
        dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
        QCOMPARE(clock.fire(), 500);
        QCOMPARE(clock.fire(), 500);
        if (google)
            QTRY_VERIFY_WITH_TIMEOUT(
                [&speech] {
                    const QList<FakeSpeechCall> calls = speech.calls();
                    return std::any_of(calls.cbegin(), calls.cend(),
                                       [](const FakeSpeechCall &call) { return call.halfClosed; });
                }(),
                15000);
        if (!bounded)
            QTRY_VERIFY_WITH_TIMEOUT(!m_server->framesOf(1).isEmpty() &&
                                         m_server->framesOf(1).last().text() == QStringLiteral("--end--"),
                                     15000);
        QTRY_COMPARE(bounds.steps.size(), 1);
        QCOMPARE(bounds.steps.first().delayMs, engine1->runEndTimeout());
        QVERIFY(engine1->hasRunWork());

        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        QCOMPARE(engines.size(), 2);
        const int connection2 = google ? 1 : 2;
        QVERIFY(m_server->waitForConnections(connection2));
        QSignalSpy results(engines.last().data(), &IAsrEngine::handleResult);
        QVERIFY(m_server->sendText(connection2, R"({"recognizeText":"news.","type":1})"));
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 15000);
        QCoreApplication::processEvents();
        QVERIFY(typed.isEmpty());
        QVERIFY(engine1);

        if (bounded)
            QCOMPARE(bounds.fire(), engine1->runEndTimeout());
        else
            QVERIFY(m_server->closeConnection(1));
        QTRY_COMPARE_WITH_TIMEOUT(typed, QStringList{QStringLiteral("news.")}, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine1, 15000);
        QCOMPARE(CountingEngine::live, liveBefore + 1);
        // A bound of a run that ended does nothing.
        while (bounds.fire() >= 0) {
        }
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("did not end")).size(), bounded ? 1 : 0);

        dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
        QCOMPARE(clock.fire(), 500);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The server ends its held calls only once released.
    speech.setHeld(false);
    if (google)
        QVERIFY(QFile::remove(defaults));
}

void FunctionImplVoiceTest::microsoftLastPhraseAfterTheStop_data()
{
    QTest::addColumn<bool>("secondPress");
    QTest::newRow("no second press") << false;
    QTest::newRow("second press before the last phrase") << true;
}

// The speech plug-in answers the last phrase after the stop; a new press meanwhile waits with the
// shared plug-in until that phrase is typed and the turn has ended, then runs over a connection
// of its own.
void FunctionImplVoiceTest::microsoftLastPhraseAfterTheStop()
{
    QFETCH(bool, secondPress);
    const QString key = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
    FakeWsServer speech;
    AsrScripts::speech(speech, key);
    const QString endpoint = speech.url(QLatin1String(AsrScripts::speechPath));
    QList<QPointer<IAsrEngine>> engines;
    FunctionImpl::setAsrEngineMaker([&engines, key, endpoint](const LanguageSetting *) -> IAsrEngine * {
        EngineConfig entry(QStringLiteral("ms"), QString(), QString(), key, endpoint, QStringLiteral("desc"),
                           Engines::MICROSOFT_ASR, Engines::ASR);
        Languages::LanguageParam param;
        LanguageSetting setting;
        setting.engine = &entry;
        setting.param = &param;
        IAsrEngine *engine = AsrEngineHelper::createAsrEngine(&setting);
        engines << engine;
        return engine;
    });
    const auto endOfAudio = [&speech](int connection) {
        for (const FakeWsFrame &frame : speech.framesOf(connection)) {
            const AsrScripts::SpeechAudio audio = AsrScripts::speechAudio(frame);
            if (frame.binary && audio.valid && audio.body.isEmpty())
                return true;
        }
        return false;
    };
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    QStringList typed;
    connect(dispatcher->typeImpl().data(), &TypeImp::typingSignal, dispatcher,
            [&typed](DeviceContext *, const QString &text, const QString &, const QString &, int) {
                if (!text.isEmpty())
                    typed << text;
            });

    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QVERIFY(engines.size() == 1 && engines.first());
    QVERIFY(speech.waitForConnections(1));
    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    QCOMPARE(clock.fire(), 500);
    QTRY_VERIFY_WITH_TIMEOUT(endOfAudio(1), 15000);
    QCOMPARE(clock.fire(), 500);
    const QPointer<IAsrEngine> first = engines.first();
    if (secondPress) {
        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        QCOMPARE(engines.size(), 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);
    }

    QVERIFY(speech.sendText(1, AsrScripts::speechPhrase(QStringLiteral("last words."))));
    QTRY_COMPARE_WITH_TIMEOUT(typed, QStringList{QStringLiteral("last words.")}, 15000);
    // One connection at a time: the next run's waits for the end of the turn.
    QCOMPARE(speech.connectionCount(), 1);
    QVERIFY(speech.sendText(1, AsrScripts::speechTurnEnd()));
    QVERIFY(speech.waitForClosed(1));
    QTRY_VERIFY_WITH_TIMEOUT(!first || !first->hasRunWork(), 15000);
    if (!secondPress)
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!first, 15000);
    QVERIFY(speech.waitForConnections(2));
    QVERIFY(speech.sendText(2, AsrScripts::speechPhrase(QStringLiteral("news."))));
    QTRY_COMPARE_WITH_TIMEOUT(typed, (QStringList{QStringLiteral("last words."), QStringLiteral("news.")}), 15000);
    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    QCOMPARE(clock.fire(), 500);
}

void FunctionImplVoiceTest::lateFinalStaysWithItsRun_data()
{
    QTest::addColumn<bool>("handOver");
    QTest::newRow("live typing") << false;
    QTest::newRow("hand-over") << true;
}

// Run 1's final arrives while run 2 runs: it goes out with run 1's texts, before anything of run
// 2, which waits until connection 1 has ended.
void FunctionImplVoiceTest::lateFinalStaysWithItsRun()
{
    QFETCH(bool, handOver);
    const int liveBefore = CountingEngine::live;
    // The hand-over receiver: a local program of this user.
    QUdpSocket receiver;
    if (handOver)
        QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), TypeImp::HandOverUdpPort));
    const auto handedOver = [&receiver] {
        QByteArray datagram;
        if (!receiver.hasPendingDatagrams() && !receiver.waitForReadyRead(15000))
            return QString();
        datagram = receiver.receiveDatagram().data();
        const QString json = QTextCodec::codecForName("GBK")->toUnicode(datagram);
        return QJsonDocument::fromJson(json.toUtf8()).object().value(QLatin1String("text")).toString();
    };
    Device device;
    device.setting.asr_typingOutputMode = 1;
    device.context->device->model = 40;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    ScheduledSteps handOvers;
    dispatcher->typeImpl()->setScheduler(handOvers.scheduler());
    QSignalSpy typed(dispatcher->typeImpl().data(), &TypeImp::typingSignal);
    const auto signalled = [&typed] {
        QStringList lines;
        for (const QList<QVariant> &call : typed)
            lines << QStringLiteral("%1|%2|%3")
                         .arg(call.at(1).toString(), call.at(2).toString(), call.at(3).toString());
        return lines;
    };

    device.context->deferTyping = handOver;
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QVERIFY(m_server->waitForConnections(1));
    const QPointer<CountingEngine> first = m_engines.first();
    QSignalSpy firstResults(first.data(), &IAsrEngine::handleResult);
    QVERIFY(m_server->sendText(1, R"({"recognizeText":"last word","type":0})"));
    QTRY_COMPARE_WITH_TIMEOUT(firstResults.size(), 1, 15000);
    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    QCOMPARE(clock.fire(), 500);
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->framesOf(1).isEmpty() &&
                                 m_server->framesOf(1).last().text() == QStringLiteral("--end--"),
                             15000);
    QCOMPARE(clock.fire(), 500);

    device.context->deferTyping = handOver;
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QCOMPARE(m_engines.size(), 2);
    QVERIFY(m_server->waitForConnections(2));
    QSignalSpy secondResults(m_engines.last().data(), &IAsrEngine::handleResult);
    QVERIFY(m_server->sendText(2, R"({"recognizeText":"hello","type":0})"));
    QTRY_COMPARE_WITH_TIMEOUT(secondResults.size(), 1, 15000);
    QVERIFY(m_server->sendText(1, R"({"recognizeText":"last words.","type":1})"));
    QTRY_COMPARE_WITH_TIMEOUT(firstResults.size(), 2, 15000);
    QStringList expected;
    if (!handOver)
        expected << "last word||"
                 << "last words.|last word|last words.";
    QCOMPARE(signalled(), expected);

    // Run 2's output follows once connection 1 has ended.
    QVERIFY(m_server->closeConnection(1));
    QTRY_VERIFY_WITH_TIMEOUT(!first, 15000);
    if (!handOver) {
        expected << "hello||";
        QTRY_COMPARE_WITH_TIMEOUT(signalled(), expected, 15000);
    }
    QVERIFY(m_server->sendText(2, R"({"recognizeText":"hello.","type":1})"));
    QTRY_COMPARE_WITH_TIMEOUT(secondResults.size(), 2, 15000);
    if (!handOver)
        expected << "hello.|hello|hello.";
    QTRY_COMPARE_WITH_TIMEOUT(signalled(), expected, 15000);

    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    QCOMPARE(clock.fire(), 500);
    if (handOver) {
        QCOMPARE(handOvers.delays, (QList<int>{800, 800}));
        QVERIFY(handOvers.fire());
        QCOMPARE(handedOver(), QStringLiteral("last words."));
        QVERIFY(handOvers.fire());
        // Run 2's goes once the service has answered its end.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->framesOf(2).isEmpty() &&
                                     m_server->framesOf(2).last().text() == QStringLiteral("--end--"),
                                 15000);
        QVERIFY(m_server->closeConnection(2));
        QTRY_VERIFY_WITH_TIMEOUT(receiver.hasPendingDatagrams(), 15000);
        QCOMPARE(handedOver(), QStringLiteral("hello."));
    }
    QCOMPARE(signalled(), expected);
    QCOMPARE(CountingEngine::live, liveBefore + 1);
}

void FunctionImplVoiceTest::languageLookup()
{
    const SpeechCatalogue catalogue = installSpeechCatalogue();
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    LogCapture log;

    // An accent the catalogue lacks falls back to the language.
    device.setting.asr_languageAndAccent = catalogue.xfEnglish + QStringLiteral(",nosuchaccent");
    QVERIFY(dispatcher->refreshAsrEngine());
    QCOMPARE(dispatcher->workFlow()->nextNodes().size(), 1);
    QVERIFY(log.linesWith(QStringLiteral("is setuped.")).size() == 1);

    // A language the catalogue lacks: the FATAL line, and the head node keeps no follower.
    device.setting.asr_languageAndAccent = QStringLiteral("xx_nolanguage");
    QVERIFY(!dispatcher->refreshAsrEngine());
    QCOMPARE(log.linesAt(QsLogging::FatalLevel,
                         QStringLiteral("No Lanuage is Found, Please check setting config!"))
                 .size(),
             1);
    QVERIFY(dispatcher->workFlow()->nextNodes().isEmpty());
    QCOMPARE(m_engines.size(), 1);
}

void FunctionImplVoiceTest::googleFlagFollowsEngine()
{
    const SpeechCatalogue catalogue = installSpeechCatalogue();
    Device device;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    device.setting.asr_languageAndAccent = catalogue.googleChinese;
    QVERIFY(dispatcher->refreshAsrEngine());
    QVERIFY(window.googleEngineActive);
    device.setting.asr_languageAndAccent = catalogue.xfChinese;
    QVERIFY(dispatcher->refreshAsrEngine());
    QVERIFY(!window.googleEngineActive);
}

void FunctionImplVoiceTest::failureTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("asrLanguage");   // empty: the catalogue's XF Chinese
    QTest::addColumn<QString>("transLanguage"); // empty: the catalogue's English
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("engineMade");
    QTest::addColumn<QString>("microphone");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("fatalLog");
    const QString noAsr =
        QStringLiteral("1|识别语言设置发生变化,请再次选择,可能的原因: 1.切换区域, 2.语言列表发生变化, "
                       "3.软件升级 !|5000");
    const QString noEngine = QStringLiteral("1|识别模块创建失败，请检查语言是否设置正确!|2000");
    const QString noLanguageLog = QStringLiteral("No Lanuage is Found, Please check setting config!");
    const QString noEngineLog = QStringLiteral("Failed to create ASR engine. Please check the setting.");
    const QString mic = QStringLiteral("0|录音设备不可用，请确认!|2000");
    QTest::newRow("0 without a user") << 0 << ""
                                      << "" << false << true << "" << false << "0|录音 功能请先登录!|2000"
                                      << "";
    QTest::newRow("7 no recognition language") << 7 << "xx_none"
                                               << "" << true << true << "" << false << noAsr << noLanguageLog;
    QTest::newRow("16 no recognition language")
        << 16 << "xx_none"
        << "" << true << true << "" << false << noAsr << noLanguageLog;
    QTest::newRow("8 no translation language")
        << 8 << ""
        << "xx_none" << true << true << "" << false
        << "1|翻译语言设置发生变化,请再次选择,可能的原因: 1.切换区域, 2.语言列表发生变化, 3.软件升级 !|5000"
        << noLanguageLog;
    QTest::newRow("1 engine not made") << 1 << ""
                                       << "" << true << false << "" << false << noEngine << noEngineLog;
    QTest::newRow("7 engine not made") << 7 << ""
                                       << "" << true << false << "" << false << noEngine << noEngineLog;
    QTest::newRow("16 engine not made") << 16 << ""
                                        << "" << true << false << "" << false << noEngine << noEngineLog;
    QTest::newRow("22 microphone not listed")
        << 22 << ""
        << "" << true << true << "no such microphone" << false << mic << "";
    QTest::newRow("22 microphone name differing in case")
        << 22 << ""
        << "" << true << true << "TESTMIC" << false << mic << "";
    QTest::newRow("22 microphone listed") << 22 << ""
                                          << "" << true << true << "testmic" << false << ""
                                          << "";
    QTest::newRow("8 flow already running")
        << 8 << ""
        << "" << true << true << "" << true << "0|语音打字进行中，请稍后!|2000"
        << "";
}

void FunctionImplVoiceTest::failureTable()
{
    QFETCH(int, type);
    QFETCH(QString, asrLanguage);
    QFETCH(QString, transLanguage);
    QFETCH(bool, loggedIn);
    QFETCH(bool, engineMade);
    QFETCH(QString, microphone);
    QFETCH(bool, running);
    QFETCH(QString, tip);
    QFETCH(QString, fatalLog);
    if (type == KA_Chat && !m_microphone)
        QSKIP("needs the sound server's microphone \"testmic\"");
    logIn(loggedIn);
    Device device;
    if (!asrLanguage.isEmpty())
        device.setting.asr_languageAndAccent = asrLanguage;
    if (!transLanguage.isEmpty())
        device.setting.translation_toLanguage = transLanguage;
    device.setting.audio_input_device = microphone;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    if (running)
        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    installMaker(engineMade);
    Configurations::get()->appConfig.noNetworkModel = false;
    FunctionEvents events;
    TipSpy tips;
    LogCapture log;

    dispatcher->invokeFunction(KelvarinActionType(type), KF_Start, QString());

    QCOMPARE(tips.texts(), tip.isEmpty() ? QStringList() : QStringList{tip});
    QCOMPARE(log.linesAt(QsLogging::FatalLevel).size(), fatalLog.isEmpty() ? 0 : 1);
    if (!fatalLog.isEmpty())
        QCOMPARE(log.linesAt(QsLogging::FatalLevel, fatalLog).size(), 1);
    if (type == KA_Chat && tip.isEmpty()) {
        // The one row that succeeds: the assistant starts.
        QCOMPARE(dispatcher->speakerFuncImpl()->requests(), QStringList{"Start Chat"});
        QCOMPARE(dispatcher->recordDeviceAdapter()->type(), int(RecordDeviceAdapter::AudioType));
        // Leave nothing running: a meeting saved after the row would tip in the next one.
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        speaker->setScheduler(clock.scheduler());
        dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
        while (clock.fire() >= 0) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 20000);
        logIn(false);
        Configurations::get()->appConfig.noNetworkModel = true;
        return;
    }
    QVERIFY(events.functions.isEmpty());
    QVERIFY(dispatcher->startTimes().isEmpty() || running);
    QCOMPARE(int(device.context->currentAction), type);
    if (!running)
        QVERIFY(dispatcher->workFlow()->state() != int(IWorkNode::Running));
    if (type == KA_Chat)
        QVERIFY(dispatcher->speakerFuncImpl()->requests().isEmpty());
    Configurations::get()->appConfig.noNetworkModel = true;
    logIn(false);
}

void FunctionImplVoiceTest::stopIgnoresLanguageChange()
{
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    dispatcher->invokeFunction(KA_TranslationTyping, KF_Start, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
    // The language list changed while the key was held.
    device.setting.asr_languageAndAccent = QStringLiteral("xx_gone");
    device.setting.translation_toLanguage = QStringLiteral("xx_gone");
    TipSpy tips;
    dispatcher->invokeFunction(KA_TranslationTyping, KF_Stop, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::StopPending));
    QVERIFY(tips.texts().isEmpty());
}

void FunctionImplVoiceTest::sdkStreamsCaptureOnly()
{
    Configurations::get()->appConfig.socketDataPort = 9555;
    QSignalSpy voice(SocketHelper::instance(), &SocketHelper::dataVoice);
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    FunctionEvents events;
    LogCapture log;

    dispatcher->invokeFunction(KelvarinActionType(10002), KF_Start, QString());
    QCOMPARE(log.linesWith(QStringLiteral("invokeFunction_sdk")).size(), 1);
    QVERIFY(dispatcher->workFlow());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Created));
    QCOMPARE(int(device.context->currentAction), 10002);

    dispatcher->invokeFunction(KA_SdkVoice, KF_Start, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
    QVERIFY(dispatcher->asrNode().isNull());
    QVERIFY(dispatcher->workFlow()->nextNodes().isEmpty());
    QVERIFY(m_engines.isEmpty());
    QTRY_VERIFY(!voice.isEmpty());
    QCOMPARE(voice.first().first().toByteArray().size() > 0, true);
    dispatcher->invokeFunction(KA_SdkVoice, KF_Stop, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::StopPending));
    QTRY_COMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
    QVERIFY(events.functions.isEmpty());
}

void FunctionImplVoiceTest::sdkStartDuringPendingStop()
{
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    dispatcher->invokeFunction(KA_SdkVoice, KF_Start, QString());
    dispatcher->invokeFunction(KA_SdkVoice, KF_Stop, QString());
    dispatcher->invokeFunction(KA_SdkVoice, KF_Start, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::StopPending));
    clock.fire();
    dispatcher->invokeFunction(KA_SdkVoice, KF_Start, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
}

void FunctionImplVoiceTest::voiceTestMode()
{
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StepClock clock;
    dispatcher->setScheduler(clock.scheduler());
    Configurations::get()->appConfig.enableRawFileSave = false;

    // No dialog: not taken, nothing changes.
    QVERIFY(!RunEnv::isVoiceTestMode());
    QVERIFY(!dispatcher->handleVoiceTestMode(KF_Start));
    QVERIFY(dispatcher->workFlow().isNull());
    QVERIFY(!Configurations::get()->appConfig.enableRawFileSave);

    auto dialog = std::make_unique<VoiceTestDialog>();
    QCOMPARE(RunEnv::voiceTestDialog, dialog.get());
    FunctionEvents events;
    for (int cycle = 0; cycle < 3; ++cycle) {
        dispatcher->invokeFunction(KA_VoiceSearch, KF_Start, QString());
        dispatcher->invokeFunction(KA_VoiceSearch, KF_Start, QString()); // running: nothing
        QCOMPARE(m_engines.size(), cycle + 1);
        QCOMPARE(dialog->audioType(), int(RecordDeviceAdapter::FileDataType));
        QCOMPARE(dialog->asrEngine(), static_cast<IAsrEngine *>(m_engines.last().data()));
        dispatcher->invokeFunction(KA_VoiceSearch, KF_Stop, QString());
        QCOMPARE(dialog->stopCount(), cycle + 1);
        clock.fire();
        clock.fire();
    }
    // The user's setting is left as it was.
    QVERIFY(!Configurations::get()->appConfig.enableRawFileSave);
    QVERIFY(events.functions.isEmpty());
    // One result, one delivery.
    AsrResult result;
    result.text = QStringLiteral("once");
    emit m_engines.last()->handleResult(result);
    QCOMPARE(dialog->results(), QStringList{"once"});
    // Neither flag: taken, nothing done.
    QVERIFY(dispatcher->handleVoiceTestMode(KF_None));
    QCOMPARE(m_engines.size(), 3);
    dialog.reset();
    QVERIFY(!RunEnv::isVoiceTestMode());
}

// With the user's dumping off, only the voice test's run is dumped, owner-only; dictations before
// and after it leave no audio on disk.
void FunctionImplVoiceTest::voiceTestDumpsOnlyItsRun()
{
    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata");
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
    Configurations::get()->appConfig.enableRawFileSave = false;
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    const auto run = [&] {
        const int engines = m_engines.size();
        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        QTRY_COMPARE(m_engines.size(), engines + 1);
        QTRY_VERIFY(m_engines.last() && m_engines.last()->audioBytes > 0);
        dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
        QTRY_COMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
        QTRY_VERIFY(!AppHelper::rawDataFile(0) && !AppHelper::rawDataFile(1));
    };
    const auto contents = [&] {
        QMap<QString, QByteArray> files;
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                files.insert(info.fileName(), file.readAll());
        }
        return files;
    };

    run();
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());

    auto *dialog = new VoiceTestDialog;
    run();
    delete dialog;
    QVERIFY(!Configurations::get()->appConfig.enableRawFileSave);
    const QMap<QString, QByteArray> dumped = contents();
    QCOMPARE(dumped.size(), 2);
    QCOMPARE(dumped.keys().filter(QRegularExpression(QStringLiteral("\\.(sbc|pcm)$"))).size(), 2);
    QVERIFY(!dumped.value(dumped.keys().filter(QStringLiteral(".pcm")).value(0)).isEmpty());
    const QFileDevice::Permissions user =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files))
        QCOMPARE(info.permissions() & ~user, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Other audio: a dump of this run could not pass for the test's.
    writeTestFile(32000, 0x11);
    run();
    QCOMPARE(contents(), dumped);
}

void FunctionImplVoiceTest::voiceTestDialogClosedMidFlow()
{
    writeTestFile(320000);
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    auto *dialog = new VoiceTestDialog;
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QTRY_VERIFY(dialog->levelCount() > 0);
    delete dialog;
    QVERIFY(!RunEnv::voiceTestDialog);
    // Audio keeps flowing to the receiver; no level reaches the closed dialog.
    auto receiver = dispatcher->recordCallback()->recordStatus();
    QVERIFY(receiver);
    receiver->recordingVolume(30);
    QCoreApplication::processEvents();
    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    QTRY_COMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
}

// Windows opened and closed (frame and Close button) in turn while another thread keeps handing
// levels to the work-flow's receiver: no level reaches a destroyed window.
void FunctionImplVoiceTest::voiceTestDialogOpenedAndClosedUnderLevels()
{
    writeTestFile(320000);
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    std::atomic<bool> done{false};
    QMutex mutex;
    QSharedPointer<IRecordStatus> current;
    std::thread feeder([&] {
        while (!done) {
            QSharedPointer<IRecordStatus> receiver;
            {
                QMutexLocker lock(&mutex);
                receiver = current;
            }
            if (receiver)
                receiver->recordingVolume(60);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int cycle = 0; cycle < 6; ++cycle) {
        QPointer<VoiceTestDialog> dialog = new VoiceTestDialog;
        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        {
            QMutexLocker lock(&mutex);
            current = dispatcher->recordCallback()->recordStatus();
        }
        QTRY_VERIFY(dialog->levelCount() > 0);
        if (cycle % 2)
            dialog->close();
        else
            dialog->closeButton()->click();
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!RunEnv::voiceTestDialog);
        dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
        QTRY_COMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
    }
    done = true;
    feeder.join();
    QMutexLocker lock(&mutex);
    current.reset();
}

void FunctionImplVoiceTest::recordingSessionWidgets_data()
{
    QTest::addColumn<bool>("subtitle");
    QTest::addColumn<QString>("endTip");
    QTest::newRow("subtitle session") << true << "0|字幕结束!|2000";
    QTest::newRow("recording session") << false << "0|录音结束!|2000";
}

void FunctionImplVoiceTest::recordingSessionWidgets()
{
    QFETCH(bool, subtitle);
    QFETCH(QString, endTip);
    logIn(true);
    Device device;
    device.context->audioDevice = new FakeAudioDevice;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    TipSpy tips;
    const int bits = KF_Start | KF_VolumeUi | (subtitle ? KF_SubtitleUi : 0);
    dispatcher->invokeFunction(KA_SubtitleRecord, KelvarinFunctionFlags(bits), QString());

    QCOMPARE(tips.texts(), QStringList{"0|录音开始!|2000"});
    SubtitleWidget *bar = dispatcher->subtitleWidget();
    RecordVolumeDialog *volume = dispatcher->recordVolumeDialog();
    QCOMPARE(bar->isVisible(), subtitle);
    QVERIFY(bar->text().isEmpty() && bar->translatedText().isEmpty());
    QVERIFY(volume->isVisible());
    QCOMPARE(volume->parentWidget(), static_cast<QWidget *>(&window));
    emit dispatcher->audioRecordBL()->recording(nullptr, 40, QString());
    QCOMPARE(volume->levelCount(), 1);
    emit dispatcher->audioRecordBL()->text(QStringLiteral("字"));
    QCOMPARE(bar->text(), QStringLiteral("字"));

    dispatcher->invokeFunction(KA_SubtitleRecord, KF_Stop, QString());
    QCOMPARE(tips.texts().last(), endTip);
    QVERIFY(!bar->isVisible());
    QVERIFY(!volume->isVisible());
    emit dispatcher->audioRecordBL()->recording(nullptr, 40, QString());
    QCOMPARE(volume->levelCount(), 1);
    logIn(false);
}

void FunctionImplVoiceTest::recordingSourcesConnectedOnce()
{
    logIn(false);
    Device device;
    auto *audio = new FakeAudioDevice;
    device.context->audioDevice = audio;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    TipSpy tips;
    // Sources are connected before the login check, once however often requested.
    dispatcher->invokeFunction(KA_SubtitleRecord, KF_Start, QString());
    dispatcher->invokeFunction(KA_SubtitleRecord, KF_Stop, QString());
    QCOMPARE(tips.texts(), QStringList({"0|录音 功能请先登录!|2000", "0|录音 功能请先登录!|2000"}));
    QCOMPARE(audio->opens, 1);
    const QByteArray block(640, '\x10');
    emit audio->handleData(block.constData(), block.size());
    QCOMPARE(dispatcher->audioRecordBL()->receivedBytes(), qint64(block.size()));
}

void FunctionImplVoiceTest::recordChainConnectsOnce()
{
    Device device;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    dispatcher->createRecordingSession();
    dispatcher->createRecordingSession();
    dispatcher->createRecordChain();
    const QSharedPointer<RecordImp> imp = dispatcher->recordImp();
    dispatcher->createRecordChain();
    QCOMPARE(dispatcher->recordImp(), imp);
    QCOMPARE(dispatcher->recordNode()->handle(), imp.staticCast<IWorkHandle>());
    QCOMPARE(dispatcher->recordNode()->name, QStringLiteral("Node VoiceSearch"));
    dispatcher->createSubtitleWidget();
    emit imp->recordingVol(20);
    QCOMPARE(dispatcher->recordVolumeDialog()->levelCount(), 1);
    QSignalSpy subtitles(dispatcher->audioRecordBL(), &AudioRecordBL::text);
    emit imp->text(QStringLiteral("a"));
    QVERIFY(dispatcher->subtitleWidget()->text().isEmpty()); // queued
    QTRY_COMPARE(dispatcher->subtitleWidget()->text(), QStringLiteral("a"));
}

void FunctionImplVoiceTest::recordSavedOnGuiThread()
{
    Device device;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    dispatcher->createRecordingSession();
    dispatcher->createRecordChain();
    AppHelper::openRawDataFile(1, QStringLiteral("saved"));
    QVERIFY(AppHelper::rawDataFile(1));
    TipSpy tips;
    QSharedPointer<RecordImp> imp = dispatcher->recordImp();
    std::unique_ptr<QThread> reply(
        QThread::create([imp] { imp->reportSaved(QString(), QStringLiteral("d")); }));
    reply->start();
    QVERIFY(reply->wait(10000));
    QTRY_COMPARE(window.refreshThreads.size(), 1);
    QCOMPARE(window.refreshThreads.first(), QThread::currentThread());
    QVERIFY(!AppHelper::rawDataFile(1));
    QCOMPARE(tips.texts(), QStringList{"0||2000"});
}

void FunctionImplVoiceTest::hideRecordingWidgetsOnlyVisible()
{
    Device device;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    dispatcher->createRecordingSession();
    dispatcher->createSubtitleWidget();
    dispatcher->subtitle_showText(QStringLiteral("keep"));
    dispatcher->recordVolumeDialog()->show();
    dispatcher->hideRecordingWidgets();
    QVERIFY(!dispatcher->recordVolumeDialog()->isVisible());
    QCOMPARE(dispatcher->subtitleWidget()->text(), QStringLiteral("keep"));
}

void FunctionImplVoiceTest::meetingAssistant()
{
    Device device;
    device.ident->isRawdata = true; // no microphone check
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    Configurations::get()->appConfig.noNetworkModel = false;
    FunctionEvents events;
    dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
    SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
    QVERIFY(speaker);
    QCOMPARE(speaker->deviceNode(), dispatcher->workFlow());
    QVERIFY(speaker->asrNode() && speaker->asrNode() != dispatcher->asrNode()); // its own speech node
    QCOMPARE(dispatcher->recordDeviceAdapter()->type(), int(RecordDeviceAdapter::RawDataType));
    QVERIFY(AppHelper::rawDataFile(1));
    dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
    QCOMPARE(dispatcher->speakerFuncImpl(), speaker);
    QCOMPARE(speaker->requests(), QStringList({"Start Chat", "Stop Chat"}));
    QCOMPARE(events.functions, QStringList{StatUtil::functionName(KA_Chat)});
    Configurations::get()->appConfig.noNetworkModel = true;
}

void FunctionImplVoiceTest::recordingFlowShowsSubtitles()
{
    // The service answers the first audio frame with a final result.
    m_server->enqueue(FakeWsReply::text(R"({"recognizeText": "会议记录", "type": 1})"),
                      FakeWsServer::isBinary());
    Device device;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    dispatcher->invokeFunction(KA_Record, KelvarinFunctionFlags(KF_Start | KF_SubtitleUi | KF_VolumeUi),
                               QString());
    QCOMPARE(dispatcher->asrNode()->nextNodes(),
             QVector<QSharedPointer<IWorkNode>>{dispatcher->recordNode().staticCast<IWorkNode>()});
    QCOMPARE(dispatcher->recordCallback()->recordStatus(),
             dispatcher->recordImp().staticCast<IRecordStatus>());
    QVERIFY(dispatcher->subtitleWidget()->isVisible());
    // A recording takes the device's stream or the audio input; the captured audio enters here.
    QCOMPARE(dispatcher->recordDeviceAdapter()->type(), int(RecordDeviceAdapter::AudioType));
    QVERIFY(m_server->waitForConnections(1));
    QByteArray pcm(3200, '\0');
    for (int i = 0; i + 1 < pcm.size(); i += 2)
        pcm[i + 1] = static_cast<char>((i / 2) % 16 < 8 ? 0x20 : -0x20);
    dispatcher->recordCallback()->onRecordData(pcm);
    QTRY_COMPARE_WITH_TIMEOUT(dispatcher->subtitleWidget()->text(), QStringLiteral("会议记录"), 15000);
    QTRY_VERIFY(dispatcher->recordVolumeDialog()->levelCount() > 0);
    dispatcher->invokeFunction(KA_Record, KF_Stop, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!dispatcher->subtitleWidget()->isVisible(), 10000);
    QVERIFY(dispatcher->subtitleWidget()->text().isEmpty());
    QVERIFY(!dispatcher->recordVolumeDialog()->isVisible());
}

KELVARIN_TEST_MAIN(FunctionImplVoiceTest)
#include "tst_app_functionimpl_voice.moc"
