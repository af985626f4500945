#pragma once

#include "qui/control/IDataContainer.h"

#include <QStringList>

class Meta_Field;

// One editor bound by name to one field: it reads and stores the field named first in the first
// record of its list; other entries are ignored.
class IZWidget : public IDataContainer
{
public:
    // setDataList with the same arguments; the editor shows the data on refresh().
    virtual void bindData(DataList records, bool replace);

    void setFieldNames(const QStringList &names) { m_fieldNames = names; }
    const QStringList &fieldNames() const { return m_fieldNames; }
    // The list becomes exactly the record / a copy of the records; then the names are replaced.
    void bind(DataCore *record, const QStringList &names);
    void bind(const DataList &records, const QStringList &names);

    // A record and a field name to work on.
    bool isBound() const { return !dataList().isEmpty() && !m_fieldNames.isEmpty(); }
    DataCore *boundRecord() const;
    QString boundFieldName() const;
    // The bound field's descriptor; null when unbound or unknown (the lookup logs a miss).
    const Meta_Field *boundField() const;

protected:
    // Store into the bound field; nothing when unbound.
    void storeText(const QString &text);
    void storeValue(const QVariant &value);

private:
    QStringList m_fieldNames;
};
