#include "qui/control/ZTextEdit.h"

#include "orm/data/DataCore.h"

#include <QSignalBlocker>
#include <QTextCursor>

ZTextEdit::ZTextEdit(QWidget *parent) : QTextEdit(parent)
{
    connect(this, &QTextEdit::textChanged, this, &ZTextEdit::TextEdit_textChanged);
}

void ZTextEdit::TextEdit_textChanged()
{
    QString text = toPlainText();
    const int excess = text.size() - m_maximumLength;
    if (excess > 0) {
        // Cut the characters just typed before the cursor; never before the start, so an
        // over-long loaded text keeps its first maximumLength characters.
        int start = textCursor().position() - excess;
        if (start >= 0) {
            text.remove(start, excess);
        } else {
            start = qMin(textCursor().position(), m_maximumLength);
            text.truncate(m_maximumLength);
        }
        {
            const QSignalBlocker blocker(this);
            setPlainText(text);
        }
        QTextCursor cursor = textCursor();
        cursor.setPosition(qMin(start, text.size()));
        setTextCursor(cursor);
    }
    storeText(text);
}

void ZTextEdit::refresh()
{
    const QSignalBlocker blocker(this);
    clear();
    const Meta_Field *field = boundField();
    if (!field)
        return;
    const DataCore *record = boundRecord();
    if (!field->isNull(record))
        setPlainText(field->toVariant(record).toString());
}
