#pragma once

#include "util/JsonHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVector>

class DeviceConfigHelper
{
public:
    // ---- Typed list import (the local lists' files) ----

    // Appends one T per object of the JSON array text whose "entityType" is T's class name;
    // other elements are skipped. Returns 0 when it ran through (also for a text that is not
    // an array), 1 when it stopped at an object of another type, which is shown in a message
    // box; records accepted before it stay in the list.
    template <class T> static int importList(const QString &text, QVector<T> *list)
    {
        return importList(JsonHelper::ParseString(text), list);
    }

    // The same for a parsed document.
    template <class T> static int importList(const QJsonDocument &document, QVector<T> *list)
    {
        if (!list || !document.isArray())
            return 0;
        const QString expected = T().className();
        const QJsonArray array = document.array();
        list->reserve(list->size() + array.size());
        for (const QJsonValue &element : array) {
            if (!element.isObject())
                continue;
            const QJsonObject object = element.toObject();
            const QString actual = object.value(QStringLiteral("entityType")).toString();
            if (actual != expected) {
                reportWrongType(actual, expected);
                return 1;
            }
            T record;
            record.fromJson(object);
            list->append(record);
        }
        return 0;
    }

private:
    static void reportWrongType(const QString &actual, const QString &expected);
};
