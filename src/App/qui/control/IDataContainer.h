#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class DataCore;
class IZContainer;

// Something that works on a list of reflected records (orm/data/DataCore.h). Records belong to
// the caller unless the container is told it owns them.
class IDataContainer
{
public:
    using DataList = QList<DataCore *>;

    IDataContainer() = default;
    // An owning container deletes the records it still holds; the container is taken out of the
    // child lists of every IZContainer it was added to.
    virtual ~IDataContainer();
    IDataContainer(const IDataContainer &) = delete;
    IDataContainer &operator=(const IDataContainer &) = delete;

    // replace: the list becomes a copy of records; otherwise they are appended. Records
    // already held are neither deleted nor told anything.
    virtual void setDataList(const DataList &records, bool replace);
    // A null record is ignored; replace empties the list first (without deleting).
    virtual void addData(DataCore *record, bool replace);
    virtual bool checkData();
    virtual bool checkData(const QVariant &arg);
    virtual bool checkReady();
    virtual void onDataChanged(const QString &name, const QVariant &value);
    // False unless the container owns its records; then whether any record was changed.
    virtual bool isModified();
    virtual bool checkField(const QString &name, const QVariant &value, QString *message);
    virtual void setValidation(const QString &key);
    virtual void refresh();

    DataList &dataList() { return m_dataList; }
    const DataList &dataList() const { return m_dataList; }
    bool isEmpty() const { return m_dataList.isEmpty(); }
    bool ownsData() const { return m_ownsData; }
    void setOwnsData(bool owns) { m_ownsData = owns; }
    QString validationKey() const { return m_validationKey; }

    // Empties the list; an owning container deletes each record once, after taking it out of
    // every list below it.
    void clearData();
    // Drops the first entry equal to record; deletes it when asked and owning.
    void removeData(DataCore *record, bool deleteRecord);

    // Takes every entry equal to record out of this list and the lists below it.
    virtual void forgetRecord(const DataCore *record);

protected:
    // Deletes the distinct records of a list after taking each out of every list below root.
    static void deleteRecords(const DataList &records, IDataContainer *root);

    QString m_validationKey = QStringLiteral("Validation");

private:
    friend class IZContainer;

    DataList m_dataList;
    bool m_ownsData = false;
    // The containers that list this one as a child widget or child container.
    QList<IZContainer *> m_parents;
};
