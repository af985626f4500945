#include "qui/control/ZComboBox.h"

#include "orm/data/DataCore.h"

#include <QAbstractItemView>
#include <QListView>
#include <QSignalBlocker>

ZComboBox::ZComboBox(QWidget *parent, bool withBlankItem, int defaultIndex)
    : QComboBox(parent), m_defaultIndex(defaultIndex), m_withBlankItem(withBlankItem)
{
    setView(new QListView(this));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::currentTextChanged, this, &ZComboBox::ComboBox_currentTextChanged);
}

void ZComboBox::addItems(const QStringList &texts, const QVariantList &values)
{
    const bool paired = texts.size() == values.size();
    for (int i = 0; i < texts.size(); ++i) {
        const QString &text = texts.at(i);
        if (text.isEmpty())
            continue;
        addItem(text, paired ? values.at(i) : QVariant(text));
    }
    ensureBlankItem();
    selectDefault();
}

void ZComboBox::addRecordItems(const QList<DataCore *> &records, const QString &valueField,
                               const QString &textField)
{
    const QSignalBlocker blocker(this);
    for (const DataCore *record : records) {
        if (record)
            addItem(record->value(textField).toString(), record->value(valueField));
    }
    ensureBlankItem();
    selectDefault();
}

void ZComboBox::ensureBlankItem()
{
    if (!m_withBlankItem || m_blankItemPresent)
        return;
    insertItem(0, QString(), QString());
    m_blankItemPresent = true;
}

void ZComboBox::clearItems()
{
    if (count() == 0)
        return;
    const QSignalBlocker blocker(this);
    clear();
    m_blankItemPresent = false;
    setCurrentIndex(-1);
}

bool ZComboBox::selectData(const QVariant &value)
{
    const int index = findData(value);
    if (index < 0)
        return false;
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    return true;
}

void ZComboBox::selectDefault()
{
    setCurrentIndex(m_defaultIndex < count() ? m_defaultIndex : -1);
}

void ZComboBox::ComboBox_currentTextChanged(const QString &text)
{
    if (!isBound())
        return;
    if (!isEditable()) {
        const int index = currentIndex();
        if (index >= 0 && index < count())
            storeValue(itemData(index));
        return;
    }
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            storeValue(itemData(i));
            setCurrentIndex(i);
            return;
        }
    }
}

void ZComboBox::showPopup()
{
    view()->setMinimumWidth(width());
    QComboBox::showPopup();
    update();
}

void ZComboBox::refresh()
{
    QSignalBlocker blocker(this);
    const DataCore *record = boundRecord();
    if (!record) {
        selectDefault();
        return;
    }
    QVariant value;
    if (!record->getValue(boundFieldName(), value)) {
        // The default item's value goes into the field.
        blocker.unblock();
        selectDefault();
        return;
    }
    int index = -1;
    for (int i = 0; i < count(); ++i) {
        if (itemData(i) == value) {
            index = i;
            break;
        }
    }
    if (index >= 0)
        setCurrentIndex(index);
    else
        selectDefault();
    if (index < 0 && isEditable())
        setEditText(value.toString());
}
