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

static bool dictationSigned(const QUrl &target, const QString &apiKey, const QString &apiSecret)
{
    const QString host = item(target, QStringLiteral("host"));
    const QString date = item(target, QStringLiteral("date"));
    if (host != QLatin1String("127.0.0.1") || !date.endsWith(QLatin1String(" GMT")))
        return false;
    const QByteArray origin =
        QStringLiteral("host: %1\ndate: %2\nGET %3 HTTP/1.1").arg(host, date, target.path()).toUtf8();
    const QByteArray signature = opensslHmacBase64(QStringLiteral("sha256"), apiSecret.toUtf8(), origin);
    const QByteArray expected =
        QStringLiteral("api_key=\"%1\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", "
                       "signature=\"%2\"")
            .arg(apiKey, QString::fromLatin1(signature))
            .toUtf8();
    const QByteArray got = QByteArray::fromBase64(item(target, QStringLiteral("authorization")).toLatin1());
    return got == expected && !signature.isEmpty();
}

void dictation(FakeWsServer &server, const QString &apiKey, const QString &apiSecret)
{
    server.setHandshakeCheck([apiKey, apiSecret](const QUrl &target, const QMap<QByteArray, QByteArray> &) {
        return dictationSigned(target, apiKey, apiSecret) ? 0 : 401;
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

void aiuiV2(FakeWsServer &server, const QString &apiKey, const QString &apiSecret)
{
    server.setHandshakeCheck([apiKey, apiSecret](const QUrl &target, const QMap<QByteArray, QByteArray> &) {
        const QStringList order{QStringLiteral("host"), QStringLiteral("date"),
                                QStringLiteral("authorization")};
        return keys(target) == order && dictationSigned(target, apiKey, apiSecret) ? 0 : 401;
    });
}

namespace {
QJsonValue at(const QJsonObject &root, const QString &path)
{
    QJsonValue value = root;
    for (const QString &key : path.split(QLatin1Char('.')))
        value = value.toObject().value(key);
    return value;
}
} // namespace

bool aiuiV2FrameValid(const FakeWsFrame &frame, const QString &appId, const QString &sn)
{
    if (frame.binary || frame.data.contains(".0,") || frame.data.contains(".0}"))
        return false;
    const QJsonObject root = QJsonDocument::fromJson(frame.data).object();
    const int status = at(root, QStringLiteral("header.status")).toInt(-1);
    const QString audio = at(root, QStringLiteral("payload.audio.audio")).toString();
    const QByteArray pcm = QByteArray::fromBase64(audio.toLatin1());
    const QList<QPair<QString, QJsonValue>> expected{
        {QStringLiteral("header.sn"), sn},
        {QStringLiteral("header.appid"), appId},
        {QStringLiteral("header.stmid"), QStringLiteral("audio-1")},
        {QStringLiteral("header.scene"), QStringLiteral("main")},
        {QStringLiteral("parameter.nlp.nlp.compress"), QStringLiteral("raw")},
        {QStringLiteral("parameter.nlp.nlp.format"), QStringLiteral("json")},
        {QStringLiteral("parameter.nlp.nlp.encoding"), QStringLiteral("utf8")},
        {QStringLiteral("parameter.nlp.sub_scene"), QStringLiteral("cbm_v45")},
        {QStringLiteral("parameter.nlp.new_session"), true},
        {QStringLiteral("payload.audio.encoding"), QStringLiteral("raw")},
        {QStringLiteral("payload.audio.sample_rate"), 16000},
        {QStringLiteral("payload.audio.channels"), 1},
        {QStringLiteral("payload.audio.bit_depth"), 16},
        {QStringLiteral("payload.audio.frame_size"), pcm.size()},
        {QStringLiteral("payload.audio.status"), status}};
    for (const auto &pair : expected) {
        if (at(root, pair.first) != pair.second)
            return false;
    }
    const bool last = status == 2;
    return status >= 0 && status <= 2 && at(root, QStringLiteral("payload.audio.audio")).isString() &&
           pcm.toBase64() == audio.toLatin1() && last == pcm.isEmpty();
}

int aiuiV2Status(const FakeWsFrame &frame)
{
    return at(QJsonDocument::fromJson(frame.data).object(), QStringLiteral("header.status")).toInt(-1);
}

QByteArray aiuiV2Audio(const FakeWsFrame &frame)
{
    return QByteArray::fromBase64(
        at(QJsonDocument::fromJson(frame.data).object(), QStringLiteral("payload.audio.audio"))
            .toString()
            .toLatin1());
}

QByteArray aiuiV2Result(const QString &text, int iatStatus, int headerStatus, int code)
{
    const QByteArray recognition =
        compact({{QStringLiteral("text"), QJsonObject{{QStringLiteral("ws"), wordList(text)}}}});
    return compact(
        {{QStringLiteral("header"), QJsonObject{{QStringLiteral("code"), code},
                                                {QStringLiteral("message"), QStringLiteral("success")},
                                                {QStringLiteral("sid"), QStringLiteral("cbm000001")},
                                                {QStringLiteral("status"), headerStatus}}},
         {QStringLiteral("payload"),
          QJsonObject{{QStringLiteral("iat"),
                       QJsonObject{{QStringLiteral("text"), QString::fromLatin1(recognition.toBase64())},
                                   {QStringLiteral("seq"), 1},
                                   {QStringLiteral("status"), iatStatus}}}}}});
}

void funasr(FakeWsServer &server)
{
    server.setHandshakeCheck([](const QUrl &target, const QMap<QByteArray, QByteArray> &) {
        const bool bare =
            (target.path().isEmpty() || target.path() == QLatin1String("/")) && !target.hasQuery();
        return bare ? 0 : 404;
    });
}

bool funasrIsStartFrame(const FakeWsFrame &frame)
{
    if (frame.binary)
        return false;
    // The members as written: integers carry no decimal point.
    static const QByteArray expected =
        R"({"audio_fs":16000,"chunk_interval":10,"chunk_size":[5,10,5],"is_speaking":true,"itn":true,)"
        R"("mode":"2pass","wav_format":"pcm","wav_name":"wav_default_id"})";
    const QJsonDocument document = QJsonDocument::fromJson(frame.data);
    return document.isObject() && compact(document.object()) == expected && !frame.data.contains('.') &&
           !frame.data.contains("hotword");
}

bool funasrIsEndFrame(const FakeWsFrame &frame)
{
    return !frame.binary && QJsonDocument::fromJson(frame.data).object() ==
                                QJsonObject{{QStringLiteral("is_speaking"), false}};
}

QByteArray funasrOnline(const QString &text)
{
    return compact({{QStringLiteral("mode"), QStringLiteral("2pass-online")},
                    {QStringLiteral("wav_name"), QStringLiteral("wav_default_id")},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("is_final"), false}});
}

QByteArray funasrOffline(const QList<QPair<QString, QString>> &segments, bool isFinal)
{
    QJsonArray sentences;
    QString text;
    int at = 0;
    for (const auto &segment : segments) {
        text += segment.first + segment.second;
        sentences.append(QJsonObject{{QStringLiteral("text_seg"), segment.first},
                                     {QStringLiteral("punc"), segment.second},
                                     {QStringLiteral("start"), at},
                                     {QStringLiteral("end"), at + 500}});
        at += 500;
    }
    return compact({{QStringLiteral("mode"), QStringLiteral("2pass-offline")},
                    {QStringLiteral("wav_name"), QStringLiteral("wav_default_id")},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("stamp_sents"), sentences},
                    {QStringLiteral("is_final"), isFinal}});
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

const char speechPath[] = "/speech/recognition/conversation/cognitiveservices/v1";

void speech(FakeWsServer &server, const QString &key)
{
    server.setHandshakeCheck([key](const QUrl &target, const QMap<QByteArray, QByteArray> &headers) {
        auto header = [&headers](const QByteArray &name) {
            for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
                if (it.key().toLower() == name.toLower())
                    return it.value();
            }
            return QByteArray();
        };
        if (target.path() != QLatin1String(speechPath) || item(target, QStringLiteral("language")).isEmpty())
            return 404;
        if (header("Ocp-Apim-Subscription-Key") != key.toUtf8())
            return 401;
        static const QRegularExpression id(QStringLiteral("^[0-9A-Fa-f]{32}$"));
        if (!id.match(QString::fromLatin1(header("X-ConnectionId"))).hasMatch())
            return 400;
        return 0;
    });
}

QByteArray speechMessage(const QByteArray &path, const QByteArray &body)
{
    return "X-RequestId: 0123456789ABCDEF0123456789ABCDEF\r\nContent-Type: application/json; "
           "charset=utf-8\r\n"
           "Path: " +
           path + "\r\n\r\n" + body;
}

QByteArray speechHypothesis(const QString &text)
{
    return speechMessage("speech.hypothesis",
                         QJsonDocument(QJsonObject{{QStringLiteral("Text"), text},
                                                   {QStringLiteral("Offset"), 500000},
                                                   {QStringLiteral("Duration"), 1200000}})
                             .toJson(QJsonDocument::Compact));
}

QByteArray speechPhrase(const QString &text, const QString &status)
{
    return speechMessage("speech.phrase",
                         QJsonDocument(QJsonObject{{QStringLiteral("RecognitionStatus"), status},
                                                   {QStringLiteral("DisplayText"), text},
                                                   {QStringLiteral("Offset"), 500000},
                                                   {QStringLiteral("Duration"), 1800000}})
                             .toJson(QJsonDocument::Compact));
}

QByteArray speechTurnEnd()
{
    return speechMessage("turn.end", "{}");
}

QByteArray SpeechAudio::header(const QByteArray &name) const
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().toLower() == name.toLower())
            return it.value();
    }
    return QByteArray();
}

SpeechAudio speechAudio(const FakeWsFrame &frame)
{
    SpeechAudio audio;
    if (!frame.binary || frame.data.size() < 2)
        return audio;
    const int length = (quint8(frame.data.at(0)) << 8) | quint8(frame.data.at(1));
    if (2 + length > frame.data.size())
        return audio;
    const QByteArray headerText = frame.data.mid(2, length);
    if (!headerText.endsWith("\r\n"))
        return audio;
    for (const QByteArray &line : headerText.left(headerText.size() - 2).split('\n')) {
        const QByteArray trimmed = line.endsWith('\r') ? line.left(line.size() - 1) : line;
        const int colon = trimmed.indexOf(": ");
        if (colon <= 0)
            return audio;
        audio.headers.insert(trimmed.left(colon), trimmed.mid(colon + 2));
    }
    audio.headerLength = length;
    audio.body = frame.data.mid(2 + length);
    audio.valid = true;
    return audio;
}

bool isSpeechConfig(const FakeWsFrame &frame)
{
    return !frame.binary && frame.data.startsWith("Path: speech.config\r\n");
}

} // namespace AsrScripts
} // namespace KelvarinTest
