#include "FakeAsrEngine.h"
#include "FakeAudioDevice.h"
#include "FakeHttpServer.h"
#include "FakeObjectStorage.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/common/OssCloudHelper.h"
#include "logic/common/PendingSaves.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace KelvarinTest;

namespace {

const QByteArray kSavePath = "/api/editiorSaveRecord";
const QString kSecret = QStringLiteral("Kv3qZp8sT2mW9xLr4nBc6yHd1fGj0a");

QByteArray tone(int size, int amplitude)
{
    QByteArray pcm(size, '\0');
    for (int i = 0; i + 1 < size; i += 2) {
        const qint16 sample = qint16((i / 2) % 16 < 8 ? amplitude : -amplitude);
        pcm[i] = char(sample & 0xff);
        pcm[i + 1] = char((sample >> 8) & 0xff);
    }
    return pcm;
}

QByteArray saveAnswer(const QString &id)
{
    return QJsonDocument(
               QJsonObject{{"resp_code", "0"}, {"resp_msg", "ok"}, {"datas", QJsonObject{{"id", id}}}})
        .toJson(QJsonDocument::Compact);
}

struct Tips
{
    Tips() : spy(flushed(), &Toast::tipRequested) {}
    static Toast *flushed()
    {
        QCoreApplication::sendPostedEvents(Toast::instance(), QEvent::MetaCall);
        return Toast::instance();
    }
    QStringList texts()
    {
        QCoreApplication::sendPostedEvents(Toast::instance(), QEvent::MetaCall);
        QStringList list;
        for (const QList<QVariant> &tip : spy)
            list << tip.at(1).toString();
        return list;
    }
    QSignalSpy spy;
};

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

QStringList wavFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.wav")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TestAudioRecordBL : public QObject
{
    Q_OBJECT

    QTemporaryDir m_records;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<FakeObjectStorage> m_storage;
    PointerSetting m_setting;
    std::unique_ptr<DeviceContext> m_context;
    QPointer<FakeAudioDevice> m_device;
    QPointer<FakeAsrEngine> m_engine;
    bool m_makeEngine = true;

    // A keeper on the device with its sources connected.
    std::unique_ptr<AudioRecordBL> keeper()
    {
        auto bl = std::make_unique<AudioRecordBL>();
        bl->setContext(m_context.get());
        bl->connectSources();
        return bl;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_records.isValid());
        IAsrEngine::registerMetaTypes();
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->isListening());
        AppConfig &config = Configurations::get()->appConfig;
        config.apiScheme = QStringLiteral("http");
        config.appServer = QStringLiteral("127.0.0.1:%1").arg(m_server->port());
        Configurations::get()->setValue(QStringLiteral("/Setting/AccountServer"),
                                        QStringLiteral("127.0.0.1:%1").arg(m_server->port()));
        config.defaultRecordPath = m_records.path();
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
        AudioRecordBL::setRecogniserMaker([this](DeviceContext *) -> IAsrEngine * {
            if (!m_makeEngine)
                return nullptr;
            m_engine = new FakeAsrEngine(QStringLiteral("ws://127.0.0.1:9/asr"));
            return m_engine.data();
        });
    }

    void init()
    {
        m_makeEngine = true;
        m_server->reset();
        m_server->setDefaultReply(kSavePath, FakeHttpReply::json(saveAnswer(QStringLiteral("srv-9"))));
        m_context = std::make_unique<DeviceContext>();
        m_context->setting = &m_setting;
        m_device = new FakeAudioDevice(AppHelper::GetAppDataPath() + QStringLiteral("/cache.pcm"), nullptr);
        m_context->audioDevice = m_device;
        for (const QString &f : wavFiles(m_records.path()))
            QFile::remove(f);
        logIn(true);
    }

    void cleanup()
    {
        // The context deletes the device it holds.
        if (m_context->audioDevice != m_device)
            delete m_device.data();
        m_context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void noAudioDevice()
    {
        m_context->audioDevice = nullptr;
        auto bl = keeper();
        QSignalSpy started(bl.get(), &AudioRecordBL::startRecord);
        Tips tips;
        bl->start(QStringLiteral("temp"), true, true, false);
        QCOMPARE(tips.texts(), QStringList{QStringLiteral("没有设备或者设备没有准备好!")});
        QVERIFY(!bl->currentRecord);
        QCOMPARE(started.count(), 0);
    }

    // The recogniser is made before the sources connect; none made gives a tip and still records.
    void recogniser()
    {
        {
            auto bl = keeper();
            QVERIFY(m_engine);
            QCOMPARE(bl->recogniser(), m_engine.data());
            QCOMPARE(m_engine->calls.first(), QStringLiteral("init"));
        }
        QVERIFY(!m_engine); // deleted with the keeper
        m_makeEngine = false;
        Tips tips;
        auto bl = keeper();
        QVERIFY(!bl->recogniser());
        QCOMPARE(tips.texts(), QStringList{QStringLiteral("识别模块创建失败，请检查语言是否设置正确!")});
        bl->start(QStringLiteral("temp"), true, true, false);
        m_device->feed(tone(3200, 2000));
        bl->stopAndSave({});
    }

    void levels()
    {
        auto bl = keeper();
        QSignalSpy levels(bl.get(), &AudioRecordBL::recording);
        bl->start(QStringLiteral("temp"), true, false, false);
        m_device->feed(QByteArray(3200, '\0'));
        m_device->feed(tone(3200, 2)); // 20·log10(2) = 6.02
        m_device->feed(tone(3200, 1));
        QCOMPARE(levels.count(), 3);
        QCOMPARE(levels.at(0).at(1).toInt(), 0);
        QCOMPARE(levels.at(1).at(1).toInt(), 6);
        QCOMPARE(m_engine->audioBytes, qint64(3200));
    }

    void stopWithoutStart_data()
    {
        QTest::addColumn<bool>("subtitle");
        QTest::addColumn<QString>("tip");
        QTest::newRow("subtitle") << true << "字幕在软件打开前已经开始, 请再次点击开始字幕";
        QTest::newRow("recording") << false << "录音在软件打开前已经开始, 请再次点击开始录音";
    }

    void stopWithoutStart()
    {
        QFETCH(bool, subtitle);
        QFETCH(QString, tip);
        auto bl = keeper();
        bl->start(QStringLiteral("temp"), true, false, subtitle);
        m_device->feed(tone(64000, 2000));
        bl->stopAndSave({});
        QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount() == 1; }, 30000));
        Tips tips;
        QSignalSpy finish(bl.get(), &AudioRecordBL::SaveRecord_Finish);
        QString done = QStringLiteral("unset");
        bl->stopAndSave([&](const QString &message) { done = message; });
        QCOMPARE(tips.texts(), QStringList{tip});
        QCOMPARE(done, tip);
        QCOMPARE(finish.count(), 0);
    }

    void finishKinds()
    {
        auto bl = keeper();
        QStringList asked;
        bl->setTranslator([&](const QString &text, const QString &from, const QString &to,
                              const TranslationClient::TranslateCallback &callback) {
            asked << from + QLatin1Char('>') + to;
            callback(text.toUpper(), text == QLatin1String("x") ? 1 : 0, QString(), QString());
        });
        QSignalSpy shown(bl.get(), &AudioRecordBL::translatedText);
        bl->start(QStringLiteral("temp"), true, true, true);
        const struct
        {
            const char *text;
            int kind;
        } steps[] = {{"a", 0}, {"x", 0}, {"b", 0}, {"c", 1}};
        for (const auto &step : steps) {
            AsrResult r;
            r.text = r.finishText = QString::fromLatin1(step.text);
            r.isCorrectFinish = true;
            r.isFinish = step.kind;
            bl->asrModule_result(r);
        }
        QStringList texts;
        for (const auto &args : shown)
            texts << args.at(0).toString();
        QCOMPARE(texts, (QStringList{"A", "AB", "ABC"}));
        QCOMPARE(bl->committedTranslation(), QStringLiteral(" ABC"));
        QCOMPARE(bl->currentTranslation(), QString());
        QCOMPARE(asked.first(), QStringLiteral("cn>en"));
    }

    // Recognised and translated sentences of every finish kind reach the subtitles and no log line.
    void sentencesStayOutOfTheLog()
    {
        const QString said = KelvarinTest::LogMarkers::sentence();
        const QString translated = KelvarinTest::LogMarkers::translation();
        auto bl = keeper();
        bl->setTranslator([&](const QString &, const QString &, const QString &,
                              const TranslationClient::TranslateCallback &callback) {
            callback(translated, 0, QString(), QString());
        });
        QSignalSpy texts(bl.get(), &AudioRecordBL::text);
        QSignalSpy shown(bl.get(), &AudioRecordBL::translatedText);
        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        bl->start(QStringLiteral("temp"), true, true, true);
        for (int kind : {0, 1, 2}) {
            AsrResult interim;
            interim.text = said.left(4);
            bl->asrModule_result(interim);
            AsrResult r;
            r.text = r.finishText = said;
            r.isCorrectFinish = true;
            r.isFinish = kind;
            bl->asrModule_result(r);
        }
        QCOMPARE(texts.count(), 6);
        QCOMPARE(shown.count(), 3);
        const QStringList leaked = KelvarinTest::LogMarkers::leaks(log) + log.linesWith(said.left(4));
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
        QVERIFY(!log.linesWith(QStringLiteral("[Translate] show:")).isEmpty());
    }

    // A refused server record is logged without the recording's words the reply carries back.
    void refusedSaveLogsNoWords_data()
    {
        QTest::addColumn<QByteArray>("reply");
        const QByteArray words = KelvarinTest::LogMarkers::sentence().toUtf8();
        QTest::newRow("data") << QByteArray(R"({"rc":"1","msg":"refused","data":")" + words + R"("})");
        QTest::newRow("datas") << QByteArray(R"({"resp_code":"1","resp_msg":"refused","datas":{"content":")" +
                                             words + R"("}})");
    }

    void refusedSaveLogsNoWords()
    {
        QFETCH(QByteArray, reply);
        m_server->setDefaultReply(kSavePath, FakeHttpReply::json(reply));
        auto bl = keeper();
        bl->start(QStringLiteral("temp"), true, false, false);
        logIn(true);
        m_device->feed(tone(64000, 2000));
        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        QString done = QStringLiteral("unset");
        bl->stopAndSave([&](const QString &m) { done = m; });
        QVERIFY(QTest::qWaitFor([&] { return done != QLatin1String("unset"); }, 30000));
        QCOMPARE(done, QStringLiteral("录音记录保存失败"));
        QCOMPARE(log.linesWith(QStringLiteral("录音记录上传服务器端失败")).size(), 1);
        const QStringList leaked = KelvarinTest::LogMarkers::leaks(log);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    }

    // The save: WAV, upload, server record; the outcome by case.
    void save_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("serverOk");
        QTest::newRow("saved") << 64000 << true << 1 << "" << true;
        QTest::newRow("server refused") << 64000 << true << 1 << "录音记录保存失败" << false;
        QTest::newRow("duration 0 keeps the WAV")
            << 16000 << true << 0 << "录音时长为0, 录音记录无效" << true;
        QTest::newRow("no login keeps the WAV")
            << 64000 << false << 0 << "用户未登录或者登录状态不对!" << true;
    }

    void save()
    {
        QFETCH(int, bytes);
        QFETCH(bool, loggedIn);
        QFETCH(int, requests);
        QFETCH(QString, message);
        QFETCH(bool, serverOk);
        if (!serverOk)
            m_server->setDefaultReply(kSavePath, FakeHttpReply::json("{}", 500));
        auto bl = keeper();
        QSignalSpy finish(bl.get(), &AudioRecordBL::SaveRecord_Finish);
        bl->start(QStringLiteral("temp"), true, false, false);
        logIn(loggedIn);
        m_engine->setContent(QStringLiteral("hello"));
        m_device->feed(tone(bytes, 2000));
        QString done = QStringLiteral("unset");
        bl->stopAndSave([&](const QString &m) { done = m; });
        QVERIFY(!bl->currentRecord);
        QVERIFY(QTest::qWaitFor([&] { return done != QLatin1String("unset"); }, 30000));
        QCOMPARE(done, message);
        const QStringList wavs = wavFiles(m_records.path());
        QCOMPARE(wavs.size(), 1);
        QCOMPARE(QFileInfo(wavs.first()).size(), qint64(44 + bytes));
        // The WAV holds the audio: no raw copy stays.
        QVERIFY(!QFileInfo::exists(m_device->pcmFilePath()));
        QCOMPARE(m_server->requestCount(), requests);
        // Every save that reached the server reports once, code 0 only when it was kept.
        QCOMPARE(finish.count(),
                 requests ? 1 : int(message != QStringLiteral("用户未登录或者登录状态不对!")));
        if (!finish.isEmpty())
            QCOMPARE(finish.first().at(1).toInt(), message.isEmpty() ? 0 : 1);
        if (!requests)
            return;
        const QJsonObject sent = QJsonDocument::fromJson(m_server->lastRequest().body).object();
        const QString name = QFileInfo(wavs.first()).fileName();
        QCOMPARE(sent.value("content").toString(), QStringLiteral("hello"));
        QCOMPARE(sent.value("duration").toString(), QStringLiteral("2"));
        QCOMPARE(sent.value("filename").toString(), name);
        QCOMPARE(sent.value("attr1").toString(), QStringLiteral("https://audio.oss.example/") +
                                                     QString::fromUtf8(QUrl::toPercentEncoding(name)));
        QVERIFY(m_storage->objects.contains(name));
    }

    // The caches a killed run left become session WAVs at the next start-up; an empty one goes.
    void leftCachesAtStartUp()
    {
        QTemporaryDir caches;
        QFile left(caches.filePath(QStringLiteral("temp.pcm")));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write(tone(64000, 2000));
        left.close();
        QFile empty(caches.filePath(QStringLiteral("other.pcm")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        const QString folder = m_records.filePath(QStringLiteral("recovered"));
        AudioRecordBL::recoverSessionCaches(caches.path(), folder, QStringLiteral("AABB"));
        const QStringList wavs = wavFiles(folder);
        QCOMPARE(wavs.size(), 1);
        QCOMPARE(QFileInfo(wavs.first()).size(), qint64(44 + 64000));
        QVERIFY(QFileInfo(wavs.first()).fileName().startsWith(QStringLiteral("AABB ")));
        QCOMPARE(QDir(caches.path()).entryList(QDir::Files), QStringList());
    }

    // Two sessions saved in the same second: the second WAV takes the next free name, its object
    // and server record follow it.
    void sameSecond()
    {
        auto bl = keeper();
        bl->setClock([] { return QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7)); });
        const QList<int> sizes{64000, 96000};
        for (int bytes : sizes) {
            bl->start(QStringLiteral("temp"), true, false, false);
            m_engine->setContent(QString::number(bytes));
            m_device->feed(tone(bytes, 2000));
            QString done = QStringLiteral("unset");
            bl->stopAndSave([&](const QString &m) { done = m; });
            QVERIFY(QTest::qWaitFor([&] { return done != QLatin1String("unset"); }, 30000));
            QCOMPARE(done, QString());
        }
        const QString mac = AppHelper::getMacAddress().remove(QLatin1Char(':'));
        const QStringList names{mac + " 20250303090507.wav", mac + " 20250303090507-2.wav"};
        QCOMPARE(m_server->requestCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const QString path = m_records.path() + "/2025-03/" + names.at(i);
            QCOMPARE(QFileInfo(path).size(), qint64(44 + sizes.at(i)));
            const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().at(i).body).object();
            QCOMPARE(sent.value("content").toString(), QString::number(sizes.at(i)));
            QCOMPARE(sent.value("filename").toString(), names.at(i));
            QCOMPARE(sent.value("filepath").toString(), "/2025-03/" + names.at(i));
            QCOMPARE(sent.value("attr1").toString(),
                     QStringLiteral("https://audio.oss.example/") +
                         QString::fromUtf8(QUrl::toPercentEncoding(names.at(i))));
            QFile wav(path);
            QVERIFY(wav.open(QIODevice::ReadOnly));
            QCOMPARE(m_storage->objects.value(names.at(i)), wav.readAll());
        }
    }

    // An open session whose device goes (closeAllFunctions, then the context's deletion with the
    // dispatcher and its keeper) or whose program quits (the quit sequence, the device in
    // RunEnv::devices) keeps its WAV; the storage's held answer released, its server record is
    // sent with the link.
    void sessionOutlivesItsKeeper_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("unplug") << false;
        QTest::newRow("quit") << true;
    }

    void sessionOutlivesItsKeeper()
    {
        QFETCH(bool, quit);
        m_storage->objects.clear();
        m_storage->holdStoredAnswers = 1;
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        int bytes = 64000;
        if (quit) {
            peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_quit_while_saving"),
                       {QCoreApplication::applicationName(), m_records.path(),
                        QStringLiteral("127.0.0.1:%1").arg(m_server->port()), QStringLiteral("120000"),
                        QStringLiteral("session")});
            QVERIFY(peer.waitForStarted(10000));
        } else {
            auto *dispatcher = new FunctionImpl(nullptr, m_context.get());
            dispatcher->invokeFunction(KA_SubtitleRecord, KF_Start, QString());
            QVERIFY(dispatcher->audioRecordBL()->currentRecord);
            m_device->feed(tone(bytes, 2000));
            dispatcher->closeAllFunctions();
            // The context deletes the dispatcher, its keeper and the audio device at once.
            m_context = std::make_unique<DeviceContext>();
            QVERIFY(!m_device);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_storage->objects.size(), 1, 60000);
        const QString name = m_storage->objects.keys().first();
        QCOMPARE(m_server->requestCount(), 0);
        m_storage->server().releaseHeld();
        m_storage->holdStoredAnswers = 0;
        if (quit) {
            QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 120000);
            const QString out = QString::fromUtf8(peer.readAllStandardOutput());
            QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
            QVERIFY2(peer.exitCode() == 0 && out.contains(QStringLiteral("ended 0")), qPrintable(out));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), 1, 60000);
        QCOMPARE(m_server->lastRequest().path, kSavePath);
        const QJsonObject sent = QJsonDocument::fromJson(m_server->lastRequest().body).object();
        QCOMPARE(sent.value("filename").toString(), name);
        QCOMPARE(sent.value("attr1").toString(), QStringLiteral("https://audio.oss.example/") +
                                                     QString::fromUtf8(QUrl::toPercentEncoding(name)));
        const QStringList wavs = wavFiles(m_records.path());
        QCOMPARE(wavs.size(), 1);
        QCOMPARE(QFileInfo(wavs.first()).fileName(), name);
        QCOMPARE(QFileInfo(wavs.first()).size(), qint64(44 + bytes));
        QFile wav(wavs.first());
        QVERIFY(wav.open(QIODevice::ReadOnly));
        QCOMPARE(m_storage->objects.value(name), wav.readAll());
        QTRY_COMPARE_WITH_TIMEOUT(PendingSaves::running(), 0, 30000);
    }

    // A new start while the server's answer is pending leaves that save its own record.
    void newStartDuringSave()
    {
        FakeHttpReply held = FakeHttpReply::json(saveAnswer(QStringLiteral("srv-1")));
        held.hold = true;
        m_server->enqueue(kSavePath, held);
        auto bl = keeper();
        QStringList finished;
        connect(bl.get(), &AudioRecordBL::SaveRecord_Finish, this,
                [&](AudioRecordVO *record, int code, QString) {
                    finished << QStringLiteral("%1 %2").arg(code).arg(record->content);
                });
        bl->start(QStringLiteral("temp"), true, false, false);
        m_engine->setContent(QStringLiteral("first"));
        m_device->feed(tone(64000, 2000));
        bl->stopAndSave({});
        QVERIFY(m_server->waitForRequests(1, 30000));
        bl->start(QStringLiteral("temp"), true, false, false);
        m_server->releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
        QCOMPARE(finished, QStringList{QStringLiteral("0 first")});
        QVERIFY(bl->currentRecord);
    }
};

KELVARIN_TEST_MAIN(TestAudioRecordBL)

#include "tst_app_audiorecordbl.moc"
