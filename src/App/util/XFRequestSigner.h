#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The HMAC-SHA256 request signature of the iFlytek open platform, shared by its dictation
// recognisers, AIUI v2, OCR and machine translation: the lines "host: …", "date: …",
// "GET|POST <path> HTTP/1.1" and optionally "digest: …" are signed with the API secret, and the
// signature travels in an authorisation text with the API key.
//
// Every query value is percent-encoded (Base64 holds "+", "/" and "="); the signature covers the
// raw texts. Nothing here logs.
class XFRequestSigner
{
public:
    enum QueryOrder
    {
        AuthorizationHostDate, // authorization, host, date
        HostDateAuthorization  // host, date, authorization
    };

    // Base64 of HMAC-SHA256(key, message).
    static QString hmacSha256Base64(const QByteArray &key, const QByteArray &message);
    // "Tue, 01 Dec 2026 08:05:09 GMT": English names whatever the locale.
    static QString httpDate(const QDateTime &time);
    // The text that is signed (lines joined by "\n", none at the end); with a digest a fourth
    // line "digest: <digest>" follows.
    static QString signatureOrigin(const QString &host, const QString &date, const QString &method,
                                   const QString &path, const QString &digest = QString());
    // api_key="…", algorithm="hmac-sha256", headers="host date request-line[ digest]",
    // signature="…" (the Authorization header of an HTTP request).
    static QString authorizationText(const QString &apiKey, const QString &apiSecret, const QString &host,
                                     const QString &date, const QString &method, const QString &path,
                                     const QString &digest = QString());
    // Base64 of authorizationText (the authorization query value of a WebSocket request).
    static QString authorization(const QString &apiKey, const QString &apiSecret, const QString &host,
                                 const QString &date, const QString &method, const QString &path,
                                 const QString &digest = QString());
    // The URL with the signed query for a WebSocket GET; host and path come from the URL.
    static QString signedUrl(const QString &url, const QString &apiKey, const QString &apiSecret,
                             const QDateTime &time, QueryOrder order);
    // The URL without query and fragment, for log lines.
    static QString urlForLog(const QString &url);
};
