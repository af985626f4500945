#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QPlainTextEdit;

// The floating dialog of translation typing: the recognised sentence lands in its editor, the
// user corrects it and sends it, and textSent hands it to the typing output.
class TypingTransDialog : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    // The two keys name the device settings that hold the language pair.
    TypingTransDialog(DeviceContext *context, const QString &fromLanguageKey, const QString &toLanguageKey,
                      QWidget *parent = nullptr);

    QString currentText() const;
    // Re-reads the texts of the UI language and the language pair.
    void refreshI18nUi();

    QString fromLanguageKey() const { return m_fromKey; }
    QString toLanguageKey() const { return m_toKey; }

signals:
    void textSent(QString text);

public slots:
    void setText(const QString &content);
    // Sends the editor's text (the send button) and empties the editor.
    void sendText();

private:
    const QString m_fromKey;
    const QString m_toKey;
    QPlainTextEdit *m_editor;
};
