#pragma once

#include "orm/client/BaseClient.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Reads the text of an image with Baidu's general text recognition. The first recognition of
// the process obtains an access token (client-credentials grant with the BAIDU_OCR engine
// entry's key and secret); each recognition posts the image as Base64 JPEG. Every call answers
// its callback exactly once, on the thread that handles the replies. The hosts of the two
// endpoints are the installation settings "BaiduOcrTokenHost" and "BaiduOcrHost".
//
// Neither credentials, the token, the image nor the recognised text reach the log.
class OcrClient : public BaseClient
{
public:
    // (lines, message, code): code 0 is a recognition (message empty); otherwise an error.
    using ResultCallback = std::function<void(QStringList lines, const QString &message, int code)>;
    using TokenStep = std::function<void(const QString &message, int code)>;

    struct Job
    {
        QImage image;
        QString language;
        ResultCallback callback;
        OcrClient *client = nullptr;
    };

    // What a token reply gives.
    struct TokenReply
    {
        bool json = false;
        QString token;   // empty unless the reply carried one
        QString message; // the error text, empty on success
        int code = 1;    // 0: a token (possibly empty) was read
    };

    // What a recognition reply gives.
    struct Recognition
    {
        QStringList lines;
        QString message;
        int code = 0;
        bool tokenRejected = false; // the service named the token invalid or expired
    };

    static OcrClient *instance();

    void ocrGeneralBasic(const QImage &image, const QString &language, const ResultCallback &callback);

    void getAccessToken(const TokenStep &next);
    void requestGeneralBasic(const std::shared_ptr<Job> &job, const QString &message, int code);

    static TokenReply parseAccessToken(const QString &reply);
    static Recognition parseGeneralBasic(const QString &reply);

    // The form value of the image: JPEG in Base64 (the request encodes it for the form).
    static QString encodedImage(const QImage &image);

    QString accessToken() const { return m_accessToken; }
    void clearAccessToken() { m_accessToken.clear(); }

    static const QString &tokenFailureText(); // "获取百度接口权限失败"

private:
    QString m_accessToken;
};
