#include "form/floating/TypingTransDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "form/floating/TranslationForm.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/I18nTextEdit.h"
#include "qui/control/ZComboBox.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TypingTransDialog::TypingTransDialog(DeviceContext *context, const QString &paramFromField,
                                     const QString &paramToField, QWidget *parent)
    : TranslationWindow(QStringLiteral("TypingTransDialog"), context, paramFromField, paramToField, true,
                        parent)
{
    QLOG_DEBUG() << "TypingTransDialog SIZE " << size();
    ui->fmDialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui->fmDialog->setMinimumSize(0, 0);
    ui->verticalLayout->setSpacing(0);
    ui->cbTranslationLangFrom->setEnabled(false);
    ui->btnTextSize->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    colourTitleBar();
    ui->fmIcon->hide();
    connectCombos(true);
    ui->btnPlay->initAnimation();
    ui->btnPlaySource->initAnimation();
    ui->btnPlay->hide();
    ui->btnPlaySource->hide();
    ui->label->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    refreshI18nUi();
    initScreenSizeTable();
    applyPointSize(ui->teText, 11);
    applyPointSize(ui->teTranslation, 11);
    QLOG_DEBUG() << "typingTransDialogSize: " << size();
    resize(620, 465);
    QLOG_DEBUG() << "typingTransDialogSize-resize: " << size();
    ScreenScaler::instance()->saveOriginalSizes(this);
    ui->fmDialog->show();
    QMetaObject::connectSlotsByName(this);
}

QString TypingTransDialog::currentText() const
{
    return translatedText;
}

void TypingTransDialog::applyUiTexts()
{
    TranslationWindow::applyUiTexts();
    ui->btnSend->setText(LangHelper::getUIString(QStringLiteral("i18n_send"), QStringLiteral("发送")));
}

void TypingTransDialog::fillLanguageCombos()
{
    langParamTo.clear();
    langParamFrom.clear();
    ui->cbTranslationLangFrom->view()->setStyleSheet(QStringLiteral("color: #000000"));
    ui->cbTranslationLangTo->view()->setStyleSheet(QStringLiteral("color: #000000"));
    for (auto [combo, category] : {std::make_pair(ui->cbTranslationLangFrom, int(Engines::ASR)),
                                   std::make_pair(ui->cbTranslationLangTo, int(Engines::TRANS))}) {
        combo->clearItems();
        QStringList names;
        QVariantList values;
        Languages::settingsToDisplayLists(Languages::get()->settingsOfCategory(category), names, values);
        combo->addItems(names, values);
    }
}

void TypingTransDialog::updateTranLangTitle()
{
    if (!hasSettings())
        return;
    const QString to = settingText(paramToField);
    QLOG_DEBUG() << "TypingTransDialog::updateTranLangTitle() newToValue - " << to;
    if (to.compare(langParamTo, Qt::CaseInsensitive) != 0) {
        langParamTo = to;
        QLOG_DEBUG() << "langParamTo - " << langParamTo;
        ui->cbTranslationLangTo->selectData(langParamTo);
    }
    const QString from = settingText(paramFromField);
    QLOG_DEBUG() << "TypingTransDialog::updateTranLangTitle() newFromValue - " << from;
    if (from.compare(langParamFrom, Qt::CaseInsensitive) != 0) {
        langParamFrom = from;
        QLOG_DEBUG() << "langParamFrom - " << langParamFrom;
    }
    const QString asr = settingText(QStringLiteral("asr_languageAndAccent"));
    if (ui->cbTranslationLangFrom->currentText().compare(asr, Qt::CaseInsensitive) != 0) {
        QLOG_DEBUG() << "asr :" << asr;
        ui->cbTranslationLangFrom->selectData(asr);
    }
}

void TypingTransDialog::setText(QString content)
{
    if (content.isEmpty() || !hasSettings())
        return;
    QPointer<TypingTransDialog> self(this);
    requestTranslation(content, settingText(paramFromField), settingText(paramToField),
                       [self](const QString &result, const QString &f, const QString &t) {
                           self->ui->teTranslation->setPlainText(self->ui->teTranslation->toPlainText() +
                                                                 result);
                           self->translatedText.append(result);
                           self->acceptResult(result, f, t);
                       });
    ui->teText->setPlainText(ui->teText->toPlainText() + content);
}

void TypingTransDialog::translate(const QString &from, const QString &to)
{
    if (!hasSettings()) {
        QLOG_ERROR() << "Not context is set!!";
        return;
    }
    const QString target = to.isEmpty() ? settingText(paramToField) : to;
    QPointer<TypingTransDialog> self(this);
    requestTranslation(ui->teText->toPlainText(), from, target,
                       [self](const QString &result, const QString &f, const QString &t) {
                           self->ui->teTranslation->setPlainText(result);
                           self->acceptResult(result, f, t);
                       });
}

void TypingTransDialog::on_btnTranslate_clicked()
{
    if (!hasSettings())
        return;
    translate(settingText(paramFromField), settingText(paramToField));
}

void TypingTransDialog::translationLang_changed(int)
{
    if (!hasSettings())
        return;
    if (sender() == ui->cbTranslationLangFrom)
        context()->setting->setValue(paramFromField, ui->cbTranslationLangFrom->currentData());
    else if (sender() == ui->cbTranslationLangTo)
        context()->setting->setValue(paramToField, ui->cbTranslationLangTo->currentData());
    translate(settingText(paramFromField), ui->cbTranslationLangTo->currentData().toString());
}

void TypingTransDialog::on_btnSend_clicked()
{
    sendOnHide = true;
    hide();
}

void TypingTransDialog::on_btnClose_clicked()
{
    sendOnHide = false;
    hide();
}

void TypingTransDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (sendOnHide) {
        // One send per press: a later hide by other means sends nothing.
        sendOnHide = false;
        emit textSent(ui->teTranslation->toPlainText());
    }
    ui->teText->clear();
    ui->teTranslation->clear();
}
