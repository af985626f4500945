#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Puts objects into an object-storage bucket and signs links to them, speaking the storage
// service's REST API (header signature on PUT, query signature on presigned GET). Both calls
// block the caller; the transfer runs on a thread of its own with its own event loop.
class OssCloudHelper
{
public:
    // The deployment's settings, read from "config/object_storage.ini" below the data folder,
    // group "ObjectStorage". The secret is never written to the log.
    struct Settings
    {
        QString endpoint;        // "Endpoint": "https://" and the region host
        QString accessKeyId;     // "AccessKeyId"
        QString accessKeySecret; // "AccessKeySecret"
        QString bucket;          // "Bucket"
        QString baseUrl;         // "BaseUrl": public base of returned links
        int timeoutMs = 120000;  // "TimeoutMs": limit of an upload's time without progress

        static QString filePath();
        // The installation's settings; empty values when the file is absent.
        static Settings load();
        static Settings load(const QString &path);
    };

    // An error reply of the service.
    struct Error
    {
        QString code;
        QString message;
        QString requestId;
        // Reads the XML error document; false when the text is not one.
        bool parse(const QByteArray &xml);
    };

    // Stores data under key and returns its link (base URL, "/", key with each path segment
    // percent-encoded), or an empty text on failure. A PUT that timed out is sent once more.
    static QString uploadData(const QString &key, const QByteArray &data);
    static QString uploadData(const QString &key, const QByteArray &data, const Settings &settings);
    // Stores the audio file under its file name: the link, or "" (each failure logged as an error
    // event).
    static QString uploadFile(const QString &path);
    // Stores the file's bytes under key as uploadData does, read from the file as they are sent
    // (the digest in a first pass, each attempt from the file's start): the memory used does not
    // grow with the file.
    static QString uploadFile(const QString &key, const QString &path);
    static QString uploadFile(const QString &key, const QString &path, const Settings &settings);

    // A GET link to the object valid until expiry (seconds since the epoch); empty when the
    // settings cannot sign one.
    static QString presignedUrl(const QString &key, qint64 expiry);
    static QString presignedUrl(const QString &key, qint64 expiry, const Settings &settings);

    // Base64 of HMAC-SHA1 over the text with the secret.
    static QByteArray sign(const QByteArray &secret, const QByteArray &stringToSign);
    // The request Date: "Thu, 17 Dec 2026 02:49:51 GMT", English whatever the locale.
    static QString httpDate(const QDateTime &time);
    // The object's address: bucket as a sub-domain of the endpoint's host, or path style
    // ("/bucket/key") for an IP address or "localhost". Empty for an unusable endpoint.
    static QString objectUrl(const QString &endpoint, const QString &bucket, const QString &key);
    // The key with each "/"-separated segment percent-encoded.
    static QString encodedKey(const QString &key);
    // Why the endpoint may not be used (empty when it may): https, or http to loopback only.
    static QString endpointProblem(const QString &endpoint);
};
