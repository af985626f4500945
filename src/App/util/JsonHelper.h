#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

// The main program's JSON parser: every failure is logged and reported as a statistics
// error event. Stateless; any thread may call it, statically or through Get().
class JsonHelper
{
public:
    static JsonHelper &Get();

    // Empty data gives a null document without a message. With percentEncoded the data is
    // percent-decoded first. A parse failure is logged at ERROR, sent as a statistics error
    // event and gives a null document.
    static QJsonDocument Parse(const QByteArray &data, bool percentEncoded = false);
    // Parse of the text's UTF-8 bytes.
    static QJsonDocument ParseString(const QString &text, bool percentEncoded = false);

    // Compact JSON objects of text members, as the common library builds them.
    static QByteArray GetJson(const QString &key, const QString &value);
    static QByteArray GetJson(const QString &key1, const QString &value1, const QString &key2,
                              const QString &value2);
    // keys[i] = values[i] for every index both lists have.
    static QByteArray GetJson(const QStringList &keys, const QStringList &values);

private:
    JsonHelper() = default;
    JsonHelper(const JsonHelper &) = delete;
    JsonHelper &operator=(const JsonHelper &) = delete;
};
