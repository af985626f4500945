#pragma once

#include "qui/control/IZWidget.h"

#include <QLineEdit>
#include <QVariant>

// A one-line editor of a text or number field. Its input rules follow the bound field's type;
// leaving the box pulls a number back into the range set by setValueRange.
class ZTextBox : public QLineEdit, public IZWidget
{
    Q_OBJECT
public:
    explicit ZTextBox(QWidget *parent = nullptr);

    // Shows the text and stores it when bound.
    void setText(const QString &text);
    // When above 0, shown values are cut to this many digits after the point.
    void setDecimals(int decimals) { m_decimals = decimals; }
    // The minimum's type (int or double) selects the check on leaving the box; an unset maximum
    // reads as 0 for decimals.
    void setValueRange(const QVariant &minimum, const QVariant &maximum = QVariant());

    void setValidation(const QString &key) override;
    void refresh() override;

protected:
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void TextBox_textEdited(const QString &text);

private:
    void showAndStore(const QString &text);

    bool m_rulesApplied = false;
    int m_decimals = -1;
    QVariant m_minimum;
    QVariant m_maximum;
};
