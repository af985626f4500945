#include "FakeHttpServer.h"
#include "FakeObjectStorage.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "RecordDatabase.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/MouseSetting.h"
#include "config/PodMouseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/cefProxy/Handle_Record.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/client/QxDbClient.h"
#include "logic/common/OssCloudHelper.h"
#include "logic/common/PendingSaves.h"
#include "qui/Toast.h"
#include "systems/NetworkInterfaces.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using namespace KelvarinTest;

namespace {

const QByteArray kSavePath = "/api/api-product/irecordShare/editiorSaveRecord";
const QByteArray kKeyPath = "/api/api-product/aiSetting/getUrl/v2.1";
const QByteArray kChatPath = "/v1/chat/completions";
const QString kAppKey = QStringLiteral("sk-Zq81TfMx02LpWv");
const QString kToken = QStringLiteral("tok+en/1=&x");
const QString kSecret = QStringLiteral("Kv3qZp8sT2mW9xLr4nBc6yHd1fGj0a");
const QString kInstruction = QStringLiteral(
    "以下是一段录音转成的文字，可能是单人讲话或是多人对话，请根据转成的文字，直接分别生成概要和要点。");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray saveAnswer(const QString &id)
{
    return json({{"resp_code", "0"}, {"resp_msg", "ok"}, {"datas", QJsonObject{{"id", id}}}});
}

QByteArray keyAnswer(const QJsonValue &code, const QString &host, const QString &model = QStringLiteral("m1"))
{
    return json({{"resp_code", code},
                 {"resp_msg", "ok"},
                 {"datas", QJsonObject{{"appKey", kAppKey}, {"hostUrl", host}, {"version", model}}}});
}

QByteArray chatAnswer(const QStringList &contents)
{
    QJsonArray choices;
    for (const QString &c : contents)
        choices.append(QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", c}}}});
    return json({{"choices", choices}});
}

// Delivers one recognition result to the node as the recogniser node does.
void deliver(RecordImp &node, DeviceContext *context, const QString &text, bool final)
{
    AsrResult result;
    result.text = text;
    result.finishText = final ? text : QString();
    result.isCorrectFinish = final;
    auto data = QSharedPointer<WorkData>::create(context);
    data->nodeType = NodeType_Asr;
    data->payload = &result;
    QVERIFY(node.messageHandle(data).isNull());
}

QByteArray pcmBytes(int size)
{
    QByteArray pcm(size, '\0');
    for (int i = 0; i + 1 < size; i += 2)
        pcm[i + 1] = static_cast<char>((i / 2) % 16 < 8 ? 0x20 : -0x20);
    return pcm;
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

} // namespace

class TestRecordImp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_records;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<FakeObjectStorage> m_storage;
    PodMouseSetting m_setting;
    DeviceContext m_context;
    QList<std::function<void()>> m_steps; // the save delays, fired by the test
    QList<int> m_delays;

    static QxDbClient *db() { return QxDbClient::getInstance(); }

    void writeStorageSettings(const QString &secret, int timeoutMs = 20000)
    {
        QSettings oss(OssCloudHelper::Settings::filePath(), QSettings::IniFormat);
        oss.beginGroup(QStringLiteral("ObjectStorage"));
        oss.setValue(QStringLiteral("Endpoint"), m_storage->endpoint());
        oss.setValue(QStringLiteral("AccessKeyId"), QStringLiteral("LTAI5tQz8Kv3Np2Xy7Wm4Rb9"));
        oss.setValue(QStringLiteral("AccessKeySecret"), secret);
        oss.setValue(QStringLiteral("Bucket"), QStringLiteral("kelvarin-audio"));
        oss.setValue(QStringLiteral("BaseUrl"), QStringLiteral("https://audio.oss.example"));
        oss.setValue(QStringLiteral("TimeoutMs"), timeoutMs);
        oss.sync();
    }

    void prepare(RecordImp &node, const QDateTime &time = QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7)))
    {
        node.setContext(&m_context);
        node.setScheduler([this](int delay, std::function<void()> action) {
            m_delays << delay;
            m_steps << std::move(action);
        });
        node.setClock([time] { return time; });
        node.setMacAddressSource([] {
            NetworkInterfaceEntry lo;
            lo.name = QStringLiteral("lo");
            lo.hardwareAddress = QStringLiteral("00:00:00:00:00:00");
            lo.upAndRunning = lo.loopback = true;
            NetworkInterfaceEntry eth;
            eth.name = QStringLiteral("eth0");
            eth.hardwareAddress = QStringLiteral("00:1A:2B:3C:4D:5E");
            eth.upAndRunning = eth.deviceBacked = true;
            return AppHelper::chooseMacAddress({lo, eth});
        });
        node.setTranslator([](const QString &text, const QString &, const QString &,
                              const TranslationClient::TranslateCallback &callback) {
            callback(text == QLatin1String("bad") ? QStringLiteral("error text") : text.toUpper(),
                     text == QLatin1String("bad") ? 1 : 0, QString(), QString());
        });
    }

    // Records the bytes as one recording: start, chunk, stop.
    void record(RecordImp &node, const QByteArray &pcm, const QStringList &sentences = {})
    {
        QVERIFY(node.startHandle());
        node.recordingData(pcm);
        for (const QString &s : sentences)
            deliver(node, &m_context, s, true);
        QVERIFY(node.stopHandle());
    }

    // Fires the oldest pending save delay.
    void fireSave()
    {
        QVERIFY(!m_steps.isEmpty());
        m_steps.takeFirst()();
    }

    QList<RecordDataVO> rows() { return db()->fetchRecords(100, 1, 0, QString()); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_records.isValid());
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->isListening());
        AppConfig &config = Configurations::get()->appConfig;
        config.apiScheme = QStringLiteral("http");
        config.appServer = QStringLiteral("127.0.0.1:%1").arg(m_server->port());
        config.defaultRecordPath = m_records.path();
        m_storage = std::make_unique<FakeObjectStorage>(QStringLiteral("LTAI5tQz8Kv3Np2Xy7Wm4Rb9"), kSecret,
                                                        QStringLiteral("kelvarin-audio"));
        QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config")));
        QString error;
        QVERIFY2(db()->createTable(&error), qPrintable(error));
        m_context.setting = &m_setting;
        m_context.deviceToken = kToken;
    }

    void init()
    {
        RawRecordDb raw(db()->filePath());
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM t_record")));
        // Every case names its files by the same clock: it starts with an empty folder.
        QVERIFY(QDir(m_records.path()).removeRecursively() && QDir().mkpath(m_records.path()));
        m_server->reset();
        m_storage->objects.clear();
        writeStorageSettings(kSecret);
        m_setting.m_category = 5;
        m_setting.subtitle_ui_identify_disable = false;
        m_context.setting = &m_setting;
        m_steps.clear();
        m_delays.clear();
        Configurations::get()->setValue(QStringLiteral("/Setting/SummaryKeyTimeoutMs"), QVariant());
        Configurations::get()->setValue(QStringLiteral("/Setting/SummaryTimeoutMs"), QVariant());
        m_server->setDefaultReply(kSavePath, FakeHttpReply::json(saveAnswer(QStringLiteral("srv-1"))));
        m_server->setDefaultReply(kKeyPath, FakeHttpReply::json(keyAnswer("0", m_server->baseUrl())));
        m_server->setDefaultReply(kChatPath, FakeHttpReply::json(chatAnswer({QStringLiteral("S1")})));
    }

    // A case's saves end before the next case clears the rows and the folder.
    void cleanup()
    {
        QVERIFY(QTest::qWaitFor([] { return PendingSaves::running() == 0; }, 60000));
    }

    // Final sentences only, in order; translations only for code 0 and only when the switch asks.
    void sentences_data()
    {
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QStringList>("translated");
        QTest::newRow("translated") << false << QStringList{"AB", "CD"};
        QTest::newRow("subtitle translation disabled") << true << QStringList();
    }

    void sentences()
    {
        QFETCH(bool, disabled);
        QFETCH(QStringList, translated);
        m_setting.subtitle_ui_identify_disable = disabled;
        RecordImp node;
        prepare(node);
        QSignalSpy texts(&node, &RecordImp::text);
        QSignalSpy translations(&node, &RecordImp::translatedText);
        QVERIFY(node.startHandle());
        deliver(node, &m_context, QStringLiteral("a"), false);
        deliver(node, &m_context, QStringLiteral("ab"), true);
        deliver(node, &m_context, QStringLiteral("c"), false);
        deliver(node, &m_context, QStringLiteral("bad"), true);
        deliver(node, &m_context, QStringLiteral("cd"), true);
        QCOMPARE(node.recordText(), QStringLiteral("abbadcd"));
        QCOMPARE(texts.count(), 3);
        QStringList shown;
        for (const auto &args : translations)
            shown << args.at(0).toString();
        QCOMPARE(shown, translated);
        QCOMPARE(node.recordTranslation(), translated.join(QString()));
        QVERIFY(node.stopHandle());
        QCOMPARE(m_delays, QList<int>{RecordImp::SaveDelayMs});
    }

    // Sentences, the whole recording text and their translations reach the node's signals and no
    // log line, also for a sentence that comes after the stop.
    void sentencesStayOutOfTheLog()
    {
        const QString said = QStringLiteral("董事会决定下季度裁员百分之二十");
        RecordImp node;
        prepare(node);
        node.setTranslator([](const QString &, const QString &, const QString &,
                              const TranslationClient::TranslateCallback &callback) {
            callback(QStringLiteral("Board-cuts-marker"), 0, QString(), QString());
        });
        QSignalSpy translations(&node, &RecordImp::translatedText);
        LogCapture log(QsLogging::TraceLevel);
        QVERIFY(node.startHandle());
        deliver(node, &m_context, said.left(4), false);
        deliver(node, &m_context, said, true);
        QVERIFY(node.stopHandle());
        deliver(node, &m_context, QStringLiteral("裁员之后"), true);
        QCOMPARE(node.recordText(), said + QStringLiteral("裁员之后"));
        QCOMPARE(translations.count(), 2);
        for (const QString &marker :
             {QStringLiteral("董事会"), QStringLiteral("裁员"), QStringLiteral("Board-cuts")}) {
            const QStringList leaked = log.linesWith(marker);
            QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
        }
        QVERIFY(!log.linesWith(QStringLiteral("recording text:")).isEmpty());
    }

    // The WAV's name, folder and duration from the PCM's length.
    void wavFile_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("duration");
        QTest::newRow("64000 bytes") << 64000 << true << "2";
        QTest::newRow("95999 bytes") << 95999 << true << "2";
        QTest::newRow("under a second") << 31998 << false << "0";
    }

    void wavFile()
    {
        QFETCH(int, bytes);
        QFETCH(bool, kept);
        QFETCH(QString, duration);
        m_setting.m_category = 3;
        RecordImp node;
        prepare(node);
        Tips tips;
        record(node, pcmBytes(bytes));
        QSignalSpy upload(&node, &RecordImp::uploadRecordToServer);
        fireSave();
        // The object store answers on this thread: wait in the event loop.
        QVERIFY(QTest::qWaitFor([] { return PendingSaves::running() == 0; }, 30000));
        const QString expected =
            m_records.path() + QStringLiteral("/2025-03/001A2B3C4D5E_20250303090507.wav");
        QVERIFY(QFile::exists(expected));
        QCOMPARE(QFileInfo(expected).size(), qint64(44 + bytes));
        if (kept) {
            QVERIFY(tips.texts().isEmpty());
            QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount() >= 1; }, 30000));
            const QJsonObject sent = QJsonDocument::fromJson(m_server->lastRequest().body).object();
            QCOMPARE(sent.value("duration").toString(), duration);
            QCOMPARE(sent.value("filepath").toString(), expected);
        } else {
            QCOMPARE(tips.texts(), QStringList{QStringLiteral("录音时长为0, 录音记录无效")});
            QCoreApplication::processEvents();
            QCOMPARE(upload.count(), 0);
            QVERIFY(rows().isEmpty());
            QCOMPARE(m_server->requestCount(), 0);
        }
    }

    // The whole save: upload, row, summary, server record and the callback, by case.
    void save_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("uploadOk");
        QTest::addColumn<bool>("serverOk");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("lateUploadAnswer"); // the storage holds its first answer
        QTest::newRow("category 5") << 5 << true << true << true << "提交成功!" << false;
        QTest::newRow("category 3") << 3 << true << true << false << "提交成功!" << false;
        QTest::newRow("upload failed") << 3 << false << true << false << "提交成功!" << false;
        QTest::newRow("server failed") << 5 << true << false << true << "保存本地成功!" << false;
        QTest::newRow("upload answer late") << 3 << true << true << false << "提交成功!" << true;
    }

    void save()
    {
        QFETCH(int, category);
        QFETCH(bool, uploadOk);
        QFETCH(bool, serverOk);
        QFETCH(bool, summary);
        QFETCH(QString, message);
        QFETCH(bool, lateUploadAnswer);
        m_setting.m_category = category;
        if (!uploadOk)
            writeStorageSettings(QStringLiteral("wrong-secret"));
        if (lateUploadAnswer) {
            writeStorageSettings(kSecret, 2000);
            m_storage->holdStoredAnswers = 1;
        }
        const int putsBefore = m_storage->server().requestCount();
        if (!serverOk)
            m_server->setDefaultReply(kSavePath, FakeHttpReply::json("{}", 500));
        RecordImp node;
        prepare(node);
        QStringList finished;
        node.finished = [&](QString m, QString detail) { finished << m << detail; };
        record(node, pcmBytes(64000), {QStringLiteral("ab"), QStringLiteral("cd")});
        fireSave();
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
        QCOMPARE(finished, (QStringList{message, QStringLiteral("abcd")}));

        const QString wav = QStringLiteral("001A2B3C4D5E_20250303090507.wav");
        QCOMPARE(m_storage->objects.contains(wav), uploadOk);
        const QList<RecordDataVO> list = rows();
        QCOMPARE(list.size(), 1);
        const RecordDataVO row = list.first();
        QCOMPARE(row.createTime, QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7)).toSecsSinceEpoch());
        QCOMPARE(row.content, QStringLiteral("abcd"));
        QCOMPARE(row.duration, QStringLiteral("2"));
        QCOMPARE(row.code, serverOk ? QStringLiteral("srv-1") : QString());
        QCOMPARE(row.summary, summary ? QStringLiteral("S1") : QString());
        QCOMPARE(row.ossPath.isEmpty(), !uploadOk);
        if (uploadOk)
            QCOMPARE(row.ossPath, QString(QStringLiteral("https://audio.oss.example/") + wav));
        QCOMPARE(m_storage->server().requestCount() - putsBefore, lateUploadAnswer ? 2 : 1);
        m_storage->server().releaseHeld();

        FakeHttpRequest sent;
        QStringList paths;
        for (const FakeHttpRequest &r : m_server->requests()) {
            paths << QString::fromLatin1(r.path);
            if (r.path == kSavePath)
                sent = r;
        }
        QCOMPARE(paths.contains(QString::fromLatin1(kChatPath)), summary);
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        QCOMPARE(body.contains("bucket"), summary);
        if (summary)
            QCOMPARE(body.value("bucket").toString(), QStringLiteral("S1"));
        QCOMPARE(body.value("attr1").toString(), row.ossPath);
        QCOMPARE(body.value("content").toString(), QStringLiteral("abcd"));
        QCOMPARE(body.value("translatedText").toString(), QStringLiteral("ABCD"));
        QCOMPARE(body.value("attr2").toString(), QStringLiteral("9"));
        QCOMPARE(body.value("channalname").toString(), QStringLiteral("1"));
    }

    // The row cannot be written: the save reports that, never a success.
    void failedRowIsReported_data()
    {
        QTest::addColumn<bool>("serverOk");
        QTest::newRow("server record saved") << true;
        QTest::newRow("server record failed") << false;
    }

    void failedRowIsReported()
    {
        QFETCH(bool, serverOk);
        m_setting.m_category = 3;
        if (!serverOk)
            m_server->setDefaultReply(kSavePath, FakeHttpReply::json("{}", 500));
        {
            RawRecordDb raw(db()->filePath());
            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE t_record RENAME TO t_record_moved")));
        }
        const QStringList before =
            QDir(RecordImp::captureFolder()).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        RecordImp node;
        prepare(node);
        QStringList finished;
        node.finished = [&](QString m, QString) { finished << m; };
        record(node, pcmBytes(64000), {QStringLiteral("ab")});
        fireSave();
        const bool ended = QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000);
        {
            RawRecordDb raw(db()->filePath());
            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE t_record_moved RENAME TO t_record")));
        }
        QVERIFY(ended);
        QCOMPARE(finished, QStringList{QStringLiteral("录音记录保存失败")});
        QVERIFY(rows().isEmpty());
        // The capture is kept: the next start-up lists it.
        QStringList kept = QDir(RecordImp::captureFolder()).entryList({QStringLiteral("*.pcm")}, QDir::Files);
        for (const QString &name : before)
            kept.removeAll(name);
        QCOMPARE(kept.size(), 1);
        QTemporaryDir own;
        QVERIFY(QFile::rename(QDir(RecordImp::captureFolder()).filePath(kept.first()),
                              own.filePath(kept.first())));
        RecordImp::recoverCaptures(own.path(), m_records.path(), QStringLiteral("00:1A:2B:3C:4D:5E"));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first().duration, QStringLiteral("2"));
        QVERIFY(QFileInfo(rows().first().filePath).isFile());
    }

    // Devices other than the pod mouse get no summary and still translate.
    void otherDeviceKind()
    {
        MouseSetting mouse;
        m_context.setting = &mouse;
        RecordImp node;
        prepare(node);
        QStringList finished;
        node.finished = [&](QString m, QString) { finished << m; };
        record(node, pcmBytes(64000), {QStringLiteral("xy")});
        QCOMPARE(node.recordTranslation(), QStringLiteral("XY"));
        fireSave();
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
        for (const FakeHttpRequest &r : m_server->requests())
            QVERIFY(r.path == kSavePath);
        m_context.setting = &m_setting;
    }

    // A second recording stopped before the first save ends: each save keeps its own values.
    void overlappingSaves()
    {
        m_setting.m_category = 3;
        for (const char *id : {"srv-1", "srv-2"}) {
            FakeHttpReply reply = FakeHttpReply::json(saveAnswer(QString::fromLatin1(id)));
            reply.hold = true;
            m_server->enqueue(kSavePath, reply);
        }
        RecordImp node;
        prepare(node);
        QDateTime time(QDate(2025, 3, 3), QTime(9, 5, 7));
        node.setClock([&time] { return time; });
        QStringList finished;
        node.finished = [&](QString, QString detail) { finished << detail; };
        record(node, pcmBytes(64000), {QStringLiteral("one")});
        fireSave();
        QVERIFY(m_server->waitForRequests(1, 30000));
        time = time.addSecs(60);
        record(node, pcmBytes(96000), {QStringLiteral("two")});
        fireSave();
        QVERIFY(m_server->waitForRequests(2, 30000));
        m_server->releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 2; }, 30000));
        QCOMPARE(finished, (QStringList{"one", "two"}));
        const QList<RecordDataVO> list = rows();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).content, QStringLiteral("two"));
        QCOMPARE(list.at(0).duration, QStringLiteral("3"));
        QCOMPARE(list.at(0).code, QStringLiteral("srv-2"));
        QCOMPARE(list.at(1).content, QStringLiteral("one"));
        QCOMPARE(list.at(1).duration, QStringLiteral("2"));
        QCOMPARE(list.at(1).code, QStringLiteral("srv-1"));
        QVERIFY(list.at(0).filePath != list.at(1).filePath);
    }

    // Stops whose save delays have not run out: each recording is saved, also when the node goes
    // first (an unplug right after a stop).
    void stopsBeforeTheirDelays_data()
    {
        QTest::addColumn<bool>("nodeGoes");
        QTest::newRow("delays run out") << false;
        QTest::newRow("node goes first") << true;
    }

    void stopsBeforeTheirDelays()
    {
        QFETCH(bool, nodeGoes);
        m_setting.m_category = 3;
        QDateTime time(QDate(2025, 3, 3), QTime(9, 5, 7));
        auto node = std::make_unique<RecordImp>();
        prepare(*node);
        node->setClock([&time] { return time; });
        record(*node, pcmBytes(64000), {QStringLiteral("one")});
        time = time.addSecs(60);
        record(*node, pcmBytes(96000), {QStringLiteral("two")});
        QCOMPARE(m_steps.size(), 2);
        if (nodeGoes) {
            node.reset();
        } else {
            fireSave();
            fireSave();
        }
        QVERIFY(QTest::qWaitFor([] { return PendingSaves::running() == 0; }, 60000));
        QTRY_COMPARE_WITH_TIMEOUT(rows().size(), 2, 30000);
        const QList<RecordDataVO> list = rows();
        QCOMPARE(list.at(0).content, QStringLiteral("two"));
        QCOMPARE(list.at(0).duration, QStringLiteral("3"));
        QCOMPARE(list.at(1).content, QStringLiteral("one"));
        QCOMPARE(list.at(1).duration, QStringLiteral("2"));
        for (const RecordDataVO &row : list) {
            QCOMPARE(QFileInfo(row.filePath).size(), qint64(44 + row.duration.toInt() * 32000));
            QCOMPARE(row.code, QStringLiteral("srv-1"));
            QCOMPARE(row.ossPath, QString(QStringLiteral("https://audio.oss.example/") +
                                          QFileInfo(row.filePath).fileName()));
        }
    }

    // A start while a capture is still open (no stop between): the earlier capture is saved as a
    // stop would save it, its WAV listed beside the later recording's.
    void startOverOpenCapture()
    {
        m_setting.m_category = 3;
        QDateTime time(QDate(2025, 3, 3), QTime(9, 5, 7));
        RecordImp node;
        prepare(node);
        node.setClock([&time] { return time; });
        QStringList finished;
        node.finished = [&](QString, QString) { finished << QString(); };
        QVERIFY(node.startHandle());
        node.recordingData(pcmBytes(64000));
        time = time.addSecs(60);
        QVERIFY(node.startHandle());
        node.recordingData(pcmBytes(96000));
        time = time.addSecs(60);
        QVERIFY(node.stopHandle());
        QCOMPARE(m_steps.size(), 2);
        fireSave();
        fireSave();
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 2; }, 30000));
        const QList<RecordDataVO> list = rows();
        QCOMPARE(list.size(), 2);
        QStringList durations;
        for (const RecordDataVO &row : list) {
            durations << row.duration;
            QCOMPARE(QFileInfo(row.filePath).size(), qint64(44 + row.duration.toInt() * 32000));
        }
        durations.sort();
        QCOMPARE(durations, (QStringList{"2", "3"}));
        QVERIFY(list.at(0).filePath != list.at(1).filePath);
    }

    // Saves named in the same second: a short recording (its WAV kept, no row), then two kept
    // ones. No WAV replaces another; each row and object name its own file.
    void sameSecond()
    {
        m_setting.m_category = 3;
        RecordImp node;
        prepare(node);
        QStringList finished;
        node.finished = [&](QString, QString detail) { finished << detail; };
        const QList<int> sizes{31998, 64000, 96000};
        for (int size : sizes) {
            record(node, pcmBytes(size), {QString::number(size)});
            fireSave();
            QVERIFY(QTest::qWaitFor([] { return PendingSaves::running() == 0; }, 30000));
        }
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 2; }, 30000));
        const QString folder = m_records.path() + QStringLiteral("/2025-03/");
        const QStringList names{"001A2B3C4D5E_20250303090507.wav", "001A2B3C4D5E_20250303090507-2.wav",
                                "001A2B3C4D5E_20250303090507-3.wav"};
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(QFileInfo(folder + names.at(i)).size(), qint64(44 + sizes.at(i)));
        QList<RecordDataVO> list = rows();
        QCOMPARE(list.size(), 2);
        std::sort(list.begin(), list.end(),
                  [](const RecordDataVO &a, const RecordDataVO &b) { return a.content < b.content; });
        for (int i = 0; i < 2; ++i) {
            const RecordDataVO &row = list.at(i);
            const QString name = names.at(i + 1);
            QCOMPARE(row.content, QString::number(sizes.at(i + 1)));
            QCOMPARE(row.filePath, folder + name);
            QCOMPARE(row.ossPath, QString(QStringLiteral("https://audio.oss.example/") + name));
            QFile wav(folder + name);
            QVERIFY(wav.open(QIODevice::ReadOnly));
            QCOMPARE(m_storage->objects.value(name), wav.readAll());
        }
        QCOMPARE(m_storage->objects.size(), 2);
    }

    // A row's server record is created once: a post while the creation is unanswered waits for
    // its id and carries it, and so does a retry of a row that has one.
    void oneServerRecordPerRow_data()
    {
        QTest::addColumn<QString>("first"); // posts the row's record first, its answer held
        QTest::addColumn<QString>("later"); // posts it while that answer is held
        QTest::newRow("two edits, first answer delayed") << "edit"
                                                         << "edit";
        QTest::newRow("edit while the summary is held") << "recording"
                                                        << "edit";
        QTest::newRow("retry while an edit is unanswered") << "edit"
                                                           << "retry";
        QTest::newRow("retry of a row with a code") << ""
                                                    << "retry";
    }

    void oneServerRecordPerRow()
    {
        QFETCH(QString, first);
        QFETCH(QString, later);
        QVERIFY(!Handle_Record::dbFailureMessage().isEmpty()); // the bridge's record methods
        const DistributorEntryPtr edit =
            IDistributor::instance()->find(DistributorKind::Query, QStringLiteral("record/updateRecord"));
        const DistributorEntryPtr retry = IDistributor::instance()->find(
            DistributorKind::Query, QStringLiteral("record/retryUploadRecord"));
        QVERIFY(edit && retry);
        const auto savePosts = [this] {
            QList<QJsonObject> bodies;
            for (const FakeHttpRequest &r : m_server->requests()) {
                if (r.path == kSavePath)
                    bodies << QJsonDocument::fromJson(r.body).object();
            }
            return bodies;
        };
        FakeHttpReply heldAnswer = FakeHttpReply::json(saveAnswer(QStringLiteral("srv-1")));
        heldAnswer.hold = true;

        RecordImp node;
        prepare(node);
        QStringList finished;
        node.finished = [&](QString m, QString) { finished << m; };
        qint64 createTime = 5000;
        if (first == QLatin1String("recording")) {
            FakeHttpReply summary = FakeHttpReply::json(chatAnswer({QStringLiteral("S1")}));
            summary.hold = true;
            m_server->enqueue(kChatPath, summary);
            record(node, pcmBytes(64000), {QStringLiteral("ab")});
            fireSave();
            QVERIFY(QTest::qWaitFor(
                [&] {
                    for (const FakeHttpRequest &r : m_server->requests()) {
                        if (r.path == kChatPath)
                            return true;
                    }
                    return false;
                },
                30000));
            QCOMPARE(rows().size(), 1);
            createTime = rows().first().createTime;
        } else {
            const QString wav = m_records.filePath(QStringLiteral("kept.wav"));
            QFile file(wav);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("RIFF") + QByteArray(64, 'x'));
            file.close();
            RecordDataVO row;
            row.createTime = createTime;
            row.filePath = wav;
            row.duration = QStringLiteral("4");
            row.code = first.isEmpty() ? QStringLiteral("srv-1") : QString();
            QVERIFY(!db()->insertRecord(row).isValid());
        }
        const QMap<QString, QVariant> at{{QStringLiteral("timestamp"), QString::number(createTime)}};
        if (first == QLatin1String("edit")) {
            m_server->enqueue(kSavePath, heldAnswer);
            QMap<QString, QVariant> items = at;
            items.insert(QStringLiteral("title"), QStringLiteral("first"));
            QCOMPARE(IDistributor::run(*edit, items).code, 0);
            QVERIFY(QTest::qWaitFor([&] { return savePosts().size() == 1; }, 30000));
        }

        QMutex mutex;
        int retried = -9;
        if (later == QLatin1String("edit")) {
            QMap<QString, QVariant> items = at;
            items.insert(QStringLiteral("title"), QStringLiteral("later"));
            QCOMPARE(IDistributor::run(*edit, items).code, 0);
        } else {
            // The retry blocks its worker until it has posted.
            IDistributor::dispatch(retry, at, [&](const RestfulResult &result) {
                QMutexLocker lock(&mutex);
                retried = result.code;
            });
        }
        const auto retryAnswered = [&] {
            QMutexLocker lock(&mutex);
            return retried != -9;
        };
        m_server->releaseHeld();
        const int expected = first.isEmpty() ? 1 : 2;
        QVERIFY(QTest::qWaitFor([&] { return savePosts().size() >= expected; }, 30000));
        if (later == QLatin1String("retry")) {
            QVERIFY(QTest::qWaitFor(retryAnswered, 30000));
            QCOMPARE(retried, 0);
        }
        if (first == QLatin1String("recording"))
            QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
        QVERIFY(IDistributor::workerPool()->waitForDone(30000));

        const QList<QJsonObject> posts = savePosts();
        QCOMPARE(posts.size(), expected);
        // The first post creates the record (no id) unless the row had one; the others carry it.
        for (int i = 0; i < posts.size(); ++i) {
            const bool creation = i == 0 && !first.isEmpty();
            QCOMPARE(posts.at(i).value("id").toString(), creation ? QString() : QStringLiteral("srv-1"));
        }
        if (later == QLatin1String("edit"))
            QCOMPARE(posts.last().value("title").toString(), QStringLiteral("later"));
        QTRY_COMPARE_WITH_TIMEOUT(db()->fetchByCreateTime(createTime).code, QStringLiteral("srv-1"), 15000);
    }

    // A retried upload's link is stored in the row with the server's id: a later edit posts
    // that link, never an empty one.
    void retriedLinkStaysInTheRow()
    {
        const DistributorEntryPtr edit =
            IDistributor::instance()->find(DistributorKind::Query, QStringLiteral("record/updateRecord"));
        const DistributorEntryPtr retry = IDistributor::instance()->find(
            DistributorKind::Query, QStringLiteral("record/retryUploadRecord"));
        QVERIFY(edit && retry);
        const QString wav = m_records.filePath(QStringLiteral("retried.wav"));
        QFile file(wav);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("RIFF") + QByteArray(64, 'r'));
        file.close();
        RecordDataVO row;
        row.createTime = 6000;
        row.filePath = wav;
        row.duration = QStringLiteral("4");
        row.code = QStringLiteral("srv-7");
        QVERIFY(!db()->insertRecord(row).isValid());
        m_server->setDefaultReply(kSavePath, FakeHttpReply::json(saveAnswer(QStringLiteral("srv-7"))));
        const QMap<QString, QVariant> at{{QStringLiteral("timestamp"), QStringLiteral("6000")}};
        QMutex mutex;
        int retried = -9;
        IDistributor::dispatch(retry, at, [&](const RestfulResult &result) {
            QMutexLocker lock(&mutex);
            retried = result.code;
        });
        QVERIFY(QTest::qWaitFor(
            [&] {
                QMutexLocker lock(&mutex);
                return retried != -9;
            },
            30000));
        QCOMPARE(retried, 0);
        const QString link = QStringLiteral("https://audio.oss.example/retried.wav");
        QVERIFY(m_storage->objects.contains(QStringLiteral("retried.wav")));
        QCOMPARE(db()->fetchByCreateTime(6000).ossPath, link);

        QMap<QString, QVariant> items = at;
        items.insert(QStringLiteral("title"), QStringLiteral("renamed"));
        QCOMPARE(IDistributor::run(*edit, items).code, 0);
        QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount() == 2; }, 30000));
        QVERIFY(IDistributor::workerPool()->waitForDone(30000));
        const QJsonObject post = QJsonDocument::fromJson(m_server->lastRequest().body).object();
        QCOMPARE(post.value("title").toString(), QStringLiteral("renamed"));
        QCOMPARE(post.value("id").toString(), QStringLiteral("srv-7"));
        QCOMPARE(post.value("attr1").toString(), link);
        QCOMPARE(db()->fetchByCreateTime(6000).ossPath, link);
    }

    // A summary the user writes while the automatic one is asked for stays: in the row and in
    // every post of the record.
    void userSummaryWins()
    {
        m_setting.m_category = 5;
        const DistributorEntryPtr edit =
            IDistributor::instance()->find(DistributorKind::Query, QStringLiteral("record/updateRecord"));
        QVERIFY(edit);
        FakeHttpReply automatic = FakeHttpReply::json(chatAnswer({QStringLiteral("AUTO")}));
        automatic.hold = true;
        m_server->enqueue(kChatPath, automatic);
        RecordImp node;
        prepare(node);
        QStringList finished;
        node.finished = [&](QString m, QString) { finished << m; };
        record(node, pcmBytes(64000), {QStringLiteral("ab")});
        fireSave();
        QVERIFY(m_server->waitForRequests(2, 30000)); // the key, then the held summary
        QCOMPARE(m_server->lastRequest().path, kChatPath);
        QCOMPARE(rows().size(), 1);
        const qint64 createTime = rows().first().createTime;
        QCOMPARE(IDistributor::run(*edit, {{QStringLiteral("timestamp"), QString::number(createTime)},
                                           {QStringLiteral("summary"), QStringLiteral("my notes")}})
                     .code,
                 0);
        QCOMPARE(db()->fetchByCreateTime(createTime).summary, QStringLiteral("my notes"));
        m_server->releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
        const auto savePosts = [this] {
            QList<QJsonObject> bodies;
            for (const FakeHttpRequest &r : m_server->requests()) {
                if (r.path == kSavePath)
                    bodies << QJsonDocument::fromJson(r.body).object();
            }
            return bodies;
        };
        QVERIFY(QTest::qWaitFor([&] { return savePosts().size() == 2; }, 30000));
        for (const QJsonObject &post : savePosts())
            QCOMPARE(post.value("bucket").toString(), QStringLiteral("my notes"));
        QCOMPARE(db()->fetchByCreateTime(createTime).summary, QStringLiteral("my notes"));
    }

    // The two summary requests, one case per row.
    void summaryRequests_data()
    {
        QTest::addColumn<QByteArray>("keyReply");
        QTest::addColumn<QByteArray>("chatReply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keyOk");
        QTest::addColumn<QString>("summary");
        const QByteArray chat = chatAnswer({QStringLiteral("first"), QStringLiteral("second")});
        QTest::newRow("first of two choices") << QByteArray() << chat << "abc" << true << "first";
        QTest::newRow("resp_code as number") << keyAnswer(0, QString()) << chat << "abc" << false << "";
        QTest::newRow("resp_code 1") << keyAnswer("1", QString()) << chat << "abc" << false << "";
        QTest::newRow("empty text") << QByteArray() << chat << "" << true << "first";
        QTest::newRow("no choices") << QByteArray() << json({{"choices", QJsonArray()}}) << "abc" << true
                                    << "";
        QTest::newRow("content not text")
            << QByteArray()
            << json({{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", 3}}}}}}}) << "abc"
            << true << "";
    }

    void summaryRequests()
    {
        QFETCH(QByteArray, keyReply);
        QFETCH(QByteArray, chatReply);
        QFETCH(QString, text);
        QFETCH(bool, keyOk);
        QFETCH(QString, summary);
        if (keyReply.isEmpty())
            keyReply = keyAnswer("0", m_server->baseUrl());
        m_server->enqueue(kKeyPath, FakeHttpReply::json(keyReply));
        m_server->enqueue(kChatPath, FakeHttpReply::json(chatReply));
        LogCapture log;
        RecordImp node;
        prepare(node);
        int ok = -1;
        node.getOpenAiKey([&](bool result) { ok = result; });
        QVERIFY(QTest::qWaitFor([&] { return ok != -1; }, 30000));
        QCOMPARE(bool(ok), keyOk);
        const FakeHttpRequest keyRequest = m_server->requests().at(0);
        QCOMPARE(keyRequest.method, QByteArray("GET"));
        QCOMPARE(keyRequest.queryItems().queryItemValue("engines"), QStringLiteral("OPENAI_AI"));
        QCOMPARE(keyRequest.queryItems().queryItemValue("deviceToken", QUrl::FullyDecoded), kToken);
        QVERIFY(!keyRequest.query.contains("tok+en/1=&x"));
        QVERIFY(!keyRequest.hasHeader("Authorization"));
        if (!keyOk) {
            QVERIFY(node.openAiConfig().isEmpty());
            return;
        }
        QString result = QStringLiteral("unset");
        node.requestSummary(text, [&](QString s) { result = s; });
        QVERIFY(QTest::qWaitFor([&] { return result != QLatin1String("unset"); }, 30000));
        QCOMPARE(result, summary);
        const FakeHttpRequest chat = m_server->requests().at(1);
        QCOMPARE(chat.method, QByteArray("POST"));
        QCOMPARE(chat.path, kChatPath);
        QCOMPARE(chat.header("Authorization"), QByteArray("Bearer ") + kAppKey.toUtf8());
        QCOMPARE(chat.header("content-type"), QByteArray("application/json"));
        QCOMPARE(chat.header("Cache-Control"), QByteArray("no-store"));
        const QJsonObject body = QJsonDocument::fromJson(chat.body).object();
        QCOMPARE(chat.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QCOMPARE(body.keys(), (QStringList{"messages", "model"}));
        QCOMPARE(body.value("model").toString(), QStringLiteral("m1"));
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 2);
        for (const QJsonValue &m : messages)
            QCOMPARE(m.toObject().keys(), (QStringList{"content", "role"}));
        QCOMPARE(messages.at(0).toObject().value("role").toString(), QStringLiteral("system"));
        QCOMPARE(messages.at(0).toObject().value("content").toString(),
                 QStringLiteral("You are a helpful assistant."));
        QCOMPARE(messages.at(1).toObject().value("role").toString(), QStringLiteral("user"));
        QCOMPARE(messages.at(1).toObject().value("content").toString(), kInstruction + text);
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(kAppKey), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("tok+en")) && !line.contains(QStringLiteral("tok%2Ben")),
                     qPrintable(line));
        }
    }

    // A failed later endpoint request keeps the earlier values and asks no summary.
    void failedKeyKeepsEarlierValues()
    {
        m_server->enqueue(kKeyPath, FakeHttpReply::json(keyAnswer("0", m_server->baseUrl(), "first-model")));
        m_server->enqueue(kKeyPath, FakeHttpReply::json("{}", 500));
        m_setting.m_category = 5;
        RecordImp node;
        prepare(node);
        QStringList finished;
        node.finished = [&](QString, QString detail) { finished << detail; };
        record(node, pcmBytes(64000), {QStringLiteral("one")});
        fireSave();
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, 30000));
        QDateTime later(QDate(2025, 3, 3), QTime(9, 7, 0));
        node.setClock([later] { return later; });
        record(node, pcmBytes(64000), {QStringLiteral("two")});
        fireSave();
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 2; }, 30000));
        QCOMPARE(node.openAiConfig().value("version").toString(), QStringLiteral("first-model"));
        int chats = 0;
        QJsonObject lastSave;
        for (const FakeHttpRequest &r : m_server->requests()) {
            chats += r.path == kChatPath;
            if (r.path == kSavePath)
                lastSave = QJsonDocument::fromJson(r.body).object();
        }
        QCOMPARE(chats, 1);
        QVERIFY(!lastSave.contains("bucket"));
    }

    // The log tells what failed, never the device token, the endpoint's user-info or the summary.
    void logsCarryNoSecrets_data()
    {
        QTest::addColumn<int>("keyStatus");
        QTest::addColumn<QString>("host"); // the chat endpoint's "hostUrl"; %1 the fake's port
        QTest::addColumn<int>("chatStatus");
        QTest::addColumn<QString>("expected"); // a text a line must hold
        QTest::newRow("endpoint answers 500") << 500 << QString() << 0 << "failed";
        QTest::newRow("endpoint answers 404") << 404 << QString() << 0 << "failed";
        QTest::newRow("endpoint answers 401") << 401 << QString() << 0 << "failed";
        QTest::newRow("summary endpoint refused")
            << 200 << "http://alice:Pw0rd-9z@llm.example" << 0 << "refused";
        QTest::newRow("summary request fails")
            << 200 << "http://alice:Pw0rd-9z@127.0.0.1:%1" << 500 << "failed";
        QTest::newRow("summary arrives") << 200 << "http://alice:Pw0rd-9z@127.0.0.1:%1" << 200 << "bytes";
    }

    void logsCarryNoSecrets()
    {
        QFETCH(int, keyStatus);
        QFETCH(QString, host);
        QFETCH(int, chatStatus);
        QFETCH(QString, expected);
        const QString summary = QStringLiteral("董事会决定下季度裁员百分之二十");
        const QString hostUrl = host.arg(m_server->port());
        m_server->enqueue(kKeyPath, FakeHttpReply::json(keyAnswer("0", hostUrl), keyStatus));
        m_server->enqueue(kChatPath, FakeHttpReply::json(chatAnswer({summary}), chatStatus));
        LogCapture log(QsLogging::TraceLevel);
        RecordImp node;
        prepare(node);
        int ok = -1;
        node.getOpenAiKey([&](bool result) { ok = result; });
        QVERIFY(QTest::qWaitFor([&] { return ok != -1; }, 30000));
        QCOMPARE(bool(ok), keyStatus == 200);
        if (ok) {
            QString result = QStringLiteral("unset");
            node.requestSummary(QStringLiteral("abc"), [&](QString s) { result = s; });
            QVERIFY(QTest::qWaitFor([&] { return result != QLatin1String("unset"); }, 30000));
            QCOMPARE(result, chatStatus == 200 ? summary : QString());
        }
        QVERIFY2(!log.linesWith(expected).isEmpty(), qPrintable(log.lines().join('\n')));
        for (const QString &line : log.lines()) {
            for (const QString &secret :
                 {QStringLiteral("tok+en"), QStringLiteral("tok%2Ben"), QStringLiteral("tok%2ben"),
                  QStringLiteral("Pw0rd-9z"), QStringLiteral("alice"), kAppKey, QStringLiteral("董事会"),
                  QStringLiteral("裁员")})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // The record server refuses the record, its message carrying secrets and its data the
    // recording's text: the log gets the status and sizes only.
    void refusedRecordStaysOutOfTheLog()
    {
        m_server->setDefaultReply(
            kSavePath,
            FakeHttpReply::json(json({{"resp_code", "9"},
                                      {"resp_msg", LogMarkers::secretsText()},
                                      {"datas", QJsonObject{{"content", LogMarkers::sentence()}}}})));
        LogCapture log(QsLogging::TraceLevel);
        RecordImp node;
        prepare(node);
        QStringList finished;
        node.finished = [&](QString m, QString detail) { finished << m << detail; };
        record(node, pcmBytes(64000), {LogMarkers::sentence()});
        fireSave();
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
        QVERIFY2(!log.linesWith(QStringLiteral("录音记录上传服务器端失败")).isEmpty(),
                 qPrintable(log.lines().join('\n')));
        const QStringList leaked = LogMarkers::leaks(log);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    }

    // Held replies end at the limits (shortened through the settings); the defaults are the
    // Part's 5 s and 20 s.
    void limits()
    {
        QCOMPARE(RecordImp::keyTimeoutMs(), 5000);
        QCOMPARE(RecordImp::summaryTimeoutMs(), 20000);
        Configurations::get()->setValue(QStringLiteral("/Setting/SummaryKeyTimeoutMs"), 150);
        Configurations::get()->setValue(QStringLiteral("/Setting/SummaryTimeoutMs"), 150);
        QCOMPARE(RecordImp::keyTimeoutMs(), 150);
        m_server->enqueue(kKeyPath, FakeHttpReply::held());
        RecordImp node;
        prepare(node);
        int ok = -1;
        node.getOpenAiKey([&](bool result) { ok = result; });
        QVERIFY(QTest::qWaitFor([&] { return ok != -1; }, 30000));
        QCOMPARE(ok, 0);
        // The key that the summary needs comes within a limit no busy machine reaches.
        Configurations::get()->setValue(QStringLiteral("/Setting/SummaryKeyTimeoutMs"), 600000);
        m_server->enqueue(kKeyPath, FakeHttpReply::json(keyAnswer("0", m_server->baseUrl())));
        m_server->enqueue(kChatPath, FakeHttpReply::held());
        ok = -1;
        node.getOpenAiKey([&](bool result) { ok = result; });
        QVERIFY(QTest::qWaitFor([&] { return ok != -1; }, 30000));
        QCOMPARE(ok, 1);
        QString result = QStringLiteral("unset");
        node.requestSummary(QStringLiteral("x"), [&](QString s) { result = s; });
        QVERIFY(QTest::qWaitFor([&] { return result != QLatin1String("unset"); }, 30000));
        QCOMPARE(result, QString());
        m_server->releaseHeld();
    }

    // The key goes only to https, or http on loopback while the API scheme is http.
    void endpointAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://llm.example/v1/chat/completions"
                               << "https" << true;
        QTest::newRow("http remote") << "http://llm.example/v1/chat/completions"
                                     << "http" << false;
        QTest::newRow("http loopback, https api") << "http://127.0.0.1:9/v1/chat/completions"
                                                  << "https" << false;
        QTest::newRow("http loopback, http api") << "http://127.0.0.1:9/v1/chat/completions"
                                                 << "http" << true;
        QTest::newRow("empty host") << "/v1/chat/completions"
                                    << "http" << false;
    }

    void endpointAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, scheme);
        QFETCH(bool, allowed);
        AppConfig &config = Configurations::get()->appConfig;
        config.apiScheme = scheme;
        QCOMPARE(RecordImp::endpointProblem(QUrl(url)).isEmpty(), allowed);
        config.apiScheme = QStringLiteral("http");
    }
};

KELVARIN_TEST_MAIN(TestRecordImp)

#include "tst_app_recordimp.moc"
