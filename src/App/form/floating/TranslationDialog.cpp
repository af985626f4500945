#include "form/floating/TranslationDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "Tool/Util.h"
#include "config/BaseSetting.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "form/floating/DrawnShape.h"
#include "form/floating/TranslationForm.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/common/VoicePlayer.h"
#include "qui/Toast.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/I18nTextEdit.h"
#include "qui/control/ZComboBox.h"
#include "util/AppHelper.h"
#include "util/NetworkMonitor.h"
#include "util/StatUtil.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QLayout>
#include <QPointer>
#include <QScreen>

namespace {

const QString kPlayIcon = QStringLiteral(":/resource/image/screenshot/translate_play.png");
const QString kPlayingIcon = QStringLiteral(":/resource/image/screenshot/translate_play_2.png");

} // namespace

TranslationDialog::TranslationDialog(int dialogType, DeviceContext *context, const QString &paramFromField,
                                     const QString &paramToField, QWidget *parent)
    : TranslationWindow(QStringLiteral("TranslationDialog"), context, paramFromField, paramToField, false,
                        parent),
      dialogType(dialogType)
{
    // Shown after a highlight, the popup leaves the keyboard with the program the user works in;
    // a click on it still focuses it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(ui->lbToTranslate, &ClickableLabel::clicked, this, &TranslationDialog::lbToTranslate_clicked);
    colourTitleBar();
    connectCombos(true);
    refreshI18nUi();
    initScreenSizeTable();
    ui->btnPlay->initAnimation();
    ui->btnPlaySource->initAnimation();
    ui->label->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    applyPointSize(ui->teText, 11);
    applyPointSize(ui->teTranslation, 11);
    ui->lbToTranslate->setFixedSize(62, 62);
    QLOG_DEBUG() << "TranslationDialogSize: " << size();
    resize(620, 465);
    QLOG_DEBUG() << "TranslationDialogSize-resize: " << size();
    ScreenScaler::instance()->saveOriginalSizes(this);
    ui->fmDialog->hide();
    // The window's size follows its state (from the first show on), not its parts' minimum sizes.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // Clicks around the icon reach the window below, and nothing undrawn shows black.
    new DrawnShape(this);
    QMetaObject::connectSlotsByName(this);
}

TranslationDialog::~TranslationDialog()
{
    // A job still playing calls back later; its guards find the dialog gone.
    for (AnimationButton *button : {ui->btnPlay, ui->btnPlaySource}) {
        if (button->isPlaying())
            VoicePlayer::instance()->stop(playbackKey(button));
    }
}

void TranslationDialog::setSourceText(const QString &text)
{
    ui->teText->setPlainText(text);
}

void TranslationDialog::setTranslatedText(const QString &text)
{
    translatedText.append(text);
    ui->teTranslation->setPlainText(translatedText);
}

void TranslationDialog::setIconHidden(bool hidden)
{
    ui->fmIcon->setHidden(hidden);
    fitToState();
}

void TranslationDialog::setDialogHidden(bool hidden)
{
    ui->fmDialog->setHidden(hidden);
    fitToState();
}

void TranslationDialog::fitToState()
{
    const bool iconOnly = ui->fmDialog->isHidden() && !ui->fmIcon->isHidden();
    if (iconOnly == m_iconSized)
        return;
    m_iconSized = iconOnly;
    if (!iconOnly) {
        resize(m_openSize);
        return;
    }
    m_openSize = size();
    const QMargins margins = layout()->contentsMargins();
    resize(ui->fmIcon->minimumSizeHint().grownBy(margins));
}

void TranslationDialog::rescaled()
{
    // Rescaling gave the window its open size.
    m_iconSized = false;
    fitToState();
}

bool TranslationDialog::isIconHidden() const
{
    return ui->fmIcon->isHidden();
}

bool TranslationDialog::isDialogHidden() const
{
    return ui->fmDialog->isHidden();
}

ClickableLabel *TranslationDialog::iconButton() const
{
    return ui->lbToTranslate;
}

QString TranslationDialog::playbackKey(const AnimationButton *button) const
{
    return objectName() + button->objectName();
}

void TranslationDialog::fillLanguageCombos()
{
    langParamTo.clear();
    langParamFrom.clear();
    ui->cbTranslationLangFrom->view()->setStyleSheet(QStringLiteral("color: #000000"));
    ui->cbTranslationLangTo->view()->setStyleSheet(QStringLiteral("color: #000000"));

    ui->cbTranslationLangFrom->clearItems();
    if (dialogType == 0) {
        ui->cbTranslationLangFrom->addItems(
            {LangHelper::getUIString(QStringLiteral("i18n_automatic"), QStringLiteral("自动"))},
            {QStringLiteral("auto")});
    } else {
        QStringList names;
        QVariantList values;
        Languages::paramsToDisplayLists(Languages::get()->languageParamsOfType(Engines::BAIDU_OCR, {}), names,
                                        values);
        ui->cbTranslationLangFrom->addItems(names, values);
    }
    ui->cbTranslationLangTo->clearItems();
    QStringList names;
    QVariantList values;
    Languages::settingsToDisplayLists(Languages::get()->settingsOfCategory(Engines::TRANS), names, values);
    ui->cbTranslationLangTo->addItems(names, values);
}

void TranslationDialog::updateTranLangTitle()
{
    if (!hasSettings())
        return;
    try {
        QLOG_DEBUG() << "context - " << static_cast<void *>(context()) << ", context->setting - "
                     << static_cast<void *>(context()->setting) << ", paramToField - " << paramToField
                     << ", paramFromField - " << paramFromField;
        const QVariant to = settingValue(paramToField);
        QLOG_DEBUG() << "qvariableParamToField - " << to.toString();
        if (to.isValid() && to.toString().compare(langParamTo, Qt::CaseInsensitive) != 0) {
            langParamTo = to.toString();
            QLOG_DEBUG() << "langParamTo - " << langParamTo;
            ui->cbTranslationLangTo->selectData(langParamTo);
        }
        const QVariant from = settingValue(paramFromField);
        QLOG_DEBUG() << "qvariableParamFromField - " << from.toString();
        if (from.isValid() && from.toString().compare(langParamFrom, Qt::CaseInsensitive) != 0) {
            langParamFrom = from.toString();
            QLOG_DEBUG() << "langParamFrom - " << langParamFrom;
            ui->cbTranslationLangFrom->selectData(langParamFrom);
        }
    } catch (const std::exception &) {
        QLOG_FATAL() << "Exception Happen - "
                     << "UpdateTranLangTitle Fatal Error";
    }
}

void TranslationDialog::lbToTranslate_clicked(QMouseEvent *)
{
    GetwordTranslateImpl::getInstance()->stopDialogEffect();
    QLOG_DEBUG() << "lbToTranslate_clicked";
    setDialogHidden(false);
    setIconHidden(true);

    if (const QScreen *screen = AppHelper::getCurrentScreen(nullptr)) {
        const QRect room = screen->availableGeometry();
        const int x = qMin(this->x(), room.right() - width());
        const int y = qMin(this->y(), room.bottom() - height());
        if (x != this->x() || y != this->y())
            move(x, y);
    }
    translate(ui->cbTranslationLangFrom->currentData().toString(),
              ui->cbTranslationLangTo->currentData().toString());
    StatUtil::sendFunctionEvent(10, QDateTime::currentDateTime(), QDateTime(), nullptr, nullptr);
}

void TranslationDialog::translate(const QString &from, const QString &to)
{
    m_lastTranslate = QStringList{from, to};
    ++m_translateCount;
    if (!hasSettings()) {
        QLOG_ERROR() << "Not context is set!!";
        return;
    }
    const QString source = from.isEmpty() ? settingText(paramFromField) : from;
    const QString target = to.isEmpty() ? settingText(paramToField) : to;
    const QString text = ui->teText->toPlainText();
    // The look-ups block: they run on a worker, and the answer continues on the GUI thread.
    QPointer<TranslationDialog> self(this);
    Util::runInThread([self, text, source, target] {
        const bool online = NetworkMonitor::checkNetworkAvailable();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, online, text, source, target] {
                if (!self)
                    return;
                if (!online) {
                    Toast::showTip(1,
                                   LangHelper::getUIString(QStringLiteral("i18n_network_except"),
                                                           QStringLiteral("网络异常")),
                                   2000);
                    return;
                }
                self->requestTranslation(text, source, target,
                                         [self](const QString &result, const QString &f, const QString &t) {
                                             self->ui->teTranslation->setPlainText(result);
                                             self->acceptResult(result, f, t);
                                         });
            },
            Qt::QueuedConnection);
    });
}

void TranslationDialog::on_btnTranslate_clicked()
{
    if (!hasSettings())
        return;
    QPointer<TranslationDialog> self(this);
    requestTranslation(ui->teText->toPlainText(), settingText(paramFromField), settingText(paramToField),
                       [self](const QString &result, const QString &f, const QString &t) {
                           self->translatedText = result;
                           self->ui->teTranslation->setPlainText(self->translatedText);
                           self->acceptResult(result, f, t);
                       });
}

void TranslationDialog::translationLang_changed(int index)
{
    if (!hasSettings())
        return;
    if (sender() == ui->cbTranslationLangFrom) {
        context()->setting->setValue(paramFromField, ui->cbTranslationLangFrom->currentData());
        QLOG_DEBUG() << "translationLang_changed ui->cbTranslationLangFrom index = " << index
                     << " paramFromField=" << paramFromField
                     << " ,currentData=" << ui->cbTranslationLangFrom->currentData().toString();
        if (dialogType == 1) {
            emit reSnapShotTranslation();
            return;
        }
    } else if (sender() == ui->cbTranslationLangTo) {
        context()->setting->setValue(paramToField, ui->cbTranslationLangTo->currentData());
    }
    translate(ui->cbTranslationLangFrom->currentData().toString(),
              ui->cbTranslationLangTo->currentData().toString());
}

void TranslationDialog::on_btnClose_clicked()
{
    hide();
}

void TranslationDialog::on_btnPlay_clicked()
{
    speakText(resultLangTo, ui->teTranslation->toPlainText(), ui->btnPlay);
}

void TranslationDialog::on_btnPlaySource_clicked()
{
    speakText(resultlangFrom, ui->teText->toPlainText(), ui->btnPlaySource);
}

void TranslationDialog::resetPlayButton(AnimationButton *button)
{
    button->setIcon(QIcon(kPlayIcon));
    button->setPlaying(false);
    QLOG_DEBUG() << "set voice work : " << button->isPlaying();
}

void TranslationDialog::stopPlayback(AnimationButton *button)
{
    VoicePlayer::instance()->stop(playbackKey(button));
    resetPlayButton(button);
}

void TranslationDialog::speakText(const QString &language, const QString &text, AnimationButton *button)
{
    if (button->isPlaying()) {
        stopPlayback(button);
        return;
    }
    if (text.isEmpty()) {
        Toast::showTip(
            1, LangHelper::getUIString(QStringLiteral("i18n_no_text"), QStringLiteral("没有播报的文本")),
            2000);
        return;
    }
    const Languages::LanguageParam *speech =
        Languages::get()->switchLanguageParam(Engines::BAIDU_TRANS, language, Engines::GOOGLE_TTS);
    if (!speech) {
        Toast::showTip(1,
                       LangHelper::getUIString(QStringLiteral("i18n_not_support_speaker"),
                                               QStringLiteral("当前翻译语言不支持播报")),
                       2000);
        return;
    }
    const QString speechLanguage = speech->languageAndAccent();
    button->setIcon(QIcon(kPlayingIcon));
    button->setPlaying(true);
    const QString key = playbackKey(button);
    // The end of an earlier playback must not reset a later one.
    const int serial = button->property("playSerial").toInt() + 1;
    button->setProperty("playSerial", serial);
    QPointer<AnimationButton> guard(button);
    Util::runInThread([text, speechLanguage, key, guard, serial] {
        VoicePlayer::instance()->palyVoice(text, speechLanguage, key, [guard, serial](int, const QString &) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, serial] {
                    if (guard && guard->isPlaying() && guard->property("playSerial").toInt() == serial)
                        resetPlayButton(guard);
                },
                Qt::QueuedConnection);
        });
    });
}

void TranslationDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    for (AnimationButton *button : {ui->btnPlay, ui->btnPlaySource}) {
        if (button->isPlaying())
            stopPlayback(button);
    }
}
