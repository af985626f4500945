#include "SpeechProtocol.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>
#include <QtEndian>

namespace SpeechProtocol {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray headerLines(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray text;
    for (const auto &header : headers)
        text += header.first + ": " + header.second + "\r\n";
    return text;
}

void appendLe(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
}

} // namespace

QUrl serviceUrl(const QString &region, const QString &language, QString *error)
{
    QUrl url;
    const bool tls = region.startsWith(QLatin1String("wss://"), Qt::CaseInsensitive);
    const bool plain = region.startsWith(QLatin1String("ws://"), Qt::CaseInsensitive);
    if (tls || plain) {
        url = QUrl(region, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
            if (error)
                *error = QStringLiteral("the endpoint is not a valid URL");
            return QUrl();
        }
        if (plain && !isLoopbackHost(url.host())) {
            if (error)
                *error = QStringLiteral("an endpoint without TLS must be on this computer");
            return QUrl();
        }
    } else {
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]{1,64}$"));
        if (!name.match(region).hasMatch()) {
            if (error)
                *error = QStringLiteral("the region is not a region name");
            return QUrl();
        }
        url = QUrl(QStringLiteral("wss://%1.stt.speech.microsoft.com/speech/recognition/conversation/"
                                  "cognitiveservices/v1")
                       .arg(region.toLower()));
    }
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("language"));
    query.addQueryItem(QStringLiteral("language"), language);
    url.setQuery(query);
    return url;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString timestamp(const QDateTime &utc)
{
    return utc.toUTC().toString(Qt::ISODateWithMs);
}

QByteArray wavHeader()
{
    QByteArray header;
    header.reserve(44);
    header += "RIFF";
    appendLe(header, 0, 4); // stream of unknown length
    header += "WAVEfmt ";
    appendLe(header, 16, 4);
    appendLe(header, 1, 2); // PCM
    appendLe(header, 1, 2); // mono
    appendLe(header, 16000, 4);
    appendLe(header, 16000 * 2, 4);
    appendLe(header, 2, 2);
    appendLe(header, 16, 2);
    header += "data";
    appendLe(header, 0, 4);
    return header;
}

QByteArray configMessage(const QString &timestamp)
{
    const QJsonObject source{{QStringLiteral("bitspersample"), 16},
                             {QStringLiteral("channelcount"), 1},
                             {QStringLiteral("connectivity"), QStringLiteral("Unknown")},
                             {QStringLiteral("manufacturer"), QStringLiteral("Orvane")},
                             {QStringLiteral("model"), QStringLiteral("Orvane")},
                             {QStringLiteral("samplerate"), 16000},
                             {QStringLiteral("type"), QStringLiteral("Microphones")}};
    const QJsonObject context{
        {QStringLiteral("system"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Orvane")},
                                               {QStringLiteral("version"), QStringLiteral("1.0.0")},
                                               {QStringLiteral("build"), QStringLiteral("Linux")},
                                               {QStringLiteral("lang"), QStringLiteral("C++")}}},
        {QStringLiteral("os"), QJsonObject{{QStringLiteral("platform"), QStringLiteral("Linux")},
                                           {QStringLiteral("name"), QStringLiteral("Linux")},
                                           {QStringLiteral("version"), QStringLiteral("")}}},
        {QStringLiteral("audio"), QJsonObject{{QStringLiteral("source"), source}}}};
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("context"), context}}).toJson(QJsonDocument::Compact);
    return headerLines({{"Path", "speech.config"},
                        {"X-Timestamp", timestamp.toLatin1()},
                        {"Content-Type", "application/json; charset=utf-8"}}) +
           "\r\n" + body;
}

QByteArray audioMessage(const QString &requestId, const QString &timestamp, const QByteArray &body)
{
    const QByteArray header = headerLines({{"Path", "audio"},
                                           {"X-RequestId", requestId.toLatin1()},
                                           {"X-Timestamp", timestamp.toLatin1()},
                                           {"Content-Type", "audio/x-wav"}});
    QByteArray message(2, '\0');
    qToBigEndian<quint16>(quint16(header.size()), message.data());
    return message + header + body;
}

ServiceMessage parseServiceMessage(const QByteArray &message)
{
    ServiceMessage parsed;
    int bodyStart = -1;
    int headerEnd = message.indexOf("\r\n\r\n");
    if (headerEnd >= 0) {
        bodyStart = headerEnd + 4;
    } else {
        headerEnd = message.indexOf("\n\n");
        if (headerEnd >= 0)
            bodyStart = headerEnd + 2;
    }
    if (headerEnd < 0)
        return parsed;
    const QList<QByteArray> lines = message.left(headerEnd).split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return parsed;
        parsed.headers.insert(QString::fromLatin1(line.left(colon).trimmed()).toLower(),
                              QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    parsed.path = parsed.headers.value(QStringLiteral("path"));
    parsed.body = message.mid(bodyStart);
    parsed.valid = true;
    return parsed;
}

QString resultText(const ServiceMessage &message)
{
    if (!message.valid)
        return QString();
    const QJsonObject body = QJsonDocument::fromJson(message.body).object();
    QString text;
    int type = -1;
    if (message.path.compare(QLatin1String("speech.hypothesis"), Qt::CaseInsensitive) == 0) {
        text = body.value(QLatin1String("Text")).toString();
        type = 0;
    } else if (message.path.compare(QLatin1String("speech.phrase"), Qt::CaseInsensitive) == 0 &&
               body.value(QLatin1String("RecognitionStatus")).toString() == QLatin1String("Success")) {
        text = body.value(QLatin1String("DisplayText")).toString();
        type = 1;
    }
    if (type < 0)
        return QString();
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("recognizeText"), text}, {QStringLiteral("type"), type}})
            .toJson(QJsonDocument::Compact));
}

} // namespace SpeechProtocol
