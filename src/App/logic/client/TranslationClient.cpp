#include "logic/client/TranslationClient.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/EngineDefaults.h"
#include "config/Engines.h"
#include "config/language/LanguageTexts.h"
#include "config/language/Languages.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"
#include "util/TeleagiAuth.h"
#include "util/XFRequestSigner.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace TrDetail {

const QString kRequestFailed = QStringLiteral("翻译请求失败");
const QString kNoResult = QStringLiteral("无法解析翻译结果");
const QString kNotJson = QStringLiteral("返回结果不是有效的JSON格式");
const QString kBaiduNotJson = QStringLiteral("获取的回应不是Json字符串!");
const QString kBaiduNoResult = QStringLiteral("未获取到有效结果!");
const QString kGoogleBadShape = QStringLiteral("Google 翻译出错 - 结果格式有问题");
const QString kDialogueUnfinished = QStringLiteral("翻译未完成");

void deliver(const TranslationClient::TranslateCallback &callback, const TranslationClient::Outcome &outcome)
{
    if (callback)
        callback(outcome.result, outcome.code, outcome.from, outcome.to);
}

// An outcome with that text and code (the iFlytek reply passes its service code with a result).
TranslationClient::Outcome failure(const QString &text, int code = 1)
{
    TranslationClient::Outcome outcome;
    outcome.result = text;
    outcome.code = code;
    return outcome;
}

TranslationClient::Outcome translation(const QString &text, const QString &from = QString(),
                                       const QString &to = QString())
{
    TranslationClient::Outcome outcome;
    outcome.result = text;
    outcome.code = 0;
    outcome.from = from;
    outcome.to = to;
    return outcome;
}

// The reply and failure steps of a request: each hands its outcome to the callback.
void answerOnce(HttpClient &client, const TranslationClient::TranslateCallback &callback,
                std::function<TranslationClient::Outcome(const QString &)> parse)
{
    client.success([callback, parse](const QString &body) { deliver(callback, parse(body)); });
    client.fail([callback](const QString &, int code) {
        deliver(callback, TranslationClient::transportFailure(code));
    });
}

void logText(const char *label, const QString &text)
{
    QLOG_DEBUG() << label << text.size() << "characters";
}

} // namespace TrDetail

TranslationClient *TranslationClient::instance()
{
    static TranslationClient client;
    return &client;
}

void TranslationClient::translate(const QString &text, const QString &from, const QString &to,
                                  const TranslateCallback &callback)
{
    const LanguageSetting *setting = Languages::get()->findLanguageSetting(Engines::TRANS, to);
    if (!setting) {
        QLOG_ERROR() << qUtf8Printable(QStringLiteral("Translate: No language is found, param - ") + to);
        return;
    }
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("TranslationClient::translate: to - %1, engine %2")
                                       .arg(to, languageEngineDescription(*setting)));
    if (text.isEmpty())
        return;

    const EngineConfig *engine = setting->engine;
    switch (engine ? engine->type : int(Engines::ENGINE_UNKNOWN)) {
    case Engines::BAIDU_TRANS:
        translateBaidu(text, from, to, engine, callback);
        break;
    case Engines::GOOGLE_TRANS:
        if (engine->getUrl(0).contains(QLatin1String("v2"), Qt::CaseInsensitive))
            translateGoogleV2(text, from, to, engine, callback);
        else
            translateGoogle(text, from, to, engine, callback);
        break;
    case Engines::XF_TRANS:
        translateXFV2(text, from, to, engine, callback);
        break;
    case Engines::TELECOM_TRANS: {
        const QString appId = engine->appId;
        const QString appKey = engine->appKey;
        const QString appSecret = engine->appSecret;
        HttpRequest::RawHttpInterceptor *interceptor =
            MainClientV2::instance()->chatTranslate(text, from, to, appKey, appSecret, appId);
        telecomCodeTexts();
        // The reply is handled later in this thread's event loop, so the steps are in place in time.
        interceptor
            ->success(
                [callback](const QString &body) { TrDetail::deliver(callback, telecomDialogueReply(body)); })
            ->fail([callback](const QString &, int code) {
                TrDetail::deliver(callback, transportFailure(code));
            });
        break;
    }
    case Engines::TELECOMNEW_TRANS:
        QLOG_DEBUG() << "telecom_trans"
                     << "to :" << qUtf8Printable(to);
        translateTelecomNew(text, from, to, engine, callback);
        break;
    default:
        QLOG_ERROR() << qUtf8Printable(QStringLiteral("Translate: No engine is specifed for param - ") + to);
        break;
    }
}

// ---- Baidu ----------------------------------------------------------------------------------

void TranslationClient::translateBaidu(const QString &text, const QString &from, const QString &to,
                                       const EngineConfig *engine, const TranslateCallback &callback)
{
    if (text.isEmpty() || !engine)
        return;
    HttpClient client(engine->getUrl(0));
    client.proxy(AppHelper::proxyServerFor(0)).confidential(true);
    defaultInterceptor(&client);
    const QString sign = QString::fromLatin1(
        QCryptographicHash::hash((engine->appId + text + engine->appKey + engine->appSecret).toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
    client.param(QStringLiteral("q"), text)
        .param(QStringLiteral("from"), from)
        .param(QStringLiteral("to"), to)
        .param(QStringLiteral("appid"), engine->appId)
        .param(QStringLiteral("salt"), engine->appKey)
        .param(QStringLiteral("sign"), sign);
    TrDetail::answerOnce(client, callback, &TranslationClient::baiduReply);
    client.get();
}

TranslationClient::Outcome TranslationClient::baiduReply(const QString &body)
{
    TrDetail::logText("TranslationClient::translate reply:", body);
    const QJsonDocument doc = JsonHelper::ParseString(body);
    if (!doc.isObject()) {
        QLOG_WARN() << qUtf8Printable(TrDetail::kBaiduNotJson);
        return TrDetail::failure(TrDetail::kBaiduNotJson);
    }
    const QJsonObject object = doc.object();
    if (object.contains(QLatin1String("error_code"))) {
        const QString text = QStringLiteral("获取翻译出错: %1 %2")
                                 .arg(object.value(QLatin1String("error_code")).toVariant().toString(),
                                      object.value(QLatin1String("error_msg")).toVariant().toString());
        QLOG_WARN() << qUtf8Printable(text);
        return TrDetail::failure(text);
    }
    const QJsonValue results = object.value(QLatin1String("trans_result"));
    if (!results.isArray()) {
        QLOG_WARN() << qUtf8Printable(TrDetail::kBaiduNoResult);
        return TrDetail::failure(TrDetail::kBaiduNoResult);
    }
    QString joined;
    for (const QJsonValue &item : results.toArray()) {
        if (item.isObject())
            joined += item.toObject().value(QLatin1String("dst")).toString();
    }
    return TrDetail::translation(joined, object.value(QLatin1String("from")).toString(),
                                 object.value(QLatin1String("to")).toString());
}

// ---- Google ---------------------------------------------------------------------------------

QString TranslationClient::googleRelayBase()
{
    const QString base = EngineDefaults().origin(QStringLiteral("GoogleTranslateRelayServer"));
    if (base.isEmpty())
        QLOG_WARN() << "The Google translation relay is not configured (GoogleTranslateRelayServer)";
    return base;
}

bool TranslationClient::useGoogleRelay()
{
    return RunEnv::area == 1;
}

void TranslationClient::translateGoogle(const QString &text, const QString &from, const QString &to,
                                        const EngineConfig *engine, const TranslateCallback &callback)
{
    if (text.isEmpty() || !engine)
        return;
    const bool relay = useGoogleRelay();
    HttpClient client(relay ? googleRelayBase() + QStringLiteral("/translate/gTranslate")
                            : engine->getUrl(0));
    client.confidential(true);
    rawInterceptor(&client);
    if (relay) {
        client.param(QStringLiteral("from"), from)
            .param(QStringLiteral("to"), to)
            .param(QStringLiteral("enContent"), text);
    } else {
        client.param(QStringLiteral("client"), QStringLiteral("gtx"))
            .param(QStringLiteral("sl"), from)
            .param(QStringLiteral("tl"), to)
            .param(QStringLiteral("dt"), QStringLiteral("t"))
            .param(QStringLiteral("q"), text);
    }
    QLOG_DEBUG() << "text:" << text.size() << "characters, tl:" << qUtf8Printable(to)
                 << ", 是否中转:" << relay;
    TrDetail::answerOnce(client, callback,
                         [relay](const QString &body) { return googleWebReply(body, relay); });
    client.get();
}

TranslationClient::Outcome TranslationClient::googleWebReply(const QString &body, bool relay)
{
    TrDetail::logText("GoolgeClient::translate reply:", body);
    const QJsonDocument doc = JsonHelper::ParseString(body);
    QJsonArray segments;
    bool shaped = false;
    if (relay && doc.isObject()) {
        const QJsonValue datas = doc.object().value(QLatin1String("datas"));
        shaped = datas.isArray();
        segments = datas.toArray();
    } else if (!relay && doc.isArray()) {
        shaped = true;
        segments = doc.array();
    }
    if (!shaped || segments.isEmpty()) {
        QLOG_WARN() << qUtf8Printable(TrDetail::kGoogleBadShape);
        return TrDetail::failure(TrDetail::kGoogleBadShape);
    }
    QString joined;
    for (const QJsonValue &segment : segments.at(0).toArray()) {
        const QJsonArray parts = segment.toArray();
        if (!parts.isEmpty())
            joined += parts.at(0).toString();
    }
    return TrDetail::translation(joined);
}

void TranslationClient::translateGoogleV2(const QString &text, const QString &from, const QString &to,
                                          const EngineConfig *engine, const TranslateCallback &callback)
{
    Q_UNUSED(from)
    if (text.isEmpty() || !engine)
        return;
    const bool relay = useGoogleRelay();
    HttpClient client(relay ? googleRelayBase() + QStringLiteral("/translate/gTranslateV2")
                            : engine->getUrl(0));
    client.confidential(true);
    rawInterceptor(&client);
    const QList<QPair<QString, QString>> items{{QStringLiteral("q"), text},
                                               {QStringLiteral("format"), QStringLiteral("text")},
                                               {QStringLiteral("model"), QStringLiteral("base")},
                                               {QStringLiteral("target"), to},
                                               {QStringLiteral("key"), engine->appKey}};
    for (const auto &item : items) {
        if (relay)
            client.formParam(item.first, item.second);
        else
            client.param(item.first, item.second);
    }
    TrDetail::answerOnce(client, callback,
                         [relay, to](const QString &body) { return googleV2Reply(body, relay, to); });
    client.post();
}

TranslationClient::Outcome TranslationClient::googleV2Reply(const QString &body, bool relay,
                                                            const QString &to)
{
    TrDetail::logText("Google v2 reply:", body);
    const QJsonObject object = JsonHelper::ParseString(body).object();
    QJsonValue translations;
    if (relay) {
        if (object.value(QLatin1String("resp_code")).toString() == QLatin1String("0")) {
            translations = object.value(QLatin1String("datas"))
                               .toObject()
                               .value(QLatin1String("data"))
                               .toObject()
                               .value(QLatin1String("translations"));
        }
    } else {
        translations = object.value(QLatin1String("data")).toObject().value(QLatin1String("translations"));
    }
    const QJsonArray array = translations.toArray();
    if (!translations.isArray() || array.isEmpty()) {
        QLOG_ERROR() << "Google 翻译出错 - 结果格式有问题";
        return TrDetail::failure(QString());
    }
    const QJsonObject first = array.at(0).toObject();
    const QString text =
        QUrl::fromPercentEncoding(first.value(QLatin1String("translatedText")).toString().toUtf8());
    return TrDetail::translation(text, first.value(QLatin1String("detectedSourceLanguage")).toString(), to);
}

// ---- iFlytek --------------------------------------------------------------------------------

QString TranslationClient::buildXfRequestBody(const QString &text, const QString &appId, const QString &from,
                                              const QString &to)
{
    QJsonObject body;
    body.insert(QStringLiteral("business"),
                QJsonObject{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
    body.insert(QStringLiteral("common"), QJsonObject{{QStringLiteral("app_id"), appId}});
    body.insert(QStringLiteral("data"),
                QJsonObject{{QStringLiteral("text"), QString::fromLatin1(text.toUtf8().toBase64())}});
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QString TranslationClient::xfDigest(const QByteArray &body)
{
    return QStringLiteral("SHA-256=") +
           QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toBase64());
}

QMap<QString, QString> TranslationClient::buildXfHeaders(const QString &url, const QString &apiKey,
                                                         const QString &apiSecret, const QString &body)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString host = parsed.host(QUrl::FullyDecoded);
    const QString path = parsed.path(QUrl::FullyDecoded);
    const QString date = XFRequestSigner::httpDate(QDateTime::currentDateTimeUtc());
    const QString digest = xfDigest(body.toUtf8());
    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json,version=1.0"));
    headers.insert(QStringLiteral("Authorization"),
                   XFRequestSigner::authorizationText(apiKey, apiSecret, host, date, QStringLiteral("POST"),
                                                      path, digest));
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    headers.insert(QStringLiteral("Date"), date);
    headers.insert(QStringLiteral("Digest"), digest);
    headers.insert(QStringLiteral("Host"), host);
    return headers;
}

void TranslationClient::translateXFV2(const QString &text, const QString &from, const QString &to,
                                      const EngineConfig *engine, const TranslateCallback &callback)
{
    if (text.isEmpty() || !engine)
        return;
    if (from.compare(to, Qt::CaseInsensitive) == 0) {
        TrDetail::deliver(callback, TrDetail::translation(text));
        return;
    }
    const QString url = engine->getUrl(0);
    const QString body = buildXfRequestBody(text, engine->appId, from, to);
    QLOG_DEBUG() << "XF translate from lang" << qUtf8Printable(from) << "to" << qUtf8Printable(to);
    TrDetail::logText("XF translate need text:", text);
    HttpClient client(url);
    client.confidential(true);
    client.headers(buildXfHeaders(url, engine->appKey, engine->appSecret, body));
    client.json(body);
    rawInterceptor(&client);
    client.success([callback](const QString &reply) { TrDetail::deliver(callback, xfReply(reply)); });
    client.fail([callback](const QString &, int code) {
        QLOG_WARN() << "translateXFV2 failed, code:" << code;
        TrDetail::deliver(callback, transportFailure(code));
    });
    client.post();
}

TranslationClient::Outcome TranslationClient::xfReply(const QString &body)
{
    TrDetail::logText("translateXFV2 response:", body);
    const QJsonDocument doc = JsonHelper::ParseString(body);
    if (!doc.isObject())
        return TrDetail::failure(TrDetail::kNotJson);
    const QJsonObject object = doc.object();
    const int code = object.value(QLatin1String("code")).toInt();
    const QJsonValue data = object.value(QLatin1String("data"));
    const QJsonValue result = data.toObject().value(QLatin1String("result"));
    const QJsonValue trans = result.toObject().value(QLatin1String("trans_result"));
    if (data.isObject() && result.isObject() && trans.isObject()) {
        return TrDetail::failure(trans.toObject().value(QLatin1String("dst")).toString(), code);
    }
    // A reply without a result is no translation, even when the service reported success.
    return TrDetail::failure(TrDetail::kNoResult, code == 0 ? 1 : code);
}

// ---- Telecom --------------------------------------------------------------------------------

const QMap<int, QString> &TranslationClient::telecomCodeTexts()
{
    static const QMap<int, QString> texts{
        {200, QStringLiteral("调用成功")},       {100, QStringLiteral("调用失败")},
        {101, QStringLiteral("参数异常")},       {102, QStringLiteral("签名不通过")},
        {103, QStringLiteral("安全校验不通过")}, {104, QStringLiteral("服务超时")},
        {105, QStringLiteral("系统异常")},       {106, QStringLiteral("已超并发限额")}};
    return texts;
}

TranslationClient::Outcome TranslationClient::telecomDialogueReply(const QString &body)
{
    const QJsonDocument doc = JsonHelper::ParseString(body);
    TrDetail::logText("~~~~~~message~~~~~~~~~~", body);
    if (!doc.isObject())
        return TrDetail::failure(TrDetail::kNotJson);
    const QJsonObject object = doc.object();
    const int code = object.value(QLatin1String("code")).toString().toInt();
    const bool success = object.value(QLatin1String("success")).toBool();
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("TELECOM_TRANS code=") + telecomCodeTexts().value(code));
    int status = 0;
    QString content;
    const QJsonValue data = object.value(QLatin1String("data"));
    if (data.isObject()) {
        status = data.toObject().value(QLatin1String("status")).toInt();
        content = data.toObject().value(QLatin1String("content")).toString();
    }
    if (success && status == 2) {
        TrDetail::logText("~~~~~~TELECOM_TRANS~~~return~~~~~~~", content);
        return TrDetail::translation(content);
    }
    // A refusal reports the service's code and its text; an unfinished dialogue code 1.
    if (code != 0 && code != 200)
        return TrDetail::failure(telecomCodeTexts().value(code, TrDetail::kDialogueUnfinished), code);
    return TrDetail::failure(TrDetail::kDialogueUnfinished);
}

void TranslationClient::translateTelecomNew(const QString &text, const QString &from, const QString &to,
                                            const EngineConfig *engine, const TranslateCallback &callback)
{
    Q_UNUSED(from)
    if (text.isEmpty() || !engine)
        return;
    const LanguageSetting *setting = Languages::get()->findLanguageSetting(Engines::TRANS, to);
    const QString displayName = setting && setting->param ? setting->param->displayName : to;
    const QString appId = engine->appId;
    const QString appKey = engine->appKey;
    const QString appSecret = engine->appSecret;
    const QString authorization = TeleagiAuth::instance()->authorizeChat(appId, appKey);

    const QString url = engine->getUrl(0);
    HttpClient client(url);
    client.confidential(true);
    client.header(QStringLiteral("X-APP-ID"), appId)
        .header(QStringLiteral("Order-Num"), appSecret)
        .header(QStringLiteral("Authorization"), authorization);
    const QString prompt =
        QStringLiteral("我提供[中文],你帮我翻译成[%1]。要求只返回翻译后的内容，需要翻译的内容是:%2")
            .arg(displayName, text);
    QJsonObject message{{QStringLiteral("content"), prompt},
                        {QStringLiteral("role"), QStringLiteral("user")}};
    QJsonObject body{{QStringLiteral("max_completion_tokens"), 150},
                     {QStringLiteral("messages"), QJsonArray{message}},
                     {QStringLiteral("model"), QStringLiteral("telechat-115b")},
                     {QStringLiteral("stream"), false}};
    client.json(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    rawInterceptor(&client);
    client.success(
        [callback](const QString &reply) { TrDetail::deliver(callback, telecomChatReply(reply)); });
    client.fail([callback](const QString &, int code) {
        QLOG_DEBUG() << "code :" << code << "translateTelecomNew failed";
        TrDetail::deliver(callback, transportFailure(code));
    });
    client.post();
    QLOG_DEBUG() << "translateTelecomNew url" << qUtf8Printable(XFRequestSigner::urlForLog(url)) << "to"
                 << qUtf8Printable(displayName);
}

TranslationClient::Outcome TranslationClient::telecomChatReply(const QString &body)
{
    TrDetail::logText("translateTelecomNew reply:", body);
    const QJsonValue choices = JsonHelper::ParseString(body).object().value(QLatin1String("choices"));
    const QJsonArray array = choices.toArray();
    if (!choices.isArray() || array.isEmpty())
        return TrDetail::failure(TrDetail::kNoResult);
    QString joined;
    for (const QJsonValue &choice : array)
        joined += choice.toObject()
                      .value(QLatin1String("message"))
                      .toObject()
                      .value(QLatin1String("content"))
                      .toString();
    return TrDetail::translation(joined);
}

// ---- Shared ---------------------------------------------------------------------------------

TranslationClient::Outcome TranslationClient::transportFailure(int code)
{
    return TrDetail::failure(TrDetail::kRequestFailed, code == 0 ? 1 : code);
}
