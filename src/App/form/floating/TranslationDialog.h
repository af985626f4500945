#pragma once

#include "device/ContextContainer.h"

#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// The floating translation popup: a small icon frame (its collapsed form) and a main frame
// with the source text and its translation. Clicking the icon takes the popup up: the fade
// stops, the icon frame hides and the main frame shows inside the current screen.
class TranslationDialog : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    // The two keys name the device settings that hold the language pair.
    TranslationDialog(int dialogType, DeviceContext *context, const QString &fromLanguageKey,
                      const QString &toLanguageKey, QWidget *parent = nullptr);

    void setIconHidden(bool hidden);
    void setDialogHidden(bool hidden);
    bool isIconHidden() const;
    bool isDialogHidden() const;
    // Re-reads the texts of the UI language.
    void refreshI18nUi();
    void setSourceText(const QString &text);
    void setTranslatedText(const QString &text);
    QString sourceText() const;
    QString translatedText() const;
    // Translates text (the source text when both are empty) with the context's language pair.
    // This form records the request; the translation itself is not made yet.
    void translate(const QString &text, const QString &extra);
    // The arguments of the last translate call and how many there were.
    QStringList lastTranslateArguments() const { return m_lastTranslate; }
    int translateCount() const { return m_translateCount; }

    int dialogType() const { return m_type; }
    QString fromLanguageKey() const { return m_fromKey; }
    QString toLanguageKey() const { return m_toKey; }
    QToolButton *iconButton() const { return m_iconButton; }

signals:
    // The user took the popup up by its icon.
    void iconClicked();
    // The screenshot translation is to be repeated.
    void reSnapShotTranslation();

private:
    void expand();

    const int m_type;
    const QString m_fromKey;
    const QString m_toKey;
    QFrame *m_iconFrame;
    QToolButton *m_iconButton;
    QFrame *m_mainFrame;
    QLabel *m_title;
    QPlainTextEdit *m_source;
    QPlainTextEdit *m_translated;
    QStringList m_lastTranslate;
    int m_translateCount = 0;
};
