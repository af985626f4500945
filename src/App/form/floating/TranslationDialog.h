#pragma once

#include "form/floating/TranslationWindow.h"

#include <QSize>
#include <QStringList>

class AnimationButton;
class ClickableLabel;
class QMouseEvent;

// The floating translation window of select-to-translate (dialogType 0: a popup that starts as
// a small icon and opens on a click; with only the icon shown the window is the icon's size and
// takes the size it had open back when it opens) and of screenshot translation (dialogType 1: the OCR
// language as the source). The source text above its translation, with copy, read-aloud,
// translate and text-size buttons.
class TranslationDialog : public TranslationWindow
{
    Q_OBJECT
public:
    // The two field names name the device settings that hold the language pair.
    TranslationDialog(int dialogType, DeviceContext *context, const QString &paramFromField,
                      const QString &paramToField, QWidget *parent = nullptr);
    // Stops the dialog's read-aloud playbacks.
    ~TranslationDialog() override;

    void setSourceText(const QString &text);
    // Appends to the kept translation and shows the whole of it.
    void setTranslatedText(const QString &text);
    void setIconHidden(bool hidden);
    void setDialogHidden(bool hidden);
    bool isIconHidden() const;
    bool isDialogHidden() const;
    // Translates the source text; an empty language means the one stored in its settings field.
    void translate(const QString &from, const QString &to);

    int type() const { return dialogType; }
    ClickableLabel *iconButton() const;
    // The languages of the last translate call and how many calls there were.
    QStringList lastTranslateArguments() const { return m_lastTranslate; }
    int translateCount() const { return m_translateCount; }
    // The read-aloud key of a button: the dialog's object name and the button's.
    QString playbackKey(const AnimationButton *button) const;

signals:
    // The user chose another OCR language in a screenshot translation window.
    void reSnapShotTranslation();

private slots:
    void lbToTranslate_clicked(QMouseEvent *e);
    void on_btnClose_clicked();
    void on_btnPlay_clicked();
    void on_btnPlaySource_clicked();
    void on_btnTranslate_clicked();
    void translationLang_changed(int index) override;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void fillLanguageCombos() override;
    void rescaled() override;
    // Sizes the window to the icon while only the icon shows, else to its open size.
    void fitToState();
    void updateTranLangTitle() override;
    void speakText(const QString &language, const QString &text, AnimationButton *button);
    // Back to the play icon, not playing.
    static void resetPlayButton(AnimationButton *button);
    void stopPlayback(AnimationButton *button);
    void sendTranslation(const QString &from, const QString &to);

    const int dialogType;
    // The size while open, kept while the window has the icon's size.
    QSize m_openSize;
    bool m_iconSized = false;
    QStringList m_lastTranslate;
    int m_translateCount = 0;
    // Network checks still running; each result is used only while its request is the latest.
    int m_networkCheck = 0;
};
