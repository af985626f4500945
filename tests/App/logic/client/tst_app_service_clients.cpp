#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/client/ConfigClient.h"
#include "logic/client/LanguageClient.h"
#include "logic/client/UpgradeClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/CloudConfigHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <functional>
#include <memory>

using namespace KelvarinTest;

using Send = std::function<HttpRequest::RawHttpInterceptor *()>;
Q_DECLARE_METATYPE(Send)

namespace {

const QString appId = QStringLiteral("Kelvarin-H5-Zarn-Destop");
const QString bleUuid = QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e");

QJsonObject usbBody(const QString &vid, const QString &pid, int model)
{
    return QJsonObject{{"vid", vid}, {"pid", pid}, {"model", model}, {"appId", appId}, {"type", "0"}};
}

QJsonObject uuidBody(const QString &uuid, int model)
{
    return QJsonObject{{"uuid", uuid}, {"model", model}, {"appId", appId}, {"type", "1"}};
}

QJsonObject withLanguage(QJsonObject body, const QString &code, bool isPackage)
{
    body.insert(QStringLiteral("languageCode"), code);
    body.insert(QStringLiteral("isPackage"), isPackage);
    return body;
}

} // namespace

// The language-pack, upgrade and cloud-configuration requests as the product API receives them.
class TestServiceClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requests_data();
    void requests();
    void replyReachesCaller();
    void logLines();
    void tabListTokenMaskedInLog();

private:
    void answerOk();
    // Sends, waits for the request and for the interceptor to finish; the request as it arrived
    // (an empty one when it did not arrive or finish).
    FakeHttpRequest exchange(const Send &send, QString *reply = nullptr);
    FakeHttpServer m_server;
};

void TestServiceClients::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    // A logged-in user: an authenticated client would send it.
    Configurations::get()->appConfig.accessToken = QStringLiteral("user-access-token");
    answerOk();
}

void TestServiceClients::answerOk()
{
    m_server.setHandler([](const FakeHttpRequest &request) {
        return FakeHttpReply::json("{\"resp_code\":\"0\",\"resp_msg\":\"ok\",\"datas\":\"" + request.path +
                                   "\"}");
    });
}

FakeHttpRequest TestServiceClients::exchange(const Send &send, QString *reply)
{
    const int before = m_server.requestCount();
    auto done = std::make_shared<int>(0);
    auto text = std::make_shared<QString>();
    HttpRequest::RawHttpInterceptor *interceptor = send();
    if (!interceptor)
        return FakeHttpRequest();
    interceptor->success([text](const QString &body) { *text = body; })->complete([done] { ++*done; });
    if (!m_server.waitForRequests(before + 1))
        return FakeHttpRequest();
    if (!QTest::qWaitFor([done] { return *done == 1; }, 15000))
        return FakeHttpRequest();
    if (reply)
        *reply = *text;
    return m_server.lastRequest();
}

void TestServiceClients::requests_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QJsonObject>("body"); // empty: no body

    LanguageClient *language = LanguageClient::instance();
    UpgradeClient *upgrade = UpgradeClient::instance();
    ConfigClient *config = CloudConfigHelper::apiServer();
    const QByteArray appIdItem = "appId=Kelvarin-H5-Zarn-Destop";

    QTest::newRow("app language list")
        << Send([=] { return language->requestAppLanguageList(); }) << QByteArray("GET")
        << QByteArray("/api/api-product/applicationLanguage/mainAppIdLanguages") << appIdItem
        << QJsonObject();
    QTest::newRow("app language en, no package")
        << Send([=] { return language->requestAppLanguage(QStringLiteral("en"), false); })
        << QByteArray("GET") << QByteArray("/api/api-product/internationalization/mainAppIdJson")
        << appIdItem + "&languageCode=en&isPackage=false" << QJsonObject();
    QTest::newRow("app language package")
        << Send([=] { return language->requestAppLanguage(QStringLiteral("zh"), true); }) << QByteArray("GET")
        << QByteArray("/api/api-product/internationalization/mainAppIdJson")
        << appIdItem + "&languageCode=zh&isPackage=true" << QJsonObject();
    QTest::newRow("language list by USB ids, padded")
        << Send([=] { return language->requestLanguageList(0x5ac, 0x1, 7); }) << QByteArray("POST")
        << QByteArray("/api/api-product/applicationLanguage/getLanguages") << QByteArray()
        << usbBody("0x05ac", "0x0001", 7);
    QTest::newRow("language list by uuid")
        << Send([=] { return language->requestLanguageList(bleUuid, 3); }) << QByteArray("POST")
        << QByteArray("/api/api-product/applicationLanguage/getLanguages") << QByteArray()
        << uuidBody(bleUuid, 3);
    QTest::newRow("language by USB ids, five-digit vendor")
        << Send([=] { return language->requestLanguage(0x12345, 0xabcd, 7, QStringLiteral("en"), true); })
        << QByteArray("POST") << QByteArray("/api/api-product/internationalization/internationalizationJson")
        << QByteArray() << withLanguage(usbBody("0x12345", "0xabcd", 7), "en", true);
    QTest::newRow("language by uuid, empty code, model 0")
        << Send([=] { return language->requestLanguage(bleUuid, 0, QString(), false); }) << QByteArray("POST")
        << QByteArray("/api/api-product/internationalization/internationalizationJson") << QByteArray()
        << withLanguage(uuidBody(bleUuid, 0), "", false);

    QTest::newRow("desktop update check")
        << Send([=] { return upgrade->checkUpdate(QStringLiteral("6.1.2"), QStringLiteral("DesktopFull")); })
        << QByteArray("GET") << QByteArray("/api/api-product/versionManagement/mainAppId")
        << appIdItem + "&appVersion=6.1.2&platform=Windows&packageType=DesktopFull" << QJsonObject();
    QTest::newRow("web-page update check, ids unpadded")
        << Send([=] { return upgrade->checkH5Update(0x5ac, 0x1, 7); }) << QByteArray("POST")
        << QByteArray("/api/api-product/versionManagement/getAppletPackages") << QByteArray()
        << usbBody("0x5ac", "0x1", 7);
    QTest::newRow("web-page update check, vendor 0")
        << Send([=] { return upgrade->checkH5Update(0, 0x2a, 9); }) << QByteArray("POST")
        << QByteArray("/api/api-product/versionManagement/getAppletPackages") << QByteArray()
        << usbBody("0x0", "0x2a", 9);

    QTest::newRow("project setting by USB ids")
        << Send([=] { return config->requestProjectSettingFor(1, 0xAB, 3); }) << QByteArray("GET")
        << QByteArray("/api/api-product/projectSetting/jsonForDeskTop")
        << QByteArray("vid=0x0001&pid=0x00ab&uuid=&type=0&model=3") << QJsonObject();
    QTest::newRow("project setting by uuid")
        << Send([=] { return config->requestProjectSetting(bleUuid, 5); }) << QByteArray("GET")
        << QByteArray("/api/api-product/projectSetting/jsonForDeskTop")
        << "vid=0&pid=0&uuid=" + bleUuid.toLatin1() + "&type=1&model=5" << QJsonObject();
    QTest::newRow("engines by uuid") << Send([=] { return config->requestEngines(bleUuid, 12); })
                                     << QByteArray("GET") << QByteArray("/api/api-product/aiSetting/engines")
                                     << "vid=0&pid=0&uuid=" + bleUuid.toLatin1() + "&type=1&model=12"
                                     << QJsonObject();
    QTest::newRow("engines by USB ids above 0xFFFF")
        << Send([=] { return config->requestEnginesFor(0x1ABCDE, 0x2, 4); }) << QByteArray("GET")
        << QByteArray("/api/api-product/aiSetting/engines")
        << QByteArray("vid=0x1abcde&pid=0x0002&uuid=&type=0&model=4") << QJsonObject();
    QTest::newRow("language setting by uuid")
        << Send([=] { return config->requestLanguageSetting(QStringLiteral("u1"), 8); }) << QByteArray("GET")
        << QByteArray("/api/api-product/languageSetting/jsonForDeskTop")
        << QByteArray("vid=0&pid=0&uuid=u1&type=1&model=8") << QJsonObject();
    QTest::newRow("language setting by USB ids")
        << Send([=] { return config->requestLanguageSettingFor(0x5ac, 0x10, 8); }) << QByteArray("GET")
        << QByteArray("/api/api-product/languageSetting/jsonForDeskTop")
        << QByteArray("vid=0x05ac&pid=0x0010&uuid=&type=0&model=8") << QJsonObject();
    QTest::newRow("engine languages")
        << Send([=] { return config->requestEngineLanguages(false); }) << QByteArray("GET")
        << QByteArray("/api/api-product/engineLanguage/jsonAndMd5") << QByteArray("md5Only=false")
        << QJsonObject();
    QTest::newRow("server list") << Send([=] { return config->requestServerList(); }) << QByteArray("GET")
                                 << QByteArray("/api/api-product/clientSetting/serveList") << QByteArray()
                                 << QJsonObject();
    QTest::newRow("tab list, empty token")
        << Send([=] { return config->requestTabList(QString(), QStringLiteral("web"), true); })
        << QByteArray("GET") << QByteArray("/api/api-product/tabManagement/tabList")
        << QByteArray("type=web&deviceToken=&onlyMd5=true") << QJsonObject();
    QTest::newRow("caller's path and pairs") << Send([=] {
        return config->requestGet(
            QStringLiteral("%1api-product/customerProduct/productsByTenantName"),
            {{QStringLiteral("tenantName"), QStringLiteral("a b&c")}, {QStringLiteral("empty"), QString()}});
    }) << QByteArray("GET") << QByteArray("/api/api-product/customerProduct/productsByTenantName")
                                             << QByteArray("tenantName=a%20b%26c&empty=") << QJsonObject();
}

void TestServiceClients::requests()
{
    QFETCH(Send, send);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, query);
    QFETCH(QJsonObject, body);

    const FakeHttpRequest request = exchange(send);
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(request.query, query);
    QVERIFY(!request.hasHeader("Authorization"));
    if (body.isEmpty()) {
        QCOMPARE(request.body, QByteArray());
        return;
    }
    QVERIFY(request.header("Content-Type").startsWith("application/json"));
    // Members and their JSON types, then the exact text: Qt's indented form, keys sorted.
    QCOMPARE(QJsonDocument::fromJson(request.body).object(), body);
    QCOMPARE(request.body, QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void TestServiceClients::replyReachesCaller()
{
    // The reply text reaches the caller unchanged, also one whose code is not "0".
    const QByteArray refused = "{\"resp_code\":1,\"resp_msg\":\"no\",\"datas\":[]}";
    m_server.setHandler([=](const FakeHttpRequest &) { return FakeHttpReply::json(refused); });
    QString reply;
    exchange([] { return CloudConfigHelper::apiServer()->requestServerList(); }, &reply);
    QCOMPARE(reply, QString::fromLatin1(refused));

    // A failed request reaches the failure callback with the reply text and the error number.
    m_server.setHandler([](const FakeHttpRequest &) { return FakeHttpReply::text("gone", 404); });
    auto outcome = std::make_shared<QPair<QString, int>>();
    LanguageClient::instance()->requestAppLanguageList()->fail(
        [outcome](const QString &body, int code) { *outcome = qMakePair(body, code); });
    QTRY_COMPARE_WITH_TIMEOUT(outcome->second, int(QNetworkReply::ContentNotFoundError), 15000);
    QCOMPARE(outcome->first, QStringLiteral("gone"));
    answerOk();
}

void TestServiceClients::logLines()
{
    LogCapture log(QsLogging::TraceLevel);
    const QString base = m_server.baseUrl() + QStringLiteral("/api/");
    // The logger writes texts quoted.
    const auto quoted = [](const QString &text) -> QString {
        return QLatin1Char('"') + text + QLatin1Char('"');
    };

    exchange([] { return LanguageClient::instance()->requestAppLanguageList(); });
    QVERIFY(log.linesWith(QStringLiteral("LanguageClient::")).isEmpty());

    exchange([] { return LanguageClient::instance()->requestAppLanguage(QStringLiteral("fr"), false); });
    QCOMPARE(log.linesAt(QsLogging::TraceLevel,
                         QStringLiteral("LanguageClient::requestAppLanguage: ") +
                             quoted(base + QStringLiteral("api-product/internationalization/mainAppIdJson")) +
                             QStringLiteral(" : ") + quoted(QStringLiteral("fr")))
                 .size(),
             1);

    exchange([] { return LanguageClient::instance()->requestLanguageList(0x5ac, 0x1, 7); });
    const QStringList list =
        log.linesAt(QsLogging::DebugLevel,
                    QStringLiteral("LanguageClient::requestLanguageList: ") +
                        quoted(base + QStringLiteral("api-product/applicationLanguage/getLanguages")) +
                        QStringLiteral(" : "));
    QCOMPARE(list.size(), 1);
    QVERIFY(list.first().contains(QStringLiteral("0x05ac")));

    exchange([] {
        return LanguageClient::instance()->requestLanguage(QStringLiteral("u"), 1, QStringLiteral("it"),
                                                           true);
    });
    QCOMPARE(log.linesAt(QsLogging::DebugLevel, QStringLiteral("LanguageClient::requestLanguage: ")).size(),
             1);

    exchange([] {
        return UpgradeClient::instance()->checkUpdate(QStringLiteral("6.1.2"), QStringLiteral("DesktopFull"));
    });
    QCOMPARE(log.linesAt(QsLogging::DebugLevel,
                         QStringLiteral("checkUpdate. applicationId: ") +
                             quoted(QStringLiteral("Kelvarin-H5-Zarn-Destop")) +
                             QStringLiteral(" , appVersion: ") + quoted(QStringLiteral("6.1.2")) +
                             QStringLiteral(" , packageType: ") + quoted(QStringLiteral("DesktopFull")))
                 .size(),
             1);

    exchange([] { return UpgradeClient::instance()->checkH5Update(0x5ac, 0x1, 7); });
    const QStringList h5 =
        log.linesAt(QsLogging::DebugLevel,
                    QStringLiteral("UpgradeClient::checkH5Update: ") +
                        quoted(base + QStringLiteral("api-product/versionManagement/getAppletPackages")) +
                        QStringLiteral(" : "));
    QCOMPARE(h5.size(), 1);
    QVERIFY(h5.first().contains(QStringLiteral("0x5ac")));
}

void TestServiceClients::tabListTokenMaskedInLog()
{
    const QString token = QStringLiteral("dev-tok-5f3a9c");
    LogCapture log(QsLogging::TraceLevel);
    const FakeHttpRequest request = exchange(
        [=] { return CloudConfigHelper::apiServer()->requestTabList(token, QStringLiteral("web"), false); });
    QCOMPARE(request.query, "type=web&deviceToken=" + token.toLatin1() + "&onlyMd5=false");
    QVERIFY(!log.linesWith(QStringLiteral("deviceToken")).isEmpty());
    const QStringList leaking = log.linesWith(token);
    QVERIFY2(leaking.isEmpty(), qPrintable(leaking.join(QLatin1Char('\n'))));
}

KELVARIN_TEST_MAIN(TestServiceClients)
#include "tst_app_service_clients.moc"
