#pragma once

#include "util/JsonHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVector>

#include <vector>

class BaseSetting;
class IDeviceLogic;

// The per-device settings store: one JSON file per device key in the settings folder, loaded
// at start-up, handed out to devices and rewritten on every change.
//
// The store owns its settings objects; a device's context shares the pointer. Objects are
// never deleted while the program runs (a device that reconnects gets its object back).
class DeviceConfigHelper
{
public:
    // The program's store, over the data folder's "/config/setting/"; never deleted.
    static DeviceConfigHelper *getInstance();

    // A store over the given folder.
    explicit DeviceConfigHelper(const QString &folder);
    ~DeviceConfigHelper();
    DeviceConfigHelper(const DeviceConfigHelper &) = delete;
    DeviceConfigHelper &operator=(const DeviceConfigHelper &) = delete;

    // Reads every plain file of the folder into the store, keyed by the file's "key" member.
    // A file that is not valid JSON is renamed aside (".corrupt-" and the time appended) and
    // not read again; a file of unknown kind is skipped and left in place.
    void loadAllDeviceSettings();
    // The object of the key; without one, the logic's new object under that key; null (with
    // an error line) when there is neither. The object's changes are saved from then on.
    BaseSetting *initDeviceSetting(const QString &key, IDeviceLogic *logic);
    // Writes the object's file now; false (logged) when it could not be written.
    bool saveSetting(BaseSetting *setting);
    // Writes every object's file in key order; false when any could not be written.
    bool saveAllSettings();

    // The stored objects by key (a copy of the map).
    QMap<QString, BaseSetting *> settings() const;
    QString folder() const { return m_folder; }

    // The settings class of a kind word ("mouse", "keyboard", "pointer", "podmouse", exact
    // case): a new object with its defaults, or null.
    static BaseSetting *createForKind(const QString &deviceName);
    // The file name of a key: one file-name component, whatever the key holds ("/", "\\",
    // control characters and ".." replaced, no leading dot, at most 200 bytes) plus ".json".
    static QString fileNameFor(const QString &key);
    // A file that loading kept aside.
    static bool isSetAside(const QString &fileName);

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

    bool write(BaseSetting *setting);
    void setAside(const QString &path, const QString &reason);

    QString m_folder; // ends with "/"
    mutable QMutex m_mapMutex;
    QMap<QString, BaseSetting *> m_settings;
    QSet<BaseSetting *> m_saved;           // objects that carry the save listener
    std::vector<BaseSetting *> m_replaced; // displaced by a later file of the same key
    QMutex m_writeMutex;                   // one file write at a time
};
