#include "logic/businessLogic/AsrEngine/TelecomFrames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {
QByteArray telecomCompact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

int telecomWholeNumber(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().toInt(&ok, 10);
        return ok ? number : 0;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::fabs(number) <= 2147483647.0)
            return int(number);
    }
    return 0;
}
} // namespace

namespace TelecomFrames {

QByteArray startFrame(bool inverseTextNormalization, const QString &reqId)
{
    return telecomCompact(
        {{QStringLiteral("req_id"), reqId},
         {QStringLiteral("rec_status"), 0},
         {QStringLiteral("option"),
          QJsonObject{{QStringLiteral("sample_rate"), 16000},
                      {QStringLiteral("enable_punctuation"), true},
                      {QStringLiteral("enable_inverse_text_normalization"), inverseTextNormalization}}}});
}

QByteArray audioFrame(const QByteArray &pcm)
{
    return telecomCompact({{QStringLiteral("audio_stream"), QString::fromLatin1(pcm.toBase64())},
                           {QStringLiteral("rec_status"), 1}});
}

QByteArray endFrame()
{
    return telecomCompact({{QStringLiteral("rec_status"), 2}});
}

bool parseMessage(const QByteArray &message, Message *out)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    Message m;
    m.code = telecomWholeNumber(object.value(QLatin1String("code")));
    m.hasData = object.contains(QLatin1String("data"));
    m.resStatus = telecomWholeNumber(object.value(QLatin1String("res_status")));
    const QJsonArray results =
        object.value(QLatin1String("data")).toObject().value(QLatin1String("results")).toArray();
    for (const QJsonValue &result : results)
        m.text += result.toObject().value(QLatin1String("text")).toString();
    if (out)
        *out = m;
    return true;
}

} // namespace TelecomFrames
