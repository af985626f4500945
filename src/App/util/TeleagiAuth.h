#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

// The "teleai-cloud-auth-v1" Authorization value of the telecom AI cloud: a canonical form of the
// request (method, path, query, signed headers) is signed with HMAC-SHA256 under a key derived
// from the application key and a credential prefix that carries the time. One process-wide
// instance serves the recognisers and the translation client.
//
// The request fields are shared: use authorizeAsr / authorizeChat, which set the request and sign
// it as one locked step, from any thread. The setters and generateAuthorization lock each call
// alone. Nothing here logs; the value holds the app id, never the key.
class TeleagiAuth : public QObject
{
    Q_OBJECT
public:
    using Map = QMap<QString, QString>; // ordered by UTF-16 code units

    static TeleagiAuth *instance();

    void setAsrRequest(const QString &appId, const QString &appKey, const QString &path);
    void setChatRequest(const QString &appId, const QString &appKey);
    QString generateAuthorization();

    // Setter and generation under one lock.
    QString authorizeAsr(const QString &appId, const QString &appKey, const QString &path);
    QString authorizeChat(const QString &appId, const QString &appKey);

    // Whole seconds since the epoch (tests inject a clock); nullptr restores the system clock.
    void setClock(std::function<qint64()> unixSeconds);

    static QString calculateSignature(QString credentialPrefix, QString appKey, QString method, QString path,
                                      Map query, Map headers, QString signedHeaders);
    static QString canonicalRequest(QString method, QString path, Map query, Map headers,
                                    QString signedHeaders);
    static QString canonicalQueryString(Map query);
    static QString canonicalHeaders(Map headers, QString signedHeaders);
    // 64 lower-case hex characters of HMAC-SHA256 over the message's UTF-8, keyed with the key's UTF-8.
    static QString hmacSha256Hex(QString message, QString key);

private:
    TeleagiAuth() = default;
    QString generateLocked() const;

    mutable QMutex m_mutex;
    QString m_appId;
    QString m_appKey;
    QString m_method;
    QString m_path;
    std::function<qint64()> m_unixSeconds;
};
