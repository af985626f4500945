#include "logic/businessLogic/cefProxy/RestfulResult.h"

#include <QJsonDocument>

RestfulResult &RestfulResult::error(int code, const QString &message, const QString &data)
{
    this->code = code;
    this->message = message;
    this->data = data;
    return *this;
}

RestfulResult &RestfulResult::success(const QString &message, const QString &data)
{
    code = 0;
    this->message = message;
    this->data = data;
    return *this;
}

RestfulResult &RestfulResult::success(const QString &message, const QJsonArray &array)
{
    code = 0;
    this->message = message;
    dataArray = array;
    return *this;
}

RestfulResult &RestfulResult::success(const QString &message, const QJsonObject &object)
{
    code = 0;
    this->message = message;
    dataObject = object;
    return *this;
}

QString RestfulResult::toJsonString(bool dataAsText) const
{
    QJsonObject answer;
    answer.insert(QStringLiteral("request"), request);
    answer.insert(QStringLiteral("code"), code);
    answer.insert(QStringLiteral("message"), message);
    if (!data.isEmpty()) {
        answer.insert(QStringLiteral("data"), data);
    } else if (!dataObject.isEmpty()) {
        if (dataAsText)
            answer.insert(QStringLiteral("data"),
                          QString::fromUtf8(QJsonDocument(dataObject).toJson(QJsonDocument::Compact)));
        else
            answer.insert(QStringLiteral("data"), dataObject);
    } else if (!dataArray.isEmpty()) {
        if (dataAsText)
            answer.insert(QStringLiteral("data"),
                          QString::fromUtf8(QJsonDocument(dataArray).toJson(QJsonDocument::Compact)));
        else
            answer.insert(QStringLiteral("data"), dataArray);
    }
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}
