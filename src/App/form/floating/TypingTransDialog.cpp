#include "form/floating/TypingTransDialog.h"

#include "LangHelper.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TypingTransDialog::TypingTransDialog(DeviceContext *context, const QString &fromLanguageKey,
                                     const QString &toLanguageKey, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_fromKey(fromLanguageKey),
      m_toKey(toLanguageKey), m_editor(new QPlainTextEdit(this))
{
    setContext(context);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_editor);
    resize(360, 200);
    refreshI18nUi();
}

QString TypingTransDialog::currentText() const
{
    return m_editor->toPlainText();
}

void TypingTransDialog::refreshI18nUi()
{
    setWindowTitle(
        LangHelper::getUIString(QStringLiteral("i18n_typing_translation"), QStringLiteral("翻译打字")));
}

void TypingTransDialog::setText(const QString &content)
{
    m_editor->setPlainText(content);
}

void TypingTransDialog::sendText()
{
    const QString text = currentText();
    m_editor->clear();
    if (!text.isEmpty())
        emit textSent(text);
}
