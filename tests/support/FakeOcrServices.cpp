#include "FakeOcrServices.h"

#include "FakeAsrScripts.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QSettings>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace KelvarinTest {
namespace FakeOcr {

namespace {

FakeHttpReply jsonReply(const QJsonObject &object, int status = 200)
{
    return FakeHttpReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

} // namespace

FakeHttpReply baiduToken(const QByteArray &token)
{
    return jsonReply({{"access_token", QString::fromLatin1(token)}, {"expires_in", 2592000}});
}

FakeHttpReply baiduTokenError(const QByteArray &error, const QByteArray &description)
{
    return jsonReply(
        {{"error", QString::fromLatin1(error)}, {"error_description", QString::fromLatin1(description)}});
}

FakeHttpReply baiduWords(const QStringList &lines)
{
    QJsonArray words;
    for (const QString &line : lines)
        words.append(QJsonObject{{"words", line}});
    return jsonReply({{"log_id", 1}, {"words_result_num", lines.size()}, {"words_result", words}});
}

FakeHttpReply baiduError(int code, const QByteArray &message)
{
    return jsonReply({{"error_code", code}, {"error_msg", QString::fromLatin1(message)}});
}

QByteArray baiduImageBytes(const FakeHttpRequest &request)
{
    const QUrlQuery form(QString::fromLatin1(request.body));
    return QByteArray::fromBase64(
        form.queryItemValue(QStringLiteral("image"), QUrl::FullyDecoded).toLatin1());
}

FakeHttpReply azureRegions(const QList<AzureRegion> &regions)
{
    QJsonArray regionArray;
    for (const AzureRegion &region : regions) {
        QJsonArray lineArray;
        for (const QStringList &line : region) {
            QJsonArray wordArray;
            for (const QString &word : line) {
                QJsonObject w{{"boundingBox", "0,0,1,1"}};
                if (!word.isNull())
                    w.insert(QStringLiteral("text"), word);
                wordArray.append(w);
            }
            lineArray.append(QJsonObject{{"boundingBox", "0,0,1,1"}, {"words", wordArray}});
        }
        regionArray.append(QJsonObject{{"boundingBox", "0,0,1,1"}, {"lines", lineArray}});
    }
    return jsonReply({{"language", "en"}, {"orientation", "Up"}, {"regions", regionArray}});
}

FakeHttpReply azureReadAccepted(const QByteArray &operationLocation)
{
    FakeHttpReply reply = FakeHttpReply::text(QByteArray(), 202);
    reply.withHeader("Operation-Location", operationLocation);
    return reply;
}

FakeHttpReply azureReadResult(const QByteArray &status, const QStringList &lines)
{
    QJsonArray lineArray;
    for (const QString &line : lines)
        lineArray.append(QJsonObject{{"text", line}});
    QJsonObject object{{"status", QString::fromLatin1(status)}};
    if (status == "succeeded")
        object.insert(
            QStringLiteral("analyzeResult"),
            QJsonObject{{"readResults", QJsonArray{QJsonObject{{"page", 1}, {"lines", lineArray}}}}});
    return jsonReply(object);
}

FakeHttpReply xfResultText(const QByteArray &text)
{
    return jsonReply(
        {{"header", QJsonObject{{"code", 0}, {"message", "success"}, {"sid", "ase000"}}},
         {"payload", QJsonObject{{"result", QJsonObject{{"compress", "raw"},
                                                        {"encoding", "utf8"},
                                                        {"format", "json"},
                                                        {"text", QString::fromLatin1(text.toBase64())}}}}}});
}

FakeHttpReply xfWords(const QStringList &words, int code)
{
    if (code != 0)
        return jsonReply(
            {{"header", QJsonObject{{"code", code}, {"message", "illegal access"}, {"sid", "x"}}}});
    QJsonArray wordArray;
    for (const QString &word : words)
        wordArray.append(QJsonObject{{"content", word}, {"conf", 0.99}});
    const QJsonObject document{
        {"category", "ch_en_public_cloud"},
        {"pages", QJsonArray{QJsonObject{{"lines", QJsonArray{QJsonObject{{"words", wordArray}}}}}}}};
    return xfResultText(QJsonDocument(document).toJson(QJsonDocument::Indented));
}

QString xfSignatureFault(const FakeHttpRequest &request, const QString &apiKey, const QString &apiSecret,
                         QString *origin)
{
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QString host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    const QString date = query.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
    const QByteArray authorization = QByteArray::fromBase64(
        query.queryItemValue(QStringLiteral("authorization"), QUrl::FullyDecoded).toLatin1());
    const QString path = QString::fromLatin1(request.path);
    const QString signed_ = QStringLiteral("host: %1\ndate: %2\n%3 %4 HTTP/1.1")
                                .arg(host, date, QString::fromLatin1(request.method), path);
    if (origin)
        *origin = signed_;

    const QByteArray digest =
        AsrScripts::opensslHmacBase64(QStringLiteral("sha256"), apiSecret.toUtf8(), signed_.toUtf8());
    if (digest.isEmpty())
        return QStringLiteral("openssl failed");
    const QString signature = QString::fromLatin1(digest);
    const QString expected =
        QStringLiteral("api_key=\"%1\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", "
                       "signature=\"%2\"")
            .arg(apiKey, signature);
    if (QString::fromUtf8(authorization) != expected)
        return QStringLiteral("authorization mismatch");
    if (request.header("host") != host.toUtf8())
        return QStringLiteral("host header differs from the signed host");
    return QString();
}

Service serviceOf(const FakeHttpRequest &request)
{
    if (request.path == "/oauth/2.0/token")
        return Service::BaiduToken;
    if (request.path == "/rest/2.0/ocr/v1/general_basic")
        return Service::Baidu;
    if (request.path == "/v1/private/sf8e6aca1")
        return Service::Xf;
    if (request.path == "/vision/v3.2/ocr")
        return Service::Azure;
    return Service::Other;
}

Catalogue installServices(const FakeHttpServer &server)
{
    QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config"));
    {
        QSettings file(AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini"),
                       QSettings::IniFormat);
        file.beginGroup(QStringLiteral("Engines"));
        file.setValue(QStringLiteral("BaiduOcrTokenHost"), server.baseUrl());
        file.setValue(QStringLiteral("BaiduOcrHost"), server.baseUrl());
        file.setValue(QStringLiteral("XfOcrHost"), server.baseUrl());
        file.setValue(QStringLiteral("AzureOcrEndpoint"), QString(server.baseUrl() + QStringLiteral("/")));
        file.setValue(QStringLiteral("AzureOcrKeyA"), QStringLiteral("azure-test-key-a"));
        file.setValue(QStringLiteral("AzureOcrKeyB"), QStringLiteral("azure-test-key-b"));
    }
    Engines *engines = Engines::get();
    engines->addEngine(QStringLiteral("ocrbaidu"), QStringLiteral("test baidu ocr"),
                       QStringLiteral("ocrbaidu"), QStringLiteral("baidu-id"), QStringLiteral("baidu-secret"),
                       Engines::BAIDU_OCR, Engines::OCR);
    engines->addEngine(QStringLiteral("ocrxf"), QStringLiteral("test xf ocr"), QStringLiteral("5f9a2b1c"),
                       QStringLiteral("xf-key"), QStringLiteral("xf-secret"), Engines::XF_OCR, Engines::OCR);
    engines->addEngine(QStringLiteral("ocrazure"), QStringLiteral("test azure ocr"),
                       QStringLiteral("ocrazure"), QStringLiteral("azure-key"),
                       QStringLiteral("azure-secret"), Engines::AZURE_OCR, Engines::OCR);
    Languages *languages = Languages::get();
    languages->addLanguageSetting(QStringLiteral("中英文混合"), QStringLiteral("OCR"), 1,
                                  QStringLiteral("ocrbaidu,BAIDU_OCR"));
    languages->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("OCR"), 1,
                                  QStringLiteral("ocrxf,XF_OCR"));
    languages->addLanguageSetting(QStringLiteral("法语"), QStringLiteral("OCR"), 1,
                                  QStringLiteral("ocrazure,AZURE_OCR"));
    return {QStringLiteral("CHN_ENG"), QStringLiteral("en"), QStringLiteral("fr")};
}

} // namespace FakeOcr
} // namespace KelvarinTest
