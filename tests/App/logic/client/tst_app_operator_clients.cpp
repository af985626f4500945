#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

using namespace KelvarinTest;

namespace {

void writeOperatorSettings(const QString &reportServer, const QString &chatServer)
{
    QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config")));
    QSettings file(AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini"),
                   QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Engines"));
    file.setValue(QStringLiteral("DeviceReportServer"), reportServer);
    file.setValue(QStringLiteral("ChatTranslateServer"), chatServer);
    file.setValue(QStringLiteral("DeviceReportInnerIp"), QStringLiteral("10.0.0.8;192.168.3.9"));
    file.setValue(QStringLiteral("DeviceReportMac"), QStringLiteral("A4-5E-60-01-02-0F"));
}

} // namespace

// The requests to the operators' device platform and chat service, and the device information
// request to the maker's server.
class TestOperatorClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void jiuTianDeviceInfoCarriesBearer();
    void reportDeviceReplacesParams();
    void chatTranslate_data();
    void chatTranslate();
    void appSignKnownAnswer();
    void operatorEndpoints_data();
    void operatorEndpoints();

private:
    FakeHttpServer m_server;
};

void TestOperatorClients::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
}

void TestOperatorClients::init()
{
    m_server.reset();
    writeOperatorSettings(m_server.baseUrl(), m_server.baseUrl());
    Configurations::get()->appConfig.accessToken = QStringLiteral("acc-1");
}

void TestOperatorClients::jiuTianDeviceInfoCarriesBearer()
{
    m_server.enqueue("/api/api-product/generic/getJiuTianDeviceInfo",
                     FakeHttpReply::json(R"({"resp_code":"0","datas":{"deviceId":"d1"}})"));
    QString body;
    bool done = false;
    HttpRequest::RawHttpInterceptor *interceptor = MainClientV2::instance()->getJiuTianDeviceInfo("tok en&1");
    QVERIFY(interceptor);
    interceptor->success([&body](const QString &text) { body = text; })->complete([&done]() { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.queryItems().queryItemValue("deviceToken", QUrl::FullyDecoded),
             QStringLiteral("tok en&1"));
    QCOMPARE(request.header("Authorization"), QByteArray("bearer acc-1"));
    QVERIFY(body.contains(QStringLiteral("d1")));
}

void TestOperatorClients::reportDeviceReplacesParams()
{
    QJsonObject fields;
    fields.insert(QStringLiteral("productKey"), QStringLiteral("pk"));
    fields.insert(QStringLiteral("deviceId"), QStringLiteral("dev-1"));
    fields.insert(QStringLiteral("count"), 3);
    fields.insert(QStringLiteral("params"), QJsonObject{{QStringLiteral("old"), 1}});
    fields.insert(QStringLiteral("extra"),
                  QJsonObject{{QStringLiteral("z"), 1}, {QStringLiteral("a"), true}});
    bool done = false;
    HttpRequest::RawHttpInterceptor *interceptor = MainClientV2::instance()->reportDevice(fields);
    QVERIFY(interceptor);
    interceptor->complete([&done]() { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/v2/customer/device/report"));
    QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(request.body,
             QByteArray(R"({"count":3,"deviceId":"dev-1","extra":{"a":true,"z":1},"params":{"cmei":"",)"
                        R"("firmwareVersion":"0.0.5.2","imei":"","innerIp":["10.0.0.8","192.168.3.9"],)"
                        R"("mac":"A4-5E-60-01-02-0F","netSpeed":"0Mbps","netType":"WiFi","platform":"rtos",)"
                        R"("sdkVersion":"ai_http_1.0"},"productKey":"pk"})"));
}

void TestOperatorClients::chatTranslate_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("content");
    const QString text = QStringLiteral("Hello 世界");
    QTest::newRow("ja, no prompt") << "ja" << text;
    QTest::newRow("zh") << "zh" << QStringLiteral("我提供英文，你帮我翻译成中文，翻译内容是: ") + text;
    QTest::newRow("en") << "en" << QStringLiteral("我提供中文，你帮我翻译成英文。翻译内容是: ") + text;
}

void TestOperatorClients::chatTranslate()
{
    QFETCH(QString, to);
    QFETCH(QString, content);
    const QString apiKey = QStringLiteral("k+y/=&1");
    const QString secret = QStringLiteral("s3cr3t-value");
    LogCapture log(QsLogging::DebugLevel);
    m_server.enqueue("/csrobot/cschannels/openapi/chat/bizDialog", FakeHttpReply::json(R"({"code":0})"));
    bool done = false;
    HttpRequest::RawHttpInterceptor *interceptor = MainClientV2::instance()->chatTranslate(
        QStringLiteral("Hello 世界"), QStringLiteral("auto"), to, apiKey, secret);
    QVERIFY(interceptor);
    interceptor->complete([&done]() { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/csrobot/cschannels/openapi/chat/bizDialog"));
    QCOMPARE(request.queryItems().queryItemValue("apiKey", QUrl::FullyDecoded), apiKey);
    QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json;charset=utf-8"));

    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.value("content").toString(), content);
    QCOMPARE(body.value("promptName").toString(), QStringLiteral("Work_Translation"));
    const QString traceId = body.value("traceId").toString();
    QVERIFY2(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                 .match(traceId)
                 .hasMatch(),
             qPrintable(traceId));
    QVERIFY(body.value("timestamp").isString());
    QVERIFY(qAbs(body.value("timestamp").toString().toLongLong() - QDateTime::currentSecsSinceEpoch()) < 600);
    QCOMPARE(body.value("stream"), QJsonValue(false));
    QCOMPARE(body.value("showPluginResult"), QJsonValue(false));
    QVERIFY(QDateTime::fromString(body.value("sessionId").toString(), "yyyy-MM-dd HH:mm:ss").isValid());
    QCOMPARE(request.header("App-Sign"),
             MainClientV2::appSign(apiKey, secret, traceId, body.value("timestamp").toString()).toLatin1());

    // Neither the key, the secret nor the dictated text reaches the log (request bodies are
    // written at the trace level only).
    QVERIFY(log.linesWith(QStringLiteral("k+y")).isEmpty());
    QVERIFY(log.linesWith(QStringLiteral("k%2By")).isEmpty());
    QVERIFY(log.linesWith(secret).isEmpty());
    QVERIFY(log.linesWith(QStringLiteral("Hello")).isEmpty());
    QCOMPARE(log.linesWith(QStringLiteral("text=")).size(), 1);
}

// Known answer of `printf 'key-1-secret-2-<traceId>-<timestamp>' | openssl dgst -sha256`.
void TestOperatorClients::appSignKnownAnswer()
{
    const QString traceId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    QCOMPARE(MainClientV2::appSign("key-1", "secret-2", traceId, "1765939791"),
             QStringLiteral("c7a770264632cc7c7793f4a35fbc56959e58000a5a885e727fd53cf87ad4dd1c"));
    QVERIFY(MainClientV2::appSign("secret-2", "key-1", traceId, "1765939791") !=
            MainClientV2::appSign("key-1", "secret-2", traceId, "1765939791"));
}

void TestOperatorClients::operatorEndpoints_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("chat");
    QTest::newRow("host") << "ops.example"
                          << "https://ops.example:11443/v2/customer/device/report"
                          << "https://ops.example/csrobot/cschannels/openapi/chat/bizDialog";
    QTest::newRow("host and port") << "ops.example:8443"
                                   << "https://ops.example:8443/v2/customer/device/report"
                                   << "https://ops.example:8443/csrobot/cschannels/openapi/chat/bizDialog";
    QTest::newRow("origin") << "http://127.0.0.1:99/"
                            << "http://127.0.0.1:99/v2/customer/device/report"
                            << "http://127.0.0.1:99/csrobot/cschannels/openapi/chat/bizDialog";
    QTest::newRow("not set") << ""
                             << ""
                             << "";
}

void TestOperatorClients::operatorEndpoints()
{
    QFETCH(QString, setting);
    QFETCH(QString, report);
    QFETCH(QString, chat);
    writeOperatorSettings(setting, setting);
    QCOMPARE(MainClientV2::deviceReportUrl(), report);
    QCOMPARE(MainClientV2::chatTranslateUrl(), chat);
}

KELVARIN_TEST_MAIN(TestOperatorClients)
#include "tst_app_operator_clients.moc"
