#include "FakeHttpServer.h"
#include "FakeObjectStorage.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "RecordDatabase.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BridgeChannel.h"
#include "browser/webengine/BrowserContext.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "device/DeviceContext.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/MeetingHelper.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/Handle_Record.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/client/QxDbClient.h"
#include "logic/common/OssCloudHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

using namespace KelvarinTest;

namespace {

const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

const QByteArray askingPage = R"(<html><head><title>records</title><script>
window.answers = {};
window.ask = function (key, request) {
  CallBridge.cefQuery({ request: request,
    onSuccess: function (response) { answers[key] = { success: true, response: response }; },
    onFailure: function (code, message) { answers[key] = { success: false, error: code, response: message }; } });
};
</script></head><body>records</body></html>)";

const QByteArray savePath = "/api/api-product/irecordShare/editiorSaveRecord";

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    const bool ok = QTest::qWaitFor([&] { return done; }, 30000);
    Q_UNUSED(ok)
    return result;
}

QString jsString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

QByteArray serverAnswer(const QString &id)
{
    return QJsonDocument(
               QJsonObject{{"resp_code", "0"}, {"resp_msg", "ok"}, {"datas", QJsonObject{{"id", id}}}})
        .toJson(QJsonDocument::Compact);
}

// Takes every function request instead of running it.
class RecordingDispatcher : public FunctionImpl
{
public:
    explicit RecordingDispatcher(DeviceContext *context) : FunctionImpl(nullptr, context) {}
    void invokeFunction(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &msg) override
    {
        calls << QStringLiteral("%1 %2 %3").arg(int(type)).arg(int(flags)).arg(msg);
    }
    QStringList calls;
};

} // namespace

// The record methods of the bridge as a page calls them.
class TestHandleRecordWebEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<BrowserContext> m_browser;
    std::unique_ptr<CefViewWidget> m_view;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<FakeObjectStorage> m_storage;
    BaseSetting m_setting;
    DeviceContext *m_device = nullptr;
    int m_key = 0;

    // The answer {request, code, message, data} of a query from the page.
    QJsonObject query(const QString &request)
    {
        const int key = ++m_key;
        evaluate(m_view->page(), QStringLiteral("ask(%1, %2); true").arg(key).arg(jsString(request)));
        QJsonObject answer;
        const QString script = QStringLiteral("JSON.stringify(window.answers[%1] || null)").arg(key);
        const bool ok = QTest::qWaitFor(
            [&] {
                answer =
                    QJsonDocument::fromJson(evaluate(m_view->page(), script).toString().toUtf8()).object();
                return !answer.isEmpty();
            },
            60000);
        Q_UNUSED(ok)
        return QJsonDocument::fromJson(answer.value(QStringLiteral("response")).toString().toUtf8()).object();
    }

    static QJsonObject dataOf(const QJsonObject &answer)
    {
        return QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8()).object();
    }

    static QxDbClient *db() { return QxDbClient::getInstance(); }

    static RecordDataVO insert(qint64 createTime, const QString &title, int status = 0,
                               const QString &filePath = QString(), const QString &code = QString())
    {
        RecordDataVO r;
        r.createTime = createTime;
        r.title = title;
        r.status = status;
        r.filePath = filePath;
        r.code = code;
        r.duration = QStringLiteral("12");
        r.attendees = QStringLiteral("Ann");
        r.summary = QStringLiteral("sum");
        r.content = QStringLiteral("plain text");
        const QSqlError error = db()->insertRecord(r);
        if (error.isValid())
            qWarning() << error.text();
        return r;
    }

    void showDevice(bool rawdata)
    {
        hideDevice();
        auto product = std::make_shared<ProductInfo>();
        auto ident = std::make_shared<DeviceIdentifier>();
        ident->isRawdata = rawdata;
        m_device = new DeviceContext;
        m_device->setCatalogueMatch(product, ident);
        m_device->setting = &m_setting;
        m_device->deviceToken = QStringLiteral("device-token-1");
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = m_device;
    }

    void hideDevice()
    {
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        if (m_device && m_device->speakerFunc) {
            delete m_device->speakerFunc;
            m_device->speakerFunc = nullptr;
        }
        delete m_device;
        m_device = nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        BrowserSettings settings;
        settings.dataFolder = m_dir.path();
        BrowserConfig config = BrowserConfig::build(settings);
        const QString pages = m_dir.filePath(QStringLiteral("assets/html"));
        QVERIFY(QDir().mkpath(pages));
        m_browser = std::make_unique<BrowserContext>(config);
        m_browser->addLocalFolderResource(pages, localPagesUrl());
        BridgeOriginPolicy policy;
        policy.localPagesUrl = localPagesUrl();
        CefProxy::instance()->setOriginPolicy(policy);
        QFile page(pages + QStringLiteral("/records.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(askingPage);
        page.close();

        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->isListening());
        Configurations::get()->appConfig.apiScheme = QStringLiteral("http");
        Configurations::get()->appConfig.appServer = QStringLiteral("127.0.0.1:%1").arg(m_server->port());

        m_storage = std::make_unique<FakeObjectStorage>(QStringLiteral("LTAI5tQz8Kv3Np2Xy7Wm4Rb9"),
                                                        QStringLiteral("Kv3qZp8sT2mW9xLr4nBc6yHd1fGj0a"),
                                                        QStringLiteral("kelvarin-audio"));
        QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config")));
        QSettings oss(OssCloudHelper::Settings::filePath(), QSettings::IniFormat);
        oss.beginGroup(QStringLiteral("ObjectStorage"));
        oss.setValue(QStringLiteral("Endpoint"), m_storage->endpoint());
        oss.setValue(QStringLiteral("AccessKeyId"), QStringLiteral("LTAI5tQz8Kv3Np2Xy7Wm4Rb9"));
        oss.setValue(QStringLiteral("AccessKeySecret"), QStringLiteral("Kv3qZp8sT2mW9xLr4nBc6yHd1fGj0a"));
        oss.setValue(QStringLiteral("Bucket"), QStringLiteral("kelvarin-audio"));
        oss.setValue(QStringLiteral("BaseUrl"), QStringLiteral("https://audio.oss.example"));
        oss.setValue(QStringLiteral("TimeoutMs"), 20000);
        oss.sync();

        m_view = std::make_unique<CefViewWidget>(localPagesUrl() + QStringLiteral("/records.html"));
        BridgeChannel::connectProxy(m_view.get());
        m_view->resize(400, 300);
        m_view->show();
        QVERIFY(QTest::qWaitFor([&] { return m_view->title() == QLatin1String("records"); }, 60000));
        QString error;
        QVERIFY(db()->createTable(&error));
    }

    void init()
    {
        RawRecordDb raw(db()->filePath());
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM t_record")));
        m_server->reset();
        Configurations::get()->setValue(QStringLiteral("/Setting/RecordServerTimeoutMs"), QVariant());
        showDevice(false);
    }

    void cleanup()
    {
        QVERIFY(IDistributor::workerPool()->waitForDone(30000));
        hideDevice();
    }

    void cleanupTestCase()
    {
        m_view.reset();
        QVERIFY(IDistributor::workerPool()->waitForDone(30000));
        m_browser.reset();
    }

    void missingParameters_data()
    {
        QTest::addColumn<QString>("request");
        for (const char *method : {"record/retryUploadRecord", "record/purgeRecord", "record/updateRecord",
                                   "record/deleteRecord", "record/recoveryRecord"}) {
            QTest::newRow(method) << QString::fromLatin1(method);
            QTest::newRow(qPrintable(QStringLiteral("%1 other item").arg(method)))
                << QStringLiteral("%1?title=x").arg(method);
        }
        QTest::newRow("changeMeetingStatus") << "record/changeMeetingStatus";
        QTest::newRow("changeMeetingStatus other item") << "record/changeMeetingStatus?timestamp=1";
    }

    void missingParameters()
    {
        QFETCH(QString, request);
        const RecordDataVO row = insert(100, QStringLiteral("kept"));
        const QJsonObject answer = query(request);
        QCOMPARE(answer.value("code").toInt(-9), 1);
        QCOMPARE(answer.value("message").toString(), QStringLiteral("请求没有参数"));
        QCOMPARE(answer.value("request").toString(), request); // the page gets its own query back
        QCOMPARE(db()->fetchByCreateTime(100).title, QStringLiteral("kept"));
        QCOMPARE(m_server->requestCount(), 0);
        Q_UNUSED(row)
    }

    void recordList()
    {
        RecordDataVO chat = insert(1000, QStringLiteral("meeting"), 1, QStringLiteral("/rec/2024-05/m.wav"),
                                   QStringLiteral("c1"));
        chat.content =
            QStringLiteral("[{\"role\":\"Me\",\"text\":\"a\"},{\"role\":\"Others\",\"text\":\"b\"}]");
        QVERIFY(!db()->updateRecord(chat).isValid());
        insert(1001, QStringLiteral("ended"), -1);
        insert(1002, QStringLiteral("zero"), 0);
        insert(1003, QStringLiteral("saved"), 2);
        RecordDataVO binned = insert(1004, QStringLiteral("binned 100%"), 0);
        binned.deleteFlag = 1;
        QVERIFY(!db()->updateRecord(binned).isValid());

        QJsonObject answer = query(QStringLiteral("record/getRecordList"));
        QCOMPARE(answer.value("code").toInt(-9), 0);
        QCOMPARE(answer.value("message").toString(), QStringLiteral("成功获取"));
        QJsonObject data = dataOf(answer);
        QCOMPARE(data.value("totalNum").toInt(), 4);
        const QJsonArray items = data.value("array").toArray();
        QCOMPARE(items.size(), 4);
        QStringList statuses;
        for (const QJsonValue &item : items)
            statuses << item.toObject().value("status").toString();
        QCOMPARE(statuses, (QStringList{"2", "2", "2", "1"})); // newest first
        const QJsonObject meeting = items.at(3).toObject();
        QCOMPARE(meeting, (QJsonObject{{"id", "c1"},
                                       {"timestamp", 1000},
                                       {"title", "meeting"},
                                       {"attendees", "Ann"},
                                       {"summary", "sum"},
                                       {"duration", "12"},
                                       {"content", "a b "},
                                       {"osspath", "file:///rec/2024-05/m.wav"},
                                       {"status", "1"},
                                       {"deleteFlag", 0}}));
        QCOMPARE(items.at(0).toObject().value("content").toString(), QStringLiteral("plain text"));
        QCOMPARE(items.at(0).toObject().value("osspath").toString(), QStringLiteral("file:///"));

        // Page size without page number: the defaults; the recycle bin; a keyword, literally.
        data = dataOf(query(QStringLiteral("record/getRecordList?pageSize=2")));
        QCOMPARE(data.value("array").toArray().size(), 4);
        data = dataOf(query(QStringLiteral("record/getRecordList?pageSize=3&pageNo=2")));
        QCOMPARE(data.value("array").toArray().size(), 1);
        QCOMPARE(data.value("totalNum").toInt(), 4);
        data = dataOf(query(QStringLiteral("record/getRecordList?deleteFlag=1&keyword=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("100%")))));
        QCOMPARE(data.value("totalNum").toInt(), 1);
        QCOMPARE(data.value("array").toArray().at(0).toObject().value("title").toString(),
                 QStringLiteral("binned 100%"));
        data = dataOf(query(QStringLiteral("record/getRecordList?keyword=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("e_")))));
        QCOMPARE(data.value("totalNum").toInt(), 0); // "_" is no wildcard
    }

    void deleteRecoverPurge()
    {
        const RecordDataVO row = insert(2000, QStringLiteral("kept"), 2, QStringLiteral("/r/a.wav"));
        QCOMPARE(query(QStringLiteral("record/deleteRecord?timestamp=2000")).value("message").toString(),
                 QStringLiteral("操作成功"));
        QCOMPARE(db()->fetchByCreateTime(2000).deleteFlag, 1);
        QCOMPARE(query(QStringLiteral("record/recoveryRecord?timestamp=2000")).value("code").toInt(-9), 0);
        const RecordDataVO back = db()->fetchByCreateTime(2000);
        QCOMPARE(back.deleteFlag, 0);
        QCOMPARE(back.title, row.title);
        QCOMPARE(back.filePath, row.filePath);
        QCOMPARE(back.status, 2);

        // Purge: rows of older versions sharing the time go together; no server id, no request.
        {
            RawRecordDb raw(db()->filePath());
            QVERIFY(raw.exec(QStringLiteral(
                "INSERT INTO t_record (createTime, title, deleteFlag) VALUES (2000, 'twin', 0)")));
        }
        QCOMPARE(query(QStringLiteral("record/purgeRecord?timestamp=2000")).value("code").toInt(-9), 0);
        QCOMPARE(db()->countRecords(0, QString()), 0);
        QTest::qWait(200);
        QCOMPARE(m_server->requestCount(), 0);

        // With a server id: the server is asked to delete it.
        insert(2001, QStringLiteral("shared"), 2, QStringLiteral("/r/b.wav"), QStringLiteral("c9"));
        m_server->setDefaultReply("/api/api-product/irecordShare/c9",
                                  FakeHttpReply::json(R"({"resp_code":"0","resp_msg":"ok","datas":{}})"));
        QCOMPARE(query(QStringLiteral("record/purgeRecord?timestamp=2001")).value("code").toInt(-9), 0);
        QVERIFY(m_server->waitForRequests(1));
        QCOMPARE(m_server->requests().at(0).method, QByteArray("DELETE"));
        QCOMPARE(db()->countRecords(0, QString()), 0);
    }

    // A failed upload to the server is logged without the reply's secrets (its reason phrase
    // included).
    void failedUploadStaysOutOfTheLog()
    {
        insert(5100, QStringLiteral("t"), 2, m_dir.filePath(QStringLiteral("gone.wav")));
        FakeHttpReply failed = FakeHttpReply::json(R"({"token":"SEKRIT-2"})", 500);
        failed.reason = "Rejected token=SEKRIT-3";
        m_server->enqueue(savePath, failed);
        LogCapture log(QsLogging::TraceLevel);
        const QJsonObject answer = query(QStringLiteral("record/retryUploadRecord?timestamp=5100"));
        QCOMPARE(answer.value("message").toString(), QStringLiteral("请求失败"));
        const QStringList leaked = log.linesWith(QStringLiteral("SEKRIT"));
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
        QCOMPARE(log.linesWith(QStringLiteral("record upload to the server failed")).size(), 1);
    }

    // A refused edit is logged without the row's words the reply carries back.
    void refusedUpdateLogsNoWords_data()
    {
        QTest::addColumn<QByteArray>("reply");
        const QByteArray words = LogMarkers::sentence().toUtf8();
        QTest::newRow("data") << QByteArray(R"({"rc":"1","msg":"refused","data":")" + words + R"("})");
        QTest::newRow("datas") << QByteArray(R"({"resp_code":"1","resp_msg":"refused","datas":{"title":")" +
                                             words + R"("}})");
    }

    void refusedUpdateLogsNoWords()
    {
        QFETCH(QByteArray, reply);
        insert(3100, QStringLiteral("old"));
        m_server->enqueue(savePath, FakeHttpReply::json(reply));
        LogCapture log(QsLogging::TraceLevel);
        const QJsonObject answer =
            query(QStringLiteral("record/updateRecord?timestamp=3100&title=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(LogMarkers::sentence())));
        QCOMPARE(answer.value("code").toInt(-9), 0);
        QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("录音记录更新到服务器端失败")).size(), 1,
                                  15000);
        const QStringList leaked = LogMarkers::leaks(log);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    }

    void updateChangesOnlyWhatItNames()
    {
        insert(3000, QStringLiteral("old"));
        m_server->setDefaultReply(savePath, FakeHttpReply::json(serverAnswer(QStringLiteral("77"))));
        QJsonObject answer =
            query(QStringLiteral("record/updateRecord?timestamp=3000&title=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("'); DROP TABLE t_record;--"))));
        QCOMPARE(answer.value("code").toInt(-9), 0);
        RecordDataVO row = db()->fetchByCreateTime(3000);
        QCOMPARE(row.title, QStringLiteral("'); DROP TABLE t_record;--"));
        QCOMPARE(row.attendees, QStringLiteral("Ann"));
        QCOMPARE(row.summary, QStringLiteral("sum"));
        QCOMPARE(row.content, QStringLiteral("plain text"));
        // The server's new record id lands in the empty code, once.
        QVERIFY(m_server->waitForRequests(1));
        QJsonObject sent = QJsonDocument::fromJson(m_server->requests().at(0).body).object();
        QCOMPARE(sent.value("id").toString(), QString());
        QCOMPARE(sent.value("title").toString(), row.title);
        QCOMPARE(sent.value("attr2").toString(), QStringLiteral("9"));
        QTRY_COMPARE_WITH_TIMEOUT(db()->fetchByCreateTime(3000).code, QStringLiteral("77"), 15000);

        m_server->setDefaultReply(savePath, FakeHttpReply::json(serverAnswer(QStringLiteral("78"))));
        answer = query(QStringLiteral("record/updateRecord?timestamp=3000&summary=new&content="));
        QCOMPARE(answer.value("code").toInt(-9), 0);
        QVERIFY(m_server->waitForRequests(2));
        sent = QJsonDocument::fromJson(m_server->requests().at(1).body).object();
        QCOMPARE(sent.value("id").toString(), QStringLiteral("77"));
        QCOMPARE(sent.value("bucket").toString(), QStringLiteral("new"));
        QTest::qWait(300);
        row = db()->fetchByCreateTime(3000);
        QCOMPARE(row.code, QStringLiteral("77"));
        QCOMPARE(row.summary, QStringLiteral("new"));
        QCOMPARE(row.content, QString());
        QCOMPARE(row.title, QStringLiteral("'); DROP TABLE t_record;--"));

        // No such row: nothing written, nothing sent.
        QCOMPARE(query(QStringLiteral("record/updateRecord?timestamp=9&title=x")).value("code").toInt(-9), 0);
        QTest::qWait(200);
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(db()->countRecords(0, QString()), 1);
    }

    void retriedUpload()
    {
        const QString wav = m_dir.filePath(QStringLiteral("r1.wav"));
        {
            QFile file(wav);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("RIFF") + QByteArray(64, 'x'));
        }
        insert(4000, QStringLiteral("before"), 2, wav);
        // The server holds its answer while the page edits the title.
        FakeHttpReply held = FakeHttpReply::json(serverAnswer(QStringLiteral("42")));
        held.hold = true;
        m_server->enqueue(savePath, held);
        m_server->setDefaultReply(savePath, FakeHttpReply::json(serverAnswer(QStringLiteral("99"))));

        const int key = ++m_key;
        evaluate(m_view->page(),
                 QStringLiteral("ask(%1, %2); true")
                     .arg(key)
                     .arg(jsString(QStringLiteral("record/retryUploadRecord?timestamp=4000"))));
        QVERIFY(m_server->waitForRequests(1, 30000));
        QCOMPARE(
            query(QStringLiteral("record/updateRecord?timestamp=4000&title=edited")).value("code").toInt(-9),
            0);
        m_server->releaseHeld();
        QJsonObject answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer = QJsonDocument::fromJson(
                             evaluate(m_view->page(),
                                      QStringLiteral("JSON.stringify(window.answers[%1] || null)").arg(key))
                                 .toString()
                                 .toUtf8())
                             .object();
                return !answer.isEmpty();
            },
            30000));
        answer = QJsonDocument::fromJson(answer.value("response").toString().toUtf8()).object();
        QCOMPARE(answer.value("code").toInt(-9), 0);
        QCOMPARE(answer.value("message").toString(), QStringLiteral("操作成功"));
        QCOMPARE(answer.value("data").toString(), QStringLiteral("{\"id\":\"42\",\"timestamp\":4000}"));

        const FakeHttpRequest post = m_server->requests().at(0);
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.header("Authorization"), QByteArray("device-token-1"));
        QCOMPARE(post.header("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(post.body).object(),
                 (QJsonObject{{"recordTime", ""},
                              {"duration", "12"},
                              {"content", "plain text"},
                              {"filepath", wav},
                              {"attr1", "https://audio.oss.example/r1.wav"}}));
        QCOMPARE(m_storage->objects.value(QStringLiteral("r1.wav")),
                 QByteArray("RIFF") + QByteArray(64, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(db()->fetchByCreateTime(4000).code, QStringLiteral("42"), 15000);
        QCOMPARE(db()->fetchByCreateTime(4000).title, QStringLiteral("edited"));
        // The edit's post went once the retry's id was stored: it carries the id and the link.
        QVERIFY(m_server->waitForRequests(2, 30000));
        const QJsonObject edited = QJsonDocument::fromJson(m_server->requests().at(1).body).object();
        QCOMPARE(edited.value("id").toString(), QStringLiteral("42"));
        QCOMPARE(edited.value("attr1").toString(), QStringLiteral("https://audio.oss.example/r1.wav"));
        QCOMPARE(db()->fetchByCreateTime(4000).ossPath, QStringLiteral("https://audio.oss.example/r1.wav"));
    }

    void retriedUploadFailures()
    {
        QCOMPARE(Handle_Record::serverTimeoutMs(), 5000);
        // No row: nothing uploaded or sent.
        QJsonObject answer = query(QStringLiteral("record/retryUploadRecord?timestamp=5000"));
        QCOMPARE(answer.value("message").toString(), QStringLiteral("没有本地记录"));
        QCOMPARE(answer.value("code").toInt(-9), 1);

        // A missing file: logged, posted with an empty link; a silent server: "请求失败", row unchanged.
        insert(5000, QStringLiteral("t"), 2, m_dir.filePath(QStringLiteral("gone.wav")));
        Configurations::get()->setValue(QStringLiteral("/Setting/RecordServerTimeoutMs"), 300);
        QCOMPARE(Handle_Record::serverTimeoutMs(), 300);
        m_server->enqueue(savePath, FakeHttpReply::held());
        LogCapture log;
        answer = query(QStringLiteral("record/retryUploadRecord?timestamp=5000"));
        QCOMPARE(answer.value("code").toInt(-9), 1);
        QCOMPARE(answer.value("message").toString(), QStringLiteral("请求失败"));
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("上传云端时, Wave文件不存在 : ")).size(),
                 1);
        QCOMPARE(QJsonDocument::fromJson(m_server->requests().at(0).body).object().value("attr1").toString(),
                 QString());
        const RecordDataVO row = db()->fetchByCreateTime(5000);
        QCOMPARE(row.code, QString());
        QCOMPARE(row.title, QStringLiteral("t"));
        m_server->releaseHeld();

        // An answer without an id.
        m_server->enqueue(savePath, FakeHttpReply::json(R"({"resp_code":"0","datas":{}})"));
        QCOMPARE(query(QStringLiteral("record/retryUploadRecord?timestamp=5000")).value("message").toString(),
                 QStringLiteral("请求失败"));
        QCOMPARE(db()->fetchByCreateTime(5000).code, QString());
    }

    void databaseFailuresAreReported()
    {
        {
            RawRecordDb raw(db()->filePath());
            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE t_record RENAME TO t_record_moved")));
        }
        for (const char *request :
             {"record/getRecordList", "record/deleteRecord?timestamp=1",
              "record/updateRecord?timestamp=1&title=x", "record/purgeRecord?timestamp=1"}) {
            const QJsonObject answer = query(QString::fromLatin1(request));
            QCOMPARE(answer.value("code").toInt(-9), 1);
            QCOMPARE(answer.value("message").toString(), Handle_Record::dbFailureMessage());
        }
        RawRecordDb raw(db()->filePath());
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE t_record_moved RENAME TO t_record")));
    }

    void meetingStatus()
    {
        auto *dispatcher = new RecordingDispatcher(m_device); // the context deletes it
        m_setting.double_subtitle_ui_trans_disable = false;
        QCOMPARE(query(QStringLiteral("record/changeMeetingStatus?status=0")).value("message").toString(),
                 QStringLiteral("操作成功"));
        m_setting.double_subtitle_ui_trans_disable = true;
        query(QStringLiteral("record/changeMeetingStatus?status=0"));
        query(QStringLiteral("record/changeMeetingStatus?status=2"));
        QCOMPARE(dispatcher->calls,
                 (QStringList{"22 625 start chat", "22 593 start chat", "22 514 stop chat"}));

        m_device->speakerFunc = new SpeakerFuncImpl(nullptr, nullptr);
        QCOMPARE(m_device->speakerFunc->meetingHelper()->state(), int(MeetingHelper::NoMeeting));
        query(QStringLiteral("record/changeMeetingStatus?status=3"));
        QCOMPARE(m_device->speakerFunc->meetingHelper()->state(), 3);
        query(QStringLiteral("record/changeMeetingStatus?status=4"));
        QCOMPARE(m_device->speakerFunc->meetingHelper()->state(), 4);

        LogCapture log;
        const QJsonObject answer = query(QStringLiteral("record/changeMeetingStatus?status=1"));
        QCOMPARE(answer.value("code").toInt(-9), 0);
        QCOMPARE(log.linesWith(QStringLiteral("无效的参数值：")).size(), 1);
        QCOMPARE(m_device->speakerFunc->meetingHelper()->state(), 4);
        QCOMPARE(dispatcher->calls.size(), 3);

        // Without a device nothing happens.
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        query(QStringLiteral("record/changeMeetingStatus?status=0"));
        query(QStringLiteral("record/changeMeetingStatus?status=3"));
        QCOMPARE(dispatcher->calls.size(), 3);
        QCOMPARE(m_device->speakerFunc->meetingHelper()->state(), 4);
    }

    void microphones()
    {
        QStringList system = OsHelperWin::getInstance()->getAudioInputDevices();
        system.removeDuplicates();
        const auto names = [this] {
            QStringList list;
            const QJsonObject answer = query(QStringLiteral("record/getMicDevices"));
            for (const QJsonValue &device : dataOf(answer).value("devices").toArray()) {
                const QJsonObject object = device.toObject();
                if (object.value("id") == object.value("name"))
                    list << object.value("name").toString();
            }
            return list;
        };
        hideDevice();
        QStringList listed = names();
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()), QSet<QString>(system.begin(), system.end()));
        QCOMPARE(listed.size(), system.size());

        showDevice(true);
        listed = names();
        QCOMPARE(listed.size(), system.size() + 1);
        QCOMPARE(listed.last(), InstallationDefaults::proModelMicName());
        Configurations::get()->setValue(QStringLiteral("/Setting/ProModelMicName"),
                                        QStringLiteral("Desk Pro"));
        QCOMPARE(names().last(), QStringLiteral("Desk Pro"));
        Configurations::get()->setValue(QStringLiteral("/Setting/ProModelMicName"), QVariant());
    }
};

KELVARIN_TEST_MAIN(TestHandleRecordWebEngine)
#include "tst_app_handle_record_webengine_x11.moc"
