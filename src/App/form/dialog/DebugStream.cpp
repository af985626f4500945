#include "form/dialog/DebugStream.h"

#include <QPlainTextEdit>

DebugStream::DebugStream(QPlainTextEdit *pane) : QObject(nullptr), m_pane(pane)
{
    if (m_pane)
        m_pane->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void DebugStream::write(const QString &text)
{
    if (m_pane)
        m_pane->insertPlainText(text);
}
