#include "qui/control/ZGroupBox.h"

#include "orm/Reflection.h"
#include "qui/control/ZCheckBox.h"
#include "qui/control/ZComboBox.h"
#include "qui/control/ZDateTimeEdit.h"
#include "qui/control/ZTextBox.h"
#include "qui/control/ZTextEdit.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

ZGroupBox::ZGroupBox(QWidget *parent) : QGroupBox(parent), m_grid(new QGridLayout(this)) {}

void ZGroupBox::resizeEvent(QResizeEvent *) {}

void ZGroupBox::setColumnCount(int columns)
{
    if (columns > 1)
        m_columns = columns;
}

void ZGroupBox::setItemWidths(int spacerWidth, int editorWidth, int labelWidth)
{
    m_spacerWidth = spacerWidth;
    m_editorWidth = editorWidth;
    m_labelWidth = labelWidth;
}

void ZGroupBox::setInputEnabled(bool enabled)
{
    m_inputEnabled = enabled;
    for (int i = 0; i < m_grid->count(); ++i) {
        if (QWidget *widget = m_grid->itemAt(i)->widget())
            widget->setEnabled(enabled);
    }
}

QLabel *ZGroupBox::newLabel(const QString &labelText)
{
    return new QLabel(labelText + QLatin1Char(':'), this);
}

void ZGroupBox::registerBound(IZWidget *editor, const QString &fieldName)
{
    editor->setFieldNames({fieldName});
    addChildWidget(editor);
}

IZWidget *ZGroupBox::addField(const MetaClass *table, const QString &fieldName, const QString &labelText,
                              int rows, int span, QLabel **label)
{
    const Meta_Field *field = table ? table->findField(fieldName) : nullptr;
    if (!field)
        return nullptr;
    QLabel *caption = newLabel(labelText);
    if (label)
        *label = caption;

    QWidget *widget = nullptr;
    IZWidget *editor = nullptr;
    switch (field->typeCode()) {
    case Meta_Field::Bool: {
        auto *box = new ZCheckBox(this);
        widget = box;
        editor = box;
        break;
    }
    case Meta_Field::DateTimeText: {
        auto *edit = new ZDateTimeEdit(this);
        edit->setDateTime(QDateTime::currentDateTime());
        widget = edit;
        editor = edit;
        break;
    }
    default: {
        auto *box = new ZTextBox(this);
        widget = box;
        editor = box;
        break;
    }
    }
    registerBound(editor, fieldName);
    addCell(caption, widget, rows, span);
    return editor;
}

ZTextBox *ZGroupBox::addTextBox(const QString &fieldName, const QString &labelText, int rows, int span,
                                bool registered, QLabel **label)
{
    QLabel *caption = newLabel(labelText);
    if (label)
        *label = caption;
    auto *box = new ZTextBox(this);
    box->setFieldNames({fieldName});
    if (registered)
        addChildWidget(box);
    addCell(caption, box, rows, span);
    return box;
}

ZTextEdit *ZGroupBox::addTextEdit(const QString &fieldName, const QString &labelText, int rows, int span)
{
    auto *edit = new ZTextEdit(this);
    registerBound(edit, fieldName);
    addCell(newLabel(labelText), edit, rows, span);
    return edit;
}

ZCheckBox *ZGroupBox::addCheckBox(const QString &fieldName, const QString &labelText)
{
    auto *box = new ZCheckBox(this);
    if (!fieldName.isEmpty())
        registerBound(box, fieldName);
    addCell(newLabel(labelText), box, 1, 1);
    return box;
}

ZComboBox *ZGroupBox::addComboBox(const QString &fieldName, const QString &labelText,
                                  const QStringList &texts, const QVariantList &values, int span)
{
    auto *box = new ZComboBox(this, false, -1);
    if (!texts.isEmpty())
        box->addItems(texts, values);
    if (!fieldName.isEmpty())
        registerBound(box, fieldName);
    addCell(newLabel(labelText), box, 1, span);
    return box;
}

ZComboBox *ZGroupBox::addComboBoxFromText(const QString &fieldName, const QString &labelText,
                                          const QString &texts, const QString &values, int span)
{
    if (texts.isEmpty())
        return addComboBox(fieldName, labelText, {}, {}, 1);
    QVariantList valueList;
    for (const QString &value : values.split(QLatin1Char(',')))
        valueList.append(value);
    return addComboBox(fieldName, labelText, texts.split(QLatin1Char(',')), valueList, span);
}

ZComboBox *ZGroupBox::addRecordComboBox(const QString &fieldName, const QString &labelText,
                                        const QList<DataCore *> &records, const QString &valueField,
                                        const QString &textField)
{
    auto *box = new ZComboBox(this, false, -1);
    registerBound(box, fieldName);
    box->addRecordItems(records, valueField, textField);
    addCell(newLabel(labelText), box, 1, 1);
    return box;
}

void ZGroupBox::addTextBoxWithCombo(const QString &fieldName, const QString &labelText, int rows, int span,
                                    ZTextBox **textBox, ZComboBox **comboBox)
{
    auto *box = new ZTextBox(this);
    registerBound(box, fieldName);
    auto *combo = new ZComboBox(this, false, -1);
    addCell(newLabel(labelText), box, rows, span, combo);
    if (textBox)
        *textBox = box;
    if (comboBox)
        *comboBox = combo;
}

QPushButton *ZGroupBox::addButton(const QString &labelText, const QString &buttonText)
{
    auto *button = new QPushButton(buttonText, this);
    addCell(newLabel(labelText), button, 1, 1);
    return button;
}

void ZGroupBox::addTextBoxes(const QStringList &labelTexts)
{
    for (const QString &labelText : labelTexts) {
        if (labelText.isEmpty())
            continue;
        auto *box = new ZTextBox(this);
        addChildWidget(box);
        addCell(newLabel(labelText), box, 1, 1);
    }
}

void ZGroupBox::addTextBoxes(const QString &labelTexts)
{
    addTextBoxes(labelTexts.split(QLatin1Char(',')));
}

void ZGroupBox::addAllFields(const MetaClass *table)
{
    if (!table)
        return;
    for (const Meta_Field *field : table->fields()) {
        if (AppHelper::isPageField(field->name()))
            continue;
        addField(table, field->name(), field->name(), 1, 1);
    }
    addVerticalStretch();
}

void ZGroupBox::addFields(const MetaClass *table, const QString &fieldNames, const QString &labelTexts)
{
    const QStringList names = fieldNames.split(QLatin1Char(','));
    const QStringList labels = labelTexts.split(QLatin1Char(','));
    const bool labelled = names.size() == labels.size();
    for (int i = 0; i < names.size(); ++i)
        addField(table, names.at(i), labelled ? labels.at(i) : names.at(i), 1, 1);
    addVerticalStretch();
}

void ZGroupBox::addPlaceholders(int count)
{
    for (int i = 0; i < count; ++i) {
        auto *box = new ZTextBox(this);
        box->hide();
        addChildWidget(box);
        addCell(new QLabel(this), box, 1, 1);
    }
}

void ZGroupBox::addVerticalStretch()
{
    m_grid->addItem(new QSpacerItem(20, 1000, QSizePolicy::Expanding, QSizePolicy::Expanding),
                    m_entryCount / m_columns + 1, 0, 1, m_columns);
}

void ZGroupBox::addWidget(QWidget *widget, int row, int column, int rowSpan, int columnSpan)
{
    m_grid->addWidget(widget, row, column, rowSpan, columnSpan);
}

void ZGroupBox::setChildText(int index, const QString &text)
{
    if (index < 0 || index >= childWidgets().size())
        return;
    if (auto *box = dynamic_cast<ZTextBox *>(childWidgets().at(index)))
        box->QLineEdit::setText(text);
}

void ZGroupBox::setChildTexts(const QStringList &texts)
{
    const int n = qMin(texts.size(), childWidgets().size());
    for (int i = 0; i < n; ++i)
        setChildText(i, texts.at(i));
}

void ZGroupBox::setChildTexts(const QString &texts)
{
    setChildTexts(texts.split(QLatin1Char(',')));
}

void ZGroupBox::addCell(QLabel *label, QWidget *editor, int rows, int span, QWidget *extra)
{
    if (!label || !editor)
        return;
    const int row = m_entryCount / m_columns;
    const int entryColumn = m_entryCount % m_columns;
    const int firstColumn = 3 * entryColumn;

    if (m_labelWidth > 0)
        label->setFixedWidth(120);
    label->setContentsMargins(0, 3, 0, 0);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);

    if (m_editorWidth > 0) {
        if (span <= 1)
            editor->setFixedWidth(m_editorWidth);
        else
            editor->setFixedWidth(m_editorWidth < 50 ? span * 50 : 2 * m_editorWidth);
    }
    if (rows > 1)
        editor->setFixedHeight(rows * 40);

    m_grid->addWidget(label, row, firstColumn, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(editor, row, firstColumn + 1, 1, span, Qt::AlignLeft | Qt::AlignTop);
    if (extra)
        m_grid->addWidget(extra, row, firstColumn + 1 + span);
    else if (span < 2)
        m_grid->addItem(new QSpacerItem(m_spacerWidth, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), row,
                        firstColumn + 1 + span);

    if (m_rowEndSpacer && entryColumn == m_columns - 1)
        m_grid->addItem(new QSpacerItem(1000, 10, QSizePolicy::Maximum, QSizePolicy::Maximum), row,
                        span + 3 * m_columns);
    ++m_entryCount;
}
