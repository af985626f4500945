#pragma once

#include "qui/control/IZContainer.h"

#include <QGroupBox>
#include <QVariantList>

class IZWidget;
class MetaClass;
class QGridLayout;
class QLabel;
class QPushButton;
class ZCheckBox;
class ZComboBox;
class ZTextBox;
class ZTextEdit;

// A generated form in a grid: each entry is a label and a data-bound editor, placed `columns`
// entries to a row. The group box is the data container of the editors it registers.
class ZGroupBox : public QGroupBox, public IZContainer
{
    Q_OBJECT
public:
    explicit ZGroupBox(QWidget *parent = nullptr);

    // Values below 2 are ignored.
    void setColumnCount(int columns);
    int columnCount() const { return m_columns; }
    void setItemWidths(int spacerWidth, int editorWidth, int labelWidth);
    void setRowEndSpacer(bool on) { m_rowEndSpacer = on; }
    // Enables or disables every widget of the grid, labels included.
    void setInputEnabled(bool enabled);
    bool isInputEnabled() const { return m_inputEnabled; }
    QGridLayout *grid() const { return m_grid; }

    // An editor chosen by the field's type; null when the table or the field is missing.
    IZWidget *addField(const MetaClass *table, const QString &fieldName, const QString &labelText,
                       int rows = 1, int span = 1, QLabel **label = nullptr);
    ZTextBox *addTextBox(const QString &fieldName, const QString &labelText, int rows = 1, int span = 1,
                         bool registered = true, QLabel **label = nullptr);
    ZTextEdit *addTextEdit(const QString &fieldName, const QString &labelText, int rows = 1, int span = 1);
    // Unbound and unregistered with an empty field name.
    ZCheckBox *addCheckBox(const QString &fieldName, const QString &labelText);
    ZComboBox *addComboBox(const QString &fieldName, const QString &labelText, const QStringList &texts,
                           const QVariantList &values, int span = 1);
    // Texts and values separated by ",".
    ZComboBox *addComboBoxFromText(const QString &fieldName, const QString &labelText, const QString &texts,
                                   const QString &values, int span = 1);
    ZComboBox *addRecordComboBox(const QString &fieldName, const QString &labelText,
                                 const QList<DataCore *> &records, const QString &valueField,
                                 const QString &textField);
    // A bound text box with an unbound combo box beside it.
    void addTextBoxWithCombo(const QString &fieldName, const QString &labelText, int rows, int span,
                             ZTextBox **textBox, ZComboBox **comboBox);
    QPushButton *addButton(const QString &labelText, const QString &buttonText);
    // An unbound, registered text box per non-empty label.
    void addTextBoxes(const QStringList &labelTexts);
    void addTextBoxes(const QString &labelTexts);
    // Every field but the paging ones, in the table's key order; then the vertical stretch.
    void addAllFields(const MetaClass *table);
    // Names and labels separated by ","; labels are used only when both lists are as long.
    void addFields(const MetaClass *table, const QString &fieldNames, const QString &labelTexts);
    // Entries of an empty label and a hidden, registered text box.
    void addPlaceholders(int count);
    void addVerticalStretch();
    void addWidget(QWidget *widget, int row, int column, int rowSpan = 1, int columnSpan = 1);

    // Shown texts of registered text boxes (not stored).
    void setChildText(int index, const QString &text);
    void setChildTexts(const QStringList &texts);
    void setChildTexts(const QString &texts);

    // Places a label and an editor as the next entry.
    void addCell(QLabel *label, QWidget *editor, int rows = 1, int span = 1, QWidget *extra = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *newLabel(const QString &labelText);
    void registerBound(IZWidget *editor, const QString &fieldName);

    bool m_inputEnabled = true;
    QGridLayout *m_grid;
    int m_columns = 1;
    int m_editorWidth = 200;
    int m_labelWidth = 120;
    int m_spacerWidth = 20;
    bool m_rowEndSpacer = true;
    int m_entryCount = 0;
};
