#include "qui/control/ZTextBox.h"

#include "orm/data/DataCore.h"
#include "qui/control/ZDoubleValidator.h"
#include "qui/control/ZIntValidator.h"

#include <QLocale>
#include <QSignalBlocker>

ZTextBox::ZTextBox(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &ZTextBox::TextBox_textEdited);
}

void ZTextBox::setText(const QString &text)
{
    QLineEdit::setText(text);
    storeText(text);
}

void ZTextBox::setValueRange(const QVariant &minimum, const QVariant &maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void ZTextBox::TextBox_textEdited(const QString &text)
{
    storeText(text);
}

void ZTextBox::setValidation(const QString &key)
{
    if (key == m_validationKey && m_rulesApplied)
        return;
    m_validationKey = key;
    const Meta_Field *field = boundField();
    if (!field)
        return;

    // A replaced validator must not stay behind as a second child.
    if (QObject *old = const_cast<QValidator *>(validator())) {
        setValidator(nullptr);
        delete old;
    }
    switch (field->typeCode()) {
    case Meta_Field::Integer:
        setValidator(new ZIntValidator(this));
        setMaxLength(11);
        break;
    case Meta_Field::Double:
        setValidator(new ZDoubleValidator(this));
        setMaxLength(15);
        break;
    default:
        setMaxLength(40);
        break;
    }
    m_rulesApplied = true;
}

void ZTextBox::refresh()
{
    const QSignalBlocker blocker(this);
    clear();
    const Meta_Field *field = boundField();
    if (!field)
        return;
    setValidation(m_validationKey);
    const DataCore *record = boundRecord();
    if (field->isNull(record))
        return;
    QString text = field->toVariant(record).toString();
    const int point = text.lastIndexOf(QLatin1Char('.'));
    if (m_decimals > 0 && point >= 0)
        text.truncate(point + 1 + m_decimals);
    QLineEdit::setText(text);
}

void ZTextBox::showAndStore(const QString &text)
{
    QLineEdit::setText(text);
    storeText(text);
}

void ZTextBox::focusOutEvent(QFocusEvent *event)
{
    const QString current = text();
    if (m_minimum.isValid() && !current.isEmpty()) {
        const int type = m_minimum.userType();
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
            type == QMetaType::ULongLong) {
            const qlonglong value = current.toLongLong();
            const qlonglong minimum = m_minimum.toLongLong();
            if (value <= minimum)
                showAndStore(QString::number(minimum));
        } else if (type == QMetaType::Double || type == QMetaType::Float) {
            QString shown = current;
            if (shown.size() >= 2 && shown.contains(QLatin1Char('.')) && shown.endsWith(QLatin1Char('0'))) {
                while (shown.endsWith(QLatin1Char('0')))
                    shown.chop(1);
                QLineEdit::setText(shown);
            }
            if (shown.endsWith(QLatin1Char('.'))) {
                shown.chop(1);
                QLineEdit::setText(shown);
            }
            const double value = QLocale::c().toDouble(shown);
            const double minimum = m_minimum.toDouble();
            const double maximum = m_maximum.toDouble();
            if (minimum > value)
                showAndStore(QString::number(minimum, 'g', 6));
            else if (value > maximum)
                showAndStore(QString::number(maximum, 'g', 6));
        }
    }
    QLineEdit::focusOutEvent(event);
}
