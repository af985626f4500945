#pragma once

#include "orm/client/BaseClient.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

// (texts, error, code): code 0 is a recognition (error empty, texts possibly empty); -1 a local
// or parse failure; otherwise the QNetworkReply::NetworkError of a failed request.
using OcrResultCallback = std::function<void(QStringList texts, const QString &error, int code)>;

// Reads the text of an image with the Azure Computer Vision service: the synchronous v3.2 OCR
// (directly or through HttpClient) and the asynchronous Read API. The endpoint and the two
// subscription keys are the installation settings "AzureOcrEndpoint", "AzureOcrKeyA" and
// "AzureOcrKeyB". Requests use the thread's shared network manager and the HTTP time-out; the
// blocking Read steps wait at most that long for each reply.
//
// Neither a key, the image nor the recognised text reach the log.
class AzureOcrClient : public BaseClient
{
public:
    AzureOcrClient();

    static AzureOcrClient *instance();

    void azureOcrGeneralBasic(const QImage &image, const QString &language,
                              const OcrResultCallback &callback);
    void azureOcrGeneralBasic(const QString &filePath, const QString &language,
                              const OcrResultCallback &callback);
    void azureOcrGeneralBasic_httpclient(const QImage &image, const QString &language,
                                         const OcrResultCallback &callback);
    void azureOcrGeneralBasic_httpclient(const QString &filePath, const QString &language,
                                         const OcrResultCallback &callback);
    // Blocks until the result has been fetched; the callback runs before it returns.
    void azureOcrRead(const QImage &image, const QString &language, const OcrResultCallback &callback);
    void azureOcrRead(const QString &filePath, const QString &language, const OcrResultCallback &callback);
    // Submits to the Read API with key B; the callback hears of failures only.
    void azureOcrGeneralBasic_httpclient2(const QImage &image, const QString &language,
                                          const OcrResultCallback &callback);

    // The "Operation-Location" of a Read submit, or "".
    QString performOcr(const QByteArray &imageData, const QString &language);
    // The lines of a finished Read operation, each followed by "\n"; "" otherwise. One GET.
    QString getOperationResult(const QString &operationLocation);

    static QByteArray imageToPngData(const QImage &image);

    // The words of a v3.2 OCR reply in document order; false with *error for a body that is not
    // JSON.
    static bool parseWords(const QByteArray &body, QStringList *words, QString *error);
    // The lines of a Read result ("\n" after each) when *status is "succeeded", else "".
    static QString parseReadResult(const QByteArray &body, QString *status);

    static QString endpointSetting(); // ends in "/"
    static QString keyA();
    static QString keyB();

private:
    bool loadFile(const QString &filePath, QImage *image, const OcrResultCallback &callback);
    void sendUsageEvent();

    QString m_subscriptionKey;
    QString m_endpoint;
};
