#include "DeviceTestSupport.h"
#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/login/LoginBLV2.h"
#include "logic/client/MainClientV2.h"
#include "orm/data/UserVO.h"
#include "qui/Toast.h"
#include "util/LogStat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <memory>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace KelvarinTest;

namespace {

const QString defaultToken = QStringLiteral("default-device-token-of-this-installation");
const QByteArray loginPath = "/api/api-product/device/loginForDevice";
const QByteArray tokenPath = "/api//oauth/token";
const QByteArray checkPath = "/api//api-uaa/oauth/check_token";

// The base interface with its default operations, and access to the user-file writer.
class PlainLogin : public ILoginBL
{
public:
    using ILoginBL::writeUserFile;
};

// What a callback was handed.
struct Answer
{
    int calls = 0;
    QString message;
    int code = -1;
    LoginCallback callback()
    {
        return [this](const QString &m, int c) {
            ++calls;
            message = m;
            code = c;
        };
    }
};

void writeText(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void removeSetting(const QString &key)
{
    QSettings file(Configurations::filePath(), QSettings::IniFormat);
    file.remove(key);
}

} // namespace

// The login interface with its user file, and the device login and account tokens against a
// local server.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void checkBeforeAnyLogin();
    void userFileRoundTrip();
    void userFileNeverWiderThanOwner();
    void userFileWithSomeMembers();
    void unusableUserFile_data();
    void unusableUserFile();
    void logoutOfTheInterface();
    void secondImplementationChangesNothing();
    void deviceLoginWithoutSerial();
    void deviceLoginAnswers_data();
    void deviceLoginAnswers();
    void deviceLoginDebugOverride();
    void deviceLoginAnswerAfterDeviceIsGone();
    void tokenReplies_data();
    void tokenReplies();
    void passwordLoginRefused();
    void passwordLoginCheckAndRefresh();
    void tokenCheckTransportFailureAnswers();

private:
    FakeHttpServer m_server;
};

void TestLogin::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    Configurations::get()->setValue(QStringLiteral("/Setting/DefaultDeviceToken"), defaultToken);
    QCOMPARE(MainClientV2::instance()->baseUrl, m_server.baseUrl() + QStringLiteral("/api/"));
}

void TestLogin::init()
{
    m_server.reset();
    QFile::remove(ILoginBL::userFilePath());
}

void TestLogin::checkBeforeAnyLogin()
{
    Answer answer;
    LoginBLV2::instance()->checkToken(answer.callback());
    QCOMPARE(answer.calls, 1);
    QCOMPARE(answer.message, QStringLiteral("没有缓存的token"));
    QCOMPARE(answer.code, 1);
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestLogin::userFileRoundTrip()
{
    PlainLogin login;
    QVERIFY(!login.getUser());
    UserVO user;
    user.id = 77;
    user.name = QStringLiteral("Li");
    user.phone = QStringLiteral("13800000000");
    user.address = QStringLiteral("li@example.com");
    QVERIFY(PlainLogin::writeUserFile(user));

    const QString path = ILoginBL::userFilePath();
    QCOMPARE(QFileInfo(path).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(stored.value(QLatin1String("entityType")).toString(), QStringLiteral("Base"));
    QCOMPARE(stored.value(QLatin1String("name")).toString(), QStringLiteral("Li"));

    UserVO *read = login.getUser();
    QVERIFY(read);
    QCOMPARE(read->id, qint64(77));
    QCOMPARE(read->phone, QStringLiteral("13800000000"));
    QCOMPARE(read->address, QStringLiteral("li@example.com"));
    QCOMPARE(login.getUser(), read); // held
    std::unique_ptr<UserVO> copy(read->clone());
    QCOMPARE(copy->name, QStringLiteral("Li"));
    QCOMPARE(copy->className(), QStringLiteral("Base"));
}

// Under a umask of 022 a new file would be readable by everyone. Every file event in the folder
// is recorded while the user file is saved, new and replaced: the content only goes into a file
// that is already owner-only, and the final name is never changed in mode after it appears.
void TestLogin::userFileNeverWiderThanOwner()
{
    const QString path = ILoginBL::userFilePath();
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const mode_t oldMask = ::umask(022);
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(fd >= 0);
    QVERIFY(::inotify_add_watch(fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                IN_CREATE | IN_ATTRIB | IN_MODIFY | IN_MOVED_TO) >= 0);
    UserVO user;
    user.id = 78;
    user.phone = QStringLiteral("13800000001");
    const bool saved = PlainLogin::writeUserFile(user) && PlainLogin::writeUserFile(user);
    ::umask(oldMask);

    QStringList events;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if (event->mask & IN_ATTRIB)
                events << QStringLiteral("attrib ") + name;
            if (event->mask & IN_MODIFY)
                events << QStringLiteral("modify ") + name;
            if (event->mask & (IN_CREATE | IN_MOVED_TO))
                events << QStringLiteral("appears ") + name;
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(fd);
    QVERIFY(saved);

    const QString finalName = QFileInfo(path).fileName();
    QVERIFY2(!events.contains(QStringLiteral("attrib ") + finalName), qPrintable(events.join(", ")));
    QVERIFY2(events.count(QStringLiteral("appears ") + finalName) == 2, qPrintable(events.join(", ")));
    QSet<QString> restricted;
    for (const QString &event : qAsConst(events)) {
        const QString name = event.section(QLatin1Char(' '), 1);
        if (event.startsWith(QLatin1String("attrib ")))
            restricted.insert(name);
        else if (event.startsWith(QLatin1String("modify ")))
            QVERIFY2(restricted.contains(name), qPrintable(events.join(", ")));
    }
    QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
}

void TestLogin::userFileWithSomeMembers()
{
    writeText(ILoginBL::userFilePath(), R"({"id":5,"name":"Wang","entityType":"Base"})");
    PlainLogin login;
    UserVO *user = login.getUser();
    QVERIFY(user);
    QCOMPARE(user->id, qint64(5));
    QCOMPARE(user->name, QStringLiteral("Wang"));
    QVERIFY(user->phone.isEmpty() && !user->phone.isNull());
    QVERIFY(user->address.isEmpty());
}

void TestLogin::unusableUserFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("array") << QByteArray(R"([{"id":5}])");
    QTest::newRow("no json") << QByteArray("id=5");
    QTest::newRow("cut off") << QByteArray(R"({"id":5,"na)");
    QTest::newRow("empty") << QByteArray();
}

void TestLogin::unusableUserFile()
{
    QFETCH(QByteArray, content);
    writeText(ILoginBL::userFilePath(), content);
    PlainLogin login;
    LogCapture log;
    QVERIFY(!login.getUser());
    QVERIFY(!login.getUser());
    QVERIFY(QFile::exists(ILoginBL::userFilePath()));
    QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("holds no user record")).size(), 1);
}

void TestLogin::logoutOfTheInterface()
{
    UserVO user;
    user.id = 3;
    QVERIFY(PlainLogin::writeUserFile(user));
    PlainLogin login;
    QVERIFY(login.getUser());
    QSignalSpy logouts(&login, &ILoginBL::userLogout);
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    login.logout();
    QCOMPARE(logouts.size(), 1);
    QTRY_COMPARE(tips.size(), 1);
    QCOMPARE(tips.at(0).at(0).toInt(), 0);
    QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("登出成功"));
    QCOMPARE(tips.at(0).at(2).toInt(), 2000);
    QVERIFY(!QFile::exists(ILoginBL::userFilePath()));
    QVERIFY(!login.getUser());

    login.logout(); // nobody logged in: still announced
    QCOMPARE(logouts.size(), 2);
    QTRY_COMPARE(tips.size(), 2);

    QVERIFY(!login.isLoggedIn());
    Answer answer;
    QVERIFY(!login.getVerifyCode(true, QStringLiteral("a"), answer.callback()));
    login.login(QStringLiteral("a"), QStringLiteral("b"), QString(), answer.callback());
    QCOMPARE(answer.calls, 0);
}

void TestLogin::secondImplementationChangesNothing()
{
    UserVO user;
    user.id = 9;
    QVERIFY(PlainLogin::writeUserFile(user));
    LoginBLV2 *login = LoginBLV2::instance();
    QSignalSpy logouts(login, &ILoginBL::userLogout);
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    Answer answer;
    login->logout();
    login->registerAccount(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), answer.callback());
    login->resetPassword(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), answer.callback());
    QVERIFY(!login->getVerifyCode(false, QStringLiteral("a"), answer.callback()));
    QVERIFY(!login->isLoggedIn());
    QTest::qWait(50);
    QCOMPARE(logouts.size(), 0);
    QCOMPARE(tips.size(), 0);
    QCOMPARE(answer.calls, 0);
    QCOMPARE(m_server.requestCount(), 0);
    QVERIFY(QFile::exists(ILoginBL::userFilePath()));
    QVERIFY(login->getUser());
    QCOMPARE(login->getUser()->id, qint64(9));
}

void TestLogin::deviceLoginWithoutSerial()
{
    std::unique_ptr<DeviceContext> context(newLoginContext(QString()));
    context->deviceToken = QStringLiteral("before");
    QStringList events;
    LogStat::instance()->setSink([&events](const QString &text, QsLogging::Level) { events << text; });
    LogCapture log;
    Answer answer;
    LoginBLV2::instance()->deviceLogin(context.get(), answer.callback());
    LogStat::instance()->setSink(nullptr);
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("serialNumber is empty, cannot device login "))
                 .size(),
             1);
    QCOMPARE(events.size(), 1);
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
    QCOMPARE(answer.calls, 0);
    QCOMPARE(context->deviceToken, QStringLiteral("before"));
}

void TestLogin::deviceLoginAnswers_data()
{
    QTest::addColumn<FakeHttpReply>("reply");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("oauthId");
    QTest::addColumn<int>("code");

    const auto json = [](const char *body) { return FakeHttpReply::json(body); };
    QTest::newRow("token, no oauth id")
        << json(R"({"resp_code":"0","resp_msg":"ok","datas":{"deviceToken":"dt-1"}})") << "dt-1"
        << "" << 0;
    QTest::newRow("token and oauth id")
        << json(R"({"resp_code":"0","datas":{"deviceToken":"dt-2","oauthId":"oa-2"}})") << "dt-2"
        << "oa-2" << 0;
    QTest::newRow("oauth id null keeps the old")
        << json(R"({"resp_code":"0","datas":{"deviceToken":"dt-3","oauthId":null}})") << "dt-3"
        << "old" << 0;
    QTest::newRow("data as json text")
        << json(R"({"rc":"0","msg":"","data":"{\"deviceToken\":\"dt-4\"}"})") << "dt-4"
        << "" << 0;
    QTest::newRow("refused with rc 7")
        << json(R"({"rc":"7","msg":"no","data":""})") << defaultToken << "old" << 1;
    QTest::newRow("status not 0") << json(R"({"status":3,"resp_code":"0","datas":{"deviceToken":"dt-5"}})")
                                  << defaultToken << "old" << 1;
    QTest::newRow("no data object") << json(R"({"resp_code":"0","resp_msg":"ok"})") << defaultToken << "old"
                                    << 1;
    QTest::newRow("no device token") << json(R"({"resp_code":"0","datas":{"oauthId":"oa-6"}})")
                                     << defaultToken << "old" << 1;
    QTest::newRow("server error") << FakeHttpReply::text("oops", 500) << defaultToken << "old" << 1;
    FakeHttpReply drop;
    drop.drop = true;
    QTest::newRow("connection dropped") << drop << defaultToken << "old" << 1;
}

void TestLogin::deviceLoginAnswers()
{
    QFETCH(FakeHttpReply, reply);
    QFETCH(QString, token);
    QFETCH(QString, oauthId);
    QFETCH(int, code);
    m_server.setDefaultReply(loginPath, reply);
    std::unique_ptr<DeviceContext> context(newLoginContext(QStringLiteral("SN-7")));
    context->oauthId = QStringLiteral("old");
    LogCapture log;
    Answer answer;
    LoginBLV2::instance()->deviceLogin(context.get(), answer.callback());
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 15000);
    QCOMPARE(answer.code, code);
    QCOMPARE(context->deviceToken, token);
    QCOMPARE(context->oauthId, oauthId);
    QVERIFY(m_server.requestCount() >= 1); // Qt retries a request whose connection closed at once
    if (code == 0) {
        QVERIFY(answer.message.isEmpty());
        QCOMPARE(log.linesAt(QsLogging::InfoLevel, QStringLiteral("设备登录成功 - token: ")).size(), 1);
    } else {
        QVERIFY(answer.message.startsWith(QStringLiteral("Failed to Login Device: ")));
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("use default token")).size(), 1);
    }
    const QString all = log.lines().join(QLatin1Char('\n')) + answer.message;
    QVERIFY(!all.contains(defaultToken));
    QVERIFY(!all.contains(QStringLiteral("dt-")));
}

void TestLogin::deviceLoginDebugOverride()
{
    const QString key = QStringLiteral("/Debug/DeviceLoginToken");
    std::unique_ptr<DeviceContext> context(newLoginContext(QStringLiteral("SN-8")));
    Configurations::get()->setValue(key, QStringLiteral("debug-token"));
    Answer answer;
    LoginBLV2::instance()->deviceLogin(context.get(), answer.callback());
    QCOMPARE(answer.calls, 1);
    QCOMPARE(answer.code, 0);
    QCOMPARE(context->deviceToken, QStringLiteral("debug-token"));
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
    // A token written in clear is kept protected from its first use on.
    QVERIFY(!QSettings(Configurations::filePath(), QSettings::IniFormat)
                 .value(key)
                 .toString()
                 .contains(QStringLiteral("debug-token")));
    context->deviceToken = QString();
    LoginBLV2::instance()->deviceLogin(context.get(), answer.callback());
    QCOMPARE(answer.calls, 2);
    QCOMPARE(context->deviceToken, QStringLiteral("debug-token"));

    Configurations::get()->setValue(key, QString());
    m_server.setDefaultReply(loginPath,
                             FakeHttpReply::json(R"({"resp_code":"0","datas":{"deviceToken":"dt-9"}})"));
    LoginBLV2::instance()->deviceLogin(context.get(), answer.callback());
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 3, 15000);
    QCOMPARE(context->deviceToken, QStringLiteral("dt-9"));
    removeSetting(key);
}

void TestLogin::deviceLoginAnswerAfterDeviceIsGone()
{
    m_server.setDefaultReply(loginPath, FakeHttpReply::held());
    std::unique_ptr<DeviceContext> context(newLoginContext(QStringLiteral("SN-10")));
    Answer answer;
    LoginBLV2::instance()->deviceLogin(context.get(), answer.callback());
    QVERIFY(m_server.waitForRequests(1));
    QTRY_COMPARE(m_server.heldCount(), 1);
    context.reset();
    QVERIFY(!MainClientV2::instance()->device());
    m_server.releaseHeld();
    QTest::qWait(200);
    QCOMPARE(answer.calls, 0);
}

void TestLogin::tokenReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("refresh");

    QTest::newRow("access_token form")
        << QByteArray(R"({"resp_code":"0","datas":{"access_token":"a-1","refresh_token":"r-1"}})")
        << "登录成功!" << 0 << "a-1"
        << "r-1";
    QTest::newRow("value form")
        << QByteArray(
               R"({"resp_code":"0","datas":{"access_token":null,"value":"a-2","refreshToken":{"value":"r-2"}}})")
        << "登录成功!" << 0 << "a-2"
        << "r-2";
    QTest::newRow("value form without access_token member")
        << QByteArray(
               R"({"resp_code":"0","resp_msg":"m","datas":{"value":"a-3","refreshToken":{"value":"r-3"}}})")
        << "登录失败!" << 1 << "old-a"
        << "old-r";
    QTest::newRow("no refresh token")
        << QByteArray(R"({"resp_code":"0","datas":{"access_token":"a-4"}})") << "登录成功!" << 0 << "a-4"
        << "";
    QTest::newRow("server code 12") << QByteArray(R"({"resp_code":"12","resp_msg":"bad password"})")
                                    << "bad password" << 12 << "old-a"
                                    << "old-r";
    QTest::newRow("code missing") << QByteArray(R"({"resp_msg":"?","datas":{"access_token":"a-5"}})") << "?"
                                  << 1 << "old-a"
                                  << "old-r";
    QTest::newRow("code not a number")
        << QByteArray(R"({"resp_code":"E","resp_msg":"e"})") << "e" << 1 << "old-a"
        << "old-r";
    QTest::newRow("code as json number")
        << QByteArray(R"({"resp_code":0,"datas":{"access_token":"a-6"}})") << "" << 1 << "old-a"
        << "old-r";
    QTest::newRow("no json") << QByteArray("<html>") << "" << 1 << "old-a"
                             << "old-r";
}

void TestLogin::tokenReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QString, access);
    QFETCH(QString, refresh);
    AppConfig &config = Configurations::get()->appConfig;
    config.accessToken = QStringLiteral("old-a");
    config.refreshToken = QStringLiteral("old-r");
    Answer answer;
    const bool stored = LoginBLV2::instance()->handleTokenReply(QString::fromUtf8(body), answer.callback());
    QCOMPARE(stored, code == 0);
    QCOMPARE(answer.calls, 1);
    QCOMPARE(answer.message, message);
    QCOMPARE(answer.code, code);
    QCOMPARE(config.accessToken, access);
    QCOMPARE(config.refreshToken, refresh);
    config.accessToken.clear();
    config.refreshToken.clear();
}

void TestLogin::passwordLoginRefused()
{
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    Answer answer;
    LoginBLV2::instance()->login(QString(), QStringLiteral("pw"), QString(), answer.callback());
    LoginBLV2::instance()->login(QStringLiteral("13800000000"), QString(), QString(), answer.callback());
    QTRY_COMPARE(tips.size(), 2);
    QCOMPARE(tips.at(0).at(0).toInt(), 2);
    QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("账号，密码或验证码无效!"));
    QCOMPARE(tips.at(0).at(2).toInt(), 2000);
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
    QCOMPARE(answer.calls, 0);

    // An account with a code but no password is sent.
    m_server.setDefaultReply(tokenPath, FakeHttpReply::json(R"({"resp_code":"3","resp_msg":"no"})"));
    LoginBLV2::instance()->login(QStringLiteral("13800000000"), QString(), QStringLiteral("1234"),
                                 answer.callback());
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 15000);
    QCOMPARE(answer.code, 3);
    QVERIFY(!m_server.lastRequest().queryItems().hasQueryItem(QStringLiteral("code")));
}

void TestLogin::passwordLoginCheckAndRefresh()
{
    LogCapture log;
    LoginBLV2 *login = LoginBLV2::instance();
    m_server.enqueue(
        tokenPath,
        FakeHttpReply::json(R"({"resp_code":"0","datas":{"access_token":"acc-A","refresh_token":"ref-A"}})"));
    Answer answer;
    login->login(QStringLiteral("13811112222"), QStringLiteral("s3cret-pw"), QString(), answer.callback());
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 15000);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.message, QStringLiteral("登录成功!"));
    const FakeHttpRequest grant = m_server.lastRequest();
    QCOMPARE(grant.path, tokenPath);
    QCOMPARE(grant.queryItems().queryItemValue(QStringLiteral("grant_type")),
             QStringLiteral("mobile_password2"));
    QCOMPARE(grant.queryItems().queryItemValue(QStringLiteral("mobile")), QStringLiteral("13811112222"));
    QVERIFY(grant.header("Authorization").startsWith("Basic "));
    QCOMPARE(Configurations::get()->appConfig.accessToken, QStringLiteral("acc-A"));

    // The bearer header of later requests carries the new access token.
    MainClientV2::instance()->productReleaseStatus(1, 2, 3, QString());
    QVERIFY(m_server.waitForRequests(2));
    QCOMPARE(m_server.lastRequest().header("Authorization"), QByteArray("bearer acc-A"));

    m_server.enqueue(checkPath, FakeHttpReply::json(R"({"active":true,"exp":1})"));
    login->checkToken(answer.callback());
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 2, 15000);
    QCOMPARE(answer.message, QStringLiteral("Token有效"));
    QCOMPARE(answer.code, 0);
    QCOMPARE(m_server.lastRequest().queryItems().queryItemValue(QStringLiteral("token")),
             QStringLiteral("acc-A"));

    // Inactive: refreshed with the stored refresh token.
    m_server.enqueue(checkPath, FakeHttpReply::json(R"({"active":false})"));
    m_server.enqueue(
        tokenPath,
        FakeHttpReply::json(
            R"({"resp_code":"0","datas":{"access_token":null,"value":"acc-B","refreshToken":{"value":"ref-B"}}})"));
    login->checkToken(answer.callback());
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 3, 15000);
    QCOMPARE(answer.code, 0);
    const FakeHttpRequest refresh = m_server.lastRequest();
    QCOMPARE(refresh.path, tokenPath);
    QCOMPARE(refresh.queryItems().queryItemValue(QStringLiteral("grant_type")),
             QStringLiteral("refresh_token"));
    QCOMPARE(refresh.queryItems().queryItemValue(QStringLiteral("refresh_token")), QStringLiteral("ref-A"));
    QCOMPARE(Configurations::get()->appConfig.accessToken, QStringLiteral("acc-B"));
    QCOMPARE(Configurations::get()->appConfig.refreshToken, QStringLiteral("ref-B"));
    QCOMPARE(
        log.linesAt(QsLogging::WarnLevel, QStringLiteral("accessToken 无效，使用refreshToken刷新")).size(),
        1);

    // Tokens, the password and the mobile number never reach the log; nor does the ini file hold them.
    const QString all = log.lines().join(QLatin1Char('\n'));
    for (const QString &secret : {QStringLiteral("acc-A"), QStringLiteral("ref-A"), QStringLiteral("acc-B"),
                                  QStringLiteral("13811112222"), QStringLiteral("s3cret-pw")})
        QVERIFY2(!all.contains(secret), qPrintable(secret));
    QFile ini(Configurations::filePath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!ini.readAll().contains("acc-B"));
    Configurations::get()->appConfig.accessToken.clear();
    Configurations::get()->appConfig.refreshToken.clear();
}

void TestLogin::tokenCheckTransportFailureAnswers()
{
    Configurations::get()->appConfig.accessToken = QStringLiteral("acc-C");
    FakeHttpReply drop;
    drop.drop = true;
    m_server.setDefaultReply(checkPath, drop);
    Answer answer;
    LoginBLV2::instance()->checkToken(answer.callback());
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 15000);
    QVERIFY(answer.code != 0);
    QCOMPARE(Configurations::get()->appConfig.accessToken, QStringLiteral("acc-C"));
    Configurations::get()->appConfig.accessToken.clear();
}

KELVARIN_TEST_MAIN(TestLogin)
#include "tst_app_login.moc"
