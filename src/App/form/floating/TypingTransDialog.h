#pragma once

#include "form/floating/TranslationWindow.h"

// The floating window of translation typing: each recognised fragment is appended to the source
// and translated on its own, the translations are appended in the order they arrive; the user
// may correct and translate again, and send hands the shown translation to the typing output.
class TypingTransDialog : public TranslationWindow
{
    Q_OBJECT
public:
    // The two field names name the device settings that hold the language pair.
    TypingTransDialog(DeviceContext *context, const QString &paramFromField, const QString &paramToField,
                      QWidget *parent = nullptr);

    // The translations of all fragments, in arrival order.
    QString currentText() const;

signals:
    // The translation to type, after the send button.
    void textSent(QString text);

private slots:
    // One recognised fragment.
    void setText(QString content);
    void on_btnClose_clicked();
    void translationLang_changed(int index) override;
    void on_btnSend_clicked();
    void on_btnTranslate_clicked();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void applyUiTexts() override;
    void fillLanguageCombos() override;
    void updateTranLangTitle() override;
    bool catchesRefreshFaults() const override { return false; }
    void translate(const QString &from, const QString &to);

    bool sendOnHide = false;
};
