// The translation client against the fake translation services: one row per vendor request,
// the same cases for every row, then each vendor's own request and reply details.
#include "FakeAsrScripts.h"
#include "FakeHttpServer.h"
#include "FakeTranslationServices.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "TinyProxy.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "logic/client/TranslationClient.h"
#include "orm/http/HttpClient.h"
#include "util/AppHelper.h"
#include "util/TeleagiAuth.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>

#include <clocale>

using namespace KelvarinTest;
namespace FT = KelvarinTest::FakeTranslation;

namespace {

const QString kBaiduAppId = QStringLiteral("20240101000000001");
const QString kBaiduSalt = QStringLiteral("1435660288");
const QString kBaiduSecret = QStringLiteral("Ab12Cd34Ef56Gh78Ij90");
const QString kGoogleKey = QStringLiteral("AIzaSyD-test_key-0123456789abcdefghijk");
const QString kXfAppId = QStringLiteral("5f9a2b1c");
const QString kXfKey = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
const QString kXfSecret = QStringLiteral("ZmFrZS1zZWNyZXQtZm9yLXRlc3RzLTAx");
const QString kDialogueKey = QStringLiteral("dlg-key+/=1");
const QString kDialogueSecret = QStringLiteral("dlg-secret-value");
const QString kChatAppId = QStringLiteral("9e107d9d372bb6826bd81d3542a419d6");
const QString kChatKey = QStringLiteral("e4d909c290d0fb1ca068ffaddf22cbd0");
const QString kChatOrder = QStringLiteral("self0000000000000000000000042");

const QStringList kSecrets{kBaiduSalt,   kBaiduSecret,    kGoogleKey, kXfKey,    kXfSecret,
                           kDialogueKey, kDialogueSecret, kChatKey,   kChatOrder};

// One vendor request of the contract table.
struct Row
{
    const char *name;
    FT::Vendor vendor;
    QString to;
    QString from;
    int area; // 1 sends the Google requests through the relay
    bool languagesFromReply;
};

const QList<Row> &rows()
{
    static const QList<Row> table{
        {"baidu", FT::Baidu, QStringLiteral("jp"), QStringLiteral("en"), 2, true},
        {"google web", FT::GoogleWeb, QStringLiteral("fr"), QStringLiteral("en"), 2, false},
        {"google web relay", FT::GoogleWebRelay, QStringLiteral("fr"), QStringLiteral("en"), 1, false},
        {"google v2", FT::GoogleV2, QStringLiteral("de"), QStringLiteral("en"), 2, true},
        {"google v2 relay", FT::GoogleV2Relay, QStringLiteral("de"), QStringLiteral("en"), 1, true},
        {"xf", FT::Xf, QStringLiteral("ko"), QStringLiteral("cn"), 2, false},
        {"telecom dialogue", FT::TelecomDialogue, QStringLiteral("ja"), QStringLiteral("zh"), 2, false},
        {"telecom chat", FT::TelecomChat, QStringLiteral("ru"), QStringLiteral("zh"), 2, false},
    };
    return table;
}

struct Result
{
    QString text;
    int code = -100;
    QString from;
    QString to;
};

// The vendor whose request arrived on this path.
bool vendorOfPath(const QByteArray &path, FT::Vendor *vendor)
{
    for (const Row &row : rows()) {
        if (FT::path(row.vendor) == path) {
            *vendor = row.vendor;
            return true;
        }
    }
    if (path == "/language/translate/V2") {
        *vendor = FT::GoogleV2;
        return true;
    }
    return false;
}

FT::Credentials credentialsOf(FT::Vendor vendor)
{
    switch (vendor) {
    case FT::Baidu:
        return {kBaiduAppId, kBaiduSalt, kBaiduSecret};
    case FT::Xf:
        return {kXfAppId, kXfKey, kXfSecret};
    case FT::TelecomDialogue:
        return {QString(), kDialogueKey, kDialogueSecret};
    default:
        return {};
    }
}

QString translated(const QString &text)
{
    return QStringLiteral("译:") + text;
}

} // namespace

class TestTranslationClient : public QObject
{
    Q_OBJECT

public:
    enum Mode
    {
        Translate,
        ServiceError,
        WrongShape,
        Drop,
        Silent,
        HoldFirst
    };

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The contract: every row, every case.
    void contract_data();
    void contract();
    void overlappingCallsAnswerInReverseOrder_data();
    void overlappingCallsAnswerInReverseOrder();
    void emptyTextSendsNothing_data();
    void emptyTextSendsNothing();

    void dispatch_data();
    void dispatch();

    void baiduRequest();
    void baiduReplies_data();
    void baiduReplies();
    void baiduProxy_data();
    void baiduProxy();

    void googleRequests_data();
    void googleRequests();
    void googleReplies_data();
    void googleReplies();

    void xfRequestSignedWithEnglishDate();
    void xfReplies_data();
    void xfReplies();
    void xfEqualLanguagesSendNothing();

    void telecomDialogueReplies_data();
    void telecomDialogueReplies();
    void telecomChatRequest();
    void telecomChatJoinsChoices();

private:
    void translate(const QString &text, const QString &from, const QString &to);
    void setArea(int area, bool deviceUsesProxy = false);
    // Runs until every request has its outcome and the queued deliveries have run.
    void settle();

    FakeHttpServer m_server;
    Mode m_mode = Translate;
    QList<Result> m_results;
    QString m_fault; // a signature the fake refused
};

void TestTranslationClient::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config")));
    {
        QSettings file(AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini"),
                       QSettings::IniFormat);
        file.beginGroup(QStringLiteral("Engines"));
        file.setValue(QStringLiteral("ChatTranslateServer"), m_server.baseUrl());
        file.setValue(QStringLiteral("GoogleTranslateRelayServer"), QString(m_server.baseUrl() + QStringLiteral("/")));
    }

    Engines *engines = Engines::get();
    const int trans = Engines::TRANS;
    engines->addEngineWithUrl("tb", "test baidu", kBaiduAppId,
                              m_server.url(QString::fromLatin1(FT::path(FT::Baidu))), kBaiduSalt,
                              kBaiduSecret, Engines::BAIDU_TRANS, trans);
    engines->addEngineWithUrl("tgw", "test google web", "tgw",
                              m_server.url(QString::fromLatin1(FT::path(FT::GoogleWeb))), QString(),
                              QString(), Engines::GOOGLE_TRANS, trans);
    engines->addEngineWithUrl("tgv", "test google v2", "tgv",
                              m_server.url(QString::fromLatin1(FT::path(FT::GoogleV2))), kGoogleKey,
                              QString(), Engines::GOOGLE_TRANS, trans);
    engines->addEngineWithUrl("tgV", "test google V2", "tgV",
                              m_server.url(QStringLiteral("/language/translate/V2")), kGoogleKey, QString(),
                              Engines::GOOGLE_TRANS, trans);
    engines->addEngineWithUrl("txf", "test xf", kXfAppId, m_server.url(QString::fromLatin1(FT::path(FT::Xf))),
                              kXfKey, kXfSecret, Engines::XF_TRANS, trans);
    engines->addEngine("ttd", "test telecom dialogue", "ttd", kDialogueKey, kDialogueSecret,
                       Engines::TELECOM_TRANS, trans);
    engines->addEngineWithUrl("ttn", "test telecom chat", kChatAppId,
                              m_server.url(QString::fromLatin1(FT::path(FT::TelecomChat))), kChatKey,
                              kChatOrder, Engines::TELECOMNEW_TRANS, trans);
    engines->addEngineWithUrl("tun", "test other", "tun", m_server.url(QStringLiteral("/other")), QString(),
                              QString(), Engines::AIUI, trans);

    Languages *languages = Languages::get();
    const struct
    {
        int type;
        const char *param;
        const char *code;
        const char *display;
        const char *engine;
    } settings[] = {
        {Engines::BAIDU_TRANS, "测试日语,t-jp", "jp", "日语", "tb,BAIDU_TRANS"},
        {Engines::GOOGLE_TRANS, "测试法语,t-fr", "fr", "法语", "tgw,GOOGLE_TRANS"},
        {Engines::GOOGLE_TRANS, "测试德语,t-de", "de", "德语", "tgv,GOOGLE_TRANS"},
        {Engines::GOOGLE_TRANS, "测试西语,t-es", "es", "西班牙语", "tgV,GOOGLE_TRANS"},
        {Engines::XF_TRANS, "测试韩语,t-ko", "ko", "韩语", "txf,XF_TRANS"},
        {Engines::XF_TRANS, "测试中文,t-cn", "cn", "中文", "txf,XF_TRANS"},
        {Engines::TELECOM_TRANS, "测试日文,t-ja", "ja", "日文", "ttd,TELECOM_TRANS"},
        {Engines::TELECOM_TRANS, "测试英文,t-en", "en", "英文", "ttd,TELECOM_TRANS"},
        {Engines::TELECOMNEW_TRANS, "测试俄语,t-ru", "ru", "俄语", "ttn,TELECOMNEW_TRANS"},
        {Engines::AIUI, "测试意语,t-it", "it", "意大利语", "tun,AIUI"},
    };
    for (const auto &s : settings) {
        languages->addLanguage(s.type, QString::fromUtf8(s.param), QString::fromUtf8(s.code),
                               QString::fromUtf8(s.display), 0);
        languages->addLanguageSetting(QString::fromUtf8(s.param), QStringLiteral("TRANS"), 1,
                                      QString::fromUtf8(s.engine));
        QVERIFY2(languages->findLanguageSetting(Engines::TRANS, QString::fromUtf8(s.code)), s.code);
    }
}

void TestTranslationClient::init()
{
    m_server.reset();
    m_server.setHandler([this](const FakeHttpRequest &request) {
        FT::Vendor vendor = FT::Baidu;
        if (!vendorOfPath(request.path, &vendor))
            return FakeHttpReply::text("not found", 404);
        const QString fault = FT::signatureFault(vendor, request, credentialsOf(vendor));
        if (!fault.isEmpty()) {
            m_fault = fault;
            return FakeHttpReply::text(fault.toUtf8(), 401);
        }
        const QString text = FT::requestText(vendor, request);
        switch (m_mode) {
        case ServiceError:
            return FT::serviceErrorReply(vendor);
        case WrongShape:
            return FT::wrongShapeReply(vendor);
        case Drop: {
            FakeHttpReply reply;
            reply.drop = true;
            return reply;
        }
        case Silent:
            return FakeHttpReply::held();
        case HoldFirst: {
            FakeHttpReply reply = FT::translationReply(vendor, text, translated(text));
            // The first call's request, whichever of the two reaches the server first.
            reply.hold = text == QLatin1String("first");
            return reply;
        }
        case Translate:
            break;
        }
        return FT::translationReply(vendor, text, translated(text));
    });
    m_mode = Translate;
    m_results.clear();
    m_fault.clear();
    setArea(2);
}

void TestTranslationClient::cleanup()
{
    m_server.releaseHeld();
    settle();
    Configurations::get()->appConfig.httpTimeoutMs = 0;
    AppHelper::setProxyRunStateSource(nullptr);
}

void TestTranslationClient::setArea(int area, bool deviceUsesProxy)
{
    RunEnv::area = area;
    AppHelper::ProxyRunState state;
    state.area = area;
    state.deviceUsesProxy = deviceUsesProxy;
    AppHelper::setProxyRunStateSource([state] { return state; });
}

void TestTranslationClient::translate(const QString &text, const QString &from, const QString &to)
{
    TranslationClient::instance()->translate(text, from, to,
                                             [this](const QString &result, int code, QString f, QString t) {
                                                 m_results.append({result, code, f, t});
                                             });
}

void TestTranslationClient::settle()
{
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- Contract ---------------------------------------------------------------------------------

void TestTranslationClient::contract_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("result"); // null: any text
    QTest::addColumn<int>("code");       // -1: any non-zero code

    const QString kGoogleShape = QStringLiteral("Google 翻译出错 - 结果格式有问题");
    const QString kNoResult = QStringLiteral("无法解析翻译结果");
    const QString kFailed = QStringLiteral("翻译请求失败");
    // Per row: the service's refusal and a reply of the wrong shape.
    const QList<QPair<QString, int>> refusals{
        {QStringLiteral("获取翻译出错: 54001 Invalid Sign"), 1},
        {kFailed, -1}, // HTTP 429
        {kGoogleShape, 1},
        {kFailed, -1}, // HTTP 400
        {QStringLiteral(""), 1},
        {kNoResult, 10163},
        {QStringLiteral("已超并发限额"), 106},
        {kNoResult, 1},
    };
    const QList<QString> wrongShapes{QStringLiteral("获取的回应不是Json字符串!"),
                                     kGoogleShape,
                                     kGoogleShape,
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     kNoResult,
                                     QStringLiteral("翻译未完成"),
                                     kNoResult};
    for (int i = 0; i < rows().size(); ++i) {
        const char *name = rows().at(i).name;
        QTest::addRow("%s: translation", name) << i << int(Translate) << QString() << 0;
        QTest::addRow("%s: service error", name)
            << i << int(ServiceError) << refusals.at(i).first << refusals.at(i).second;
        QTest::addRow("%s: wrong shape", name) << i << int(WrongShape) << wrongShapes.at(i) << 1;
        QTest::addRow("%s: transport failure", name) << i << int(Drop) << kFailed << -1;
        QTest::addRow("%s: silent server", name)
            << i << int(Silent) << kFailed << int(QNetworkReply::TimeoutError);
    }
}

void TestTranslationClient::contract()
{
    QFETCH(int, row);
    QFETCH(int, mode);
    QFETCH(QString, result);
    QFETCH(int, code);
    const Row &r = rows().at(row);
    setArea(r.area);
    m_mode = Mode(mode);
    if (m_mode == Silent)
        Configurations::get()->appConfig.httpTimeoutMs = 300;
    const QString text = QStringLiteral("Zorblax 世界 a&b=c");

    LogCapture log(QsLogging::TraceLevel);
    translate(text, r.from, r.to);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    settle();
    QCOMPARE(m_results.size(), 1);
    // Qt sends a request once more when a reused connection closes before any answer.
    if (m_mode == Drop)
        QVERIFY(m_server.requestCount() >= 1);
    else
        QCOMPARE(m_server.requestCount(), 1);
    QCOMPARE(m_server.lastRequest().path, FT::path(r.vendor));
    QVERIFY2(m_fault.isEmpty(), qPrintable(m_fault));

    const Result got = m_results.first();
    if (m_mode == Translate) {
        QCOMPARE(got.text, translated(text));
        QCOMPARE(got.code, 0);
        if (r.vendor == FT::Baidu) {
            QCOMPARE(got.from, QStringLiteral("en"));
            QCOMPARE(got.to, QStringLiteral("zh"));
        } else if (r.languagesFromReply) {
            QCOMPARE(got.from, QStringLiteral("en")); // detected
            QCOMPARE(got.to, r.to);
        } else {
            QVERIFY(got.from.isEmpty() && got.to.isEmpty());
        }
    } else {
        QCOMPARE(got.text, result);
        if (code == -1)
            QVERIFY(got.code != 0);
        else
            QCOMPARE(got.code, code);
        QVERIFY(got.from.isEmpty() && got.to.isEmpty());
    }

    // Neither the text, its translation nor a credential reaches the log.
    for (const QString &line : log.lines()) {
        QVERIFY2(!line.contains(QLatin1String("Zorblax")) && !line.contains(QStringLiteral("世界")),
                 qPrintable(line));
        for (const QString &secret : kSecrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestTranslationClient::overlappingCallsAnswerInReverseOrder_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < rows().size(); ++i)
        QTest::addRow("%s", rows().at(i).name) << i;
}

void TestTranslationClient::overlappingCallsAnswerInReverseOrder()
{
    QFETCH(int, row);
    const Row &r = rows().at(row);
    setArea(r.area);
    m_mode = HoldFirst;
    QStringList first;
    QStringList second;
    TranslationClient::instance()->translate(
        QStringLiteral("first"), r.from, r.to,
        [&first](const QString &result, int, QString, QString) { first << result; });
    TranslationClient::instance()->translate(
        QStringLiteral("second"), r.from, r.to,
        [&second](const QString &result, int, QString, QString) { second << result; });
    QTRY_COMPARE_WITH_TIMEOUT(second.size(), 1, 20000);
    QCOMPARE(second.first(), translated(QStringLiteral("second")));
    QVERIFY(first.isEmpty());
    QCOMPARE(m_server.heldCount(), 1);
    m_server.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(first.size(), 1, 20000);
    settle();
    QCOMPARE(first, QStringList{translated(QStringLiteral("first"))});
    QCOMPARE(second.size(), 1);
}

void TestTranslationClient::emptyTextSendsNothing_data()
{
    overlappingCallsAnswerInReverseOrder_data();
}

void TestTranslationClient::emptyTextSendsNothing()
{
    QFETCH(int, row);
    const Row &r = rows().at(row);
    setArea(r.area);
    translate(QString(), r.from, r.to);
    settle();
    QCOMPARE(HttpClient::requestsInFlight(), 0);
    QCOMPARE(m_server.requestCount(), 0);
    QVERIFY(m_results.isEmpty());
}

// ---- Dispatch ---------------------------------------------------------------------------------

void TestTranslationClient::dispatch_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("errorLine"); // empty: a request is sent
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("unknown language")
        << "xx"
        << "Translate: No language is found, param - xx" << QByteArray() << QByteArray();
    QTest::newRow("accent falls back")
        << "jp,kansai" << QString() << QByteArray("GET") << FT::path(FT::Baidu);
    QTest::newRow("V2 in capitals") << "es" << QString() << QByteArray("POST")
                                    << QByteArray("/language/translate/V2");
    QTest::newRow("engine outside the five")
        << "it"
        << "Translate: No engine is specifed for param - it" << QByteArray() << QByteArray();
}

void TestTranslationClient::dispatch()
{
    QFETCH(QString, to);
    QFETCH(QString, errorLine);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    LogCapture log(QsLogging::TraceLevel);
    translate(QStringLiteral("hello"), QStringLiteral("en"), to);
    if (errorLine.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
        QCOMPARE(m_server.lastRequest().method, method);
        QCOMPARE(m_server.lastRequest().path, path);
        QCOMPARE(m_results.first().code, 0);
        if (method == "GET")
            QCOMPARE(m_server.lastRequest().queryItems().queryItemValue("to"), to);
        else
            QCOMPARE(m_server.lastRequest().queryItems().queryItemValue("target"), to);
    } else {
        settle();
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, errorLine).size(), 1);
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(m_results.isEmpty());
    }
}

// ---- Baidu ------------------------------------------------------------------------------------

void TestTranslationClient::baiduRequest()
{
    const QString text = QStringLiteral("a&b=c+d#é 中");
    translate(text, QStringLiteral("auto"), QStringLiteral("jp"));
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QStringList names;
    QByteArray q;
    for (const QByteArray &item : request.query.split('&')) {
        names << QString::fromLatin1(item.left(item.indexOf('=')));
        if (item.startsWith("q="))
            q = item.mid(2);
    }
    QCOMPARE(names, (QStringList{"q", "from", "to", "appid", "salt", "sign"}));
    // Encoded exactly once: the service decodes it to the text.
    QCOMPARE(q, QByteArray("a%26b%3Dc%2Bd%23%C3%A9%20%E4%B8%AD"));
    QCOMPARE(FT::requestText(FT::Baidu, request), text);
    const QUrlQuery items = request.queryItems();
    QCOMPARE(items.queryItemValue("from"), QStringLiteral("auto"));
    QCOMPARE(items.queryItemValue("appid"), kBaiduAppId);
    QCOMPARE(items.queryItemValue("salt"), kBaiduSalt);
    QCOMPARE(items.queryItemValue("sign").toLatin1(),
             AsrScripts::opensslHex(QStringLiteral("md5"),
                                    (kBaiduAppId + text + kBaiduSalt + kBaiduSecret).toUtf8()));
    QCOMPARE(m_results.first().text, translated(text));
}

void TestTranslationClient::baiduReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("entries joined") << QByteArray(
                                           R"({"from":"en","to":"jp","trans_result":[{"src":"a","dst":"A"},)"
                                           R"("skip",{"src":"b","dst":"B"}]})")
                                    << "AB" << 0 << "en"
                                    << "jp";
    QTest::newRow("empty array") << QByteArray(R"({"from":"en","to":"jp","trans_result":[]})") << "" << 0
                                 << "en"
                                 << "jp";
    QTest::newRow("error") << QByteArray(R"({"error_code":"54001","error_msg":"Invalid Sign"})")
                           << "获取翻译出错: 54001 Invalid Sign" << 1 << ""
                           << "";
    QTest::newRow("numeric error") << QByteArray(R"({"error_code":52003,"error_msg":"UNAUTHORIZED USER"})")
                                   << "获取翻译出错: 52003 UNAUTHORIZED USER" << 1 << ""
                                   << "";
    QTest::newRow("no results") << QByteArray(R"({"from":"en","to":"jp"})") << "未获取到有效结果!" << 1 << ""
                                << "";
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << "获取的回应不是Json字符串!" << 1 << ""
                              << "";
}

void TestTranslationClient::baiduReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    QFETCH(int, code);
    QFETCH(QString, from);
    QFETCH(QString, to);
    const TranslationClient::Outcome outcome = TranslationClient::baiduReply(QString::fromUtf8(reply));
    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.from, from);
    QCOMPARE(outcome.to, to);
}

void TestTranslationClient::baiduProxy_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<bool>("deviceUsesProxy");
    QTest::addColumn<bool>("viaProxy");
    QTest::newRow("overseas, proxy product") << 2 << true << true;
    QTest::newRow("mainland, proxy product") << 1 << true << false;
    QTest::newRow("overseas, no proxy product") << 2 << false << false;
}

void TestTranslationClient::baiduProxy()
{
    QFETCH(int, area);
    QFETCH(bool, deviceUsesProxy);
    QFETCH(bool, viaProxy);
    if (!TinyProxy::available())
        QSKIP("tinyproxy is not installed");
    TinyProxy proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    const QString savedProxy = Configurations::get()->appConfig.proxyServer;
    Configurations::get()->appConfig.proxyServer = proxy.hostPort();
    setArea(area, deviceUsesProxy);
    translate(QStringLiteral("hello"), QStringLiteral("en"), QStringLiteral("jp"));
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    Configurations::get()->appConfig.proxyServer = savedProxy;
    QCOMPARE(m_results.first().code, 0);
    QCOMPARE(m_server.lastRequest().header("Via").contains("tinyproxy"), viaProxy);
}

// ---- Google -----------------------------------------------------------------------------------

void TestTranslationClient::googleRequests_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("area");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("queryNames");
    QTest::addColumn<QByteArray>("body");
    const QString text = QStringLiteral("a+b&c 中");
    QTest::newRow("web") << "fr" << 2 << QByteArray("GET") << FT::path(FT::GoogleWeb)
                         << QStringList{"client", "sl", "tl", "dt", "q"} << QByteArray();
    QTest::newRow("web relay") << "fr" << 1 << QByteArray("GET") << FT::path(FT::GoogleWebRelay)
                               << QStringList{"from", "to", "enContent"} << QByteArray();
    QTest::newRow("v2") << "de" << 2 << QByteArray("POST") << FT::path(FT::GoogleV2)
                        << QStringList{"q", "format", "model", "target", "key"} << QByteArray();
    QTest::newRow("v2 relay") << "de" << 1 << QByteArray("POST") << FT::path(FT::GoogleV2Relay)
                              << QStringList()
                              << ("{\"format\":\"text\",\"key\":\"" + kGoogleKey.toUtf8() +
                                  "\",\"model\":\"base\",\"q\":\"" + text.toUtf8() + "\",\"target\":\"de\"}");
}

void TestTranslationClient::googleRequests()
{
    QFETCH(QString, to);
    QFETCH(int, area);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QStringList, queryNames);
    QFETCH(QByteArray, body);
    setArea(area);
    const QString text = QStringLiteral("a+b&c 中");
    translate(text, QStringLiteral("en"), to);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QStringList names;
    for (const auto &item : request.queryItems().queryItems())
        names << item.first;
    QCOMPARE(names, queryNames);
    QCOMPARE(request.body, body);
    if (method == "POST")
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json;charset=utf-8"));
    const QUrlQuery items = request.queryItems();
    if (path == FT::path(FT::GoogleWeb)) {
        QCOMPARE(items.queryItemValue("client"), QStringLiteral("gtx"));
        QCOMPARE(items.queryItemValue("sl"), QStringLiteral("en"));
        QCOMPARE(items.queryItemValue("tl"), QStringLiteral("fr"));
        QCOMPARE(items.queryItemValue("dt"), QStringLiteral("t"));
    } else if (path == FT::path(FT::GoogleV2)) {
        QCOMPARE(items.queryItemValue("format"), QStringLiteral("text"));
        QCOMPARE(items.queryItemValue("model"), QStringLiteral("base"));
        QCOMPARE(items.queryItemValue("target"), QStringLiteral("de"));
        QCOMPARE(items.queryItemValue("key", QUrl::FullyDecoded), kGoogleKey);
    }
    QCOMPARE(FT::requestText(path == FT::path(FT::GoogleWeb)        ? FT::GoogleWeb
                             : path == FT::path(FT::GoogleWebRelay) ? FT::GoogleWebRelay
                             : path == FT::path(FT::GoogleV2)       ? FT::GoogleV2
                                                                    : FT::GoogleV2Relay,
                             request),
             text);
    QCOMPARE(m_results.first().text, translated(text));
}

void TestTranslationClient::googleReplies_data()
{
    QTest::addColumn<int>("form"); // 0 web, 1 v2
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("web: first item of each segment")
        << 0 << false << QByteArray(R"([[["Hallo ","Hello ",null],["Welt","world",null,null,3]],null,"en"])")
        << "Hallo Welt" << 0 << ""
        << "";
    QTest::newRow("web: segment of another type") << 0 << false << QByteArray(R"(["x",1])") << "" << 0 << ""
                                                  << "";
    QTest::newRow("web: empty array")
        << 0 << false << QByteArray("[]") << "Google 翻译出错 - 结果格式有问题" << 1 << ""
        << "";
    QTest::newRow("web relay: datas not an array")
        << 0 << true << QByteArray(R"({"resp_code":"0","datas":"x"})") << "Google 翻译出错 - 结果格式有问题"
        << 1 << ""
        << "";
    QTest::newRow("v2: percent-decoded, caller's to")
        << 1 << false
        << QByteArray(
               R"({"data":{"translations":[{"translatedText":"100%25 s%C3%BCr","detectedSourceLanguage":"fr"},)"
               R"({"translatedText":"second"}]}})")
        << "100% sür" << 0 << "fr"
        << "de";
    QTest::newRow("v2 relay: resp_code 1")
        << 1 << true
        << QByteArray(R"({"resp_code":"1","datas":{"data":{"translations":[)"
                      R"({"translatedText":"x"}]}}})")
        << "" << 1 << ""
        << "";
    QTest::newRow("v2 relay: numeric resp_code")
        << 1 << true
        << QByteArray(R"({"resp_code":0,"datas":{"data":{"translations":[)"
                      R"({"translatedText":"x"}]}}})")
        << "" << 1 << ""
        << "";
    QTest::newRow("v2: no translations")
        << 1 << false << QByteArray(R"({"data":{"translations":[]}})") << "" << 1 << ""
        << "";
}

void TestTranslationClient::googleReplies()
{
    QFETCH(int, form);
    QFETCH(bool, relay);
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    QFETCH(int, code);
    QFETCH(QString, from);
    QFETCH(QString, to);
    const QString body = QString::fromUtf8(reply);
    const TranslationClient::Outcome outcome = form == 0
                                                   ? TranslationClient::googleWebReply(body, relay)
                                                   : TranslationClient::googleV2Reply(body, relay, "de");
    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.from, from);
    QCOMPARE(outcome.to, to);
}

// ---- iFlytek ----------------------------------------------------------------------------------

void TestTranslationClient::xfRequestSignedWithEnglishDate()
{
    const QLocale saved;
    const QByteArray savedC = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = QStringLiteral("He said \"hi\"\\\n中文");
    translate(text, QStringLiteral("cn"), QStringLiteral("ko"));
    QLocale::setDefault(saved);
    std::setlocale(LC_ALL, savedC.constData());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QVERIFY2(m_fault.isEmpty(), qPrintable(m_fault));
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    const QByteArray body = "{\"business\":{\"from\":\"cn\",\"to\":\"ko\"},\"common\":{\"app_id\":\"" +
                            kXfAppId.toLatin1() + "\"},\"data\":{\"text\":\"" + text.toUtf8().toBase64() +
                            "\"}}";
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("Digest"),
             "SHA-256=" + AsrScripts::openssl({"dgst", "-sha256", "-binary"}, request.body).toBase64());
    const QByteArray date = request.header("Date");
    QVERIFY2(QRegularExpression(QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                                               "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                                               "\\d\\d:\\d\\d:\\d\\d GMT$"))
                 .match(QString::fromLatin1(date))
                 .hasMatch(),
             date.constData());
    QCOMPARE(request.header("Host"), QByteArray("127.0.0.1"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json,version=1.0"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json;charset=utf-8"));
    const QByteArray origin =
        "host: 127.0.0.1\ndate: " + date + "\nPOST /v2/its HTTP/1.1\ndigest: " + request.header("Digest");
    const QByteArray signature =
        AsrScripts::opensslHmacBase64(QStringLiteral("sha256"), kXfSecret.toUtf8(), origin);
    const QByteArray authorization = "api_key=\"" + kXfKey.toLatin1() +
                                     "\", algorithm=\"hmac-sha256\", headers=\"host date request-line "
                                     "digest\", signature=\"" +
                                     signature + "\"";
    QCOMPARE(request.header("Authorization"), authorization);
    QCOMPARE(m_results.first().text, translated(text));
    QCOMPARE(TranslationClient::xfDigest(request.body), QString::fromLatin1(request.header("Digest")));
}

void TestTranslationClient::xfReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("code");
    QTest::newRow("translation") << QByteArray(
                                        R"({"code":0,"data":{"result":{"trans_result":{"dst":"안녕"}}}})")
                                 << "안녕" << 0;
    QTest::newRow("service error") << QByteArray(R"({"code":10163})") << "无法解析翻译结果" << 10163;
    QTest::newRow("result not an object, code 0")
        << QByteArray(R"({"code":0,"data":{"result":"x"}})") << "无法解析翻译结果" << 1;
    QTest::newRow("not JSON") << QByteArray("oops") << "返回结果不是有效的JSON格式" << 1;
}

void TestTranslationClient::xfReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    QFETCH(int, code);
    const TranslationClient::Outcome outcome = TranslationClient::xfReply(QString::fromUtf8(reply));
    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.code, code);
}

void TestTranslationClient::xfEqualLanguagesSendNothing()
{
    translate(QStringLiteral("same"), QStringLiteral("KO"), QStringLiteral("ko"));
    QCOMPARE(m_results.size(), 1);
    QCOMPARE(m_results.first().text, QStringLiteral("same"));
    QCOMPARE(m_results.first().code, 0);
    settle();
    QCOMPARE(m_server.requestCount(), 0);
}

// ---- Telecom ----------------------------------------------------------------------------------

void TestTranslationClient::telecomDialogueReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("codeLine");
    QTest::newRow("finished") << QByteArray(
                                     R"({"code":"200","success":true,"data":{"status":2,"content":"Hi"}})")
                              << "Hi" << 0 << "TELECOM_TRANS code=调用成功";
    QTest::newRow("unfinished") << QByteArray(
                                       R"({"code":"200","success":true,"data":{"status":1,"content":"H"}})")
                                << "翻译未完成" << 1 << "TELECOM_TRANS code=调用成功";
    QTest::newRow("106") << QByteArray(R"({"code":"106","success":false})") << "已超并发限额" << 106
                         << "TELECOM_TRANS code=已超并发限额";
    QTest::newRow("numeric code") << QByteArray(
                                         R"({"code":106,"success":true,"data":{"status":2,"content":"X"}})")
                                  << "X" << 0 << "TELECOM_TRANS code=";
}

void TestTranslationClient::telecomDialogueReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    QFETCH(int, code);
    QFETCH(QString, codeLine);
    LogCapture log(QsLogging::DebugLevel);
    const TranslationClient::Outcome outcome =
        TranslationClient::telecomDialogueReply(QString::fromUtf8(reply));
    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.code, code);
    const QStringList lines = log.linesAt(QsLogging::DebugLevel, QStringLiteral("TELECOM_TRANS code="));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().trimmed().endsWith(codeLine), qPrintable(lines.first()));
}

void TestTranslationClient::telecomChatRequest()
{
    TeleagiAuth::instance()->setClock([] { return qint64(1765000000); });
    translate(QStringLiteral("你好"), QStringLiteral("ja"), QStringLiteral("ru"));
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    const QString expected = TeleagiAuth::instance()->authorizeChat(kChatAppId, kChatKey);
    TeleagiAuth::instance()->setClock(nullptr);
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("X-APP-ID"), kChatAppId.toLatin1());
    QCOMPARE(request.header("Order-Num"), kChatOrder.toLatin1());
    QCOMPARE(QString::fromLatin1(request.header("Authorization")), expected);
    const QString body =
        QStringLiteral("{\"max_completion_tokens\":150,\"messages\":[{\"content\":\"我提供[中文],"
                       "你帮我翻译成[俄语]。要求只返回翻译后的内容，需要翻译的内容是:你好\","
                       "\"role\":\"user\"}],\"model\":\"telechat-115b\",\"stream\":false}");
    QCOMPARE(request.body, body.toUtf8());
    QCOMPARE(m_results.first().text, translated(QStringLiteral("你好")));
    QCOMPARE(m_results.first().code, 0);
}

void TestTranslationClient::telecomChatJoinsChoices()
{
    const TranslationClient::Outcome outcome = TranslationClient::telecomChatReply(
        QStringLiteral(R"({"choices":[{"message":{"content":"Прив"}},{"message":{"content":"ет"}},{}]})"));
    QCOMPARE(outcome.result, QStringLiteral("Привет"));
    QCOMPARE(outcome.code, 0);
    QCOMPARE(TranslationClient::telecomChatReply(QStringLiteral(R"({"id":"x"})")).code, 1);
}

KELVARIN_TEST_MAIN(TestTranslationClient)
#include "tst_app_translation_client.moc"
