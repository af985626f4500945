#include "AudioTestSupport.h"
#include "FakeAsrEngine.h"
#include "FakeHidDevice.h"
#include "FakeHttpServer.h"
#include "FakeMainWindow.h"
#include "FakeObjectStorage.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "PulseAudioServer.h"
#include "RecordDatabase.h"
#include "RunEnv.h"
#include "ScheduledSteps.h"
#include "SpeechCatalogue.h"
#include "SpeechTestDevice.h"
#include "TestMain.h"
#include "TipSpy.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/MicrophoneNames.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/FloatBall.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/MeetingHelper.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "logic/common/HidHelper.h"
#include "logic/common/OssCloudHelper.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QtEndian>

#include <csignal>
#include <sys/types.h>

using namespace KelvarinTest;

namespace {

QByteArray samples(const QVector<qint16> &values)
{
    QByteArray bytes(values.size() * 2, '\0');
    for (int i = 0; i < values.size(); ++i)
        qToLittleEndian<qint16>(values.at(i), bytes.data() + 2 * i);
    return bytes;
}

QVector<qint16> toSamples(const QByteArray &bytes)
{
    QVector<qint16> values;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        values << qFromLittleEndian<qint16>(bytes.constData() + i);
    return values;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Device : SpeechTestDevice
{
    // The device's own stream: no microphone check.
    Device() : SpeechTestDevice(QStringLiteral("dev-m"), true) { setting.chat_enable = false; }
};

QVariant rowValue(qint64 createTime, const char *column)
{
    const RecordDataVO row = QxDbClient::getInstance()->fetchByCreateTime(createTime);
    const QString name = QString::fromLatin1(column);
    if (name == "status")
        return row.status;
    if (name == "code")
        return row.code;
    if (name == "title")
        return row.title;
    if (name == "ossPath")
        return row.ossPath;
    if (name == "content")
        return row.content;
    if (name == "duration")
        return row.duration;
    if (name == "filePath")
        return row.filePath;
    return qint64(row.id);
}

qint64 insertRunningRow(qint64 createTime)
{
    RecordDataVO record;
    record.createTime = createTime;
    record.title = QStringLiteral("t");
    record.status = 1;
    QxDbClient::getInstance()->insertRecord(record);
    return record.createTime;
}

const QByteArray kRecordPath = "/api/api-product/irecordShare/editiorSaveRecord";

} // namespace

class TestSpeakerFuncImpl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Configurations::get()->load();
        DeviceEnums::registerMetaTypes();
        DeviceContext::registerMetaTypes();
        IAsrEngine::registerMetaTypes();
        QVERIFY(m_api.isListening());
        QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
        Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_api.port()));
        QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata"));
        QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config"));
        QSettings file(OssCloudHelper::Settings::filePath(), QSettings::IniFormat);
        file.beginGroup(QStringLiteral("ObjectStorage"));
        file.setValue(QStringLiteral("Endpoint"), m_storage.endpoint());
        file.setValue(QStringLiteral("AccessKeyId"), QStringLiteral("ak"));
        file.setValue(QStringLiteral("AccessKeySecret"), QStringLiteral("sk"));
        file.setValue(QStringLiteral("Bucket"), m_storage.bucket());
        file.setValue(QStringLiteral("BaseUrl"), QStringLiteral("https://cdn.example.test"));
        file.setValue(QStringLiteral("TimeoutMs"), 10000);
        file.sync();
        // A meeting an earlier run left unfinished, before any assistant exists.
        m_olderRow = insertRunningRow(1400000000);
        // Qt Multimedia binds to the sound server it finds on first use: it starts first.
        if (PulseAudioServer::available() && soxAvailable()) {
            qunsetenv("PULSE_SERVER");
            if (m_pulse.start()) {
                m_micFifo = m_pulse.loadPipeSource(QStringLiteral("meetmic"));
                m_sound = !m_micFifo.isEmpty() && OsHelperWin::getInstance()->getAudioInputDevices().contains(
                                                      QStringLiteral("meetmic"));
            }
        }
    }

    void init()
    {
        m_api.reset();
        m_storage.objects.clear();
        m_folder = std::make_unique<QTemporaryDir>();
        Configurations::get()->appConfig.defaultRecordPath = m_folder->path() + QStringLiteral("/record");
    }

    void cleanupTestCase()
    {
        if (m_micTone) {
            m_micTone->kill();
            m_micTone->waitForFinished();
        }
        m_pulse.stop();
    }

    void cleanup()
    {
        FunctionImpl::setAsrEngineMaker({});
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Interleaving: both sides while both have samples, the longer side's tail on both channels.
    void mixTable_data()
    {
        QTest::addColumn<QVector<qint16>>("mic");
        QTest::addColumn<QVector<qint16>>("speaker");
        QTest::addColumn<QVector<qint16>>("stereo");
        QTest::newRow("3 and 5 samples") << QVector<qint16>{1, 2, 3} << QVector<qint16>{-1, -2, -3, -4, -5}
                                         << QVector<qint16>{1, -1, 2, -2, 3, -3, -4, -4, -5, -5};
        QTest::newRow("microphone only")
            << QVector<qint16>{7, -8, 9} << QVector<qint16>{} << QVector<qint16>{7, 7, -8, -8, 9, 9};
        QTest::newRow("longer microphone")
            << QVector<qint16>{1, 2, 3} << QVector<qint16>{-1} << QVector<qint16>{1, -1, 2, 2, 3, 3};
        QTest::newRow("nothing") << QVector<qint16>{} << QVector<qint16>{} << QVector<qint16>{};
    }

    void mixTable()
    {
        QFETCH(QVector<qint16>, mic);
        QFETCH(QVector<qint16>, speaker);
        QFETCH(QVector<qint16>, stereo);
        const QString micPath =
            writeFile(m_folder->filePath("mic.part"), samples(mic) + "x"); // odd byte ignored
        const QString spkPath =
            speaker.isEmpty() ? QString() : writeFile(m_folder->filePath("spk.part"), samples(speaker));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QCOMPARE(SpeakerFuncImpl::mixPcmFiles(micPath, spkPath, out), qint64(stereo.size() / 2));
        QCOMPARE(toSamples(out.data()), stereo);
    }

    // A WAV shorter than a second ends the save with a tip; 16000 frames make one second. The
    // chunked mix keeps the order across chunk borders.
    void durationEdge_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("seconds");
        QTest::newRow("15999 frames") << 15999 << false << 0;
        QTest::newRow("16000 frames") << 16000 << true << 1;
        QTest::newRow("40000 frames") << 40000 << true << 2;
    }

    void durationEdge()
    {
        QFETCH(int, frames);
        QFETCH(bool, ok);
        QFETCH(int, seconds);
        QVector<qint16> mic(frames);
        QVector<qint16> spk(frames);
        for (int i = 0; i < frames; ++i) {
            mic[i] = qint16(i % 30000);
            spk[i] = qint16(-(i % 30000));
        }
        MeetingSave save = saveOf(writeFile(m_folder->filePath("m.part"), samples(mic)),
                                  writeFile(m_folder->filePath("s.part"), samples(spk)));
        TipSpy tips;
        LogCapture log;
        QString wav;
        int duration = -1;
        QCOMPARE(SpeakerFuncImpl::mix2PcmsToStereo(save, wav, duration), ok);
        QCOMPARE(duration, seconds);
        const QByteArray bytes = readFile(wav);
        QCOMPARE(bytes.size(), 44 + frames * 4);
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 22), quint16(2));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24), quint32(16000));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 28), quint32(64000));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(frames * 4));
        const QVector<qint16> data = toSamples(bytes.mid(44));
        QCOMPARE(data.at(2 * (frames - 1)), mic.last());
        QCOMPARE(data.at(2 * (frames - 1) + 1), spk.last());
        QVERIFY(wav.startsWith(m_folder->path() + "/record/" + QDate::currentDate().toString("yyyy-MM") +
                               "/AABB_"));
        if (!ok) {
            QCOMPARE(tips.messages(), QStringList{QStringLiteral("录音时长为0, 录音记录无效")});
            QCOMPARE(
                log.linesAt(QsLogging::WarnLevel, QStringLiteral("录音时长为0, 不再上传录音记录!")).size(),
                1);
        } else {
            QVERIFY(tips.messages().isEmpty());
        }
    }

    void titles_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("title");
        QTest::newRow("31 December") << QDate(2025, 12, 31) << QStringLiteral("12月31日的会议");
        QTest::newRow("1 January") << QDate(2026, 1, 1) << QStringLiteral("1月1日的会议");
    }

    void titles()
    {
        QFETCH(QDate, date);
        QFETCH(QString, title);
        QCOMPARE(SpeakerFuncImpl::meetingTitle(date), title);
    }

    // The chat list: both sides merged by time, compact JSON, one line end; an empty list is "[]".
    void chatList()
    {
        MeetingSave save = saveOf(QString(), QString());
        save.speakerChats = {ChatInfo{"Others", 100, "o", ""}};
        save.recordChats = {ChatInfo{"Me", 90, "m", ""}};
        QString json;
        QVERIFY(SpeakerFuncImpl::saveAllChatList(save, json));
        QCOMPARE(json, QStringLiteral(R"([{"role":"Me","text":"m","time":90,"tran":""},)"
                                      R"({"role":"Others","text":"o","time":100,"tran":""}])"));
        const QString folder = m_folder->path() + "/record/" + QDate::currentDate().toString("yyyy-MM");
        const QStringList files = QDir(folder).entryList({"AABB_*.json"});
        QCOMPARE(files.size(), 1);
        QCOMPARE(readFile(folder + "/" + files.first()), json.toUtf8() + "\n");

        save.speakerChats.clear();
        save.recordChats.clear();
        QVERIFY(SpeakerFuncImpl::saveAllChatList(save, json));
        QCOMPARE(json, QStringLiteral("[]"));
    }

    // The save's failure table: what is logged and shown, and whether the record goes out.
    void saveFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("recordSent");
        QTest::addColumn<int>("status"); // the row's status afterwards
        QTest::newRow("chat list does not open") << "chat"
                                                 << " Failed to open file "
                                                 << "提交成功!" << true << 2;
        QTest::newRow("stereo PCM does not open") << "raw"
                                                  << "Fail to write raw file for testing"
                                                  << "" << false << 1;
        QTest::newRow("WAV not written") << "wav"
                                         << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等"
                                         << "生成音频文件失败" << false << 1;
        QTest::newRow("object storage refuses") << "oss"
                                                << "上传云端失败。"
                                                << "提交成功!" << true << 2;
        QTest::newRow("server refuses") << "server"
                                        << "录音记录上传服务器端失败"
                                        << "录音记录保存失败" << true << 2;
    }

    void saveFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, logLine);
        QFETCH(QString, tip);
        QFETCH(bool, recordSent);
        QFETCH(int, status);
        QVector<qint16> pcm(20000, 1000);
        MeetingSave save = saveOf(writeFile(m_folder->filePath("m.part"), samples(pcm)), QString());
        save.createTime = insertRunningRow(m_nextRow += 10);
        save.recordChats = {ChatInfo{"Me", 5, "m", ""}};
        const QString month = m_folder->path() + "/record/" + QDate::currentDate().toString("yyyy-MM");
        QDir().mkpath(month);
        const QDateTime now = QDateTime::currentDateTime();
        // Folders in the way of the files named in the next seconds.
        for (int s = 0; s < 8; ++s) {
            const QString stamp = now.addSecs(s).toString("yyyyMMddhhmmss");
            if (fault == "chat")
                QDir().mkpath(month + "/AABB_" + stamp + ".json");
            if (fault == "wav")
                QDir().mkpath(month + "/AABB_" + stamp + ".wav");
        }
        if (fault == "raw")
            save.rawFolder = writeFile(m_folder->filePath("notAFolder"), "x") + "/rawdata";
        // A refusal that carries secrets and the meeting's words.
        const QJsonObject refusal{
            {"rc", "1"}, {"msg", LogMarkers::secretsText()}, {"data", LogMarkers::sentence()}};
        m_api.setDefaultReply(kRecordPath,
                              fault == "server"
                                  ? FakeHttpReply::json(QJsonDocument(refusal).toJson())
                                  : FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"77"}})"));
        // A wrong secret: the storage refuses the signature.
        setStorageSecret(fault == "oss" ? QStringLiteral("wrong") : QStringLiteral("sk"));

        TipSpy tips;
        LogCapture log(QsLogging::DebugLevel);
        auto *thread = new SaveThread(save, nullptr);
        QSignalSpy finished(thread, &QThread::finished);
        thread->start();
        QVERIFY(finished.wait(30000) || finished.size() == 1);
        setStorageSecret(QStringLiteral("sk"));
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(save.createTime, "status").toInt(), status, 15000);
        QCOMPARE(m_api.requestCount(), recordSent ? 1 : 0);
        QVERIFY2(!log.linesWith(logLine).isEmpty(), qPrintable(logLine));
        const QStringList leaked = LogMarkers::leaks(log);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
        if (tip.isEmpty())
            QVERIFY(tips.messages().isEmpty());
        else
            QTRY_VERIFY_WITH_TIMEOUT(tips.messages().contains(tip), 5000);
        if (fault == "chat" || fault == "server" || fault == "oss") {
            const QJsonObject body = QJsonDocument::fromJson(m_api.lastRequest().body).object();
            QCOMPARE(body.value("content").toString(),
                     QStringLiteral(R"([{"role":"Me","text":"m","time":5,"tran":""}])"));
            QCOMPARE(rowValue(save.createTime, "content").toString(), body.value("content").toString());
            QCOMPARE(rowValue(save.createTime, "code").toString(),
                     fault == "server" ? QString() : QStringLiteral("77"));
            QCOMPARE(body.value("attr1").toString().isEmpty(), fault == "oss");
            QCOMPARE(rowValue(save.createTime, "ossPath").toString().isEmpty(), fault == "oss");
        }
    }

    // Each answer completes its own save's row and wakes its own thread, also when a later
    // meeting's save has started meanwhile.
    void answersReachTheirOwnSave()
    {
        QVector<qint16> pcm(16000, 500);
        MeetingSave first = saveOf(writeFile(m_folder->filePath("a.part"), samples(pcm)), QString());
        MeetingSave second = saveOf(writeFile(m_folder->filePath("b.part"), samples(pcm + pcm)), QString());
        first.createTime = insertRunningRow(1500000100);
        second.createTime = insertRunningRow(1500000200);
        m_api.enqueue(kRecordPath,
                      FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"first"}})").withDelay(1500));
        m_api.enqueue(kRecordPath, FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"second"}})"));
        auto *a = new SaveThread(first, nullptr);
        QSignalSpy aDone(a, &QThread::finished);
        a->start();
        QVERIFY(m_api.waitForRequests(1));
        auto *b = new SaveThread(second, nullptr);
        QSignalSpy bDone(b, &QThread::finished);
        b->start();
        QTRY_COMPARE_WITH_TIMEOUT(bDone.size() + aDone.size(), 2, 20000);
        QCOMPARE(rowValue(first.createTime, "code").toString(), QStringLiteral("first"));
        QCOMPARE(rowValue(second.createTime, "code").toString(), QStringLiteral("second"));
        QCOMPARE(rowValue(first.createTime, "duration").toString(), QStringLiteral("1"));
        QCOMPARE(rowValue(second.createTime, "duration").toString(), QStringLiteral("2"));
    }

    // Two meetings whose files are named in the same second: no file replaces another; each row
    // names its own WAV and object and holds its own chat list, each in its own file.
    void sameSecond()
    {
        // The stereo PCMs stay for the raw-file debugging: their names are checked too.
        Configurations::get()->appConfig.enableRawFileSave = true;
        const QDateTime naming(QDate(2025, 3, 3), QTime(9, 5, 7));
        m_api.setDefaultReply(kRecordPath, FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"5"}})"));
        const QString raw = m_folder->path() + QStringLiteral("/rawdata");
        QVERIFY(QDir().mkpath(raw));
        QList<MeetingSave> saves;
        for (int seconds : {1, 2}) {
            const QString part = m_folder->filePath(QStringLiteral("mic%1.part").arg(seconds));
            MeetingSave save =
                saveOf(writeFile(part, samples(QVector<qint16>(16000 * seconds, 500))), QString());
            save.createTime = insertRunningRow(m_nextRow += 10);
            save.recordChats = {ChatInfo{"Me", 5, QString::number(seconds), ""}};
            save.rawFolder = raw;
            save.namingTime = naming;
            saves << save;
            auto *thread = new SaveThread(save, nullptr);
            QSignalSpy done(thread, &QThread::finished);
            thread->start();
            QVERIFY(done.wait(30000));
            QTRY_COMPARE_WITH_TIMEOUT(rowValue(save.createTime, "status").toInt(), 2, 15000);
        }
        const QString month = m_folder->path() + QStringLiteral("/record/2025-03/");
        const QStringList stems{"AABB_20250303090507", "AABB_20250303090507-2"};
        for (int i = 0; i < 2; ++i) {
            const qint64 row = saves.at(i).createTime;
            const QString wav = month + stems.at(i) + ".wav";
            QCOMPARE(rowValue(row, "filePath").toString(), wav);
            QCOMPARE(rowValue(row, "duration").toString(), QString::number(i + 1));
            QCOMPARE(readFile(wav).size(), 44 + 64000 * (i + 1));
            const QString name = stems.at(i) + ".wav";
            QCOMPARE(m_storage.objects.value(name), readFile(wav));
            QCOMPARE(rowValue(row, "ossPath").toString(),
                     QString(QStringLiteral("https://cdn.example.test/") + name));
            const QString chats = rowValue(row, "content").toString();
            QVERIFY(chats.contains(QStringLiteral(R"("text":"%1")").arg(i + 1)));
            QCOMPARE(readFile(month + stems.at(i) + ".json"), chats.toUtf8() + "\n");
        }
        QCOMPARE(QDir(raw).entryList(QDir::Files),
                 (QStringList{"20250303090507-2.pcm", "20250303090507.pcm"}));
        Configurations::get()->appConfig.enableRawFileSave = false;
    }

    // Without an answer the wait ends after its limit (past the HTTP time-out): the row is
    // completed without a server id, and a late answer changes nothing.
    void answerLimit()
    {
        QVERIFY(SaveThread::defaultAnswerLimitMs() > HttpClient::defaultTimeout());
        QVector<qint16> pcm(16000, 500);
        MeetingSave save = saveOf(writeFile(m_folder->filePath("a.part"), samples(pcm)), QString());
        save.createTime = insertRunningRow(1500000300);
        m_api.enqueue(kRecordPath, FakeHttpReply::held());
        auto *thread = new SaveThread(save, nullptr);
        thread->setAnswerLimitMs(200);
        QSignalSpy done(thread, &QThread::finished);
        LogCapture log;
        thread->start();
        QVERIFY(done.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(save.createTime, "status").toInt(), 2, 5000);
        QCOMPARE(rowValue(save.createTime, "code").toString(), QString());
        QCOMPARE(log.linesWith(QStringLiteral("did not answer the meeting's record in time")).size(), 1);
        m_api.enqueue(kRecordPath, FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"late"}})"));
        m_api.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000);
        QTest::qWait(50);
        QCOMPARE(rowValue(save.createTime, "code").toString(), QString());
    }

    // A meeting from the meeting page's start (0x271) to its saved row: microphone and system
    // sound each through a recogniser into the chat list, a stereo WAV (left microphone, right
    // system sound), the upload, the server record and the completed row.
    void endToEnd()
    {
        if (!m_sound)
            QSKIP("needs pulseaudio, pactl and sox");
        Device device;
        device.ident->isRawdata = false;
        device.setting.audio_input_device = QStringLiteral("meetmic");
        device.setting.chat_enable = true;
        Configurations::get()->appConfig.runFlagA = false;
        FakeWsServer asr;
        QStringList paths; // the recognisers in the order made: the system sound's first
        FunctionImpl::setAsrEngineMaker([&](const LanguageSetting *) -> IAsrEngine * {
            paths << (paths.isEmpty() ? QStringLiteral("/spk") : QStringLiteral("/mic"));
            return new FakeAsrEngine(asr.url(paths.last()));
        });
        // Each connection's first audio gets one final sentence, named after the side.
        QSet<int> answered;
        asr.setHandler([&](const FakeWsFrame &frame) -> QList<FakeWsReply> {
            if (!frame.binary || answered.contains(frame.connection))
                return {};
            answered << frame.connection;
            const QString path = asr.handshakes().at(frame.connection - 1).path;
            const QByteArray text = path == "/mic" ? "microphone" : "system";
            return {FakeWsReply::text(R"({"recognizeText": ")" + text + R"(", "type": 1})")};
        });
        m_api.setDefaultReply(kRecordPath,
                              FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"srv-9"}})"));
        const QString tone = m_folder->filePath("system.wav");
        QVERIFY(soxToneFile(tone, 48000, 2, 30, 1000, -6));
        if (!m_micTone)
            m_micTone = m_pulse.feedTone(m_micFifo, 440, 600);
        std::unique_ptr<QProcess> player = m_pulse.play(tone);

        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        QSignalSpy saved(speaker, &SpeakerFuncImpl::saveFinished);

        dispatcher->invokeFunction(KA_Chat, KelvarinFunctionFlags(0x271), QString());
        QCOMPARE(clock.steps.size(), 1);
        QCOMPARE(clock.fire(), SpeakerFuncImpl::SpeakerWarmUpMs); // the system sound's warm-up
        const qint64 startTime = speaker->startTime();
        QCOMPARE(rowValue(startTime, "status").toInt(), 1);
        QCOMPARE(rowValue(startTime, "title").toString(),
                 SpeakerFuncImpl::meetingTitle(QDate::currentDate()));
        QCOMPARE(speaker->meetingHelper()->state(), 0);
        QVERIFY(speaker->subtitleWidget()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->recordChat()->chatList().isEmpty() &&
                                     !speaker->speakerChat()->chatList().isEmpty(),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(speaker->meetingHelper()->state(), 1, 5000);
        // About three seconds of both channels.
        QTest::qWait(3000);

        dispatcher->invokeFunction(KA_Chat, KelvarinFunctionFlags(0x202), QString());
        QCOMPARE(speaker->meetingHelper()->state(), 2);
        QCOMPARE(clock.fire(), SpeakerFuncImpl::StopStepMs); // the flows stop
        QVERIFY(speaker->deviceNode()->state() != int(IWorkNode::Running));
        QVERIFY(speaker->speakerStartNode()->state() != int(IWorkNode::Running));
        QCOMPARE(clock.fire(), SpeakerFuncImpl::StopStepMs); // the save starts
        QVERIFY(!speaker->subtitleWidget()->isVisible());
        QVERIFY(saved.wait(60000));
        QCOMPARE(saved.first().first().toLongLong(), startTime);

        // The row, the state and the ball.
        QCOMPARE(rowValue(startTime, "status").toInt(), 2);
        QCOMPARE(rowValue(startTime, "code").toString(), QStringLiteral("srv-9"));
        QCOMPARE(speaker->meetingHelper()->state(), 3);
        const QString wav = rowValue(startTime, "filePath").toString();
        QCOMPARE(speaker->meetingHelper()->floatBall()->waveFilePath(), wav);
        const QString month = m_folder->path() + "/record/" + QDate::currentDate().toString("yyyy-MM");
        QCOMPARE(QFileInfo(wav).absolutePath(), month);

        // The chat list file and its JSON in the row.
        const QString chatJson = rowValue(startTime, "content").toString();
        const QJsonArray lines = QJsonDocument::fromJson(chatJson.toUtf8()).array();
        QStringList roles;
        for (const QJsonValue &line : lines)
            roles << line.toObject().value("role").toString() + ":" +
                         line.toObject().value("text").toString();
        roles.sort();
        QCOMPARE(roles, (QStringList{"Me:microphone", "Others:system"}));
        const QStringList chatFiles = QDir(month).entryList({"*.json"});
        QCOMPARE(chatFiles.size(), 1);
        QCOMPARE(readFile(month + "/" + chatFiles.first()), chatJson.toUtf8() + "\n");

        // sox reads the WAV: two channels at 16 kHz, the microphone's 440 Hz left, the system's
        // 1000 Hz right.
        QProcess sox;
        sox.start("soxi", {"-c", wav});
        QVERIFY(sox.waitForFinished(10000));
        QCOMPARE(sox.readAllStandardOutput().trimmed(), QByteArray("2"));
        sox.start("soxi", {"-r", wav});
        QVERIFY(sox.waitForFinished(10000));
        QCOMPARE(sox.readAllStandardOutput().trimmed(), QByteArray("16000"));
        const QByteArray data = readFile(wav).mid(44);
        QVERIFY(data.size() >= 2 * 64000);
        QByteArray left;
        QByteArray right;
        for (int i = 64000 / 2; i + 3 < 64000 * 3 / 2 && i + 3 < data.size(); i += 4) {
            left += data.mid(i, 2);
            right += data.mid(i + 2, 2);
        }
        QVERIFY(qAbs(toneFrequency(left) - 440) < 40);
        QVERIFY(qAbs(toneFrequency(right) - 1000) < 80);

        // The upload and the server record.
        const QString name = QFileInfo(wav).fileName();
        QCOMPARE(m_storage.objects.value(name), readFile(wav));
        const QJsonObject record = QJsonDocument::fromJson(m_api.lastRequest().body).object();
        QCOMPARE(record.keys(), (QStringList{"attr1", "attr2", "channalname", "content", "duration",
                                             "filename", "filepath", "recordTime"}));
        QCOMPARE(record.value("attr1").toString(),
                 QString(QStringLiteral("https://cdn.example.test/") + name));
        QCOMPARE(record.value("attr2").toString(), QStringLiteral("9"));
        QCOMPARE(record.value("channalname").toString(), QStringLiteral("1"));
        QCOMPARE(record.value("filename").toString(), name);
        QCOMPARE(record.value("filepath").toString(), name);
        QCOMPARE(record.value("content").toString(), chatJson);
        QCOMPARE(record.value("duration").toString(), rowValue(startTime, "duration").toString());
        QCOMPARE(rowValue(startTime, "ossPath").toString(), record.value("attr1").toString());
        QVERIFY(
            QDateTime::fromString(record.value("recordTime").toString(), "yyyy-MM-dd hh:mm:ss").isValid());
        // The channel files are gone once the WAV holds them.
        QCOMPARE(QDir(AppHelper::GetAppDataPath() + "/record/rawdata").entryList({"*.part"}), QStringList());

        player->kill();
        player->waitForFinished();
        delete device.context->functionImpl;
        device.context->functionImpl = nullptr;
    }

    // The start and stop failure table: tips, log lines, and what still happens.
    void startStopTable_data()
    {
        QTest::addColumn<QString>("language"); // empty: the catalogue's
        QTest::addColumn<bool>("engineMade");
        QTest::addColumn<QList<int>>("requests");
        QTest::addColumn<QStringList>("tips");
        QTest::addColumn<QStringList>("fatal");
        QTest::addColumn<QString>("debugLine");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("micRunning");
        const QString busy = QStringLiteral("正在处理会议记录中，请稍后!");
        const QString noEngine = QStringLiteral("识别模块创建失败，请检查语言是否设置正确!");
        QTest::newRow("start") << "" << true << QList<int>{0x1} << QStringList() << QStringList()
                               << "recordFunc start!" << 0 << true;
        QTest::newRow("second start") << "" << true << QList<int>{0x1, 0x1} << QStringList{busy}
                                      << QStringList() << "recordFunc start!" << 0 << true;
        QTest::newRow("no language") << "nope" << true << QList<int>{0x1} << QStringList{noEngine}
                                     << QStringList{"No Lanuage is Found, Please check setting config!",
                                                    "Failed to create ASR engine. Please check the setting."}
                                     << "speaker start: " << 0 << false;
        QTest::newRow("no recogniser")
            << "" << false << QList<int>{0x1} << QStringList{noEngine}
            << QStringList{"Failed to create ASR engine. Please check the setting."} << "speaker start: " << 0
            << false;
        QTest::newRow("stop without meeting") << "" << true << QList<int>{0x2} << QStringList()
                                              << QStringList() << "Meeting is stopped." << -1 << false;
        QTest::newRow("start during the stop's steps")
            << "" << true << QList<int>{0x1, 0x2, 0x1} << QStringList{busy} << QStringList()
            << "接受到关闭消息!" << 2 << true;
        QTest::newRow("stop twice") << "" << true << QList<int>{0x1, 0x2, 0x2} << QStringList()
                                    << QStringList() << "Meeting is stopped." << 2 << true;
    }

    void startStopTable()
    {
        QFETCH(QString, language);
        QFETCH(bool, engineMade);
        QFETCH(QList<int>, requests);
        QFETCH(QStringList, tips);
        QFETCH(QStringList, fatal);
        QFETCH(QString, debugLine);
        QFETCH(int, state);
        QFETCH(bool, micRunning);
        Device device;
        if (!language.isEmpty())
            device.setting.asr_languageAndAccent = language;
        FakeWsServer asr;
        FunctionImpl::setAsrEngineMaker([&](const LanguageSetting *) -> IAsrEngine * {
            return engineMade ? new FakeAsrEngine(asr.url("/asr")) : nullptr;
        });
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        TipSpy shown;
        LogCapture log(QsLogging::DebugLevel);
        for (int flags : requests)
            dispatcher->invokeFunction(KA_Chat, KelvarinFunctionFlags(flags), QString());
        QCOMPARE(shown.messages(), tips);
        QStringList fatalLines;
        for (const QString &line : fatal)
            fatalLines += log.linesAt(QsLogging::FatalLevel, line);
        QCOMPARE(fatalLines.size(), fatal.size());
        QCOMPARE(log.linesAt(QsLogging::FatalLevel).size(), fatal.size());
        QVERIFY2(!log.linesWith(debugLine).isEmpty(), qPrintable(debugLine));
        QCOMPARE(speaker->meetingHelper()->state(), state);
        QCOMPARE(dispatcher->workFlow()->state() == int(IWorkNode::Running), micRunning);
        if (state >= 0)
            QCOMPARE(rowValue(speaker->startTime(), "status").toInt(), 1);
        // Leave nothing running.
        if (speaker->meetingHelper()->isMeetingActive())
            dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
        while (clock.fire() >= 0) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 20000);
        delete dispatcher;
        device.context->functionImpl = nullptr;
    }

    // The device's own microphone is switched on at the start and off at the stop only with bit
    // 0x200 and that microphone chosen (in any letter case).
    void hardwareMicrophone_data()
    {
        QTest::addColumn<int>("startFlags");
        QTest::addColumn<int>("stopFlags");
        QTest::addColumn<bool>("ownMic");
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::newRow("0x200 and own microphone")
            << 0x271 << 0x202 << true
            << QList<QByteArray>{QByteArray::fromHex("0a032401"), QByteArray::fromHex("0a032400")};
        QTest::newRow("without 0x200") << 0x1 << 0x2 << true << QList<QByteArray>{};
        QTest::newRow("another microphone") << 0x271 << 0x202 << false << QList<QByteArray>{};
    }

    void hardwareMicrophone()
    {
        QFETCH(int, startFlags);
        QFETCH(int, stopFlags);
        QFETCH(bool, ownMic);
        QFETCH(QList<QByteArray>, writes);
        FakeHidScope hid;
        FakeHidDevice &hidDevice = hid.add({QString(), 0x1234, 0x5678, QString(), 0x100,
                                            QStringLiteral("Maker"), QStringLiteral("AI Mouse"), 0xff00});
        const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
        DeviceHardwareInfo probe(*list.begin());
        HidHelper::instance()->open(&probe);
        Device device;
        delete device.context->device;
        device.context->device = new DeviceHardwareInfo(probe);
        auto *listener = new HidDeviceListener(device.context);
        device.context->listener = listener;
        const QString own = MicrophoneNames::product();
        QVERIFY(!own.isEmpty());
        device.setting.audio_input_device =
            ownMic ? QStringLiteral("Mic (") + own.toUpper() + ")" : QStringLiteral("Other");
        FakeWsServer asr;
        FunctionImpl::setAsrEngineMaker(
            [&](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(asr.url("/asr")); });
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        dispatcher->invokeFunction(KA_Chat, KelvarinFunctionFlags(startFlags), QString());
        QCOMPARE(hidDevice.writes(), writes.mid(0, writes.isEmpty() ? 0 : 1));
        dispatcher->invokeFunction(KA_Chat, KelvarinFunctionFlags(stopFlags), QString());
        QCOMPARE(hidDevice.writes(), writes);
        while (clock.fire() >= 0) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 20000);
        delete dispatcher;
        device.context->functionImpl = nullptr;
    }

    // A stop during the system sound's warm-up cancels the start: no flow, no row.
    void stopCancelsWarmUp()
    {
        Device device;
        device.setting.chat_enable = true;
        FakeWsServer asr;
        int made = 0;
        FunctionImpl::setAsrEngineMaker([&](const LanguageSetting *) -> IAsrEngine * {
            ++made;
            return new FakeAsrEngine(asr.url("/asr"));
        });
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
        QCOMPARE(clock.steps.size(), 1);
        QCOMPARE(clock.steps.first().delayMs, 1000);
        dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
        QCOMPARE(clock.fire(), 1000);
        QVERIFY(clock.steps.isEmpty());
        QCOMPARE(made, 0);
        QCOMPARE(speaker->meetingHelper()->state(), -1);
        QCOMPARE(speaker->startTime(), 0);
        QVERIFY(dispatcher->workFlow()->state() != int(IWorkNode::Running));
        // A new start after the cancelled one runs.
        dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
        QCOMPARE(clock.fire(), 1000);
        QCOMPARE(speaker->meetingHelper()->state(), 0);
        dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
        while (clock.fire() >= 0) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 20000);
        delete dispatcher;
        device.context->functionImpl = nullptr;
    }

    // The meeting page's summary states (3, 4) during a meeting leave it running and stoppable.
    void pageStatesDuringMeeting()
    {
        Device device;
        FakeWsServer asr;
        FunctionImpl::setAsrEngineMaker(
            [&](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(asr.url("/asr")); });
        m_api.setDefaultReply(kRecordPath, FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"p"}})"));
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = device.context;
        }
        const DistributorEntryPtr entry = IDistributor::instance()->find(
            DistributorKind::Query, QStringLiteral("record/changeMeetingStatus"));
        QVERIFY(entry);
        const auto page = [&entry](const QString &status) {
            return IDistributor::run(*entry, {{QStringLiteral("status"), status}}).code;
        };
        QCOMPARE(page(QStringLiteral("0")), 0);
        while (speaker->startTime() == 0 && clock.fire() >= 0) {
        }
        const qint64 startTime = speaker->startTime();
        QVERIFY(startTime > 0);
        QVERIFY(speaker->meetingHelper()->isMeetingActive());
        dispatcher->recordCallback()->onRecordData(samples(QVector<qint16>(32000, 300)));
        LogCapture log;
        for (const QString &state : {QStringLiteral("3"), QStringLiteral("4")}) {
            QCOMPARE(page(state), 0);
            QVERIFY(speaker->meetingHelper()->isMeetingActive());
        }
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("a meeting is running")).size(), 2);
        QCOMPARE(page(QStringLiteral("2")), 0);
        while (clock.fire() >= 0) {
        }
        QVERIFY(dispatcher->workFlow()->state() != int(IWorkNode::Running));
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(startTime, "status").toInt(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 20000);
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        delete dispatcher;
        device.context->functionImpl = nullptr;
    }

    // An edit of a running meeting's row creates its server record, its answer delayed: the
    // meeting's own post waits for that id and carries it. Answered while the meeting runs, the
    // id stays through the row's completion; answered once the row is completed, the save's
    // post waits for it.
    void editDuringMeeting_data()
    {
        QTest::addColumn<bool>("answerDuringMeeting");
        QTest::newRow("answered during the meeting") << true;
        QTest::newRow("answered during the save") << false;
    }

    void editDuringMeeting()
    {
        QFETCH(bool, answerDuringMeeting);
        Device device;
        FakeWsServer asr;
        FunctionImpl::setAsrEngineMaker(
            [&](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(asr.url("/asr")); });
        FakeHttpReply created = FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"e1"}})");
        created.hold = true;
        m_api.enqueue(kRecordPath, created);
        m_api.setDefaultReply(kRecordPath,
                              FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"e1"}})"));
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
        while (speaker->startTime() == 0 && clock.fire() >= 0) {
        }
        const qint64 startTime = speaker->startTime();
        QVERIFY(startTime > 0);
        dispatcher->recordCallback()->onRecordData(samples(QVector<qint16>(32000, 300)));
        const DistributorEntryPtr edit =
            IDistributor::instance()->find(DistributorKind::Query, QStringLiteral("record/updateRecord"));
        QVERIFY(edit);
        QCOMPARE(IDistributor::run(*edit, {{QStringLiteral("timestamp"), QString::number(startTime)},
                                           {QStringLiteral("title"), QStringLiteral("board")}})
                     .code,
                 0);
        QVERIFY(m_api.waitForRequests(1, 30000));
        if (answerDuringMeeting) {
            m_api.releaseHeld();
            QTRY_COMPARE_WITH_TIMEOUT(rowValue(startTime, "code").toString(), QStringLiteral("e1"), 30000);
        }
        dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
        while (clock.fire() >= 0) {
        }
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(startTime, "status").toInt(), 2, 30000);
        if (!answerDuringMeeting)
            m_api.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 20000);
        QStringList ids;
        for (const FakeHttpRequest &r : m_api.requests()) {
            if (r.path == kRecordPath)
                ids << QJsonDocument::fromJson(r.body).object().value("id").toString();
        }
        QCOMPARE(ids, (QStringList{QString(), QStringLiteral("e1")}));
        QCOMPARE(rowValue(startTime, "code").toString(), QStringLiteral("e1"));
        delete dispatcher;
        device.context->functionImpl = nullptr;
    }

    // The meeting's row cannot be written: the save reports that, never a success.
    void failedRowIsReported()
    {
        Device device;
        FakeWsServer asr;
        FunctionImpl::setAsrEngineMaker(
            [&](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(asr.url("/asr")); });
        m_api.setDefaultReply(kRecordPath, FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"r"}})"));
        {
            RawRecordDb raw(QxDbClient::getInstance()->filePath());
            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE t_record RENAME TO t_record_moved")));
        }
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        QSignalSpy saved(speaker, &SpeakerFuncImpl::saveFinished);
        TipSpy shown;
        dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
        dispatcher->recordCallback()->onRecordData(samples(QVector<qint16>(32000, 300)));
        dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
        while (clock.fire() >= 0) {
        }
        const bool ended = saved.wait(30000);
        {
            RawRecordDb raw(QxDbClient::getInstance()->filePath());
            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE t_record_moved RENAME TO t_record")));
        }
        QVERIFY(ended);
        const QStringList messages = shown.messages();
        QVERIFY2(messages.contains(QStringLiteral("录音记录保存失败")), qPrintable(messages.join('|')));
        QVERIFY2(!messages.contains(QStringLiteral("提交成功!")), qPrintable(messages.join('|')));
        delete dispatcher;
        device.context->functionImpl = nullptr;
    }

    // A stop whose microphone never started still stops the system sound and saves.
    void stopWithoutMicrophone()
    {
        Device device;
        device.setting.chat_enable = true;
        FakeWsServer asr;
        int made = 0;
        FunctionImpl::setAsrEngineMaker([&](const LanguageSetting *) -> IAsrEngine * {
            // The system sound's recogniser is made first; the microphone gets none.
            return made++ == 0 ? new FakeAsrEngine(asr.url("/asr")) : nullptr;
        });
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        QSignalSpy saved(speaker, &SpeakerFuncImpl::saveFinished);
        dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
        clock.fire();
        QVERIFY(dispatcher->workFlow()->state() != int(IWorkNode::Running));
        QCOMPARE(speaker->speakerStartNode()->state(), int(IWorkNode::Running));
        LogCapture log(QsLogging::DebugLevel);
        dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
        QCOMPARE(clock.fire(), 500);
        QCOMPARE(speaker->speakerStartNode()->state(), int(IWorkNode::Stopped));
        QCOMPARE(clock.fire(), 500);
        QVERIFY(saved.wait(20000));
        QCOMPARE(log.linesWith(QStringLiteral("mix2PcmsToStereo")).size(), 1);
        // Deleted while its stopped capture run is still being released, the assistant joins
        // that run's thread at once.
        delete dispatcher;
        device.context->functionImpl = nullptr;
        QCOMPARE(log.linesWith(QStringLiteral("did not end in time")), QStringList());
    }

    // The device goes away during a meeting, during the stop's steps or during the save: no
    // crash, and the meeting is saved with the server's id.
    void unplug_data()
    {
        QTest::addColumn<int>("stage"); // 0 running, 1 stop's first step, 2 save started
        QTest::newRow("during the meeting") << 0;
        QTest::newRow("during the stop") << 1;
        QTest::newRow("during the save") << 2;
    }

    void unplug()
    {
        QFETCH(int, stage);
        auto device = std::make_unique<Device>();
        FakeWsServer asr;
        FunctionImpl::setAsrEngineMaker(
            [&](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(asr.url("/asr")); });
        m_api.setDefaultReply(
            kRecordPath, FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"kept"}})").withDelay(300));
        auto *dispatcher = new FunctionImpl(nullptr, device->context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
        const qint64 startTime = speaker->startTime();
        // Two seconds of the device's own audio.
        dispatcher->recordCallback()->onRecordData(samples(QVector<qint16>(32000, 300)));
        if (stage >= 1) {
            dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
            clock.fire();
        }
        if (stage >= 2)
            clock.fire();
        device.reset(); // the context deletes the dispatcher and with it the assistant
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(startTime, "status").toInt(), 2, 30000);
        QCOMPARE(rowValue(startTime, "duration").toString(), QStringLiteral("2"));
        // The server's id follows the completed row.
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(startTime, "code").toString(), QStringLiteral("kept"), 30000);
        // The remaining steps were dropped with the assistant.
        clock.steps.clear();
    }

    // The program quits through the main window's sequence during a meeting of a device in
    // RunEnv::devices, the storage holding the answer to the WAV's PUT: the save ends before the
    // application object, the row completed with its WAV. Released, the link and the server's id
    // are added; held past the quit's limit, the upload is cancelled and the row left for a retry.
    void quitDuringMeeting_data()
    {
        QTest::addColumn<bool>("release");
        QTest::newRow("released") << true;
        QTest::newRow("held") << false;
    }

    void quitDuringMeeting()
    {
        QFETCH(bool, release);
        const auto recordPosts = [this] {
            int count = 0;
            for (const FakeHttpRequest &request : m_api.requests())
                count += request.path == kRecordPath;
            return count;
        };
        m_api.setDefaultReply(kRecordPath,
                              FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"quit-1"}})"));
        m_storage.holdStoredAnswers = 1;
        // Held, the quit's limit starts once the store holds the WAV (the peer waits for this
        // mark), so that it runs out while the upload's answer is held however long the mix and
        // the WAV took.
        const QString mark = m_folder->path() + QStringLiteral("/upload-received");
        QStringList arguments{QCoreApplication::applicationName(), m_folder->path() + QStringLiteral("/record"),
                              QStringLiteral("127.0.0.1:%1").arg(m_api.port()),
                              release ? QStringLiteral("120000") : QStringLiteral("1000"),
                              QStringLiteral("meeting")};
        if (!release)
            arguments << mark;
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_quit_while_saving"), arguments);
        QVERIFY(peer.waitForStarted(10000));
        // The WAV is stored; its answer is held.
        QTRY_COMPARE_WITH_TIMEOUT(m_storage.objects.size(), 1, 60000);
        if (release) {
            m_storage.server().releaseHeld();
        } else {
            QFile markFile(mark);
            QVERIFY(markFile.open(QIODevice::WriteOnly));
        }
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 120000);
        m_storage.holdStoredAnswers = 0;
        m_storage.server().releaseHeld();
        const QString out = QString::fromUtf8(peer.readAllStandardOutput());
        QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
        QVERIFY2(peer.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("ended 0")), qPrintable(out));
        const QStringList words = out.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
        QCOMPARE(words.value(0), QStringLiteral("recording"));
        const qint64 row = words.value(1).toLongLong();
        QVERIFY(row > 0);

        QCOMPARE(rowValue(row, "status").toInt(), 2);
        QCOMPARE(rowValue(row, "duration").toString(), QStringLiteral("2"));
        const QString wav = rowValue(row, "filePath").toString();
        QVERIFY2(wav.startsWith(m_folder->path() + QStringLiteral("/record/")), qPrintable(wav));
        QCOMPARE(readFile(wav).size(), 44 + 2 * 64000); // two seconds, stereo
        const QString name = QFileInfo(wav).fileName();
        QCOMPARE(m_storage.objects.value(name), readFile(wav));
        if (release) {
            QCOMPARE(rowValue(row, "code").toString(), QStringLiteral("quit-1"));
            QCOMPARE(rowValue(row, "ossPath").toString(),
                     QString(QStringLiteral("https://cdn.example.test/") + name));
            QCOMPARE(recordPosts(), 1);
        } else {
            QCOMPARE(rowValue(row, "code").toString(), QString());
            QCOMPARE(rowValue(row, "ossPath").toString(), QString());
            QCOMPARE(recordPosts(), 0);
        }
    }

    // The assistant binds to the device of the dispatcher that made it, not the shown one; no
    // construction touches unfinished meetings' rows (the start-up saves them).
    void contextAndUnfinishedRows()
    {
        Device shown;
        Device own;
        RunEnv::currentDevice = shown.context;
        auto *dispatcher = new FunctionImpl(nullptr, own.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        QCOMPARE(speaker->context(), own.context);
        QCOMPARE(own.context->speakerFunc, speaker);
        QVERIFY(!shown.context->speakerFunc);
        QCOMPARE(rowValue(m_olderRow, "status").toInt(), 1);

        const qint64 running = insertRunningRow(1400000100);
        auto *other = new FunctionImpl(nullptr, shown.context);
        other->createSpeakerFuncImpl();
        QCOMPARE(rowValue(running, "status").toInt(), 1);
        RunEnv::currentDevice = nullptr;
        delete other;
        shown.context->functionImpl = nullptr;
        delete dispatcher;
        own.context->functionImpl = nullptr;
    }

    // A save killed at any point leaves a complete WAV or none, the channel files whenever no
    // WAV holds them, and the meeting's row at 1 (the next start-up saves what it left); a row
    // at 1 without channel files goes to -1.
    void killedSave()
    {
        const QString peer = QCoreApplication::applicationDirPath() + QStringLiteral("/peer_meeting_save");
        QVERIFY(QFileInfo::exists(peer));
        const qint64 row = insertRunningRow(1300000000);
        // 30 s a side (about 2 MB of stereo samples): the kills land in every step.
        QVector<qint16> mic(480000);
        QVector<qint16> spk(470000);
        for (int i = 0; i < mic.size(); ++i)
            mic[i] = qint16((i * 37) % 20000);
        for (int i = 0; i < spk.size(); ++i)
            spk[i] = qint16(-((i * 53) % 20000));
        const QByteArray micBytes = samples(mic);
        const QByteArray spkBytes = samples(spk);
        const QByteArray expected = [&] {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            SpeakerFuncImpl::mixPcmFiles(writeFile(m_folder->filePath("m.ref"), micBytes),
                                         writeFile(m_folder->filePath("s.ref"), spkBytes), out);
            return out.data();
        }();
        QRandomGenerator random(89);
        int complete = 0;
        int none = 0;
        for (int round = 0; round < 12; ++round) {
            QTemporaryDir dir;
            const QString micPart = writeFile(dir.filePath("mic.part"), micBytes);
            const QString spkPart = writeFile(dir.filePath("spk.part"), spkBytes);
            QDir().mkpath(dir.filePath("raw"));
            QProcess process;
            process.start(peer, {micPart, spkPart, dir.filePath("record"), dir.filePath("raw"), "AABB"});
            // "saving": the save has begun. A sanitized start on a busy machine can take longer
            // than any fixed wait; the wait ends with the line or with the program.
            QVERIFY(process.waitForReadyRead(-1));
            // The last rounds run to the end.
            if (round < 10) {
                QThread::usleep(random.bounded(0, 60000));
                ::kill(pid_t(process.processId()), SIGKILL);
            }
            QVERIFY(process.waitForFinished(30000));
            const QString month = dir.filePath("record/" + QDate::currentDate().toString("yyyy-MM"));
            const QStringList wavs = QDir(month).entryList({"*.wav"}, QDir::Files);
            QVERIFY(wavs.size() <= 1);
            if (wavs.isEmpty()) {
                ++none;
                QCOMPARE(readFile(micPart), micBytes);
                QCOMPARE(readFile(spkPart), spkBytes);
            } else {
                ++complete;
                const QByteArray wav = readFile(month + "/" + wavs.first());
                QCOMPARE(wav.size(), 44 + expected.size());
                QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(expected.size()));
                QVERIFY(wav.mid(44) == expected);
            }
            if (round >= 10) {
                QCOMPARE(process.exitCode(), 0);
                QVERIFY(!QFileInfo::exists(micPart));
            }
        }
        QVERIFY(complete >= 2);
        qInfo() << "complete WAVs:" << complete << "none:" << none;
        QCOMPARE(rowValue(row, "status").toInt(), 1);
        QVERIFY(!QxDbClient::getInstance()->resetUnfinishedMeetings().isValid());
        QCOMPARE(rowValue(row, "status").toInt(), -1);
    }

    // The channel files a crash left are saved at the next start-up: the meeting's WAV beside the
    // committed file holding its name, the row at 2 naming it. Channel files no unfinished meeting
    // names and scratch files go; a row at 1 without channel files goes to -1.
    void recoveredAtStartUp()
    {
        QTemporaryDir dir;
        const QString raw = dir.filePath(QStringLiteral("raw"));
        const QString records = dir.filePath(QStringLiteral("record"));
        QVERIFY(QDir().mkpath(raw));
        const qint64 row = insertRunningRow(1300000500);
        const qint64 withoutFiles = insertRunningRow(1300000600);
        const qint64 saved = insertRunningRow(1300000700);
        QVERIFY(
            MeetingHelper::completeRow(saved, dir.filePath("old.wav"), QString(), 1, QString(), QString()));
        QVector<qint16> mic(48000);
        QVector<qint16> spk(40000);
        for (int i = 0; i < mic.size(); ++i)
            mic[i] = qint16((i * 37) % 20000);
        for (int i = 0; i < spk.size(); ++i)
            spk[i] = qint16(-((i * 53) % 20000));
        // As a kill leaves them: the microphone's last sample half written.
        const QString micPart = SpeakerFuncImpl::channelFile(raw, row, SpeakerFuncImpl::MicChannel);
        const QString spkPart = SpeakerFuncImpl::channelFile(raw, row, SpeakerFuncImpl::SpeakerChannel);
        QCOMPARE(QFileInfo(micPart).fileName(), QStringLiteral("1300000500_mic.part"));
        QCOMPARE(QFileInfo(spkPart).fileName(), QStringLiteral("1300000500_speaker.part"));
        writeFile(micPart, samples(mic) + "x");
        writeFile(spkPart, samples(spk));
        const QByteArray expected = [&] {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            SpeakerFuncImpl::mixPcmFiles(micPart, spkPart, out);
            return out.data();
        }();
        const QString orphan = SpeakerFuncImpl::channelFile(raw, 1300000800, SpeakerFuncImpl::MicChannel);
        writeFile(orphan, samples(mic));
        const QString savedPart = SpeakerFuncImpl::channelFile(raw, saved, SpeakerFuncImpl::SpeakerChannel);
        writeFile(savedPart, samples(spk));
        const QString scratch = raw + QStringLiteral("/.20110313.pcm.0123456789ab.saving");
        writeFile(scratch, "partial");
        const QDateTime naming = QDateTime::fromSecsSinceEpoch(row);
        const QString month = records + QLatin1Char('/') + naming.toString(QStringLiteral("yyyy-MM"));
        QVERIFY(QDir().mkpath(month));
        const QString taken =
            month + QStringLiteral("/AABB_%1.wav").arg(naming.toString(QStringLiteral("yyyyMMddhhmmss")));
        writeFile(taken, "committed");

        SpeakerFuncImpl::recoverMeetings(raw, records, QStringLiteral("AABB"));
        const QString wav = QString(taken).replace(QStringLiteral(".wav"), QStringLiteral("-2.wav"));
        QCOMPARE(rowValue(row, "status").toInt(), 2);
        QCOMPARE(rowValue(row, "filePath").toString(), wav);
        QCOMPARE(rowValue(row, "duration").toString(), QStringLiteral("3"));
        const QByteArray bytes = readFile(wav);
        QCOMPARE(bytes.size(), 44 + expected.size());
        QVERIFY(bytes.mid(44) == expected);
        QCOMPARE(readFile(taken), QByteArray("committed"));
        QCOMPARE(QDir(raw).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
        QCOMPARE(QDir(raw).entryList({QStringLiteral(".*.saving")}, QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(rowValue(withoutFiles, "status").toInt(), -1);
        QCOMPARE(rowValue(saved, "status").toInt(), 2);
        QCOMPARE(rowValue(saved, "filePath").toString(), dir.filePath("old.wav"));
        // The next start finds nothing more to do.
        SpeakerFuncImpl::recoverMeetings(raw, records, QStringLiteral("AABB"));
        QCOMPARE(QDir(month).entryList({QStringLiteral("*.wav")}, QDir::Files).size(), 2);
        QCOMPARE(rowValue(row, "filePath").toString(), wav);
    }

    // A save ended right after its WAV's commit or after its channel files went: the next
    // start-up finds the meeting's row at 2 naming a WAV on disk.
    void endedAfterTheWav_data()
    {
        QTest::addColumn<QString>("stopAt");
        QTest::newRow("wav committed") << "wav committed";
        QTest::newRow("sources removed") << "sources removed";
    }

    void endedAfterTheWav()
    {
        QFETCH(QString, stopAt);
        QTemporaryDir dir;
        const QString raw = dir.filePath(QStringLiteral("raw"));
        const QString records = dir.filePath(QStringLiteral("record"));
        QVERIFY(QDir().mkpath(raw));
        const qint64 row = insertRunningRow(m_nextRow += 10);
        const QString micPart = writeFile(SpeakerFuncImpl::channelFile(raw, row, SpeakerFuncImpl::MicChannel),
                                          samples(QVector<qint16>(32000, 700)));
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_meeting_save"),
                   {micPart, QString(), records, raw, QStringLiteral("AABB"),
                    QCoreApplication::applicationName(), QString::number(row), stopAt});
        QVERIFY(peer.waitForFinished(60000));
        QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(peer.exitCode(), 3); // ended at the named point

        SpeakerFuncImpl::recoverMeetings(raw, records, QStringLiteral("AABB"));
        QCOMPARE(rowValue(row, "status").toInt(), 2);
        const QString wav = rowValue(row, "filePath").toString();
        QVERIFY2(QFileInfo(wav).isFile(), qPrintable(wav));
        QCOMPARE(readFile(wav).size(), 44 + 2 * 64000);
        QCOMPARE(rowValue(row, "duration").toString(), QStringLiteral("2"));
        QCOMPARE(QDir(raw).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    }

    // A meeting under a second is not listed: its row goes when the save finds it too short, and
    // so does a recovered one's.
    void shortMeetingLeavesNoRow()
    {
        const QVector<qint16> half(8000, 600);
        MeetingSave save = saveOf(writeFile(m_folder->filePath("half.part"), samples(half)), QString());
        save.createTime = insertRunningRow(m_nextRow += 10);
        auto *thread = new SaveThread(save, nullptr);
        QSignalSpy finished(thread, &QThread::finished);
        thread->start();
        QVERIFY(finished.wait(30000) || finished.size() == 1);
        QCOMPARE(rowValue(save.createTime, "id").toLongLong(), qint64(0));
        QVERIFY(!QFileInfo::exists(save.micPart));

        QTemporaryDir dir;
        const QString raw = dir.filePath(QStringLiteral("raw"));
        QVERIFY(QDir().mkpath(raw));
        const qint64 recovered = insertRunningRow(m_nextRow += 10);
        writeFile(SpeakerFuncImpl::channelFile(raw, recovered, SpeakerFuncImpl::MicChannel), samples(half));
        SpeakerFuncImpl::recoverMeetings(raw, dir.filePath(QStringLiteral("record")), QStringLiteral("AABB"));
        QCOMPARE(rowValue(recovered, "id").toLongLong(), qint64(0));
        QCOMPARE(QDir(raw).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    }

    // The meeting's stereo PCM goes once the WAV is committed; with raw-file saving on it is kept,
    // readable by its owner alone.
    void stereoPcmOnlyForRawSaving_data()
    {
        QTest::addColumn<bool>("rawSaving");
        QTest::newRow("raw-file saving off") << false;
        QTest::newRow("raw-file saving on") << true;
    }

    void stereoPcmOnlyForRawSaving()
    {
        QFETCH(bool, rawSaving);
        Configurations::get()->appConfig.enableRawFileSave = rawSaving;
        m_api.setDefaultReply(kRecordPath, FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"6"}})"));
        QTemporaryDir dir;
        MeetingSave save = saveOf(
            writeFile(m_folder->filePath("pcm.part"), samples(QVector<qint16>(16000, 400))), QString());
        save.rawFolder = dir.path();
        save.createTime = insertRunningRow(m_nextRow += 10);
        auto *thread = new SaveThread(save, nullptr);
        QSignalSpy finished(thread, &QThread::finished);
        thread->start();
        QVERIFY(finished.wait(30000) || finished.size() == 1);
        Configurations::get()->appConfig.enableRawFileSave = false;
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(save.createTime, "status").toInt(), 2, 15000);
        const QStringList pcms = QDir(dir.path()).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        if (!rawSaving) {
            QCOMPARE(pcms, QStringList());
            return;
        }
        QCOMPARE(pcms.size(), 1);
        QCOMPARE(QFileInfo(dir.filePath(pcms.first())).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // Live texts go to the subtitle line of their side; the system sound's only while the setting
    // is on. A start without 0x40 leaves the window hidden; its exit button hides it.
    void subtitles()
    {
        Device device;
        device.setting.chat_enable = true; // the system-sound channel exists from construction
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        QVERIFY(speaker->speakerChat());
        device.setting.chat_enable = false;
        emit speaker->speakerChat()->text(QStringLiteral("system"));
        QCoreApplication::processEvents();
        QCOMPARE(speaker->subtitleWidget()->text(), QString());
        emit speaker->recordChat()->text(QStringLiteral("microphone"));
        QCoreApplication::processEvents();
        QCOMPARE(speaker->subtitleWidget()->text(), QStringLiteral("microphone"));
        device.setting.chat_enable = true;
        emit speaker->speakerChat()->text(QStringLiteral("system"));
        QCoreApplication::processEvents();
        QCOMPARE(speaker->subtitleWidget()->text(), QStringLiteral("system"));
        QVERIFY(!speaker->subtitleWidget()->isVisible());
        speaker->showSubtitleWidget();
        QVERIFY(speaker->subtitleWidget()->isVisible());
        QCOMPARE(speaker->subtitleWidget()->text(), QString());
        speaker->subtitleWidget()->exitButton()->click();
        QVERIFY(!speaker->subtitleWidget()->isVisible());
        delete dispatcher;
        device.context->functionImpl = nullptr;
    }

    // The main window's float-ball request shows the ball only while a meeting runs.
    void floatBall()
    {
        Device device;
        FakeMainWindow window;
        FakeWsServer asr;
        FunctionImpl::setAsrEngineMaker(
            [&](const LanguageSetting *) -> IAsrEngine * { return new FakeAsrEngine(asr.url("/asr")); });
        auto *dispatcher = new FunctionImpl(&window, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        FloatBall *ball = speaker->meetingHelper()->floatBall();
        emit window.triggerFloatBallShow(true);
        QVERIFY(!ball->isVisible());
        dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
        QVERIFY(ball->isVisible());
        QCOMPARE(ball->title(), SpeakerFuncImpl::meetingTitle(QDate::currentDate()));
        emit window.triggerFloatBallShow(false);
        QVERIFY(!ball->isVisible());
        emit window.triggerFloatBallShow(true);
        QVERIFY(ball->isVisible());
        dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
        emit window.triggerFloatBallShow(false);
        emit window.triggerFloatBallShow(true);
        QVERIFY(!ball->isVisible());
        while (clock.fire() >= 0) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 20000);
        delete dispatcher;
        device.context->functionImpl = nullptr;
    }

private:
    static void setStorageSecret(const QString &secret)
    {
        QSettings file(OssCloudHelper::Settings::filePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("ObjectStorage/AccessKeySecret"), secret);
    }

    MeetingSave saveOf(const QString &mic, const QString &speaker)
    {
        MeetingSave save;
        save.micPart = mic;
        save.speakerPart = speaker;
        save.recordFolder = m_folder->path() + QStringLiteral("/record");
        save.rawFolder = AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata");
        save.mac = QStringLiteral("AABB");
        return save;
    }

    FakeHttpServer m_api;
    FakeObjectStorage m_storage{QStringLiteral("ak"), QStringLiteral("sk"), QStringLiteral("meetings")};
    std::unique_ptr<QTemporaryDir> m_folder;
    qint64 m_nextRow = 1600000000;
    PulseAudioServer m_pulse;
    QString m_micFifo;
    std::unique_ptr<QProcess> m_micTone;
    bool m_sound = false;
    qint64 m_olderRow = 0;
};

KELVARIN_TEST_MAIN(TestSpeakerFuncImpl)
#include "tst_app_speakerfuncimpl.moc"
