#include "LogCapture.h"
#include "QsLog.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"

#include <QJsonObject>

#include <memory>

using namespace HttpRequest;

namespace {

// A record type as the data and list interceptors expect one.
struct Item
{
    Item() = default;
    explicit Item(const QJsonObject &o)
        : id(o.value(QLatin1String("id")).toInt()), name(o.value(QLatin1String("name")).toString())
    {}
    int id = 0;
    QString name;
};

// What reached the callbacks of one interceptor.
struct Outcome
{
    int successes = 0;
    int failures = 0;
    int completions = 0;
    int code = 0;
    Response response;
};

DefaultHttpInterceptor *defaultWith(Outcome &out)
{
    auto *i = new DefaultHttpInterceptor(nullptr, HttpHelper::instance());
    i->success([&out](const Response &r) {
         ++out.successes;
         out.response = r;
     })
        ->fail([&out](const Response &r, int code) {
            ++out.failures;
            out.code = code;
            out.response = r;
        })
        ->complete([&out] { ++out.completions; });
    return i;
}

} // namespace

class TestHttpInterceptors : public QObject
{
    Q_OBJECT
    std::unique_ptr<KelvarinTest::LogCapture> m_log;

private slots:
    void init()
    {
        m_log.reset(); // one capture at a time
        m_log = std::make_unique<KelvarinTest::LogCapture>(QsLogging::TraceLevel);
        Configurations::get()->appConfig.language = QStringLiteral("zh");
    }

    void replyRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("rc");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("status");

        QTest::newRow("text 0 succeeds")
            << QByteArray("{\"status\":200,\"msg\":\"ok\",\"rc\":\"0\",\"data\":\"d\"}") << true << 0 << "0"
            << "ok"
            << "d" << 200;
        QTest::newRow("number 0 fails with 10000")
            << QByteArray("{\"msg\":\"m\",\"rc\":0,\"data\":\"d\"}") << false << 10000 << ""
            << "m"
            << "d" << 0;
        QTest::newRow("00 fails with 10000")
            << QByteArray("{\"msg\":\"m\",\"rc\":\"00\",\"data\":null}") << false << 10000 << "00"
            << "m"
            << "" << 0;
        QTest::newRow("-1 fails with -1")
            << QByteArray("{\"msg\":\"m\",\"rc\":\"-1\",\"data\":1}") << false << -1 << "-1"
            << "m"
            << "" << 0;
        QTest::newRow("5 fails with 5")
            << QByteArray("{\"msg\":\"m\",\"rc\":\"5\",\"data\":\"\"}") << false << 5 << "5"
            << "m"
            << "" << 0;
        QTest::newRow("no data member reads the second shape")
            << QByteArray("{\"msg\":\"m\",\"rc\":\"0\"}") << false << 10000 << ""
            << ""
            << "" << 0;
        QTest::newRow("second shape succeeds")
            << QByteArray("{\"status\":1,\"resp_msg\":\"r\",\"resp_code\":\"0\",\"datas\":\"x\"}") << true
            << 0 << "0"
            << "r"
            << "x" << 1;
        QTest::newRow("datas object as indented text")
            << QByteArray("{\"resp_msg\":\"r\",\"resp_code\":\"0\",\"datas\":{\"a\":1}}") << true << 0 << "0"
            << "r"
            << "{\n    \"a\": 1\n}\n"
            << 0;
        QTest::newRow("datas array leaves data empty")
            << QByteArray("{\"resp_code\":\"0\",\"datas\":[1,2]}") << true << 0 << "0"
            << ""
            << "" << 0;
        QTest::newRow("data object leaves data empty")
            << QByteArray("{\"rc\":\"0\",\"data\":{\"a\":1}}") << true << 0 << "0"
            << ""
            << "" << 0;
        QTest::newRow("non-integral status reads 0")
            << QByteArray("{\"status\":1.5,\"rc\":\"0\",\"data\":\"\"}") << true << 0 << "0"
            << ""
            << "" << 0;
        QTest::newRow("status as text reads 0")
            << QByteArray("{\"status\":\"200\",\"rc\":\"0\",\"data\":\"\"}") << true << 0 << "0"
            << ""
            << "" << 0;
        QTest::newRow("empty body fails with 10000") << QByteArray() << false << 10000 << ""
                                                     << ""
                                                     << "" << 0;
        QTest::newRow("array body fails with 10000") << QByteArray("[1]") << false << 10000 << ""
                                                     << ""
                                                     << "" << 0;
        QTest::newRow("broken JSON fails with 10000") << QByteArray("{\"rc\":\"0\"") << false << 10000 << ""
                                                      << ""
                                                      << "" << 0;
        QTest::newRow("non-numeric rc fails with 10000")
            << QByteArray("{\"rc\":\"abc\",\"data\":\"\"}") << false << 10000 << "abc"
            << ""
            << "" << 0;
    }
    void replyRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(int, code);
        QFETCH(QString, rc);
        QFETCH(QString, msg);
        QFETCH(QString, data);
        QFETCH(int, status);
        Outcome out;
        std::unique_ptr<DefaultHttpInterceptor> i(defaultWith(out));
        i->onSuccess({}, QString::fromUtf8(body));
        i->onComplete();
        QCOMPARE(out.successes, success ? 1 : 0);
        QCOMPARE(out.failures, success ? 0 : 1);
        QCOMPARE(out.completions, 1);
        if (!success)
            QCOMPARE(out.code, code);
        QCOMPARE(out.response.rc, rc);
        QCOMPARE(out.response.msg, msg);
        QCOMPARE(out.response.data, data);
        QCOMPARE(out.response.status, status);
    }

    void notJsonIsLoggedWithTheDump()
    {
        Outcome out;
        std::unique_ptr<DefaultHttpInterceptor> i(defaultWith(out));
        i->requestDump = QStringLiteral("[URL] \"http://h/x\"");
        i->onSuccess({}, QStringLiteral("<html>"));
        QCOMPARE(m_log->linesWith(QStringLiteral("获取的回应不是Json字符串!")).size(), 1);
        QCOMPARE(m_log->linesWith(QStringLiteral("Requst Dump: ")).size(), 1);
        QCOMPARE(m_log->linesWith(QStringLiteral("[URL] \"http://h/x\"")).size(), 1);
        QCOMPARE(m_log->linesWith(QStringLiteral("[Response]:")).size(), 1);
    }

    void transportFailureKeepsItsCode()
    {
        Outcome out;
        std::unique_ptr<DefaultHttpInterceptor> i(defaultWith(out));
        i->onFail(QStringLiteral("{\"msg\":\"gone\",\"rc\":\"7\",\"data\":\"\"}"), 203);
        QCOMPARE(out.failures, 1);
        QCOMPARE(out.code, 203);
        QCOMPARE(out.response.msg, QStringLiteral("gone"));
        QCOMPARE(out.response.rc, QStringLiteral("7"));

        Outcome empty;
        std::unique_ptr<DefaultHttpInterceptor> j(defaultWith(empty));
        j->onFail(QString(), 1);
        QCOMPARE(empty.code, 1);
        QVERIFY(empty.response.rc.isEmpty());
    }

    void missingCallbacksDoNotCrossOver()
    {
        Outcome out;
        DefaultHttpInterceptor i(nullptr, HttpHelper::instance());
        i.success(nullptr);
        i.fail([&out](const Response &, int) { ++out.failures; });
        i.onSuccess({}, QStringLiteral("{\"rc\":\"0\",\"data\":\"\"}"));
        QCOMPARE(out.failures, 0);

        i.success([&out](const Response &) { ++out.successes; });
        i.fail(nullptr);
        i.onSuccess({}, QStringLiteral("{\"rc\":\"3\",\"data\":\"\"}"));
        i.onFail(QString(), 5);
        QCOMPARE(out.successes, 0);
        QVERIFY(!m_log->linesWith(QStringLiteral("[请求] 失败: ")).isEmpty());
    }

    void messageTranslation_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("rc");
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<QString>("msg");
        QTest::newRow("zh keeps the server's text") << "zh"
                                                    << "1001" << true << "server";
        QTest::newRow("legacy cn keeps the server's text") << "cn"
                                                           << "1001" << true << "server";
        QTest::newRow("en uses the handler") << "en"
                                             << "1001" << true << "handler 1001";
        QTest::newRow("en without handler uses the UI text") << "en"
                                                             << "1001" << false << "错误";
        QTest::newRow("en keeps the text of a non-numeric code") << "en"
                                                                 << "abc" << true << "server";
        QTest::newRow("en keeps the text of success") << "en"
                                                      << "0" << true << "server";
    }
    void messageTranslation()
    {
        QFETCH(QString, language);
        QFETCH(QString, rc);
        QFETCH(bool, withHandler);
        QFETCH(QString, msg);
        Configurations::get()->appConfig.language = language;
        Outcome out;
        std::unique_ptr<DefaultHttpInterceptor> i(defaultWith(out));
        if (withHandler)
            i->errorMessageHandler = [](int code) { return QStringLiteral("handler %1").arg(code); };
        i->onSuccess({}, QStringLiteral("{\"msg\":\"server\",\"rc\":\"%1\",\"data\":\"\"}").arg(rc));
        QCOMPARE(out.response.msg, msg);
        // The failure path translates too.
        Outcome failed;
        std::unique_ptr<DefaultHttpInterceptor> j(defaultWith(failed));
        if (withHandler)
            j->errorMessageHandler = i->errorMessageHandler;
        j->onFail(QStringLiteral("{\"msg\":\"server\",\"rc\":\"%1\",\"data\":\"\"}").arg(rc), 203);
        QCOMPARE(failed.response.msg, msg);
    }

    void rawInterceptorPassesTextThrough()
    {
        RawHttpInterceptor i(nullptr, HttpHelper::instance());
        int plain = 0;
        QString seen;
        QMap<QString, QString> seenHeaders;
        i.success([&](const QString &) { ++plain; });
        i.successWithHeaders([&](const QMap<QString, QString> &h, const QString &body) {
            seen = body;
            seenHeaders = h;
        });
        i.onSuccess({{QStringLiteral("X-A"), QStringLiteral("1")}}, QStringLiteral("not json\r\n"));
        QCOMPARE(plain, 0);
        QCOMPARE(seen, QStringLiteral("not json\r\n"));
        QCOMPARE(seenHeaders.value(QStringLiteral("X-A")), QStringLiteral("1"));

        i.successWithHeaders(nullptr);
        i.onSuccess({}, QStringLiteral("x"));
        QCOMPARE(plain, 1);

        int failCode = 0;
        i.fail([&](const QString &body, int code) {
            failCode = code;
            seen = body;
        });
        i.onFail(QStringLiteral("{\"rc\":\"3\"}"), 302);
        QCOMPARE(failCode, 302);
        QCOMPARE(seen, QStringLiteral("{\"rc\":\"3\"}"));
    }

    void dataInterceptor_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("id");
        QTest::newRow("object") << QByteArray("{\"rc\":\"0\",\"data\":{\"id\":7,\"name\":\"n\"}}") << true
                                << 7;
        QTest::newRow("failing code reports 1")
            << QByteArray("{\"rc\":\"5\",\"data\":{\"id\":7}}") << false << 0;
        QTest::newRow("no object keeps the default")
            << QByteArray("{\"rc\":\"0\",\"data\":\"x\"}") << true << 0;
        QTest::newRow("not json reports 1") << QByteArray("oops") << false << 0;
    }
    void dataInterceptor()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(int, id);
        DataInterceptor<Item> i(nullptr, HttpHelper::instance());
        int successes = 0;
        int failCode = 0;
        Item got;
        i.success([&](const Response &, const Item &item) {
             ++successes;
             got = item;
         })->fail([&](const Response &, int code) { failCode = code; });
        i.onSuccess({}, QString::fromUtf8(body));
        QCOMPARE(successes, success ? 1 : 0);
        QCOMPARE(failCode, success ? 0 : 1);
        QCOMPARE(got.id, id);
        i.onFail(QString(), 99);
        QCOMPARE(failCode, 99);
    }

    void arrayInterceptorKeepsObjectsInOrder()
    {
        ArrayInterceptor<Item> i(nullptr, HttpHelper::instance());
        QVector<Item> got;
        i.success([&](const Response &, const QVector<Item> &items) { got = items; });
        i.onSuccess({}, QStringLiteral("{\"rc\":\"0\",\"data\":[{\"id\":1},2,{\"id\":3},\"x\",{\"id\":5}]}"));
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(0).id, 1);
        QCOMPARE(got.at(1).id, 3);
        QCOMPARE(got.at(2).id, 5);

        int failCode = 0;
        i.fail([&](const Response &, int code) { failCode = code; });
        m_log->clear();
        i.onSuccess({}, QStringLiteral("{\"rc\":\"0\",\"data\":{}}"));
        QCOMPARE(m_log->linesWith(QStringLiteral("获取数组失败!")).size(), 1);
        i.onSuccess({}, QStringLiteral("{\"rc\":\"2\",\"data\":[]}"));
        QCOMPARE(failCode, 1);
    }

    void responseText()
    {
        QCOMPARE(Response().toString(), QStringLiteral(" status : 0; msg : ; rc : ; data:  "));
        Response r;
        r.status = 3;
        r.msg = QStringLiteral("m");
        r.rc = QStringLiteral("1");
        r.data = QStringLiteral("d");
        QCOMPARE(r.toString(), QStringLiteral(" status : 3; msg : m; rc : 1; data: d "));
    }

    void dumpMasksSecrets()
    {
        Outcome out;
        std::unique_ptr<DefaultHttpInterceptor> i(defaultWith(out));
        i->onSuccess(
            {}, QStringLiteral(
                    "{\"rc\":\"9\",\"data\":{\"access_token\":\"T0KEN\",\"user\":{\"password\":\"PW\"}}"));
        const QString all = m_log->lines().join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("[Response]:")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("T0KEN")) && !all.contains(QStringLiteral("PW\"")),
                 qPrintable(all));
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("query") << "http://h/p?user=u&password=p%26q&appKey=k&x=1#f"
                               << "http://h/p?user=u&password=***&appKey=***&x=1#f";
        QTest::newRow("encoded name") << "http://h/p?access%5Ftoken=abc"
                                      << "http://h/p?access%5Ftoken=***";
        QTest::newRow("code and reply code") << "code=1234&resp_code=0&mailVerifyCode=9"
                                             << "code=***&resp_code=0&mailVerifyCode=***";
        QTest::newRow("json") << "{\"name\":\"a\",\"secret\":{\"x\":1},\"list\":[{\"refreshToken\":\"r\"}]}"
                              << "{\"list\":[{\"refreshToken\":\"***\"}],\"name\":\"a\",\"secret\":\"***\"}";
        QTest::newRow("cut-off json") << "{\"apiKey\": \"abc\", \"token\":\"t\\\"x\", \"n\":1"
                                      << "{\"apiKey\": \"***\", \"token\":\"***\", \"n\":1";
        QTest::newRow("plain text") << "hello world"
                                    << "hello world";

        // Masking fails closed: what the scanner cannot follow is withheld whole.
        const QString note =
            QStringLiteral("\"note\":\"") + QString(100 * 1024, QLatin1Char('a')) + QStringLiteral("\",");
        QTest::newRow("long cut-off reply") << "{" + note + "\"password\":\"hunter2\",\"n\":\"x"
                                            << "{" + note + "\"password\":\"***\",\"n\":\"x";
        QTest::newRow("cut-off secret object") << "{\"secret\":{\"x\":\"y\"},\"n\":1"
                                               << "{\"secret\":\"***\",\"n\":1";
        QTest::newRow("cut-off inside secret") << "[{\"token\":\"abc"
                                               << "[{\"token\":\"***\"";
        QTest::newRow("unquoted names") << "{password: \"hunter2\""
                                        << "***";
        QTest::newRow("stray closing bracket") << "{\"a\":1}],\"password\":\"hunter2\""
                                               << "***";
        QTest::newRow("more secret names")
            << "private_key=1&privateKey=2&accessKey=3&access_key=4&pwd=5&credential=6&cookie=7&Set-Cookie=8&"
               "Ocp-Apim-Subscription-Key=9&keyword=k"
            << "private_key=***&privateKey=***&accessKey=***&access_key=***&pwd=***&credential=***&cookie=***"
               "&"
               "Set-Cookie=***&Ocp-Apim-Subscription-Key=***&keyword=k";
        QTest::newRow("more secret members")
            << "{\"credentials\":[1],\"userPwd\":\"p\",\"private_key\":\"k\",\"name\":\"n\"}"
            << "{\"credentials\":\"***\",\"name\":\"n\",\"private_key\":\"***\",\"userPwd\":\"***\"}";
        QTest::newRow("user info in address") << "http://u:p@host:8080/p?x=1"
                                              << "http://***@host:8080/p?x=1";
        QTest::newRow("user name only") << "https://token123@host/"
                                        << "https://***@host/";
        QTest::newRow("at sign in query stays") << "http://host/p?mail=a@b"
                                                << "http://host/p?mail=a@b";
        QTest::newRow("user info in json") << "{\"proxy\":\"http://u:p@h:3128\"}"
                                           << "{\"proxy\":\"http://***@h:3128\"}";
        QTest::newRow("user info in cut-off json") << "{\"proxy\":\"socks5://u:p@h:1080\",\"n\":"
                                                   << "{\"proxy\":\"socks5://***@h:1080\",\"n\":";
        QTest::newRow("mobile number")
            << "http://h/oauth/token?grant_type=mobile_password2&mobile=138&password=p"
            << "http://h/oauth/token?grant_type=mobile_password2&mobile=***&password=***";
        QTest::newRow("json text in a member")
            << "{\"data\":\"{\\\"deviceToken\\\":\\\"dt\\\",\\\"n\\\":1}\",\"rc\":\"0\"}"
            << "{\"data\":\"{\\\"deviceToken\\\":\\\"***\\\",\\\"n\\\":1}\",\"rc\":\"0\"}";
        QTest::newRow("token record value")
            << "{\"datas\":{\"refreshToken\":{\"value\":\"r\"},\"value\":\"a\"},\"value\":\"v\"}"
            << "{\"datas\":{\"refreshToken\":\"***\",\"value\":\"***\"},\"value\":\"v\"}";
        QTest::newRow("plain text with secrets")
            << "login failed token=abc1, Bearer eyJ.x at http://h/cb?access_token=at2"
            << "login failed token=***, Bearer *** at http://h/cb?access_token=***";
        QTest::newRow("signed address in json")
            << "{\"url\":\"https://b.oss/k?OSSAccessKeyId=id&Expires=1&Signature=s1&security-token=st\"}"
            << "{\"url\":\"https://b.oss/k?OSSAccessKeyId=***&Expires=1&Signature=***&security-token=***\"}";
        QTest::newRow("redirect in cut-off json")
            << "{\"redirect\":\"https://h/cb?access_token=at3&state=1\",\"n\":"
            << "{\"redirect\":\"https://h/cb?access_token=***&state=1\",\"n\":";
        QTest::newRow("token in fragment") << "https://h/cb?x=1#access_token=at4&state=2"
                                           << "https://h/cb?x=1#access_token=***&state=2";
        QTest::newRow("fragment without query") << "https://h/cb#id_token=at5"
                                                << "https://h/cb#id_token=***";
        QTest::newRow("phone") << "{\"phone\":\"13800000000\",\"name\":\"n\"}"
                               << "{\"name\":\"n\",\"phone\":\"***\"}";
        QTest::newRow("phone in form") << "phone=138&x=1"
                                       << "phone=***&x=1";
        QTest::newRow("encoded secrets in a form value")
            << "x=1&next=https%3A%2F%2Fh%2Fcb%3Faccess_token%3Dat6&note=Bearer%20b7"
            << "x=1&next=https://h/cb?access_token=***&note=Bearer ***";
        QTest::newRow("multipart, extended name")
            << "--b1\r\nContent-Disposition: form-data; name*=UTF-8''pass%77ord\r\n\r\nSEKRIT\r\n--b1--\r\n"
            << "--b1\r\nContent-Disposition: form-data; name*=UTF-8''pass%77ord\r\n\r\n***\r\n--b1--\r\n";
        QTest::newRow("digest parameters in a body")
            << "refused: Authorization: Digest username=\"u\", response=\"SEKRIT\""
            << "refused: Authorization: Digest ***";
        QTest::newRow("escaped member in a body") << "{\"data\":\"{\\\"password\\\":\\\"SEKRIT\\\"}\"}"
                                                  << "{\"data\":\"{\\\"password\\\":\\\"***\\\"}\"}";
        QTest::newRow("user-info without a scheme in a body") << "upstream user:SEKRIT@host.example:3128 down"
                                                              << "upstream ***@host.example:3128 down";
        QTest::newRow("multipart")
            << "--b1\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2\r\n"
               "--b1\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nsee https://u:p@h/\r\n--b1--\r\n"
            << "--b1\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n***\r\n"
               "--b1\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nsee "
               "https://***@h/\r\n--b1--\r\n";
    }
    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(text.startsWith(QLatin1String("http")) ? HttpRedaction::url(text)
                                                        : HttpRedaction::body(text),
                 masked);
    }

    void headerRedaction_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("logged");
        QTest::newRow("authorization") << "Authorization"
                                       << "bearer abc"
                                       << "***";
        QTest::newRow("api key") << "X-Api-Key"
                                 << "k"
                                 << "***";
        QTest::newRow("subscription key") << "Ocp-Apim-Subscription-Key"
                                          << "k"
                                          << "***";
        QTest::newRow("cookie") << "Cookie"
                                << "sid=1"
                                << "***";
        QTest::newRow("set-cookie") << "Set-Cookie"
                                    << "sid=1; HttpOnly"
                                    << "***";
        QTest::newRow("proxy address") << "Proxy"
                                       << "http://u:p@h:3128"
                                       << "http://***@h:3128";
        QTest::newRow("accept") << "Accept"
                                << "*/*"
                                << "*/*";
    }
    void errorTextRedaction()
    {
        QCOMPARE(HttpRedaction::text(QStringLiteral(
                     "Error transferring http://h/t?mobile=138&password=p&x=1 - server replied: Bad")),
                 QStringLiteral(
                     "Error transferring http://h/t?mobile=***&password=***&x=1 - server replied: Bad"));
        QCOMPARE(HttpRedaction::text(QStringLiteral("Connection refused")),
                 QStringLiteral("Connection refused"));
    }

    void messageRedaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("plain") << "Failed to load device config: /a/b.json "
                               << "Failed to load device config: /a/b.json ";
        QTest::newRow("name=value") << "login failed token=abc123, user=u password = 'p w' x=1 "
                                    << "login failed token=***, user=u password = *** x=1 ";
        QTest::newRow("json member") << "reply {\"accessKey\": \"k\\\"1\", \"n\":1, \"appSecret\":42} "
                                     << "reply {\"accessKey\": \"***\", \"n\":1, \"appSecret\":\"***\"} ";
        QTest::newRow("bearer and basic") << "Authorization: Bearer eyJ.a-b_c/d+e== basic dTpw; Basic"
                                          << "Authorization: Bearer *** basic ***; Basic";
        QTest::newRow("signed address")
            << "PutObject fail https://b.oss/k?OSSAccessKeyId=id&Expires=1&Signature=s%2B1 done"
            << "PutObject fail https://b.oss/k?OSSAccessKeyId=***&Expires=1&Signature=*** done";
        QTest::newRow("token record") << "got {\"tokenType\":\"bearer\",\"value\":\"abc9\",\"n\":1}"
                                      << "got {\"tokenType\":\"***\",\"value\":\"***\",\"n\":1}";
        QTest::newRow("half-decoded address")
            << "Error transferring http://h/f?n=Bearer x token%3Dt8 - bad"
            << "Error transferring http://h/f?n=Bearer *** token%3D*** - bad";
        QTest::newRow("user info") << "proxy http://u:p@h:3128 down"
                                   << "proxy http://***@h:3128 down";
        QTest::newRow("names inside words stay") << "keyword=k mytoken_count is 3 codes=1"
                                                 << "keyword=k mytoken_count is 3 codes=1";
        QTest::newRow("name: value") << "failed password: p1; invalid token: t2, time 10:30"
                                     << "failed password: ***; invalid token: ***, time 10:30";
        QTest::newRow("authorization scheme kept")
            << "Authorization: Token t1 authorization:k2 \"Authorization: Digest d3\" Authorization: a1 b2"
            << "Authorization: Token *** authorization:*** \"Authorization: Digest ***\" Authorization: ***";
        QTest::newRow("xml") << "<a><password>p 1</password><x:token><![CDATA[t2]]></x:token><user k='1' "
                                "secret=\"s3\">bob</user></a>"
                             << "<a><password>***</password><x:token>***]]></x:token><user k='1' "
                                "secret=***>bob</user></a>";
        const QString longWord(200 * 1024, QLatin1Char('a'));
        QTest::newRow("long word") << longWord + "=1 token=t" << longWord + "=1 token=***";
        QTest::newRow("digest parameters")
            << "Authorization: Digest username=\"u\", realm=\"r, s\", response=\"SEKRIT\" sent"
            << "Authorization: Digest *** sent";
        QTest::newRow("single-quoted member") << "{'password': 'SEKRIT', 'n': 1}"
                                              << "{'password': ***, 'n': 1}";
        QTest::newRow("escaped member") << "{\"data\":\"{\\\"password\\\":\\\"SEKRIT\\\"}\"}"
                                        << "{\"data\":\"{\\\"password\\\":***}\"}";
        QTest::newRow("user-info without a scheme") << "proxy user:SEKRIT@host.example:3128 refused"
                                                    << "proxy ***@host.example:3128 refused";
        QTest::newRow("HTML entity for =") << "password&#61;SEKRIT&amp;x=1 key&#x3D;K2"
                                           << "password&#61;***&amp;x=1 key&#x3D;***";
        QTest::newRow("quoted value after a secret word") << "token \"SEKRIT\" invalid, password 'p 2'"
                                                          << "token *** invalid, password ***";
        QTest::newRow("error code stays, the next name is read")
            << "PutObject fail: code: NoSuchKey , refused: token: t1"
            << "PutObject fail: code: NoSuchKey , refused: token: ***";
        QTest::newRow("sig") << "sig=SEKRIT&x=1 sig: s2"
                             << "sig=***&x=1 sig: ***";
    }
    void messageRedaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(HttpRedaction::message(text), masked);
    }

    void headerRedaction()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, logged);
        const auto masked = HttpRedaction::headers({{name, value}});
        QCOMPARE(masked.value(name), logged);
    }
};

KELVARIN_TEST_MAIN(TestHttpInterceptors)
#include "tst_app_http_interceptors.moc"
