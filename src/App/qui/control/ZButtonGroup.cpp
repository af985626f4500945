#include "qui/control/ZButtonGroup.h"

#include "orm/data/DataCore.h"

#include <QAbstractButton>
#include <QSignalBlocker>

ZButtonGroup::ZButtonGroup(QObject *parent) : QButtonGroup(parent)
{
    connect(this, &QButtonGroup::idClicked, this, &ZButtonGroup::ButtonGroup_buttonClicked);
}

void ZButtonGroup::ButtonGroup_buttonClicked(int id)
{
    if (boundField())
        storeValue(id);
}

void ZButtonGroup::refresh()
{
    const DataCore *record = boundRecord();
    if (!record)
        return;
    const QSignalBlocker blocker(this);
    const QVariant value = record->value(boundFieldName());
    if (!value.isValid())
        return;
    const int wanted = value.toInt();
    for (QAbstractButton *button : buttons()) {
        if (id(button) == wanted) {
            button->setChecked(true);
            break;
        }
    }
}
