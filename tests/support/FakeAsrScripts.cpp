#include "FakeAsrScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

namespace KelvarinTest {
namespace AsrScripts {

namespace {

QString item(const QUrl &target, const QString &key)
{
    return QUrlQuery(target).queryItemValue(key, QUrl::FullyDecoded);
}

QStringList keys(const QUrl &target)
{
    QStringList list;
    for (const auto &pair : QUrlQuery(target).queryItems())
        list << pair.first;
    return list;
}

QJsonArray wordList(const QString &text)
{
    // One "ws" entry per character, one candidate each.
    QJsonArray ws;
    for (const QChar c : text)
        ws.append(
            QJsonObject{{QStringLiteral("cw"), QJsonArray{QJsonObject{{QStringLiteral("w"), QString(c)}}}}});
    return ws;
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray openssl(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning() << "openssl failed:" << process.readAllStandardError();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

QByteArray opensslHex(const QString &algorithm, const QByteArray &input)
{
    const QByteArray out = openssl({QStringLiteral("dgst"), QLatin1Char('-') + algorithm}, input).trimmed();
    return out.mid(out.lastIndexOf(' ') + 1);
}

QByteArray opensslHmacBase64(const QString &algorithm, const QByteArray &key, const QByteArray &input)
{
    return openssl({QStringLiteral("dgst"), QLatin1Char('-') + algorithm, QStringLiteral("-hmac"),
                    QString::fromUtf8(key), QStringLiteral("-binary")},
                   input)
        .toBase64();
}

void aiui(FakeWsServer &server, const QString &appId, const QString &appKey)
{
    server.setHandshakeCheck([appId, appKey](const QUrl &target, const QMap<QByteArray, QByteArray> &) {
        const QStringList order{QStringLiteral("appid"), QStringLiteral("checksum"),
                                QStringLiteral("curtime"), QStringLiteral("param"),
                                QStringLiteral("signtype")};
        if (keys(target) != order || item(target, QStringLiteral("appid")) != appId ||
            item(target, QStringLiteral("signtype")) != QLatin1String("sha256"))
            return 401;
        const QByteArray expected =
            opensslHex(QStringLiteral("sha256"), (appKey + item(target, QStringLiteral("curtime")) +
                                                  item(target, QStringLiteral("param")))
                                                     .toUtf8());
        return item(target, QStringLiteral("checksum")).toLatin1() == expected && !expected.isEmpty() ? 0
                                                                                                      : 401;
    });
}

QByteArray aiuiResult(const QString &text, const QString &pgs, bool ls, bool finished)
{
    QJsonObject textObject{{QStringLiteral("ws"), wordList(text)}, {QStringLiteral("ls"), ls}};
    if (!pgs.isEmpty())
        textObject.insert(QStringLiteral("pgs"), pgs);
    return compact({{QStringLiteral("code"), QStringLiteral("0")},
                    {QStringLiteral("action"), QStringLiteral("result")},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("is_finish"), finished},
                                                         {QStringLiteral("is_last"), finished},
                                                         {QStringLiteral("text"), textObject}}}});
}

QByteArray aiuiMessage(const QByteArray &code, const QString &action)
{
    return compact({{QStringLiteral("code"), QString::fromLatin1(code)},
                    {QStringLiteral("action"), action},
                    {QStringLiteral("data"), QJsonObject()}});
}

void xflong(FakeWsServer &server, const QString &appId, const QString &appKey)
{
    server.setHandshakeCheck([appId, appKey](const QUrl &target, const QMap<QByteArray, QByteArray> &) {
        const QStringList order{QStringLiteral("appid"), QStringLiteral("ts"), QStringLiteral("signa"),
                                QStringLiteral("lang"), QStringLiteral("punc")};
        if (keys(target) != order || item(target, QStringLiteral("appid")) != appId)
            return 401;
        const QByteArray md =
            opensslHex(QStringLiteral("md5"), (appId + item(target, QStringLiteral("ts"))).toLatin1());
        const QByteArray signa = opensslHmacBase64(QStringLiteral("sha1"), appKey.toUtf8(), md);
        return item(target, QStringLiteral("signa")).toLatin1() == signa && signa.size() == 28 ? 0 : 401;
    });
}

QByteArray xflongResult(const QString &text, int type)
{
    const QJsonObject data{
        {QStringLiteral("cn"),
         QJsonObject{{QStringLiteral("st"),
                      QJsonObject{{QStringLiteral("type"), QString::number(type)},
                                  {QStringLiteral("rt"),
                                   QJsonArray{QJsonObject{{QStringLiteral("ws"), wordList(text)}}}}}}}}};
    return compact({{QStringLiteral("code"), QStringLiteral("0")},
                    {QStringLiteral("action"), QStringLiteral("result")},
                    {QStringLiteral("data"), QString::fromUtf8(compact(data))}});
}

QByteArray xflongMessage(const QByteArray &code, const QString &action)
{
    return compact({{QStringLiteral("code"), QString::fromLatin1(code)},
                    {QStringLiteral("action"), action},
                    {QStringLiteral("data"), QString()}});
}

void dictation(FakeWsServer &server, const QString &apiKey, const QString &apiSecret)
{
    server.setHandshakeCheck([apiKey, apiSecret](const QUrl &target, const QMap<QByteArray, QByteArray> &) {
        const QString host = item(target, QStringLiteral("host"));
        const QString date = item(target, QStringLiteral("date"));
        if (host != QLatin1String("127.0.0.1") || !date.endsWith(QLatin1String(" GMT")))
            return 401;
        const QByteArray origin =
            QStringLiteral("host: %1\ndate: %2\nGET %3 HTTP/1.1").arg(host, date, target.path()).toUtf8();
        const QByteArray signature = opensslHmacBase64(QStringLiteral("sha256"), apiSecret.toUtf8(), origin);
        const QByteArray expected =
            QStringLiteral("api_key=\"%1\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", "
                           "signature=\"%2\"")
                .arg(apiKey, QString::fromLatin1(signature))
                .toUtf8();
        const QByteArray got =
            QByteArray::fromBase64(item(target, QStringLiteral("authorization")).toLatin1());
        return got == expected && !signature.isEmpty() ? 0 : 401;
    });
}

QByteArray dictationResult(const QString &text, const QString &pgs, bool ls)
{
    QJsonObject result{{QStringLiteral("ws"), wordList(text)}, {QStringLiteral("ls"), ls}};
    if (!pgs.isEmpty())
        result.insert(QStringLiteral("pgs"), pgs);
    return compact({{QStringLiteral("code"), 0},
                    {QStringLiteral("message"), QStringLiteral("success")},
                    {QStringLiteral("sid"), QStringLiteral("iat000001")},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), ls ? 2 : 1},
                                                         {QStringLiteral("result"), result}}}});
}

QByteArray dictationError(int code)
{
    return compact({{QStringLiteral("code"), code},
                    {QStringLiteral("message"), QStringLiteral("failed")},
                    {QStringLiteral("sid"), QStringLiteral("iat000002")}});
}

void telecom(FakeWsServer &server, const QString &appKey, const QString &appSecret, bool answerStart)
{
    server.setHandshakeCheck([appKey, appSecret](const QUrl &target, const QMap<QByteArray, QByteArray> &) {
        const QStringList order{QStringLiteral("apiKey"), QStringLiteral("appSign"),
                                QStringLiteral("traceId"), QStringLiteral("timestamp")};
        const QString traceId = item(target, QStringLiteral("traceId"));
        static const QRegularExpression uuid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        if (keys(target) != order || item(target, QStringLiteral("apiKey")) != appKey ||
            !uuid.match(traceId).hasMatch())
            return 401;
        const QByteArray expected =
            opensslHex(QStringLiteral("sha256"),
                       QStringLiteral("%1-%2-%3-%4")
                           .arg(appKey, appSecret, traceId, item(target, QStringLiteral("timestamp")))
                           .toUtf8());
        return item(target, QStringLiteral("appSign")).toLatin1() == expected && expected.size() == 64 ? 0
                                                                                                       : 401;
    });
    server.setGreeting({FakeWsReply::text(telecomMessage(200))});
    if (answerStart)
        server.setStandingReply({FakeWsReply::text(telecomMessage(10000))}, isTelecomStart);
}

void telecomNew(FakeWsServer &server, const QString &appId, const QString &appKey)
{
    server.setHandshakeCheck([appId, appKey](const QUrl &target,
                                             const QMap<QByteArray, QByteArray> &headers) {
        auto header = [&headers](const QByteArray &name) {
            for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
                if (it.key().toLower() == name.toLower())
                    return it.value();
            }
            return QByteArray();
        };
        if (header("X-APP-ID") != appId.toUtf8() || header("Content-Type") != "application/json")
            return 401;
        const QString authorization = QString::fromUtf8(header("Authorization"));
        const QStringList parts = authorization.split(QLatin1Char('/'));
        if (parts.size() != 7 || parts.at(0) != QLatin1String("teleai-cloud-auth-v1") ||
            parts.at(1) != appId || parts.at(2) != QLatin1String("FJ") ||
            parts.at(4) != QLatin1String("180000") || parts.at(5) != QLatin1String("x-app-id"))
            return 401;
        const QByteArray prefix = parts.mid(0, 5).join(QLatin1Char('/')).toUtf8();
        auto hmacHex = [](const QByteArray &key, const QByteArray &message) {
            const QByteArray out = openssl({QStringLiteral("dgst"), QStringLiteral("-sha256"),
                                            QStringLiteral("-hmac"), QString::fromUtf8(key)},
                                           message)
                                       .trimmed();
            return out.mid(out.lastIndexOf(' ') + 1);
        };
        const QByteArray signingKey = hmacHex(appKey.toUtf8(), prefix);
        const QByteArray canonical = "GET\n" + QUrl::toPercentEncoding(target.path(QUrl::FullyDecoded), "/") +
                                     "\n\nx-app-id:" + QUrl::toPercentEncoding(appId);
        const QByteArray signature = hmacHex(signingKey, canonical);
        return signingKey.size() == 64 && parts.at(6).toLatin1() == signature ? 0 : 401;
    });
    server.setStandingReply({FakeWsReply::text(telecomMessage(101))}, isTelecomStart);
}

bool isTelecomStart(const FakeWsFrame &frame)
{
    const QJsonObject object = QJsonDocument::fromJson(frame.data).object();
    return !frame.binary && object.contains(QLatin1String("rec_status")) &&
           object.value(QLatin1String("rec_status")).toInt(-1) == 0;
}

QByteArray telecomResult(const QString &text, int resStatus)
{
    return compact(
        {{QStringLiteral("code"), 10000},
         {QStringLiteral("res_status"), resStatus},
         {QStringLiteral("data"), QJsonObject{{QStringLiteral("results"),
                                               QJsonArray{QJsonObject{{QStringLiteral("text"), text}}}}}}});
}

QByteArray telecomMessage(const QJsonValue &code)
{
    return compact({{QStringLiteral("code"), code}});
}

} // namespace AsrScripts
} // namespace KelvarinTest
