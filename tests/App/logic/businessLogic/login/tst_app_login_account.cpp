#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/client/UserClient.h"
#include "orm/data/UserVO.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "qui/Toast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <memory>

using namespace KelvarinTest;

namespace {

using Items = QList<QPair<QString, QString>>;

const QString mobile = QStringLiteral("13812345678");
const QString mail = QStringLiteral("li.wei@mail.cn");
const QByteArray markerPath = "/api/mailVerifyCode";
const QString markerAccount = QStringLiteral("marker@mail.cn");

// A login object of its own for each case.
class FreshLogin : public LoginBL
{
public:
    FreshLogin() = default;
};

QByteArray userReply(qint64 id, const char *name)
{
    return QByteArray(R"({"rc":"0","msg":"ok","data":{"id":)") + QByteArray::number(id) + R"(,"name":")" +
           name + R"(","phone":"13812345678","address":""}})";
}

void writeUserFile(qint64 id)
{
    const QString path = ILoginBL::userFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"id":)" + QByteArray::number(id) +
               R"(,"name":"Earlier","phone":"13900001111","address":"Lane 5","entityType":"Base"})");
}

qint64 userFileId()
{
    QFile file(ILoginBL::userFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return qint64(QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("id")).toDouble());
}

} // namespace

Q_DECLARE_METATYPE(Items)

// The account login with phone or e-mail against a local account server: which request each
// operation sends, and what its answer leads to (tips, callbacks, the held user, the user file,
// the signal).
class TestLoginAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Requests still in flight at exit leave Qt's network objects behind.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000); }
    void operations_data();
    void operations();
    void secondLoginReplacesTheFirst();
    void loggedInOnlyWithAnId();
    void emptyCallbacksAreAllowed();
    void loginWithoutAServerNamesTheCause();

private:
    FakeHttpServer m_server;
};

void TestLoginAccount::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setValue(QStringLiteral("/Setting/AccountServer"),
                                    QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    Configurations::get()->setLanguage(QStringLiteral("zh"));
    QCOMPARE(UserClient::instance()->baseUrl, m_server.baseUrl() + QStringLiteral("/api/"));
}

void TestLoginAccount::init()
{
    m_server.reset();
    QFile::remove(ILoginBL::userFilePath());
}

void TestLoginAccount::operations_data()
{
    QTest::addColumn<QString>("operation"); // code, registration code, login, register, reset
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("withCallback");
    QTest::addColumn<QByteArray>("path");  // empty: nothing may be sent
    QTest::addColumn<Items>("items");      // what was handed over
    QTest::addColumn<QByteArray>("reply"); // "500": an HTTP error without a JSON body
    QTest::addColumn<bool>("result");      // of getVerifyCode
    QTest::addColumn<QString>("answer");   // null: no callback
    QTest::addColumn<int>("answerCode");
    QTest::addColumn<int>("tipLevel"); // -1: no tip
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("tipMs");
    QTest::addColumn<qint64>("userId"); // held and in the file afterwards; 5 is the earlier user

    const QString code = QStringLiteral("4711");
    const QByteArray codePath = "/api/getLoginVerifyCode.json";
    const QByteArray ok = R"({"rc":"0","msg":"ok","data":""})";
    const QByteArray refused = R"({"rc":"3","msg":"密码错误","data":""})";
    const QString noUser = QStringLiteral("服务器没有返回有效的用户");

    QTest::newRow("code, 138 number")
        << "code" << mobile << ""
        << "" << true << codePath << Items{{"mark", "update"}, {"phone", mobile}, {"country", "86"}} << ok
        << true << "验证码短信已发出!" << 0 << -1 << "" << 0 << qint64(5);
    QTest::newRow("code, 138 number, no callback")
        << "code" << mobile << ""
        << "" << false << codePath << Items{{"mark", "update"}, {"phone", mobile}, {"country", "86"}} << ok
        << true << QString() << 0 << 0 << "验证码短信已发出!" << 2000 << qint64(5);
    QTest::newRow("registration code, 138 number")
        << "registration code" << mobile << ""
        << "" << true << codePath << Items{{"phone", mobile}, {"country", "86"}} << ok << true
        << "验证码短信已发出!" << 0 << -1 << "" << 0 << qint64(5);
    QTest::newRow("code, e-mail") << "registration code" << mail << ""
                                  << "" << true << markerPath << Items{{"account", mail}} << ok << true
                                  << "验证码邮件已发出!" << 0 << -1 << "" << 0 << qint64(5);
    QTest::newRow("code, five digits")
        << "code"
        << "12345"
        << ""
        << "" << true << QByteArray() << Items() << QByteArray() << false << QString() << 0 << 2
        << "请输入手机号或者邮箱号" << 1500 << qint64(5);
    QTest::newRow("code refused") << "code" << mobile << ""
                                  << "" << true << codePath
                                  << Items{{"mark", "update"}, {"phone", mobile}, {"country", "86"}}
                                  << QByteArray(R"({"rc":"1","msg":"用户没有注册","data":""})") << true
                                  << "用户没有注册" << 1 << 1 << "用户没有注册" << 2000 << qint64(5);

    QTest::newRow("login with password")
        << "login" << mobile << "pw-1"
        << "" << true << QByteArray("/api/recordLogin.json") << Items{{"password", "pw-1"}, {"name", mobile}}
        << userReply(21, "Li") << true << "登录成功!" << 0 << -1 << "" << 0 << qint64(21);
    QTest::newRow("login with a code only")
        << "login" << mail << "" << code << true << QByteArray("/api/recordLogin.json")
        << Items{{"code", code}, {"name", mail}} << userReply(22, "Wei") << true << "登录成功!" << 0 << -1
        << "" << 0 << qint64(22);
    QTest::newRow("login without password and code")
        << "login" << mobile << ""
        << "" << true << QByteArray() << Items() << QByteArray() << true << QString() << 0 << 2
        << "账号，密码或验证码无效!" << 2000 << qint64(5);
    QTest::newRow("login without account")
        << "login"
        << ""
        << "pw-1" << code << true << QByteArray() << Items() << QByteArray() << true << QString() << 0 << 2
        << "账号，密码或验证码无效!" << 2000 << qint64(5);
    QTest::newRow("login refused, code 3")
        << "login" << mobile << "pw-1"
        << "" << true << QByteArray("/api/recordLogin.json") << Items{{"password", "pw-1"}, {"name", mobile}}
        << refused << true << "登录失败: 密码错误" << 1 << -1 << "" << 0 << qint64(5);
    QTest::newRow("login, server error without JSON")
        << "login" << mobile << "pw-1"
        << "" << true << QByteArray("/api/recordLogin.json") << Items{{"password", "pw-1"}, {"name", mobile}}
        << QByteArray("500") << true << "登录失败: " << 1 << -1 << "" << 0 << qint64(5);
    QTest::newRow("login accepted without a user")
        << "login" << mobile << "pw-1"
        << "" << true << QByteArray("/api/recordLogin.json") << Items{{"password", "pw-1"}, {"name", mobile}}
        << ok << true << "登录失败: " + noUser << 1 << -1 << "" << 0 << qint64(5);
    QTest::newRow("login accepted with id 0")
        << "login" << mobile << "pw-1"
        << "" << true << QByteArray("/api/recordLogin.json") << Items{{"password", "pw-1"}, {"name", mobile}}
        << userReply(0, "Nobody") << true << "登录失败: " + noUser << 1 << -1 << "" << 0 << qint64(5);

    QTest::newRow("register by e-mail")
        << "register" << mail << "pw-1" << code << true << QByteArray("/api/registerAndModifyPwd")
        << Items{{"account", mail}, {"code", code}, {"password", "pw-1"}, {"mark", ""}}
        << userReply(31, "New") << true << "注册成功!" << 0 << -1 << "" << 0 << qint64(31);
    QTest::newRow("register by mobile")
        << "register" << mobile << "pw-1" << code << true << QByteArray("/api/registerAndModifyPwd")
        << Items{{"phone", mobile}, {"code", code}, {"password", "pw-1"}, {"mark", ""}}
        << userReply(32, "New") << true << "注册成功!" << 0 << -1 << "" << 0 << qint64(32);
    QTest::newRow("register, account of neither kind")
        << "register"
        << "li.wei"
        << "pw-1" << code << true << QByteArray() << Items() << QByteArray() << true << QString() << 0 << 2
        << "请输入有效的手机号或者邮箱" << 1000 << qint64(5);
    QTest::newRow("register refused")
        << "register" << mail << "pw-1" << code << true << QByteArray("/api/registerAndModifyPwd")
        << Items{{"account", mail}, {"code", code}, {"password", "pw-1"}, {"mark", ""}}
        << QByteArray(R"({"rc":"1","msg":"已注册","data":""})") << true << "注册失败:已注册" << 1 << -1 << ""
        << 0 << qint64(5);
    QTest::newRow("register accepted without a user")
        << "register" << mail << "pw-1" << code << true << QByteArray("/api/registerAndModifyPwd")
        << Items{{"account", mail}, {"code", code}, {"password", "pw-1"}, {"mark", ""}} << ok << true
        << "注册失败:" + noUser << 1 << -1 << "" << 0 << qint64(5);

    QTest::newRow("reset by mobile")
        << "reset" << mobile << "pw-2" << code << true << QByteArray("/api/registerAndModifyPwd")
        << Items{{"phone", mobile}, {"code", code}, {"password", "pw-2"}, {"mark", "updatePwd"}}
        << userReply(41, "Other") << true << "密码重置成功!" << 0 << -1 << "" << 0 << qint64(5);
    QTest::newRow("reset by e-mail") << "reset" << mail << "pw-2" << code << true
                                     << QByteArray("/api/mailForgetPwd")
                                     << Items{{"account", mail}, {"code", code}, {"password", "pw-2"}}
                                     << userReply(42, "Other") << true << "密码重置成功!" << 0 << -1 << ""
                                     << 0 << qint64(5);
    QTest::newRow("reset refused") << "reset" << mail << "pw-2" << code << true
                                   << QByteArray("/api/mailForgetPwd")
                                   << Items{{"account", mail}, {"code", code}, {"password", "pw-2"}}
                                   << QByteArray(R"({"rc":"2","msg":"验证码无效","data":""})") << true
                                   << "密码重置失败:验证码无效" << 1 << -1 << "" << 0 << qint64(5);
    QTest::newRow("reset, account of neither kind")
        << "reset"
        << "12345"
        << "pw-2" << code << true << QByteArray() << Items() << QByteArray() << true << QString() << 0 << 2
        << "请输入有效的手机号或者邮箱" << 1000 << qint64(5);
}

void TestLoginAccount::operations()
{
    QFETCH(QString, operation);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, code);
    QFETCH(bool, withCallback);
    QFETCH(QByteArray, path);
    QFETCH(Items, items);
    QFETCH(QByteArray, reply);
    QFETCH(bool, result);
    QFETCH(QString, answer);
    QFETCH(int, answerCode);
    QFETCH(int, tipLevel);
    QFETCH(QString, tip);
    QFETCH(int, tipMs);
    QFETCH(qint64, userId);

    // An earlier user is held: only a login or registration that succeeds replaces it.
    writeUserFile(5);
    FreshLogin login;
    QVERIFY(login.getUser());
    QVERIFY(login.isLoggedIn());

    if (!path.isEmpty()) {
        m_server.enqueue(path, reply == "500" ? FakeHttpReply::text("internal error", 500)
                                              : FakeHttpReply::json(reply));
    }
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    // No log line, at any level, holds the account (a phone number or e-mail address).
    LogCapture log;
    QStringList events;
    QString message;
    int answered = -1;
    connect(&login, &ILoginBL::userLogin, this,
            [&events](UserVO *) { events << QStringLiteral("userLogin"); });
    LoginCallback callback;
    if (withCallback) {
        callback = [&](const QString &m, int c) {
            events << QStringLiteral("callback");
            message = m;
            answered = c;
        };
    }

    if (operation == QLatin1String("code") || operation == QLatin1String("registration code"))
        QCOMPARE(login.getVerifyCode(operation != QLatin1String("code"), account, callback), result);
    else if (operation == QLatin1String("login"))
        login.login(account, password, code, callback);
    else if (operation == QLatin1String("register"))
        login.registerAccount(account, password, code, callback);
    else
        login.resetPassword(account, password, code, callback);

    if (!answer.isNull())
        QTRY_COMPARE_WITH_TIMEOUT(events.count(QStringLiteral("callback")), 1, 15000);
    if (tipLevel >= 0)
        QTRY_COMPARE_WITH_TIMEOUT(tips.count(), 1, 15000);

    // A marker request shows what was sent before it.
    UserClient::instance()->mailVerifyCode(markerAccount);
    const int expected = path.isEmpty() ? 1 : 2;
    QVERIFY(m_server.waitForRequests(expected));
    QCOMPARE(m_server.requestCount(), expected);
    if (!path.isEmpty()) {
        const FakeHttpRequest request = m_server.requests().first();
        QCOMPARE(request.path, path);
        QCOMPARE(QUrlQuery(QString::fromUtf8(request.body)).queryItems(QUrl::FullyDecoded), items);
        QVERIFY(!request.hasHeader("Authorization"));
    }

    if (answer.isNull()) {
        QCOMPARE(events.count(QStringLiteral("callback")), 0);
    } else {
        QCOMPARE(message, answer);
        QCOMPARE(answered, answerCode);
    }
    if (tipLevel < 0) {
        QCOMPARE(tips.count(), 0);
    } else {
        QCOMPARE(tips.count(), 1);
        QCOMPARE(tips.first().at(0).toInt(), tipLevel);
        QCOMPARE(tips.first().at(1).toString(), tip);
        QCOMPARE(tips.first().at(2).toInt(), tipMs);
    }

    QVERIFY2(account.isEmpty() || log.linesWith(account).isEmpty(),
             qPrintable(log.linesWith(account).join(QLatin1Char('\n'))));

    QVERIFY(login.getUser());
    QCOMPARE(login.getUser()->id, userId);
    QCOMPARE(userFileId(), userId);
    QVERIFY(login.isLoggedIn());
    if (userId != 5) {
        // Taken over: the file first, then the callback, then the signal.
        QCOMPARE(events, QStringList({QStringLiteral("callback"), QStringLiteral("userLogin")}));
        QCOMPARE(QFileInfo(ILoginBL::userFilePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        const QJsonObject stored = [] {
            QFile file(ILoginBL::userFilePath());
            return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                                  : QJsonObject();
        }();
        QCOMPARE(stored.value(QLatin1String("entityType")).toString(), QStringLiteral("Base"));
        QVERIFY(!stored.contains(QLatin1String("password")));
        QVERIFY(!stored.contains(QLatin1String("code")));
    } else {
        QVERIFY(!events.contains(QStringLiteral("userLogin")));
    }
}

void TestLoginAccount::secondLoginReplacesTheFirst()
{
    FreshLogin login;
    QList<UserVO *> logins;
    connect(&login, &ILoginBL::userLogin, this, [&logins](UserVO *user) { logins << user; });
    m_server.enqueue("/api/recordLogin.json", FakeHttpReply::json(userReply(21, "First")));
    m_server.enqueue("/api/recordLogin.json", FakeHttpReply::json(userReply(22, "Second")));

    login.login(mobile, QStringLiteral("pw-1"), QString(), LoginCallback());
    QTRY_COMPARE_WITH_TIMEOUT(logins.count(), 1, 15000);
    QCOMPARE(login.getUser()->name, QStringLiteral("First"));
    login.login(mobile, QStringLiteral("pw-1"), QString(), LoginCallback());
    QTRY_COMPARE_WITH_TIMEOUT(logins.count(), 2, 15000);

    UserVO *held = login.getUser();
    QCOMPARE(held->id, qint64(22));
    QCOMPARE(held->name, QStringLiteral("Second"));
    QCOMPARE(logins.last(), held);
    QVERIFY(logins.first() != held);
    QCOMPARE(userFileId(), qint64(22));

    // A later logout ends it; a reader of the file after that finds nobody.
    login.logout();
    QVERIFY(!login.getUser());
    QVERIFY(!login.isLoggedIn());
}

void TestLoginAccount::loggedInOnlyWithAnId()
{
    FreshLogin login;
    writeUserFile(9);
    // A user from an earlier run counts at the first question, before anything read the file.
    QVERIFY(login.isLoggedIn());
    QCOMPARE(login.getUser()->id, qint64(9));

    FreshLogin other;
    writeUserFile(0);
    LogCapture log;
    QVERIFY(!other.isLoggedIn());
    QVERIFY(other.getUser());
    const QStringList warnings = log.linesAt(QsLogging::WarnLevel, QStringLiteral("登录的user id无效:"));
    QCOMPARE(warnings.size(), 1);
    // The id's state only: nothing else of the record reaches the log.
    for (const char *personal : {"Earlier", "13900001111", "Lane 5"})
        QVERIFY2(!log.lines().join(QLatin1Char('\n')).contains(QLatin1String(personal)), personal);
}

void TestLoginAccount::emptyCallbacksAreAllowed()
{
    FreshLogin login;
    QList<UserVO *> logins;
    connect(&login, &ILoginBL::userLogin, this, [&logins](UserVO *user) { logins << user; });
    // Requests may arrive in any order: the answer follows what was sent.
    m_server.setHandler([](const FakeHttpRequest &request) {
        if (request.path == "/api/registerAndModifyPwd" && request.body.contains("phone="))
            return FakeHttpReply::json(userReply(33, "New"));
        if (request.path == "/api/mailForgetPwd")
            return FakeHttpReply::json(userReply(3, "x"));
        return FakeHttpReply::json(R"({"rc":"1","msg":"x","data":""})");
    });
    login.registerAccount(mail, QStringLiteral("pw"), QStringLiteral("1"), nullptr);
    login.resetPassword(mail, QStringLiteral("pw"), QStringLiteral("1"), nullptr);
    login.login(mail, QStringLiteral("pw"), QString(), nullptr);
    login.registerAccount(mobile, QStringLiteral("pw"), QStringLiteral("1"), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(logins.count(), 1, 15000);
    QVERIFY(m_server.waitForRequests(4));
    QCOMPARE(login.getUser()->id, qint64(33));
}

// No server listens: the failure's tip says why, not only that the login failed.
void TestLoginAccount::loginWithoutAServerNamesTheCause()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    const QString served = UserClient::instance()->baseUrl;
    UserClient::instance()->baseUrl = QStringLiteral("http://127.0.0.1:%1/api/").arg(closed);
    FreshLogin login;
    QString message;
    int answered = -1;
    login.login(QStringLiteral("13800000000"), QStringLiteral("pw-1"), QString(),
                [&](const QString &m, int c) {
                    message = m;
                    answered = c;
                });
    QTRY_COMPARE_WITH_TIMEOUT(answered, 1, 15000);
    UserClient::instance()->baseUrl = served;
    QCOMPARE(m_server.requestCount(), 0);
    QVERIFY2(message.startsWith(QStringLiteral("登录失败: ")), qPrintable(message));
    QVERIFY2(message.size() > QStringLiteral("登录失败: ").size(), qPrintable(message));
}

KELVARIN_TEST_MAIN(TestLoginAccount)
#include "tst_app_login_account.moc"
