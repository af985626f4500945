#include "qui/control/ZCheckBox.h"

#include "orm/data/DataCore.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>

ZCheckBox::ZCheckBox(QWidget *parent) : QCheckBox(parent)
{
    connect(this, &QCheckBox::stateChanged, this, &ZCheckBox::CheckBox_stateChanged);
}

void ZCheckBox::CheckBox_stateChanged(int state)
{
    if (m_loading)
        return;
    storeValue(state == Qt::Unchecked ? 0 : 1);
}

void ZCheckBox::refresh()
{
    const QScopedValueRollback<bool> loading(m_loading, true);
    const DataCore *record = boundRecord();
    if (!record)
        return;
    QVariant value;
    if (record->getValue(boundFieldName(), value)) {
        setChecked(value.toInt() != 0);
    } else {
        const QSignalBlocker blocker(this);
        setChecked(false);
    }
}
