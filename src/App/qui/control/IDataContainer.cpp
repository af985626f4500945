#include "qui/control/IDataContainer.h"

#include "orm/data/DataCore.h"
#include "qui/control/IZContainer.h"

#include <QSet>

IDataContainer::~IDataContainer()
{
    clearData();
    for (IZContainer *parent : qAsConst(m_parents))
        parent->m_childWidgets.removeAll(this);
}

void IDataContainer::setDataList(const DataList &records, bool replace)
{
    if (replace)
        m_dataList = records;
    else
        m_dataList.append(records);
}

void IDataContainer::addData(DataCore *record, bool replace)
{
    if (!record)
        return;
    if (replace)
        m_dataList.clear();
    m_dataList.append(record);
}

bool IDataContainer::checkData()
{
    return true;
}

bool IDataContainer::checkData(const QVariant &)
{
    return true;
}

bool IDataContainer::checkReady()
{
    return true;
}

void IDataContainer::onDataChanged(const QString &, const QVariant &)
{
    refresh();
}

bool IDataContainer::isModified()
{
    if (!m_ownsData)
        return false;
    for (const DataCore *record : qAsConst(m_dataList)) {
        if (record && record->state() == DataCore::Modified)
            return true;
    }
    return false;
}

bool IDataContainer::checkField(const QString &, const QVariant &, QString *)
{
    return true;
}

void IDataContainer::setValidation(const QString &key)
{
    m_validationKey = key;
}

void IDataContainer::refresh() {}

void IDataContainer::clearData()
{
    const DataList records = m_dataList;
    m_dataList.clear();
    if (m_ownsData)
        deleteRecords(records, this);
}

void IDataContainer::removeData(DataCore *record, bool deleteRecord)
{
    const int index = m_dataList.indexOf(record);
    if (index < 0)
        return;
    m_dataList.removeAt(index);
    if (deleteRecord && m_ownsData && record)
        deleteRecords({record}, this);
}

void IDataContainer::forgetRecord(const DataCore *record)
{
    m_dataList.removeAll(const_cast<DataCore *>(record));
}

void IDataContainer::deleteRecords(const DataList &records, IDataContainer *root)
{
    QSet<DataCore *> deleted;
    for (DataCore *record : records) {
        if (!record || deleted.contains(record))
            continue;
        deleted.insert(record);
        // Editors below may still point at the record: a later edit would write into freed memory.
        root->forgetRecord(record);
        delete record;
    }
}
