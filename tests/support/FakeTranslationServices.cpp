#include "FakeTranslationServices.h"

#include "config/Engines.h"
#include "config/language/Languages.h"
#include "util/AppHelper.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace KelvarinTest {
namespace FakeTranslation {

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject bodyObject(const FakeHttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// A query item of the request as the service decodes it ("+" is a "+").
QString queryItem(const FakeHttpRequest &request, const QString &name)
{
    return request.queryItems().queryItemValue(name, QUrl::FullyDecoded);
}

const QString kChatPromptEnd = QStringLiteral("需要翻译的内容是:");

} // namespace

QByteArray path(Vendor vendor)
{
    switch (vendor) {
    case Baidu:
        return "/api/trans/vip/translate";
    case GoogleWeb:
        return "/translate_a/single";
    case GoogleWebRelay:
        return "/translate/gTranslate";
    case GoogleV2:
        return "/language/translate/v2";
    case GoogleV2Relay:
        return "/translate/gTranslateV2";
    case Xf:
        return "/v2/its";
    case TelecomDialogue:
        return "/csrobot/cschannels/openapi/chat/bizDialog";
    case TelecomChat:
        return "/aipaas/lm/v1/telechat/completions115";
    }
    return QByteArray();
}

QString requestText(Vendor vendor, const FakeHttpRequest &request)
{
    switch (vendor) {
    case Baidu:
    case GoogleWeb:
    case GoogleV2:
        return queryItem(request, QStringLiteral("q"));
    case GoogleWebRelay:
        return queryItem(request, QStringLiteral("enContent"));
    case GoogleV2Relay:
        return bodyObject(request).value(QLatin1String("q")).toString();
    case Xf:
        return QString::fromUtf8(QByteArray::fromBase64(bodyObject(request)
                                                            .value(QLatin1String("data"))
                                                            .toObject()
                                                            .value(QLatin1String("text"))
                                                            .toString()
                                                            .toLatin1()));
    case TelecomDialogue:
        return bodyObject(request).value(QLatin1String("content")).toString();
    case TelecomChat: {
        const QString prompt = bodyObject(request)
                                   .value(QLatin1String("messages"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QLatin1String("content"))
                                   .toString();
        const int at = prompt.indexOf(kChatPromptEnd);
        return at < 0 ? QString() : prompt.mid(at + kChatPromptEnd.size());
    }
    }
    return QString();
}

QString signatureFault(Vendor vendor, const FakeHttpRequest &request, const Credentials &credentials)
{
    switch (vendor) {
    case Baidu: {
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash((queryItem(request, QStringLiteral("appid")) +
                                      queryItem(request, QStringLiteral("q")) +
                                      queryItem(request, QStringLiteral("salt")) + credentials.appSecret)
                                         .toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex());
        return expected == queryItem(request, QStringLiteral("sign")) ? QString()
                                                                      : QStringLiteral("sign mismatch");
    }
    case Xf: {
        const QByteArray digest =
            "SHA-256=" + QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toBase64();
        if (request.header("Digest") != digest)
            return QStringLiteral("digest mismatch");
        const QString origin =
            QStringLiteral("host: %1\ndate: %2\nPOST %3 HTTP/1.1\ndigest: %4")
                .arg(QString::fromUtf8(request.header("Host")), QString::fromUtf8(request.header("Date")),
                     QUrl::fromPercentEncoding(request.path), QString::fromLatin1(digest));
        const QByteArray signature =
            QMessageAuthenticationCode::hash(origin.toUtf8(), credentials.appSecret.toUtf8(),
                                             QCryptographicHash::Sha256)
                .toBase64();
        const QString expected =
            QStringLiteral("api_key=\"%1\", algorithm=\"hmac-sha256\", headers=\"host date request-line "
                           "digest\", signature=\"%2\"")
                .arg(credentials.appKey, QString::fromLatin1(signature));
        return QString::fromUtf8(request.header("Authorization")) == expected
                   ? QString()
                   : QStringLiteral("bad signature");
    }
    case TelecomDialogue: {
        const QJsonObject body = bodyObject(request);
        const QString text = QStringLiteral("%1-%2-%3-%4")
                                 .arg(queryItem(request, QStringLiteral("apiKey")), credentials.appSecret,
                                      body.value(QLatin1String("traceId")).toString(),
                                      body.value(QLatin1String("timestamp")).toString());
        const QByteArray expected =
            QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
        return request.header("App-Sign") == expected ? QString() : QStringLiteral("App-Sign mismatch");
    }
    default:
        return QString();
    }
}

FakeHttpReply translationReply(Vendor vendor, const QString &source, const QString &translation,
                               const QString &from, const QString &to)
{
    switch (vendor) {
    case Baidu:
        return FakeHttpReply::json(
            compact(QJsonObject{{QStringLiteral("from"), from},
                                {QStringLiteral("to"), to},
                                {QStringLiteral("trans_result"),
                                 QJsonArray{QJsonObject{{QStringLiteral("src"), source},
                                                        {QStringLiteral("dst"), translation}}}}}));
    case GoogleWeb:
        return FakeHttpReply::json(compact(QJsonArray{
            QJsonArray{QJsonArray{translation, source, QJsonValue(), QJsonValue(), 1}}, QJsonValue(), from}));
    case GoogleWebRelay:
        return FakeHttpReply::json(compact(
            QJsonObject{{QStringLiteral("resp_code"), QStringLiteral("0")},
                        {QStringLiteral("datas"), QJsonArray{QJsonArray{QJsonArray{translation, source}}}}}));
    case GoogleV2:
    case GoogleV2Relay: {
        const QJsonObject data{{QStringLiteral("translations"),
                                QJsonArray{QJsonObject{{QStringLiteral("translatedText"), translation},
                                                       {QStringLiteral("detectedSourceLanguage"), from}}}}};
        if (vendor == GoogleV2)
            return FakeHttpReply::json(compact(QJsonObject{{QStringLiteral("data"), data}}));
        return FakeHttpReply::json(
            compact(QJsonObject{{QStringLiteral("resp_code"), QStringLiteral("0")},
                                {QStringLiteral("datas"), QJsonObject{{QStringLiteral("data"), data}}}}));
    }
    case Xf:
        return FakeHttpReply::json(compact(
            QJsonObject{{QStringLiteral("code"), 0},
                        {QStringLiteral("message"), QStringLiteral("success")},
                        {QStringLiteral("sid"), QStringLiteral("its000100@dx17f2")},
                        {QStringLiteral("data"),
                         QJsonObject{{QStringLiteral("result"),
                                      QJsonObject{{QStringLiteral("from"), from},
                                                  {QStringLiteral("to"), to},
                                                  {QStringLiteral("trans_result"),
                                                   QJsonObject{{QStringLiteral("src"), source},
                                                               {QStringLiteral("dst"), translation}}}}}}}}));
    case TelecomDialogue:
        return FakeHttpReply::json(compact(
            QJsonObject{{QStringLiteral("code"), QStringLiteral("200")},
                        {QStringLiteral("success"), true},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), 2},
                                                             {QStringLiteral("content"), translation}}}}));
    case TelecomChat:
        return FakeHttpReply::json(compact(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("chat-1")},
            {QStringLiteral("model"), QStringLiteral("telechat-115b")},
            {QStringLiteral("choices"),
             QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                    {QStringLiteral("message"),
                                     QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                 {QStringLiteral("content"), translation}}}}}}}));
    }
    return FakeHttpReply::json("{}");
}

FakeHttpReply serviceErrorReply(Vendor vendor)
{
    switch (vendor) {
    case Baidu:
        return FakeHttpReply::json(R"({"error_code":"54001","error_msg":"Invalid Sign"})");
    case GoogleWeb:
        return FakeHttpReply::text("Too Many Requests", 429);
    case GoogleWebRelay:
    case GoogleV2Relay:
        return FakeHttpReply::json(R"({"resp_code":"1","resp_msg":"translate failed","datas":null})");
    case GoogleV2:
        return FakeHttpReply::json(
            R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT"}})",
            400);
    case Xf:
        return FakeHttpReply::json(
            R"({"code":10163,"message":"param validate error","sid":"its000100@dx17f3"})");
    case TelecomDialogue:
        return FakeHttpReply::json(R"({"code":"106","success":false,"message":"concurrency limit"})");
    case TelecomChat:
        return FakeHttpReply::json(R"({"error":{"code":"40001","message":"invalid request"}})");
    }
    return FakeHttpReply::json("{}");
}

FakeHttpReply wrongShapeReply(Vendor vendor)
{
    switch (vendor) {
    case GoogleWeb:
        return FakeHttpReply::json(R"({"sentences":[]})");
    case Xf:
        return FakeHttpReply::json(R"({"code":0,"data":{"result":"busy"}})");
    case TelecomDialogue:
        return FakeHttpReply::json(
            R"({"code":"200","success":true,"data":{"status":1,"content":"partial"}})");
    default:
        return FakeHttpReply::json(R"(["unexpected"])");
    }
}

void Stage::installHandler()
{
    m_server.setHandler([this](const FakeHttpRequest &request) {
        if (m_refusing)
            return serviceErrorReply(Baidu);
        const QUrlQuery query = request.queryItems();
        const QString text = requestText(Baidu, request);
        FakeHttpReply reply = translationReply(Baidu, text, QStringLiteral("T(%1)").arg(text),
                                               query.queryItemValue(QStringLiteral("from")),
                                               query.queryItemValue(QStringLiteral("to")));
        reply.hold = m_holding;
        return reply;
    });
}

void Stage::reset()
{
    m_server.releaseHeld();
    m_server.reset();
    m_holding = false;
    m_refusing = false;
    installHandler();
}

Stage::Stage(const QString &engineId, const QStringList &targetCodes)
{
    installHandler();
    Engines::get()->addEngineWithUrl(engineId, engineId, QStringLiteral("20240101000000077"),
                                     m_server.url(QString::fromLatin1(path(Baidu))),
                                     QStringLiteral("1435660288"), QStringLiteral("Ab12Cd34Ef56Gh78Ij90"),
                                     Engines::BAIDU_TRANS, Engines::TRANS);
    for (const QString &code : targetCodes) {
        Languages::get()->addLanguage(Engines::BAIDU_TRANS, paramText(code), code,
                                      QStringLiteral("语言-%1").arg(code), 0);
        Languages::get()->addLanguageSetting(paramText(code), QStringLiteral("TRANS"), 1,
                                             engineId + QStringLiteral(",BAIDU_TRANS"));
    }
    AppHelper::setProxyRunStateSource([] { return AppHelper::ProxyRunState(); });
}

Stage::~Stage()
{
    m_server.releaseHeld();
    AppHelper::setProxyRunStateSource(nullptr);
}

QString Stage::paramText(const QString &code)
{
    return QStringLiteral("语言-%1,t-%1").arg(code);
}

QList<Stage::Request> Stage::requests() const
{
    QList<Request> result;
    for (const FakeHttpRequest &request : m_server.requests()) {
        const QUrlQuery query = request.queryItems();
        result.append({requestText(Baidu, request), query.queryItemValue(QStringLiteral("from")),
                       query.queryItemValue(QStringLiteral("to"))});
    }
    return result;
}

} // namespace FakeTranslation
} // namespace KelvarinTest
