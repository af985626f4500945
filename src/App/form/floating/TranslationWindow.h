#pragma once

#include "device/ContextContainer.h"
#include "util/ScreenScaler.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class TranslationForm;

// What the translation dialog and the typing translation dialog share: the form, the window
// flags and title bar, the language combos bound to two settings fields, copy, the text-size
// menu, the screen-size scaling and the translation requests.
class TranslationWindow : public QDialog, public IContextBinder
{
    Q_OBJECT
public:
    ~TranslationWindow() override;

    // Brings texts, combos and selected languages up to date with the UI language and the
    // settings; with an unchanged UI language only the saved languages are re-selected.
    void refreshI18nUi();
    // Re-applies translation_fontSize to both text areas.
    void refreshContext();
    void onContextChanged() override { refreshContext(); }
    // Stores the context (handing it to the child binders) and re-applies its text size: the
    // owners hand the dialog the context of the device it works for before each use. The window
    // may outlive the context: it keeps the context's alive token and leaves a destroyed context
    // alone (no settings) until it is handed a live one.
    void setContext(DeviceContext *context) override;

    QString sourceText() const;
    QString translationText() const;
    QString fromLanguageKey() const { return paramFromField; }
    QString toLanguageKey() const { return paramToField; }
    TranslationForm *form() const { return ui.get(); }

    // The screen-size rows of both windows.
    static ScreenScaler::ResolutionTable defaultScreenSizeTable();

protected:
    TranslationWindow(const QString &objectName, DeviceContext *context, const QString &paramFromField,
                      const QString &paramToField, bool withSend, QWidget *parent);

    // Hands a result of code 0 (text, reported languages) to done on the GUI thread while the
    // window lives; another code gives a warning tip, then calls failed when given. Lengths and
    // language codes only reach the log.
    using ResultHandler = std::function<void(const QString &result, const QString &from, const QString &to)>;
    void requestTranslation(const QString &text, const QString &from, const QString &to, ResultHandler done,
                            std::function<void()> failed = {});
    // Stores the reported languages and writes the result line.
    void acceptResult(const QString &result, const QString &from, const QString &to);
    // The text of a settings field; empty without a live context or settings.
    QString settingText(const QString &field) const;
    // A live context with settings.
    bool hasSettings() const;
    // The context while it lives, else null.
    DeviceContext *liveContext() const;
    // Sets the point size of a text area for its whole text.
    static void applyPointSize(QWidget *textArea, int pointSize);
    void connectCombos(bool connected);
    // Colours the title bar from the product record, the default colour without one.
    void colourTitleBar();

    void initScreenSizeTable();
    virtual void applyUiTexts();
    virtual void fillLanguageCombos() = 0;
    virtual void updateTranLangTitle() = 0;
    // Called when a show has rescaled the window from its recorded sizes (the first show and
    // each change of screen row).
    virtual void rescaled() {}

    void showEvent(QShowEvent *event) override;

protected slots:
    void btnTextSize_triggered();
    void on_btnCopy_clicked();
    void on_btnCopySource_clicked();
    virtual void translationLang_changed(int index) = 0;

protected:
    std::unique_ptr<TranslationForm> ui;
    ScreenScaler::ResolutionTable screenSizeTable;
    const QString paramFromField;
    const QString paramToField;
    QString langParamTo;
    QString langParamFrom;
    QString resultLangTo;
    QString resultlangFrom;
    QString translatedText;
    QString curUiLanguage;

private:
    std::weak_ptr<int> m_contextAlive;
    void copyText(const QString &text);
    // Whether refreshI18nUi catches exceptions of its steps.
    virtual bool catchesRefreshFaults() const { return true; }
};
