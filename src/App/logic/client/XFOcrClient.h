#pragma once

#include "orm/client/BaseClient.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>

class EngineConfig;

// Reads the text of an image with iFlytek's general OCR (Chinese and English). The request URL
// is signed with the engine entry's API key and secret (HMAC-SHA256 over host, date and the
// POST request line); the body carries the image as Base64 JPEG. The host is the installation
// setting "XfOcrHost". Every call answers its callback exactly once: the recognised words
// joined without separators, or "" when nothing was found or the request failed (the failure
// is logged).
class XFOcrClient : public BaseClient
{
public:
    using OcrTextCallback = std::function<void(QString text)>;

    static XFOcrClient *instance();

    void xfOcrGeneralBasic(const QImage &image, EngineConfig *engine, const OcrTextCallback &callback);

    // The endpoint with the signed query (host, date, authorization; each value percent-encoded).
    QString buildRequestUrl() const;
    QString buildRequestUrl(const QDateTime &time) const;
    static QString hmacSha256Base64(const QByteArray &key, const QByteArray &message);

    // The service endpoint: the host setting and the service's path.
    static QString endpointUrl();
    // The compact JSON body of a request.
    static QString requestBody(const QString &appId, const QString &imageBase64);
    // What a reply body gives: the joined words ("" when none); *code is the header's code.
    static QString parseResult(const QString &body, int *code = nullptr, QString *message = nullptr);
    // The words of a decoded result document, joined.
    static QString wordsOf(const QByteArray &resultDocument);

    static const char *serviceId() { return "sf8e6aca1"; }

private:
    QString m_apiSecret;
    QString m_apiKey;
    QString m_appId;
};
