#include "logic/businessLogic/AsrEngine/XFResultAssembler.h"

#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

XFResultAssembler::Outcome XFResultAssembler::parse(const QByteArray &message, Message *out)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return NotObject;
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QLatin1String("code"));
    Message m;
    if (code.isDouble())
        m.code = QString::number(code.toDouble());
    else if (code.isString())
        m.code = code.toString();
    else if (!code.isUndefined() && !code.isNull())
        m.code = QStringLiteral("?");
    const bool success = m.code.isEmpty() || m.code == QLatin1String("0");
    const QJsonObject result =
        object.value(QLatin1String("data")).toObject().value(QLatin1String("result")).toObject();
    for (const QJsonValue &ws : result.value(QLatin1String("ws")).toArray()) {
        for (const QJsonValue &cw : ws.toObject().value(QLatin1String("cw")).toArray())
            m.resultText += cw.toObject().value(QLatin1String("w")).toString();
    }
    m.pgs = result.value(QLatin1String("pgs")).toString();
    m.ls = result.value(QLatin1String("ls")).toBool(false);
    if (out)
        *out = m;
    return success ? Result : ServiceError;
}

AsrResult XFResultAssembler::assemble(const Message &message, bool wpgs)
{
    AsrResult r;
    r.text = message.resultText;
    bool finishPrevious = true;
    if (wpgs && message.pgs != QLatin1String("apd")) {
        if (message.pgs == QLatin1String("rpl")) {
            everyText = message.resultText;
            r.text = everyText;
            finishPrevious = false;
        } else {
            QLOG_DEBUG() << "pgs 异常 ： pgs -" << message.pgs << ", result size"
                         << message.resultText.size();
        }
    }
    if (finishPrevious) {
        r.isCorrectFinish = true;
        r.finishText = everyText;
        allText += everyText;
        r.text = everyText;
        everyText = message.resultText;
    }
    if (message.ls) {
        everyText.clear();
        allText += message.resultText;
        r.finishText += message.resultText;
        r.text = message.resultText;
        r.isFinish = 1;
    }
    return r;
}
