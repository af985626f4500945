#pragma once

#include "FakeHttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace KelvarinTest {

// An object-storage service on a FakeHttpServer, path-style addresses ("/bucket/key"): checks
// the header signature and Date of a PUT (403 with the service's XML error on a mismatch),
// keeps the object, and serves presigned GETs (query signature, refused once expired). Query
// values are decoded as forms are, "+" as a blank, so an unencoded "+" fails the signature.
class FakeObjectStorage
{
public:
    FakeObjectStorage(const QString &accessKeyId, const QString &secret, const QString &bucket);

    FakeHttpServer &server() { return m_server; }
    QString endpoint() const { return m_server.baseUrl(); }
    QString bucket() const { return m_bucket; }

    // Stored objects by key (decoded).
    QHash<QString, QByteArray> objects;
    // Whether a PUT without Authorization is stored (for comparisons with unsigned tools).
    bool allowUnsigned = false;
    // Size of every stored object, unsigned ones included.
    QHash<QString, qint64> storedSizes;
    // The next that many signed PUTs are stored but their answers held (server().releaseHeld()),
    // as when the service's answer is late.
    int holdStoredAnswers = 0;

    // Base64 of HMAC-SHA1 (the fake's own computation).
    static QByteArray signature(const QByteArray &secret, const QByteArray &stringToSign);
    // The service's XML error document.
    static QByteArray errorXml(const QByteArray &code, const QByteArray &message,
                               const QByteArray &requestId);

private:
    FakeHttpReply handle(const FakeHttpRequest &request);
    FakeHttpReply error(int status, const QByteArray &code, const QByteArray &message);
    FakeHttpReply put(const FakeHttpRequest &request, const QString &key, const QByteArray &resource);
    FakeHttpReply get(const FakeHttpRequest &request, const QString &key, const QByteArray &resource);

    FakeHttpServer m_server;
    QByteArray m_accessKeyId;
    QByteArray m_secret;
    QString m_bucket;
    int m_requestSerial = 0;
};

} // namespace KelvarinTest
