#pragma once

#include "CommExport.h"
#include "VectorWithDestructor.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class QObject;

// The main program has a JSON helper class of the same name; this one lives in the
// Comm namespace so the two never meet in one binary.
namespace Comm {

// Tolerant JSON parsing and small JSON builders of the common library.
class COMM_EXPORT JsonHelper
{
public:
    static JsonHelper &Get();

    // Parses a JSON document. A document stored as one quoted JSON string (its quotes and
    // backslashes escaped) is unwrapped once and parsed as the document it holds.
    // Empty input gives a null document; any other failure gives a null document and a
    // Qt warning "JsonHelper::Parse Error:" with the parser's error text.
    QJsonDocument Parse(const QByteArray &json) const;
    QJsonDocument Parse(const QString &json) const;

    // Sets one member per property the object's own class declares (inherited ones excluded).
    void FillJson(QObject *object, QJsonObject &json) const;
    // Appends one such object per element, in order; a null element gives an empty object.
    void FillJson(const QSharedPointer<VectorWithDestructor<QObject *>> &objects, QJsonArray &json) const;

    QByteArray GetJson(const QJsonArray &array) const;
    QByteArray GetJson(const QString &key, const QString &value) const;
    QByteArray GetJson(const QString &key1, const QString &value1, const QString &key2,
                       const QString &value2) const;
    // keys[i] = values[i] for every index both lists have.
    QByteArray GetJson(const QStringList &keys, const QStringList &values) const;

private:
    JsonHelper() = default;
    JsonHelper(const JsonHelper &) = delete;
    JsonHelper &operator=(const JsonHelper &) = delete;

    static JsonHelper m_instance;
};

} // namespace Comm
