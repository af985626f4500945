#include "DeviceTestSupport.h"
#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/client/MainClientV2.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/LogStat.h"
#include "util/UpgradeHelper.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <memory>

using namespace KelvarinTest;

namespace {

const QString credentials = QStringLiteral("dGVzdC1jbGllbnQ6c2VjcmV0"); // 24 characters

QJsonObject bodyObject(const FakeHttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The last request for the path.
FakeHttpRequest lastFor(const FakeHttpServer &server, const QByteArray &path)
{
    for (int i = server.requests().size() - 1; i >= 0; --i) {
        if (server.requests().at(i).path == path)
            return server.requests().at(i);
    }
    return FakeHttpRequest();
}

} // namespace

// The main server API client against a local server: what each request puts on the wire.
class TestMainClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void init();
    void deviceLoginBody_data();
    void deviceLoginBody();
    void deviceLoginWithoutContext();
    void tokenRequests_data();
    void tokenRequests();
    void tokenRequestsLogNoSecret();
    void requestsFollowTheChosenServer();
    void clientCredentialsStoredProtected();
    void productReleaseStatus_data();
    void productReleaseStatus();
    void firmwareAndPrivacy();
    void removeDeviceBySn();
    void idsStayOnePathSegment_data();
    void idsStayOnePathSegment();
    void idsThatNameNoSegmentAreRefused();
    void uploadRecordCarriesLastDeviceToken();
    void uploadRecordAfterDeviceIsGone();
    void uncalledRequests();

private:
    FakeHttpServer m_server;
};

void TestMainClient::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    Configurations::get()->setValue(QStringLiteral("/Setting/ApiClientCredentials"), credentials);
    QCOMPARE(MainClientV2::instance()->baseUrl, m_server.baseUrl() + QStringLiteral("/api/"));
}

// A request still in flight when the program ends leaves the network thread's objects behind.
void TestMainClient::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000);
}

void TestMainClient::init()
{
    m_server.reset();
    Configurations::get()->appConfig.accessToken = QStringLiteral("acc-1");
}

void TestMainClient::deviceLoginBody_data()
{
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QVariantMap>("identity"); // the members that name the device

    QTest::newRow("usb") << 0x46D << 0xC52B << QString()
                         << QVariantMap{{QStringLiteral("vid"), QStringLiteral("0x046d")},
                                        {QStringLiteral("pid"), QStringLiteral("0xc52b")}};
    QTest::newRow("usb, small ids") << 0x5 << 0xAB << QString()
                                    << QVariantMap{{QStringLiteral("vid"), QStringLiteral("0x0005")},
                                                   {QStringLiteral("pid"), QStringLiteral("0x00ab")}};
    QTest::newRow("bluetooth le")
        << 0 << 0 << QStringLiteral("0000fff0-0000-1000-8000-00805f9b34fb")
        << QVariantMap{{QStringLiteral("uuid"), QStringLiteral("0000fff0-0000-1000-8000-00805f9b34fb")},
                       {QStringLiteral("bleMac"), QStringLiteral("aa:bb:cc:dd:ee:ff")}};
}

void TestMainClient::deviceLoginBody()
{
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(QString, uuid);
    QFETCH(QVariantMap, identity);
    std::unique_ptr<DeviceContext> context(newLoginContext(QStringLiteral("SN-1"), vid, pid, uuid));

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(MainClientV2::instance()->loginForDevice(context.get()));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(m_server.waitForRequests(1));
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/api/api-product/device/loginForDevice"));
    QCOMPARE(request.header("Authorization"), QByteArray("bearer acc-1"));

    const QJsonObject body = bodyObject(request);
    const QString sign = body.value(QLatin1String("sign")).toString();
    QVERIFY(sign.toLongLong() >= before && sign.toLongLong() <= after);
    QVariantMap expected = identity;
    expected.insert(QStringLiteral("sn"), QStringLiteral("SN-1"));
    expected.insert(QStringLiteral("model"), QStringLiteral("7"));
    expected.insert(QStringLiteral("platform"), QStringLiteral("Windows"));
    expected.insert(QStringLiteral("product"), QStringLiteral("TestPen"));
    expected.insert(QStringLiteral("version"), UpgradeHelper::getCurrentVersion());
    expected.insert(QStringLiteral("category"), QStringLiteral(""));
    expected.insert(QStringLiteral("sign"), sign);
    // Sorted, compact, every value a string.
    QCOMPARE(request.body,
             QJsonDocument(QJsonObject::fromVariantMap(expected)).toJson(QJsonDocument::Compact));
    QCOMPARE(MainClientV2::instance()->device(), context.get());
}

void TestMainClient::deviceLoginWithoutContext()
{
    QStringList events;
    LogStat::instance()->setSink([&events](const QString &text, QsLogging::Level) { events << text; });
    LogCapture log;
    QVERIFY(!MainClientV2::instance()->loginForDevice(nullptr));
    LogStat::instance()->setSink(nullptr);
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("设备上下文为空!")).size(), 1);
    QCOMPARE(events.size(), 1);
    QVERIFY(events.first().contains(QStringLiteral("设备上下文为空!")));
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestMainClient::tokenRequests_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("query");

    QTest::newRow("password grant") << 0 << QByteArray("/api//oauth/token")
                                    << QStringLiteral(
                                           "grant_type=mobile_password2&mobile=13800000000&password=pw");
    QTest::newRow("refresh") << 1 << QByteArray("/api//oauth/token")
                             << QStringLiteral("grant_type=refresh_token&refresh_token=ref-1");
    QTest::newRow("check") << 2 << QByteArray("/api//api-uaa/oauth/check_token")
                           << QStringLiteral("token=acc-1");
}

void TestMainClient::tokenRequests()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, path);
    QFETCH(QString, query);
    MainClientV2 *client = MainClientV2::instance();
    HttpRequest::RawHttpInterceptor *request =
        operation == 0   ? client->oauthToken(QStringLiteral("13800000000"), QStringLiteral("pw"),
                                              QStringLiteral("123456"))
        : operation == 1 ? client->refreshToken(QStringLiteral("ref-1"))
                         : client->checkToken(QStringLiteral("acc-1"));
    QVERIFY(request);
    QVERIFY(m_server.waitForRequests(1));
    const FakeHttpRequest sent = m_server.lastRequest();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, path);
    QCOMPARE(sent.queryItems().toString(QUrl::FullyDecoded), query);
    QVERIFY(sent.body.isEmpty());
    // The Basic credentials replace the bearer header.
    int authorizations = 0;
    for (const auto &header : sent.headers)
        authorizations += header.first.toLower() == "authorization";
    QCOMPARE(authorizations, 1);
    QCOMPARE(sent.header("Authorization"), QByteArray("Basic ") + credentials.toLatin1());
}

// The application server chosen after a first request (as the speed test's choice sets it)
// receives the next one.
void TestMainClient::requestsFollowTheChosenServer()
{
    MainClientV2 *client = MainClientV2::instance();
    QVERIFY(client->checkToken(QStringLiteral("acc-1")));
    QVERIFY(m_server.waitForRequests(1));

    FakeHttpServer chosen;
    QVERIFY(chosen.listen(0));
    const QString first = Configurations::get()->snapshot().appServer;
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(chosen.port()));
    const bool checkSent = MainClientV2::instance()->checkToken(QStringLiteral("acc-1"));
    const bool statusSent = MainClientV2::instance()->productReleaseStatus(1, 2, 3, QString());
    const bool arrived = chosen.waitForRequests(2);
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000);
    Configurations::get()->setAppServer(first);
    QVERIFY(checkSent && statusSent && arrived);
    QStringList paths;
    for (const FakeHttpRequest &request : chosen.requests())
        paths << QString::fromLatin1(request.path);
    paths.sort();
    QCOMPARE(paths, QStringList({QStringLiteral("/api//api-product/customerProduct/productReleaseStatus"),
                                 QStringLiteral("/api//api-uaa/oauth/check_token")}));
    QCOMPARE(m_server.requestCount(), 1);
}

void TestMainClient::tokenRequestsLogNoSecret()
{
    LogCapture log;
    m_server.setDefaultReply("/api//oauth/token", FakeHttpReply::text("{}", 500));
    QSignalSpy done(&m_server, &FakeHttpServer::requestArrived);
    bool failed = false;
    MainClientV2::instance()
        ->oauthToken(QStringLiteral("13912345678"), QStringLiteral("hunter2pw"), QString())
        ->fail([&failed](const QString &, int) { failed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(failed, 15000);
    const QString all = log.lines().join(QLatin1Char('\n'));
    QVERIFY(!log.lines().isEmpty());
    QVERIFY2(!all.contains(QStringLiteral("13912345678")), qPrintable(all));
    QVERIFY(!all.contains(QStringLiteral("hunter2pw")));
    QVERIFY(!all.contains(credentials));
}

void TestMainClient::clientCredentialsStoredProtected()
{
    QCOMPARE(MainClientV2::clientCredentials(), credentials);
    // The value the deployment wrote in clear is protected in place on first use.
    QSettings file(Configurations::filePath(), QSettings::IniFormat);
    const QString stored = file.value(QStringLiteral("/Setting/ApiClientCredentials")).toString();
    QVERIFY(!stored.isEmpty());
    QVERIFY(stored != credentials);
    QCOMPARE(MainClientV2::clientCredentials(), credentials);
}

void TestMainClient::productReleaseStatus_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("query");
    QTest::newRow("usb") << QString() << QStringLiteral("model=12&vid=0x046d&pid=0xc52b&type=0");
    QTest::newRow("bluetooth le") << QStringLiteral("u-1") << QStringLiteral("model=12&uuid=u-1&type=1");
}

void TestMainClient::productReleaseStatus()
{
    QFETCH(QString, uuid);
    QFETCH(QString, query);
    QVERIFY(MainClientV2::instance()->productReleaseStatus(0x46D, 0xC52B, 12, uuid));
    QVERIFY(m_server.waitForRequests(1));
    QCOMPARE(m_server.lastRequest().method, QByteArray("GET"));
    QCOMPARE(m_server.lastRequest().path,
             QByteArray("/api//api-product/customerProduct/productReleaseStatus"));
    QCOMPARE(m_server.lastRequest().queryItems().toString(QUrl::FullyDecoded), query);
}

void TestMainClient::firmwareAndPrivacy()
{
    MainClientV2 *client = MainClientV2::instance();
    QVERIFY(client->compareFirmwareVersion(12, -1));
    QVERIFY(client->compareFirmwareVersion(12, 0));
    QVERIFY(client->requestPrivacyStatus(QStringLiteral("SN-2")));
    QVERIFY(client->updatePrivacyStatus(QStringLiteral("SN-2"), true));
    QVERIFY(m_server.waitForRequests(4));
    QList<FakeHttpRequest> sent = m_server.requests();
    std::sort(sent.begin(), sent.end(), [](const FakeHttpRequest &a, const FakeHttpRequest &b) {
        return a.target + a.body < b.target + b.body;
    });
    QCOMPARE(sent.at(0).target, QByteArray("/api/api-product/firmwareManagement/compareVersion?model=12"));
    QCOMPARE(sent.at(1).target,
             QByteArray("/api/api-product/firmwareManagement/compareVersion?model=12&firmwareVersion=0"));
    QCOMPARE(sent.at(2).target, QByteArray("/api/api-product/generic/privacyStatus?sn=SN-2"));
    QCOMPARE(sent.at(3).path, QByteArray("/api/api-product/generic/updateDevice"));
    const QJsonObject body = bodyObject(sent.at(3));
    QVERIFY(body.value(QLatin1String("privacyStatus")).isDouble());
    QCOMPARE(body.value(QLatin1String("privacyStatus")).toInt(), 1);
    QCOMPARE(body.value(QLatin1String("sn")).toString(), QStringLiteral("SN-2"));
}

void TestMainClient::removeDeviceBySn()
{
    MainClientV2 *client = MainClientV2::instance();
    RunEnv::currentDevice = nullptr;
    QVERIFY(!client->removeDeviceBySn(QString()));
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);

    std::unique_ptr<DeviceContext> current(newLoginContext(QStringLiteral("CUR-9")));
    RunEnv::currentDevice = current.get();
    QVERIFY(client->removeDeviceBySn(QString()));
    RunEnv::currentDevice = nullptr;
    QVERIFY(m_server.waitForRequests(1));
    QCOMPARE(m_server.lastRequest().method, QByteArray("DELETE"));
    QCOMPARE(m_server.lastRequest().target, QByteArray("/api/api-product/device/removeBySn/CUR-9"));
}

void TestMainClient::idsStayOnePathSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("segment");
    QTest::newRow("plain") << QStringLiteral("42") << QByteArray("42");
    QTest::newRow("slash and query") << QStringLiteral("1/../x?y=1#z")
                                     << QByteArray("1%2F..%2Fx%3Fy%3D1%23z");
    QTest::newRow("percent") << QStringLiteral("a%2Fb") << QByteArray("a%252Fb");
    QTest::newRow("blank") << QStringLiteral("a b") << QByteArray("a%20b");
}

void TestMainClient::idsStayOnePathSegment()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, segment);
    QVERIFY(MainClientV2::instance()->deleteRecord(id));
    QVERIFY(MainClientV2::instance()->removeDeviceBySn(id));
    QVERIFY(m_server.waitForRequests(2));
    QStringList targets;
    for (const FakeHttpRequest &request : m_server.requests()) {
        QCOMPARE(request.method, QByteArray("DELETE"));
        QVERIFY(request.body.isEmpty());
        targets << QString::fromLatin1(request.target);
    }
    targets.sort();
    QCOMPARE(
        targets,
        QStringList({QStringLiteral("/api/api-product/device/removeBySn/") + QString::fromLatin1(segment),
                     QStringLiteral("/api/api-product/irecordShare/") + QString::fromLatin1(segment)}));
}

void TestMainClient::idsThatNameNoSegmentAreRefused()
{
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        QVERIFY(!MainClientV2::instance()->deleteRecord(id));
        if (!id.isEmpty())
            QVERIFY(!MainClientV2::instance()->removeDeviceBySn(id));
    }
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestMainClient::uploadRecordCarriesLastDeviceToken()
{
    MainClientV2 client(m_server.baseUrl() + QStringLiteral("/api/"));
    {
        LogCapture log;
        QVERIFY(client.uploadRecord(QVariantMap{{QStringLiteral("title"), QStringLiteral("t")}}));
        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(
            log.linesAt(QsLogging::DebugLevel, QStringLiteral("uploadRecord operate Token is empty")).size(),
            1);
    }
    QCOMPARE(m_server.lastRequest().path, QByteArray("/api/api-product/irecordShare/editiorSaveRecord"));
    QVERIFY(m_server.lastRequest().header("Authorization").isEmpty());
    QCOMPARE(bodyObject(m_server.lastRequest()).value(QLatin1String("title")).toString(),
             QStringLiteral("t"));

    std::unique_ptr<DeviceContext> first(newLoginContext(QStringLiteral("A")));
    std::unique_ptr<DeviceContext> second(newLoginContext(QStringLiteral("B")));
    first->deviceToken = QStringLiteral("dev-tok-A");
    second->deviceToken = QStringLiteral("dev-tok-B");
    client.loginForDevice(first.get());
    client.loginForDevice(second.get());
    m_server.setDefaultReply(
        "/api/api-product/irecordShare/editiorSaveRecord",
        FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":"5","productname":"P"}})"));
    AudioRecordVO saved;
    bool done = false;
    LogCapture log;
    client.uploadRecord(QVariantMap{{QStringLiteral("title"), QStringLiteral("t")}})
        ->success([&](const HttpRequest::Response &, const AudioRecordVO &record) {
            saved = record;
            done = true;
        });
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    QCOMPARE(lastFor(m_server, "/api/api-product/irecordShare/editiorSaveRecord").header("Authorization"),
             QByteArray("dev-tok-B"));
    QCOMPARE(saved.id, QStringLiteral("5")); // the server's id is text
    QCOMPARE(saved.productname, QStringLiteral("P"));
    QVERIFY(!log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("dev-tok-B")));
}

void TestMainClient::uploadRecordAfterDeviceIsGone()
{
    MainClientV2 client(m_server.baseUrl() + QStringLiteral("/api/"));
    std::unique_ptr<DeviceContext> context(newLoginContext(QStringLiteral("A")));
    context->deviceToken = QStringLiteral("dev-tok-A");
    client.loginForDevice(context.get());
    QCOMPARE(client.device(), context.get());
    context.reset();
    QVERIFY(!client.device());
    LogCapture log;
    client.uploadRecord(QVariantMap());
    QVERIFY(m_server.waitForRequests(2));
    QCOMPARE(log.linesAt(QsLogging::DebugLevel, QStringLiteral("uploadRecord operate Token is empty")).size(),
             1);
    const FakeHttpRequest upload = lastFor(m_server, "/api/api-product/irecordShare/editiorSaveRecord");
    QCOMPARE(upload.method, QByteArray("POST"));
    QVERIFY(upload.header("Authorization").isEmpty());
}

void TestMainClient::uncalledRequests()
{
    MainClientV2 *client = MainClientV2::instance();
    std::unique_ptr<DeviceContext> context(newLoginContext(QStringLiteral("A")));
    context->deviceToken = QStringLiteral("dev-tok");
    QVERIFY(!client->updateByDeviceToken(context.get())); // no OAuth id yet
    context->oauthId = QStringLiteral("oa-1");
    QVERIFY(client->updateByDeviceToken(context.get()));
    QVERIFY(m_server.waitForRequests(1));
    QCOMPARE(m_server.lastRequest().path, QByteArray("/api//api-product/device/updateByDeviceToken"));
    QCOMPARE(bodyObject(m_server.lastRequest()),
             QJsonObject({{QStringLiteral("deviceToken"), QStringLiteral("dev-tok")},
                          {QStringLiteral("oauthId"), QStringLiteral("oa-1")}}));
    context->serverAuthUserId = QStringLiteral("known");
    QVERIFY(!client->updateByDeviceToken(context.get()));

    m_server.reset();
    m_server.setDefaultReply("/api//kelvarin-center/irecordShare/getRecords",
                             FakeHttpReply::json(R"({"rc":"0","msg":"","data":[{"id":"1"},{"id":"2"},3]})"));
    QVector<AudioRecordVO> records;
    bool done = false;
    client->getRecords(QStringLiteral("u 1"))
        ->success([&](const HttpRequest::Response &, const QVector<AudioRecordVO> &list) {
            records = list;
            done = true;
        });
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1).id, QStringLiteral("2"));
    QCOMPARE(m_server.lastRequest().queryItems().queryItemValue(QStringLiteral("userId")),
             QStringLiteral("u 1"));
    QVERIFY(!m_server.lastRequest().hasHeader("Authorization"));

    QVERIFY(client->queryApiLimits(QStringLiteral("SN"), QStringLiteral("google")));
    QVERIFY(
        client->uploadApiStatistic(QStringLiteral("t"), QStringLiteral("SN"), 3, QStringLiteral("google")));
    QVERIFY(m_server.waitForRequests(3));
    for (const FakeHttpRequest &request : m_server.requests()) {
        if (request.path == "/api/api-product/statistics/save")
            QCOMPARE(bodyObject(request).value(QLatin1String("total")).toInt(), 3);
        else if (request.path == "/api/api-product/statistics/checkUsage")
            QCOMPARE(request.query, QByteArray("sn=SN&engines=google"));
    }
}

KELVARIN_TEST_MAIN(TestMainClient)
#include "tst_app_main_client.moc"
