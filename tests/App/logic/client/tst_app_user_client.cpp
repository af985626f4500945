#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/client/UserClient.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/UserVO.h"
#include "orm/http/HttpInterceptor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace KelvarinTest;

namespace {

using Items = QList<QPair<QString, QString>>;

enum Operation
{
    LoginCode,
    RegistrationCode,
    MailCode,
    LoginWithPassword,
    LoginWithCode,
    LoginWithBoth,
    RegisterByMobile,
    RegisterByMail,
    ResetByMobile,
    ResetByMail,
    DeleteRecord,
    DeleteRecordText,
    GetRecords,
};

const QString mobile = QStringLiteral("13812345678");
const QString mail = QStringLiteral("li.wei@mail.cn");

void send(int operation)
{
    UserClient *client = UserClient::instance();
    switch (operation) {
    case LoginCode:
        QVERIFY(client->getLoginVerifyCode(mobile, false));
        break;
    case RegistrationCode:
        QVERIFY(client->getLoginVerifyCode(mobile, true));
        break;
    case MailCode:
        QVERIFY(client->mailVerifyCode(mail));
        break;
    case LoginWithPassword:
        QVERIFY(client->recordLogin(mobile, QStringLiteral("pw-1"), QString()));
        break;
    case LoginWithCode:
        QVERIFY(client->recordLogin(mobile, QString(), QStringLiteral("4711")));
        break;
    case LoginWithBoth:
        QVERIFY(client->recordLogin(mail, QStringLiteral("pw-1"), QStringLiteral("4711")));
        break;
    case RegisterByMobile:
        QVERIFY(client->registerAndModifyPwd(QString(), mobile, QStringLiteral("4711"),
                                             QStringLiteral("pw-1"), QString()));
        break;
    case RegisterByMail:
        QVERIFY(client->registerAndModifyPwd(mail, QString(), QStringLiteral("4711"), QStringLiteral("pw-1"),
                                             QString()));
        break;
    case ResetByMobile:
        QVERIFY(client->registerAndModifyPwd(QString(), mobile, QStringLiteral("4711"),
                                             QStringLiteral("pw-2"), QStringLiteral("updatePwd")));
        break;
    case ResetByMail:
        QVERIFY(client->mailForgetPwd(mail, QStringLiteral("4711"), QStringLiteral("pw-2")));
        break;
    case DeleteRecord:
        QVERIFY(client->deleteRecord(qint64(42)));
        break;
    case DeleteRecordText:
        QVERIFY(client->deleteRecord(QStringLiteral("43")));
        break;
    case GetRecords:
        QVERIFY(client->getRecords(QStringLiteral("7")));
        break;
    }
}

Items formItems(const QByteArray &body)
{
    return QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded);
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

Q_DECLARE_METATYPE(Items)

// The account and record requests against local servers: what each request puts on the wire and
// which message a failure code turns into.
class TestUserClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void formRequests_data();
    void formRequests();
    void jsonRequests();
    void uploadImage();
    void ipAddressFollowsConfiguredHost();
    void errorTexts_data();
    void errorTexts();
    void failureMessagesComeFromTheTables_data();
    void failureMessagesComeFromTheTables();
    void secretsStayOutOfTheLog();

private:
    FakeHttpServer m_server; // the account server
    FakeHttpServer m_api;    // the configured API server
};

void TestUserClient::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(m_api.isListening());
    // Without settings of its own the account base is the installation's host over https.
    QCOMPARE(UserClient::accountBaseUrl(), QStringLiteral("https://account.kelvarin.example/api/"));
    QCOMPARE(UserClient::upgradeCheckUrl(), QStringLiteral("https://upgrade.kelvarin.example/getUpdateInfo"));

    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setValue(QStringLiteral("/Setting/AccountServer"), host);
    Configurations::get()->setValue(QStringLiteral("/Setting/UpgradeCheckServer"), host);
    Configurations::get()->setValue(QStringLiteral("/Setting/ImageUploadServer"), host);
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_api.port()));
    QCOMPARE(UserClient::instance()->baseUrl, m_server.baseUrl() + QStringLiteral("/api/"));
    QCOMPARE(UserClient::instance()->authMode, 0);
}

void TestUserClient::init()
{
    m_server.reset();
    m_api.reset();
    // A bearer token is at hand: still no request of this client may carry it.
    Configurations::get()->appConfig.accessToken = QStringLiteral("acc-1");
    Configurations::get()->setLanguage(QStringLiteral("zh"));
}

void TestUserClient::cleanupTestCase()
{
    Configurations::get()->appConfig.accessToken.clear();
}

void TestUserClient::formRequests_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Items>("items");

    const QString code = QStringLiteral("4711");
    QTest::newRow("code for a login") << int(LoginCode) << QByteArray("/api/getLoginVerifyCode.json")
                                      << Items{{"mark", "update"}, {"phone", mobile}, {"country", "86"}};
    QTest::newRow("code for a registration")
        << int(RegistrationCode) << QByteArray("/api/getLoginVerifyCode.json")
        << Items{{"phone", mobile}, {"country", "86"}};
    QTest::newRow("mail code") << int(MailCode) << QByteArray("/api/mailVerifyCode")
                               << Items{{"account", mail}};
    QTest::newRow("login with password") << int(LoginWithPassword) << QByteArray("/api/recordLogin.json")
                                         << Items{{"password", "pw-1"}, {"name", mobile}};
    QTest::newRow("login with a code only") << int(LoginWithCode) << QByteArray("/api/recordLogin.json")
                                            << Items{{"code", code}, {"name", mobile}};
    QTest::newRow("login with both") << int(LoginWithBoth) << QByteArray("/api/recordLogin.json")
                                     << Items{{"password", "pw-1"}, {"code", code}, {"name", mail}};
    QTest::newRow("register by mobile, no account")
        << int(RegisterByMobile) << QByteArray("/api/registerAndModifyPwd")
        << Items{{"phone", mobile}, {"code", code}, {"password", "pw-1"}, {"mark", ""}};
    QTest::newRow("register by mail, no phone")
        << int(RegisterByMail) << QByteArray("/api/registerAndModifyPwd")
        << Items{{"account", mail}, {"code", code}, {"password", "pw-1"}, {"mark", ""}};
    QTest::newRow("reset by mobile") << int(ResetByMobile) << QByteArray("/api/registerAndModifyPwd")
                                     << Items{{"phone", mobile},
                                              {"code", code},
                                              {"password", "pw-2"},
                                              {"mark", "updatePwd"}};
    QTest::newRow("reset by mail") << int(ResetByMail) << QByteArray("/api/mailForgetPwd")
                                   << Items{{"account", mail}, {"code", code}, {"password", "pw-2"}};
    QTest::newRow("delete record") << int(DeleteRecord) << QByteArray("/api/deleteRecord")
                                   << Items{{"id", "42"}};
    QTest::newRow("delete record by text")
        << int(DeleteRecordText) << QByteArray("/api/deleteRecord") << Items{{"id", "43"}};
    QTest::newRow("records") << int(GetRecords) << QByteArray("/api/getRecords.json")
                             << Items{{"userid", "7"}};
}

void TestUserClient::formRequests()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, path);
    QFETCH(Items, items);

    send(operation);
    QVERIFY(m_server.waitForRequests(1));
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    QVERIFY(request.query.isEmpty());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(formItems(request.body), items);
    QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(m_api.requestCount(), 0);
}

void TestUserClient::jsonRequests()
{
    AudioRecordVO record;
    record.id = QStringLiteral("12");
    record.productname = QStringLiteral("TestPen");
    QVERIFY(!UserClient::instance()->saveRecord(nullptr));
    QVERIFY(UserClient::instance()->saveRecord(&record));
    QVERIFY(UserClient::instance()->getUserInfo(QStringLiteral("7")));
    QVERIFY(UserClient::instance()->checkVersion(QStringLiteral("1.2.3")));
    QVERIFY(UserClient::instance()->generateRecordShareKey(99));
    QVERIFY(m_server.waitForRequests(4));

    QMap<QByteArray, FakeHttpRequest> byPath;
    for (const FakeHttpRequest &request : m_server.requests()) {
        QVERIFY2(!request.hasHeader("Authorization"), request.path.constData());
        byPath.insert(request.path, request);
    }
    QCOMPARE(byPath.size(), 4);

    const FakeHttpRequest save = byPath.value("/api/editiorSaveRecord");
    QCOMPARE(save.method, QByteArray("POST"));
    QCOMPARE(save.header("Content-Type"), QByteArray("application/json;charset=utf-8"));
    QJsonObject expected;
    const QVariantMap fields = record.toVariantMap();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        expected.insert(it.key(), it.value().toString());
    QVERIFY(expected.contains(QLatin1String("productname")));
    QCOMPARE(save.body, compactJson(expected));

    QCOMPARE(byPath.value("/api/getUserInfo").body, QByteArray(R"({"userid":"7"})"));
    QCOMPARE(byPath.value("/getUpdateInfo").body,
             QByteArray(R"({"OS":"Windows","action":"checkVersion","appVersion":"1.2.3",)"
                        R"("appid":"Kelvarin-H5-Zarn-Destop"})"));

    const FakeHttpRequest share = byPath.value("/api/generateRecordShareKey");
    QCOMPARE(share.method, QByteArray("GET"));
    QCOMPARE(share.query, QByteArray("id=99"));
}

void TestUserClient::uploadImage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PNG-BYTES");
    file.close();

    m_server.setDefaultReply("/api/upload/image", FakeHttpReply::json(R"({"url":"u"})"));
    QString body;
    QVERIFY(
        UserClient::instance()->uploadImage(path)->success([&body](const QString &text) { body = text; }));
    QVERIFY(m_server.waitForRequests(1));
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.path, QByteArray("/api/upload/image"));
    QVERIFY(!request.hasHeader("Authorization"));
    const QList<MultipartPart> parts = parseMultipart(request.header("Content-Type"), request.body);
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.first().body, QByteArray("PNG-BYTES"));
    QTRY_COMPARE_WITH_TIMEOUT(body, QStringLiteral(R"({"url":"u"})"), 15000);
}

void TestUserClient::ipAddressFollowsConfiguredHost()
{
    FakeHttpServer moved;
    QVERIFY(moved.isListening());
    const QByteArray path = "/api/api-product/ipBlack/getClientIpAddress";
    m_api.enqueue(path, FakeHttpReply::json(R"({"rc":"0","msg":"中国广东省","data":"10.1.2.3"})"));
    moved.enqueue(path, FakeHttpReply::json(R"({"rc":"0","msg":"美国","data":"10.9.9.9"})"));

    HttpRequest::Response first;
    QVERIFY(UserClient::instance()->getClientIpAddress()->success(
        [&first](const HttpRequest::Response &response) { first = response; }));
    QTRY_COMPARE_WITH_TIMEOUT(first.data, QStringLiteral("10.1.2.3"), 15000);
    QCOMPARE(first.msg, QStringLiteral("中国广东省"));
    QCOMPARE(m_api.lastRequest().method, QByteArray("GET"));
    QVERIFY(!m_api.lastRequest().hasHeader("Authorization"));

    // A changed host is used at the next call; the account requests keep their own base.
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(moved.port()));
    HttpRequest::Response second;
    UserClient::instance()->getClientIpAddress()->success(
        [&second](const HttpRequest::Response &response) { second = response; });
    QVERIFY(UserClient::instance()->mailVerifyCode(mail));
    QTRY_COMPARE_WITH_TIMEOUT(second.data, QStringLiteral("10.9.9.9"), 15000);
    QVERIFY(m_server.waitForRequests(1));
    QCOMPARE(m_server.lastRequest().path, QByteArray("/api/mailVerifyCode"));
    QCOMPARE(m_api.requestCount(), 1);
    QCOMPARE(moved.requestCount(), 1);
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_api.port()));
}

void TestUserClient::errorTexts_data()
{
    QTest::addColumn<QString>("table"); // "code, registration", "code, login" or "login"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("registered already") << "code, registration" << 1 << "用户已注册, 请直接登录";
    QTest::newRow("not registered") << "code, login" << 1 << "用户没有注册, 请先注册";
    QTest::newRow("code 5, registration") << "code, registration" << 5 << "错误";
    QTest::newRow("code 5, login") << "code, login" << 5 << "错误";
    QTest::newRow("no account") << "login" << 1 << "账号不存在";
    QTest::newRow("code expired") << "login" << 2 << "验证码过期或无效";
    QTest::newRow("wrong password") << "login" << 3 << "密码错误";
    QTest::newRow("login, 0") << "login" << 0 << "账号不存在或密码错误";
    QTest::newRow("login, 4") << "login" << 4 << "账号不存在或密码错误";
}

void TestUserClient::errorTexts()
{
    QFETCH(QString, table);
    QFETCH(int, code);
    QFETCH(QString, text);
    const QString actual =
        table == QLatin1String("login")
            ? UserClient::loginErrorText(code)
            : UserClient::verifyCodeErrorText(table.endsWith(QLatin1String("registration")), code);
    QCOMPARE(actual, text);
}

void TestUserClient::failureMessagesComeFromTheTables_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("rc");
    QTest::addColumn<QString>("message");

    QTest::newRow("registration code") << int(RegistrationCode) << QByteArray("/api/getLoginVerifyCode.json")
                                       << QByteArray("1") << "用户已注册, 请直接登录";
    QTest::newRow("login code") << int(LoginCode) << QByteArray("/api/getLoginVerifyCode.json")
                                << QByteArray("1") << "用户没有注册, 请先注册";
    QTest::newRow("login") << int(LoginWithPassword) << QByteArray("/api/recordLogin.json") << QByteArray("3")
                           << "密码错误";
}

// With a UI language other than Chinese the reply parser takes the failure message from the
// request's error-text function.
void TestUserClient::failureMessagesComeFromTheTables()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, rc);
    QFETCH(QString, message);
    Configurations::get()->setLanguage(QStringLiteral("en"));
    m_server.enqueue(path, FakeHttpReply::json(R"({"rc":")" + rc + R"(","msg":"server text","data":""})"));

    QString seen;
    if (operation == LoginWithPassword) {
        UserClient::instance()
            ->recordLogin(mobile, QStringLiteral("pw-1"), QString())
            ->fail([&seen](const HttpRequest::Response &response, int) { seen = response.msg; });
    } else {
        UserClient::instance()
            ->getLoginVerifyCode(mobile, operation == RegistrationCode)
            ->fail([&seen](const HttpRequest::Response &response, int) { seen = response.msg; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(seen, message, 15000);
}

void TestUserClient::secretsStayOutOfTheLog()
{
    LogCapture log(QsLogging::TraceLevel);
    m_server.enqueue("/api/recordLogin.json", FakeHttpReply::json(R"({"rc":"2","msg":"x","data":""})"));
    bool failed = false;
    UserClient::instance()
        ->recordLogin(mobile, QStringLiteral("Secret-Pw-9"), QStringLiteral("918273"))
        ->fail([&failed](const HttpRequest::Response &, int) { failed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(failed, 15000);
    QVERIFY(formItems(m_server.lastRequest().body).contains({"password", "Secret-Pw-9"}));
    QVERIFY(!log.lines().isEmpty());
    QCOMPARE(log.linesWith(QStringLiteral("Secret-Pw-9")), QStringList());
    QCOMPARE(log.linesWith(QStringLiteral("918273")), QStringList());
}

KELVARIN_TEST_MAIN(TestUserClient)
#include "tst_app_user_client.moc"
