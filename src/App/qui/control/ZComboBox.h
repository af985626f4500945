#pragma once

#include "qui/control/IZWidget.h"

#include <QComboBox>
#include <QVariantList>

class QListView;

// A combo box whose items carry values (user-role data). Bound, it selects the item whose value
// equals the field and stores the value of the item the user picks.
class ZComboBox : public QComboBox, public IZWidget
{
    Q_OBJECT
public:
    explicit ZComboBox(QWidget *parent = nullptr, bool withBlankItem = true, int defaultIndex = 0);

    void setWithBlankItem(bool wanted) { m_withBlankItem = wanted; }
    void setDefaultIndex(int index) { m_defaultIndex = index; }
    int defaultIndex() const { return m_defaultIndex; }

    // One item per non-empty text; the value at the same position when both lists are as long,
    // otherwise the text itself. Then the blank item and the default index.
    void addItems(const QStringList &texts, const QVariantList &values = QVariantList());
    // One item per record: value and text read from the two fields.
    void addRecordItems(const QList<DataCore *> &records, const QString &valueField,
                        const QString &textField);
    // Inserts the empty first item once when wanted.
    void ensureBlankItem();
    void clearItems();
    // Selects the first item with exactly this value; false (and nothing changed) when none.
    bool selectData(const QVariant &value);

    void showPopup() override;
    void refresh() override;

protected slots:
    virtual void ComboBox_currentTextChanged(const QString &text);

protected:
    // Selects the default index (or none when it lies outside the items).
    void selectDefault();

private:
    int m_defaultIndex;
    bool m_withBlankItem;
    bool m_blankItemPresent = false;
};
