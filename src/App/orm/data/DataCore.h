#pragma once

// Records whose members are reached by name through a field table (orm/Reflection.h).
//
// Class tree: DataCore <- NotifyData <- BaseVO <- value records; NotifyData <- BaseSetting <- settings.
//
// A concrete record class puts KELVARIN_RECORD(ClassName) at the top of its body and defines
// ClassName::staticMetaClass() in its .cpp file (the example is in orm/Reflection.h). An abstract
// class that reflects members declares staticMetaClass() and overrides metaClass() by hand.

#include "orm/Reflection.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Declares the reflection members of a concrete record class: its field table, the virtual
// access to it and a clone through the copy constructor.
#define KELVARIN_RECORD(Class)                                                                               \
public:                                                                                                      \
    static const MetaClass &staticMetaClass();                                                               \
    const MetaClass *metaClass() const override                                                              \
    {                                                                                                        \
        return &staticMetaClass();                                                                           \
    }                                                                                                        \
    Class *clone() const override                                                                            \
    {                                                                                                        \
        return new Class(*this);                                                                             \
    }                                                                                                        \
                                                                                                             \
private:

class DataCore
{
public:
    // Values of state(); 3 and 4 are not used.
    enum State
    {
        Built = 0,
        Loaded = 1,
        Modified = 2,
        Destroyed = 5
    };

    DataCore() = default;
    // A copy starts as built; the copied members are the subclasses' business.
    DataCore(const DataCore &) {}
    DataCore &operator=(const DataCore &) { return *this; }
    virtual ~DataCore();

    // Reads the members present in the object (exact name match), then state becomes Loaded.
    // An empty object changes nothing.
    virtual void fromJson(const QJsonObject &json);
    // Sets a member from text / a variant when it differs from the stored value; state
    // becomes Modified. Nothing happens for an unknown name or once destroyed.
    virtual void setText(const QString &name, const QString &text);
    virtual void setValue(const QString &name, const QVariant &value);
    // A new record of the same class with the same member values; the caller owns it.
    virtual DataCore *clone() const = 0;
    virtual const MetaClass *metaClass() const = 0;
    // Same class name and the same "name" field (both missing or null counts as the same).
    virtual bool equals(const DataCore *other) const;
    virtual QString className() const;

    // The member's value; invalid when the field is missing or the member null.
    QVariant value(const QString &name) const;
    bool getValue(const QString &name, QVariant &out) const;
    bool hasField(const QString &name) const;
    bool isValidText(const QString &name, const QString &text) const;
    bool fieldEquals(const QString &name, const DataCore *other) const;
    // Sets the members named by the keys; gives "Field does not exist: <key>" for each unknown
    // key, joined with " , ", or the empty text.
    QString applyValues(const QVariantMap &values);

    // The reflected record JSON: one compact object, one member per field (unset numbers and
    // empty date-time texts left out) plus "entityType". With `encode`, percent-encoded
    // fields are written as encoded strings. Empty bytes on failure.
    QByteArray toJson(bool encode) const;
    QVariantMap toVariantMap() const;
    // Parses JSON bytes (an object, or an array whose first element is taken) into the record.
    void fromJsonBytes(const QByteArray &bytes);

    int state() const { return m_state; }
    void setModified(bool modified) { m_state = modified ? Modified : Loaded; }

private:
    int m_state = Built;
};
