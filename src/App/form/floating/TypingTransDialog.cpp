#include "form/floating/TypingTransDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "form/floating/TranslationForm.h"
#include "orm/http/HttpClient.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/I18nTextEdit.h"
#include "qui/control/ZComboBox.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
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
    m_runs.insert(m_runId, Run());
    m_sendWait = new QTimer(this);
    m_sendWait->setSingleShot(true);
    connect(m_sendWait, &QTimer::timeout, this, &TypingTransDialog::stopWaiting);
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
    setRunText(m_runId, content);
}

void TypingTransDialog::setRunText(int runId, QString content)
{
    if (content.isEmpty() || !hasSettings())
        return;
    QPointer<TypingTransDialog> self(this);
    const auto waiting = m_runs.find(runId);
    if (waiting == m_runs.end()) {
        if (!m_sentRuns.contains(runId)) {
            QLOG_INFO() << "TypingTransDialog fragment of a closed run dropped";
            return;
        }
        // Its run has been typed: this fragment follows on its own.
        requestTranslation(
            content, settingText(paramFromField), settingText(paramToField),
            [self](const QString &result, const QString &, const QString &) {
                if (self && !result.isEmpty())
                    emit self->textSent(result);
            },
            [] { QLOG_WARN() << "TypingTransDialog late fragment of a sent run not translated"; });
        return;
    }
    Run &run = *waiting;
    const int index = run.fragments.size();
    run.fragments.append(Fragment());
    if (runId == m_runId)
        ui->teText->setPlainText(ui->teText->toPlainText() + content);
    requestTranslation(
        content, settingText(paramFromField), settingText(paramToField),
        [self, runId, index](const QString &result, const QString &f, const QString &t) {
            self->fragmentAnswered(runId, index, result, true, f, t);
        },
        [self, runId, index] {
            if (self)
                self->fragmentAnswered(runId, index, QString(), false, QString(), QString());
        });
}

void TypingTransDialog::fragmentAnswered(int runId, int index, const QString &result, bool ok,
                                         const QString &from, const QString &to)
{
    const auto run = m_runs.find(runId);
    if (run == m_runs.end() || index >= run->fragments.size() || run->fragments[index].answered) {
        QLOG_INFO() << "TypingTransDialog translation result for a closed run dropped";
        return;
    }
    Fragment &fragment = run->fragments[index];
    fragment.answered = true;
    if (ok) {
        fragment.result = result;
        acceptResult(result, from, to);
    }
    placeResults(runId, *run);
    sendCompleteRuns();
}

void TypingTransDialog::placeResults(int runId, Run &run)
{
    while (run.placed < run.fragments.size() && run.fragments[run.placed].answered) {
        const QString &result = run.fragments[run.placed].result;
        if (runId == m_runId)
            ui->teTranslation->setPlainText(ui->teTranslation->toPlainText() + result);
        else
            run.text.append(result);
        translatedText.append(result);
        ++run.placed;
    }
}

void TypingTransDialog::sendCompleteRuns()
{
    // Sent runs are typed in their order, each once all its results are in place.
    while (!m_runs.isEmpty()) {
        const auto first = m_runs.begin();
        if (!first->sent || first->placed < first->fragments.size())
            break;
        const QString text = first->text;
        m_runs.erase(first);
        emit textSent(text);
    }
    const bool waiting = !m_runs.isEmpty() && m_runs.first().sent;
    if (!waiting) {
        m_sendWait->stop();
    } else if (!m_sendWait->isActive()) {
        m_sendWait->setInterval(HttpClient::defaultTimeout() + 1000);
        m_sendWait->start();
    }
}

void TypingTransDialog::stopWaiting()
{
    if (m_runs.isEmpty() || !m_runs.first().sent)
        return;
    const int runId = m_runs.firstKey();
    Run &run = m_runs.first();
    int missing = 0;
    for (Fragment &fragment : run.fragments) {
        if (!fragment.answered) {
            fragment.answered = true;
            ++missing;
        }
    }
    QLOG_WARN() << "TypingTransDialog sends without" << missing << "fragment translations not back in time";
    placeResults(runId, run);
    sendCompleteRuns();
}

void TypingTransDialog::translate(const QString &from, const QString &to)
{
    if (!hasSettings()) {
        QLOG_ERROR() << "Not context is set!!";
        return;
    }
    const QString target = to.isEmpty() ? settingText(paramToField) : to;
    QPointer<TypingTransDialog> self(this);
    const int runId = m_runId;
    requestTranslation(ui->teText->toPlainText(), from, target,
                       [self, runId](const QString &result, const QString &f, const QString &t) {
                           if (runId != self->m_runId) {
                               QLOG_INFO() << "TypingTransDialog translation result for a closed run dropped";
                               return;
                           }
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
    // The hide ends the run: a sent one is typed once its results are in, a closed one dropped.
    Run run = m_runs.take(m_runId);
    if (sendOnHide) {
        // One send per press: a later hide by other means sends nothing.
        sendOnHide = false;
        run.sent = true;
        m_sentRuns.insert(m_runId);
        run.text = ui->teTranslation->toPlainText();
        m_runs.insert(m_runId, run);
    }
    ++m_runId;
    m_runs.insert(m_runId, Run());
    ui->teText->clear();
    ui->teTranslation->clear();
    sendCompleteRuns();
}
