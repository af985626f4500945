#include "logic/client/AzureOcrClient.h"

#include "QsLog.h"
#include "config/EngineDefaults.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "orm/http/ThreadNetworkManager.h"
#include "util/StatUtil.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

namespace {

const QString kImageNull = QStringLiteral("Image is null");
const QString kFileMissing = QStringLiteral("File doesn't exist");

void answer(const OcrResultCallback &callback, const QStringList &texts, const QString &error, int code)
{
    if (callback)
        callback(texts, error, code);
}

// The failure report of a reply: codes and status, never the body.
void logFailure(const char *first, QNetworkReply *reply)
{
    QLOG_DEBUG() << first;
    QLOG_DEBUG() << "Error occurred:";
    QLOG_DEBUG() << "Error Code:" << int(reply->error());
    QLOG_DEBUG() << "Error String:" << HttpRedaction::message(reply->errorString());
    QLOG_DEBUG() << "HTTP Status Code:" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QLOG_DEBUG() << "HTTP Status Text:"
                 << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
}

QNetworkRequest azureRequest(const QUrl &url, const QString &key)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setRawHeader("Ocp-Apim-Subscription-Key", key.toUtf8());
    request.setTransferTimeout(HttpClient::defaultTimeout());
    return request;
}

// Waits for the reply in a nested loop; the transfer time-out of the request bounds the wait.
void waitFor(QNetworkReply *reply)
{
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

AzureOcrClient::AzureOcrClient() = default;

AzureOcrClient *AzureOcrClient::instance()
{
    static AzureOcrClient client;
    return &client;
}

QString AzureOcrClient::endpointSetting()
{
    QString endpoint = EngineDefaults().value(QStringLiteral("AzureOcrEndpoint"));
    if (endpoint.isEmpty())
        QLOG_WARN() << "AzureOcrClient: the setting AzureOcrEndpoint is empty";
    else if (!endpoint.endsWith(QLatin1Char('/')))
        endpoint += QLatin1Char('/');
    return endpoint;
}

QString AzureOcrClient::keyA()
{
    return EngineDefaults().value(QStringLiteral("AzureOcrKeyA"));
}

QString AzureOcrClient::keyB()
{
    return EngineDefaults().value(QStringLiteral("AzureOcrKeyB"));
}

QByteArray AzureOcrClient::imageToPngData(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", -1);
    return data;
}

bool AzureOcrClient::parseWords(const QByteArray &body, QStringList *words, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return false;
    }
    const QJsonObject object = doc.object();
    for (const QJsonValue &region : object.value(QLatin1String("regions")).toArray())
        for (const QJsonValue &line : region.toObject().value(QLatin1String("lines")).toArray())
            for (const QJsonValue &word : line.toObject().value(QLatin1String("words")).toArray())
                words->append(word.toObject().value(QLatin1String("text")).toString());
    return true;
}

QString AzureOcrClient::parseReadResult(const QByteArray &body, QString *status)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString state = object.value(QLatin1String("status")).toString();
    if (status)
        *status = state;
    if (state != QLatin1String("succeeded"))
        return QString();
    QString text;
    const QJsonArray pages =
        object.value(QLatin1String("analyzeResult")).toObject().value(QLatin1String("readResults")).toArray();
    for (const QJsonValue &page : pages)
        for (const QJsonValue &line : page.toObject().value(QLatin1String("lines")).toArray())
            text += line.toObject().value(QLatin1String("text")).toString() + QLatin1Char('\n');
    return text;
}

void AzureOcrClient::sendUsageEvent()
{
    StatUtil::sendUsageEvent(QStringLiteral("ocr"), QStringLiteral("azure_ocr"), 1, QStringLiteral("number"),
                             QString(), QStringLiteral("OCR"), nullptr, nullptr);
}

bool AzureOcrClient::loadFile(const QString &filePath, QImage *image, const OcrResultCallback &callback)
{
    if (!QFileInfo(filePath).exists()) {
        // Error-level lines also become statistics error events.
        QLOG_ERROR() << qUtf8Printable(kFileMissing);
        answer(callback, QStringList(), kFileMissing, -1);
        return false;
    }
    *image = QImage(filePath);
    return true;
}

void AzureOcrClient::azureOcrGeneralBasic(const QImage &image, const QString &language,
                                          const OcrResultCallback &callback)
{
    if (image.isNull()) {
        answer(callback, QStringList(), kImageNull, -1);
        return;
    }
    const QByteArray png = imageToPngData(image);
    m_subscriptionKey = keyA();
    m_endpoint = endpointSetting();

    QUrl url(m_endpoint + QStringLiteral("vision/v3.2/ocr"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("language"), language);
    query.addQueryItem(QStringLiteral("detectOrientation"), QStringLiteral("true"));
    url.setQuery(query);
    QLOG_DEBUG() << "AzureOcrClient::azureOcrGeneralBasic,language=" << language;

    QNetworkReply *reply = ThreadNetworkManager::current()->post(azureRequest(url, m_subscriptionKey), png);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, callback]() {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            logFailure("AzureOcrClient::azureOcrGeneralBasic Error.", reply);
            answer(callback, QStringList(), reply->errorString(), int(reply->error()));
            return;
        }
        const QByteArray body = reply->readAll();
        QLOG_DEBUG() << "azureOcrGeneralBasic  NoError"
                     << " reply:" << body.size() << "bytes";
        QStringList words;
        QString error;
        if (!parseWords(body, &words, &error)) {
            QLOG_DEBUG() << "azureOcrGeneralBasic  jsonError.error:" << error;
            answer(callback, QStringList(), error, -1);
            return;
        }
        QLOG_DEBUG() << "azureOcrGeneralBasic OCR Result==:" << words.size() << "words";
        sendUsageEvent();
        answer(callback, words, QString(), 0);
    });
}

void AzureOcrClient::azureOcrGeneralBasic(const QString &filePath, const QString &language,
                                          const OcrResultCallback &callback)
{
    QImage image;
    if (loadFile(filePath, &image, callback))
        azureOcrGeneralBasic(image, language, callback);
}

void AzureOcrClient::azureOcrGeneralBasic_httpclient(const QImage &image, const QString &language,
                                                     const OcrResultCallback &callback)
{
    if (image.isNull()) {
        answer(callback, QStringList(), kImageNull, -1);
        return;
    }
    const QByteArray png = imageToPngData(image);
    QLOG_DEBUG() << "AzureOcrClient::azureOcrGeneralBasic_httpclient,language=" << language;
    HttpClient client(endpointSetting() + QStringLiteral("vision/v3.2/ocr"));
    client.confidential(true);
    client.param(QStringLiteral("language"), language)
        .param(QStringLiteral("detectOrientation"), QStringLiteral("true"))
        .header(QStringLiteral("Ocp-Apim-Subscription-Key"), keyA());
    rawInterceptor(&client)
        ->success([this, callback](const QString &body) {
            QLOG_DEBUG() << "azureOcrGeneralBasic_httpclient NoError"
                         << " response:" << body.size() << "characters";
            QStringList words;
            QString error;
            if (!parseWords(body.toUtf8(), &words, &error)) {
                QLOG_DEBUG() << "azureOcrGeneralBasic_httpclient jsonError.error:" << error;
                answer(callback, QStringList(), error, -1);
                return;
            }
            QLOG_DEBUG() << "azureOcrGeneralBasic_httpclient OCR Result==:" << words.size() << "words";
            sendUsageEvent();
            answer(callback, words, QString(), 0);
        })
        ->fail([callback](const QString &text, int code) {
            QLOG_DEBUG() << "Error:" << text.size() << "characters"
                         << ", code:" << code;
            answer(callback, QStringList(),
                   text.isEmpty() ? QStringLiteral("Azure OCR request failed") : text, code != 0 ? code : -1);
        });
    client.postData(png);
}

void AzureOcrClient::azureOcrGeneralBasic_httpclient(const QString &filePath, const QString &language,
                                                     const OcrResultCallback &callback)
{
    QImage image;
    if (loadFile(filePath, &image, callback))
        azureOcrGeneralBasic_httpclient(image, language, callback);
}

void AzureOcrClient::azureOcrRead(const QImage &image, const QString &language,
                                  const OcrResultCallback &callback)
{
    if (image.isNull()) {
        answer(callback, QStringList(), kImageNull, -1);
        return;
    }
    const QByteArray png = imageToPngData(image);
    m_subscriptionKey = keyA();
    m_endpoint = endpointSetting();
    const QString location = performOcr(png, language);
    if (location.isEmpty()) {
        answer(callback, QStringList(), QStringLiteral("Failed to initiate OCR request."), -1);
        return;
    }
    const QString text = getOperationResult(location);
    if (text.isEmpty()) {
        answer(callback, QStringList(), QStringLiteral("Failed to get OCR result."), -1);
        return;
    }
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QLOG_DEBUG() << "azureOcrGeneralBasic OCR Result==:" << lines.size() << "lines";
    sendUsageEvent();
    answer(callback, lines, QString(), 0);
}

void AzureOcrClient::azureOcrRead(const QString &filePath, const QString &language,
                                  const OcrResultCallback &callback)
{
    QImage image;
    if (loadFile(filePath, &image, callback))
        azureOcrRead(image, language, callback);
}

QString AzureOcrClient::performOcr(const QByteArray &imageData, const QString &language)
{
    QUrl url(m_endpoint + QStringLiteral("vision/v3.2/read/analyze"));
    QLOG_DEBUG() << "AzureOcrClient::performOcr,uriBase " << url.toString(QUrl::RemoveQuery);
    QLOG_DEBUG() << "AzureOcrClient::performOcr,language=" << language;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("language"), language);
    url.setQuery(query);
    QPointer<QNetworkReply> reply =
        ThreadNetworkManager::current()->post(azureRequest(url, m_subscriptionKey), imageData);
    waitFor(reply);
    if (!reply)
        return QString();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        logFailure("AzureOcrClient::performOcr Error.", reply);
        return QString();
    }
    QLOG_DEBUG() << "AzureOcrClient::performOcr Operation-Location ok";
    return QString::fromUtf8(reply->rawHeader("Operation-Location"));
}

QString AzureOcrClient::getOperationResult(const QString &operationLocation)
{
    QNetworkRequest request{QUrl(operationLocation)};
    request.setRawHeader("Ocp-Apim-Subscription-Key", m_subscriptionKey.toUtf8());
    request.setTransferTimeout(HttpClient::defaultTimeout());
    QPointer<QNetworkReply> reply = ThreadNetworkManager::current()->get(request);
    waitFor(reply);
    if (!reply)
        return QString();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_DEBUG() << "Error:" << HttpRedaction::error(reply);
        return QString();
    }
    const QByteArray body = reply->readAll();
    QString status;
    const QString text = parseReadResult(body, &status);
    QLOG_DEBUG() << "AzureOcrClient::getOperationResult" << body.size() << "bytes";
    if (status == QLatin1String("succeeded"))
        QLOG_DEBUG() << "AzureOcrClient::getOperationResult succeeded";
    else if (status == QLatin1String("failed"))
        QLOG_DEBUG() << "AzureOcrClient::getOperationResult failed";
    else
        QLOG_DEBUG() << "AzureOcrClient::getOperationResult "
                     << " Status : " << status;
    return text;
}

void AzureOcrClient::azureOcrGeneralBasic_httpclient2(const QImage &image, const QString &language,
                                                      const OcrResultCallback &callback)
{
    if (image.isNull()) {
        answer(callback, QStringList(), kImageNull, -1);
        return;
    }
    const QByteArray png = imageToPngData(image);
    QLOG_DEBUG() << "AzureOcrClient::azureOcrGeneralBasic_httpclient2, language=" << language;
    HttpClient client(endpointSetting() + QStringLiteral("vision/v3.2/read/analyze"));
    client.confidential(true);
    client.header(QStringLiteral("Ocp-Apim-Subscription-Key"), keyB());
    rawInterceptor(&client)
        ->successWithHeaders([](const QMap<QString, QString> &headers, const QString &body) {
            for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
                if (it.key().compare(QLatin1String("Operation-Location"), Qt::CaseInsensitive) == 0)
                    QLOG_DEBUG() << "Operation-Location:" << it.value();
            }
            QLOG_DEBUG() << "azureOcrGeneralBasic_httpclient Get Response" << body.size() << "characters";
        })
        ->fail([callback](const QString &text, int code) {
            QLOG_DEBUG() << "Error:" << text.size() << "characters"
                         << ", code:" << code;
            answer(callback, QStringList(),
                   text.isEmpty() ? QStringLiteral("Azure OCR request failed") : text, code != 0 ? code : -1);
        });
    client.postData(png);
}
