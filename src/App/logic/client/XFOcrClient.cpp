#include "logic/client/XFOcrClient.h"

#include "QsLog.h"
#include "config/EngineDefaults.h"
#include "config/Engines.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/ImageEncoding.h"
#include "util/JsonHelper.h"
#include "util/XFRequestSigner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

XFOcrClient *XFOcrClient::instance()
{
    static XFOcrClient client;
    return &client;
}

QString XFOcrClient::endpointUrl()
{
    const QString origin = EngineDefaults().origin(QStringLiteral("XfOcrHost"));
    if (origin.isEmpty())
        QLOG_WARN() << "XFOcrClient: the host setting XfOcrHost is empty";
    return origin + QStringLiteral("/v1/private/") + QLatin1String(serviceId());
}

QString XFOcrClient::hmacSha256Base64(const QByteArray &key, const QByteArray &message)
{
    return XFRequestSigner::hmacSha256Base64(key, message);
}

QString XFOcrClient::buildRequestUrl() const
{
    return buildRequestUrl(QDateTime::currentDateTimeUtc());
}

QString XFOcrClient::buildRequestUrl(const QDateTime &time) const
{
    const QString endpoint = endpointUrl();
    const QUrl url(endpoint);
    const QString host = url.host(QUrl::FullyDecoded);
    const QString path = url.path(QUrl::FullyDecoded);
    const QString date = XFRequestSigner::httpDate(time);
    const QString origin = XFRequestSigner::signatureOrigin(host, date, QStringLiteral("POST"), path);
    QLOG_DEBUG() << "signature_origin : " << qUtf8Printable(origin);
    const QString signature = hmacSha256Base64(m_apiSecret.toUtf8(), origin.toUtf8());
    const QString authorizationOrigin =
        QStringLiteral("api_key=\"%1\", algorithm=\"%2\", headers=\"%3\", signature=\"%4\"")
            .arg(m_apiKey, QStringLiteral("hmac-sha256"), QStringLiteral("host date request-line"),
                 signature);
    const QString authorization = QString::fromLatin1(authorizationOrigin.toUtf8().toBase64());
    return endpoint + QStringLiteral("?host=") + encoded(host) + QStringLiteral("&date=") + encoded(date) +
           QStringLiteral("&authorization=") + encoded(authorization);
}

QString XFOcrClient::requestBody(const QString &appId, const QString &imageBase64)
{
    const QString id = QLatin1String(serviceId());
    const QJsonObject body{
        {QStringLiteral("header"),
         QJsonObject{{QStringLiteral("app_id"), appId}, {QStringLiteral("status"), 3}}},
        {QStringLiteral("parameter"),
         QJsonObject{{id, QJsonObject{{QStringLiteral("category"), QStringLiteral("ch_en_public_cloud")},
                                      {QStringLiteral("result"),
                                       QJsonObject{{QStringLiteral("compress"), QStringLiteral("raw")},
                                                   {QStringLiteral("encoding"), QStringLiteral("utf8")},
                                                   {QStringLiteral("format"), QStringLiteral("json")}}}}}}},
        {QStringLiteral("payload"),
         QJsonObject{
             {id + QStringLiteral("_data_1"), QJsonObject{{QStringLiteral("encoding"), QStringLiteral("jpg")},
                                                          {QStringLiteral("image"), imageBase64},
                                                          {QStringLiteral("status"), 3}}}}}};
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QString XFOcrClient::wordsOf(const QByteArray &resultDocument)
{
    QString text = QString::fromUtf8(resultDocument);
    text.remove(QLatin1Char(' ')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
    text = text.trimmed();
    const QJsonObject document = JsonHelper::ParseString(text).object();
    QString result;
    const QJsonValue pages = document.value(QLatin1String("pages"));
    if (!pages.isArray())
        return result;
    for (const QJsonValue &page : pages.toArray()) {
        const QJsonValue lines = page.toObject().value(QLatin1String("lines"));
        if (!lines.isArray())
            continue;
        for (const QJsonValue &line : lines.toArray()) {
            const QJsonValue words = line.toObject().value(QLatin1String("words"));
            if (!words.isArray())
                continue;
            for (const QJsonValue &word : words.toArray()) {
                const QJsonObject object = word.toObject();
                if (object.contains(QLatin1String("content")))
                    result += object.value(QLatin1String("content")).toVariant().toString();
            }
        }
    }
    return result;
}

QString XFOcrClient::parseResult(const QString &body, int *code, QString *message)
{
    const QJsonObject reply = JsonHelper::ParseString(body).object();
    const QJsonObject header = reply.value(QLatin1String("header")).toObject();
    const int headerCode = header.value(QLatin1String("code")).toVariant().toInt();
    if (code)
        *code = headerCode;
    if (message)
        *message = header.value(QLatin1String("message")).toVariant().toString();
    if (headerCode != 0)
        return QString();
    const QString encodedText = reply.value(QLatin1String("payload"))
                                    .toObject()
                                    .value(QLatin1String("result"))
                                    .toObject()
                                    .value(QLatin1String("text"))
                                    .toString();
    if (encodedText.isEmpty())
        return QString();
    return wordsOf(QByteArray::fromBase64(encodedText.toLatin1()));
}

void XFOcrClient::xfOcrGeneralBasic(const QImage &image, EngineConfig *engine,
                                    const OcrTextCallback &callback)
{
    auto answer = [callback](const QString &text) {
        if (callback)
            callback(text);
    };
    if (!engine) {
        QLOG_ERROR() << "XFOcrClient::xfOcrGeneralBasic: no engine entry";
        answer(QString());
        return;
    }
    m_apiSecret = engine->appSecret;
    m_apiKey = engine->appKey;
    m_appId = engine->appId;

    const QString host = QUrl(endpointUrl()).host(QUrl::FullyDecoded);
    HttpClient client(buildRequestUrl());
    client.confidential(true);
    client.headers({{QStringLiteral("content-type"), QStringLiteral("application/json")},
                    {QStringLiteral("host"), host},
                    {QStringLiteral("app_id"), m_appId}});
    client.json(requestBody(m_appId, QString::fromLatin1(imageToBase64(image))));
    rawInterceptor(&client)
        ->success([answer](const QString &body) {
            int code = 0;
            QString message;
            const QString text = parseResult(body, &code, &message);
            if (code != 0) {
                QLOG_ERROR() << "XFOcrClient::failed msg" << qUtf8Printable(message) << ", code:" << code;
                answer(QString());
                return;
            }
            QLOG_DEBUG() << "提取的文本结果: " << text.size() << "characters";
            if (text.isEmpty())
                QLOG_ERROR() << qUtf8Printable(QStringLiteral("未从JSON中找到有效的识别结果"));
            answer(text);
        })
        ->fail([answer](const QString &text, int code) {
            QLOG_ERROR() << "XFOcrClient::xfOcrGeneralBasic error:" << text.size() << "characters"
                         << ", code:" << code;
            answer(QString());
        });
    client.post();
}
