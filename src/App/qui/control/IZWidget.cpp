#include "qui/control/IZWidget.h"

#include "orm/data/DataCore.h"

void IZWidget::bindData(DataList records, bool replace)
{
    setDataList(records, replace);
}

void IZWidget::bind(DataCore *record, const QStringList &names)
{
    addData(record, true);
    m_fieldNames = names;
}

void IZWidget::bind(const DataList &records, const QStringList &names)
{
    setDataList(records, true);
    m_fieldNames = names;
}

DataCore *IZWidget::boundRecord() const
{
    return isBound() ? dataList().first() : nullptr;
}

QString IZWidget::boundFieldName() const
{
    return m_fieldNames.isEmpty() ? QString() : m_fieldNames.first();
}

const Meta_Field *IZWidget::boundField() const
{
    const DataCore *record = boundRecord();
    if (!record)
        return nullptr;
    return record->metaClass()->findField(boundFieldName());
}

void IZWidget::storeText(const QString &text)
{
    if (DataCore *record = boundRecord())
        record->setText(boundFieldName(), text);
}

void IZWidget::storeValue(const QVariant &value)
{
    if (DataCore *record = boundRecord())
        record->setValue(boundFieldName(), value);
}
