#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The result of every bridge method: code 0 success, 1 a refused or incomplete request, -1 when
// nothing set it. The caller turns it into the answer text with toJsonString.
struct RestfulResult
{
    int code = -1;
    QString request;
    QString message = QStringLiteral("未知");
    QString data;
    QJsonObject dataObject;
    QJsonArray dataArray;

    RestfulResult() = default;
    explicit RestfulResult(const QString &request) : request(request) {}

    // Sets code, message and data; request and the object and array payloads stay.
    RestfulResult &error(int code, const QString &message, const QString &data = QString());
    // Code 0 with the message and one payload; the other payloads stay.
    RestfulResult &success(const QString &message, const QString &data = QString());
    RestfulResult &success(const QString &message, const QJsonArray &array);
    RestfulResult &success(const QString &message, const QJsonObject &object);

    // Compact JSON {request, code, message, data}. The payload is the text when not empty, else
    // the object when it has a member, else the array when it has an element, else absent. With
    // dataAsText an object or array payload goes out as a string of its compact JSON text (the
    // pages), otherwise as the nested value (the REST server).
    QString toJsonString(bool dataAsText) const;
};
