#pragma once

#include <QJsonObject>
#include <QString>

// Tolerant readers of catalogue fields. Each takes the object, a key and the value to return
// when the key is missing; a key written entirely in lower case counts as present, except
// for readString.
namespace DeviceJson {

// The key when the object holds it, else the key in lower case when the object holds that,
// else the empty text (missing).
QString findKey(const QJsonObject &obj, const QString &key);

// The string of the exact key; def when that is empty (missing, not a string, or empty).
QString readString(const QJsonObject &obj, const QString &key, const QString &def);

// The value's text read as hexadecimal ("0x" optional): an empty text (or a value that is no
// string) gives -1, text that does not parse gives 0.
int readHex(const QJsonObject &obj, const QString &key, int def);

// A string value read as decimal (0 when it does not parse); any other value as a JSON integer.
int readInt(const QJsonObject &obj, const QString &key, int def);

// null: false; bool: itself; number: not 0 after truncation; string: "true" or "1" in any
// letter case; array or object: def.
bool readBool(const QJsonObject &obj, const QString &key, bool def);

// A string as it is; an array as its string elements each followed by "," and its objects as
// compact JSON each followed by "*", without the last separator; any other value: def.
QString readJoined(const QJsonObject &obj, const QString &key, const QString &def);

// A string as it is, or a language map: the member of the UI language, else "en", else empty.
QString readLocalized(const QJsonObject &obj, const QString &key, const QString &def);

// readLocalized, then looked up as a UI-text key that falls back to itself.
QString readUiText(const QJsonObject &obj, const QString &key, const QString &def);

// Empty name: empty; a Qt resource path (":..."): unchanged; otherwise folder + "/" + name.
QString resolvePath(const QString &folder, const QString &name);

} // namespace DeviceJson
