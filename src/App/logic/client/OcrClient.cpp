#include "logic/client/OcrClient.h"

#include "QsLog.h"
#include "config/EngineDefaults.h"
#include "config/Engines.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/ImageEncoding.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"
#include "util/StatUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

const QString kNotJson = QStringLiteral("获取的回应不是Json字符串!");

struct Credentials
{
    QString clientId;
    QString clientSecret;
};

// The key and secret of the catalogue's Baidu OCR entry.
Credentials credentials()
{
    const QMap<QString, EngineConfig *> all = Engines::get()->engines();
    for (const EngineConfig *engine : all) {
        if (engine && engine->type == Engines::BAIDU_OCR && !engine->appKey.isEmpty())
            return {engine->appKey, engine->appSecret};
    }
    QLOG_WARN() << "OcrClient: no Baidu OCR engine entry with credentials";
    return {};
}

QString endpoint(const QString &hostSetting, const QString &path)
{
    const QString origin = EngineDefaults().origin(hostSetting);
    if (origin.isEmpty())
        QLOG_WARN() << "OcrClient: the host setting" << hostSetting << "is empty";
    return origin + path;
}

void logError(const QString &text)
{
    // Error-level lines also become statistics error events.
    QLOG_ERROR() << qUtf8Printable(text);
}

} // namespace

const QString &OcrClient::tokenFailureText()
{
    static const QString text = QStringLiteral("获取百度接口权限失败");
    return text;
}

OcrClient *OcrClient::instance()
{
    static OcrClient client;
    return &client;
}

void OcrClient::ocrGeneralBasic(const QImage &image, const QString &language, const ResultCallback &callback)
{
    auto job = std::make_shared<Job>();
    job->image = image;
    job->language = language;
    job->callback = callback;
    job->client = this;
    getAccessToken(
        [this, job](const QString &message, int code) { requestGeneralBasic(job, message, code); });
}

void OcrClient::getAccessToken(const TokenStep &next)
{
    if (!m_accessToken.isEmpty()) {
        next(QStringLiteral("AccessToken Existed"), 0);
        return;
    }
    const Credentials account = credentials();
    HttpClient client(endpoint(QStringLiteral("BaiduOcrTokenHost"), QStringLiteral("/oauth/2.0/token")));
    client.proxy(AppHelper::proxyServerFor(0)).confidential(true);
    rawInterceptor(&client)
        ->success([this, next](const QString &body) {
            const TokenReply reply = parseAccessToken(body);
            if (!reply.json) {
                logError(kNotJson);
                QLOG_DEBUG() << "OcrClient: token reply of" << body.size() << "characters";
                next(kNotJson, 1);
                return;
            }
            if (reply.code != 0) {
                next(reply.message, reply.code);
                logError(reply.message);
                return;
            }
            m_accessToken = reply.token;
            next(QString(), 0);
        })
        ->fail([next](const QString &text, int code) {
            next(text, code != 0 ? code : 1);
            logError(QStringLiteral("Fail to get Baidu ocr access token: %1").arg(text));
        });
    client.param(QStringLiteral("grant_type"), QStringLiteral("client_credentials"))
        .param(QStringLiteral("client_id"), account.clientId)
        .param(QStringLiteral("client_secret"), account.clientSecret);
    client.post();
}

void OcrClient::requestGeneralBasic(const std::shared_ptr<Job> &job, const QString &, int code)
{
    if (code != 0) {
        if (job->callback)
            job->callback(QStringList(), tokenFailureText(), 1);
        return;
    }
    const QString clientId = credentials().clientId;
    HttpClient client(
        endpoint(QStringLiteral("BaiduOcrHost"), QStringLiteral("/rest/2.0/ocr/v1/general_basic")));
    client.proxy(AppHelper::proxyServerFor(0)).confidential(true).useJson(false);
    client.param(QStringLiteral("access_token"), m_accessToken);
    client.formParam(QStringLiteral("image"), encodedImage(job->image));
    if (job->language.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        client.formParam(QStringLiteral("detect_language"), QStringLiteral("true"));
    else
        client.formParam(QStringLiteral("language_type"), job->language);
    const QString usedToken = m_accessToken;
    rawInterceptor(&client)
        ->success([this, job, usedToken, clientId](const QString &body) {
            const Recognition result = parseGeneralBasic(body);
            QLOG_DEBUG() << "OcrClient: reply of" << body.size() << "characters," << result.lines.size()
                         << "lines, code" << result.code;
            if (result.code != 0) {
                // A rejected token is asked for again by the next call.
                if (result.tokenRejected && m_accessToken == usedToken)
                    m_accessToken.clear();
                if (job->callback)
                    job->callback(QStringList(), result.message, result.code);
                return;
            }
            StatUtil::sendUsageEvent(QStringLiteral("ocr"), QStringLiteral("baidu_ocr"), 1,
                                     QStringLiteral("number"), clientId, QStringLiteral("OCR"), nullptr,
                                     nullptr);
            if (job->callback)
                job->callback(result.lines, QString(), 0);
        })
        ->fail([job](const QString &text, int code) {
            QLOG_WARN() << "OcrClient: recognition failed, code" << code;
            if (job->callback)
                job->callback(QStringList(),
                              text.isEmpty() ? QStringLiteral("Baidu OCR request failed") : text,
                              code != 0 ? code : 1);
        });
    client.post();
}

OcrClient::TokenReply OcrClient::parseAccessToken(const QString &reply)
{
    TokenReply out;
    const QJsonDocument doc = JsonHelper::ParseString(reply);
    if (!doc.isObject())
        return out;
    out.json = true;
    const QJsonObject object = doc.object();
    if (object.contains(QLatin1String("error"))) {
        out.message = QStringLiteral("获取百度AccessToken出错: %1 %2")
                          .arg(object.value(QLatin1String("error")).toVariant().toString(),
                               object.value(QLatin1String("error_description")).toVariant().toString());
        out.code = 1;
        return out;
    }
    out.token = object.value(QLatin1String("access_token")).toVariant().toString();
    out.code = 0;
    return out;
}

OcrClient::Recognition OcrClient::parseGeneralBasic(const QString &reply)
{
    Recognition out;
    const QJsonDocument doc = JsonHelper::ParseString(reply);
    if (!doc.isObject()) {
        out.message = kNotJson;
        out.code = 1;
        return out;
    }
    const QJsonObject object = doc.object();
    if (object.contains(QLatin1String("error_msg"))) {
        out.message = object.value(QLatin1String("error_msg")).toVariant().toString();
        out.code = object.value(QLatin1String("error_code")).toVariant().toInt();
        // 110: invalid token, 111: expired token.
        out.tokenRejected = out.code == 110 || out.code == 111 ||
                            (out.message.contains(QLatin1String("access token"), Qt::CaseInsensitive) &&
                             (out.message.contains(QLatin1String("invalid"), Qt::CaseInsensitive) ||
                              out.message.contains(QLatin1String("expired"), Qt::CaseInsensitive)));
        if (out.code == 0)
            out.code = 1;
        return out;
    }
    for (const QJsonValue &entry : object.value(QLatin1String("words_result")).toArray())
        out.lines << entry.toObject().value(QLatin1String("words")).toVariant().toString();
    return out;
}

QString OcrClient::encodedImage(const QImage &image)
{
    return QString::fromLatin1(imageToBase64(image));
}
