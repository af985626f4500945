#pragma once

#include "qui/control/IZWidget.h"

#include <QTextEdit>

// A multi-line plain-text editor of a text field, keeping at most maximumLength characters.
class ZTextEdit : public QTextEdit, public IZWidget
{
    Q_OBJECT
public:
    explicit ZTextEdit(QWidget *parent = nullptr);

    void setMaximumLength(int length) { m_maximumLength = length; }
    int maximumLength() const { return m_maximumLength; }

    void refresh() override;

private slots:
    void TextEdit_textChanged();

private:
    int m_maximumLength = 500;
};
