#include "form/floating/TranslationWindow.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/floating/FloatingLayer.h"
#include "form/floating/PlacedPosition.h"
#include "form/floating/TranslationForm.h"
#include "logic/client/TranslationClient.h"
#include "qui/Toast.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/I18nTextEdit.h"
#include "qui/control/ZComboBox.h"
#include "util/StyleHelper.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <exception>

namespace {

struct TextSizeEntry
{
    const char *key;
    const char *defaultText;
    int pointSize;
};

const TextSizeEntry kTextSizes[] = {
    {"i18n_small", "小", 9},
    {"i18n_medium", "中", 12},
    {"i18n_large", "大", 14},
};

} // namespace

TranslationWindow::TranslationWindow(const QString &objectName, DeviceContext *context,
                                     const QString &paramFromField, const QString &paramToField,
                                     bool withSend, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<TranslationForm>()), paramFromField(paramFromField),
      paramToField(paramToField)
{
    setObjectName(objectName);
    m_contextAlive = context ? context->aliveToken() : std::weak_ptr<int>();
    IContextBinder::setContext(context);
    ui->setupUi(this, withSend);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    new FloatingLayer(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty("canMove", true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumSize(0, 0);
    // Placed by the program, it stands there under a window manager too.
    new PlacedPosition(this);
}

TranslationWindow::~TranslationWindow() = default;

ScreenScaler::ResolutionTable TranslationWindow::defaultScreenSizeTable()
{
    return ScreenScaler::tableOfSteps({
        {QStringLiteral("1920x1080"), {{1.0, -1}, {1.0, -1}, {1.1, -1}, {1.2, -1}}},
        {QStringLiteral("2560x1440"), {{1.2, 15}, {1.2, 13}, {1.3, 13}, {1.4, 13}, {1.4, 12}, {1.4, 12}}},
        {QStringLiteral("2560x1600"),
         {{1.2, 15}, {1.2, 13}, {1.3, 13}, {1.4, 13}, {1.4, 12}, {1.4, 12}, {1.5, 13}, {1.5, 13}}},
        {QStringLiteral("2736x1824"),
         {{1.6, 17}, {1.6, 17}, {1.6, 16}, {1.6, 16}, {1.6, 15}, {1.6, 15}, {1.7, 14}, {1.7, 14}}},
        {QStringLiteral("3840x2160"),
         {{2.2, 23}, {2.3, 23}, {2.5, 23}, {2.5, 22}, {2.3, 18}, {2.4, 16}, {2.5, 15}, {3.0, 13}, {2.5, 13}}},
    });
}

void TranslationWindow::initScreenSizeTable()
{
    screenSizeTable = defaultScreenSizeTable();
}

void TranslationWindow::colourTitleBar()
{
    QString colour;
    if (DeviceContext *device = liveContext()) {
        if (const ProductInfoPtr product = device->productInfo())
            colour = product->backgroundColor;
    }
    colour = StyleHelper::sheetColour(colour);
    ui->fmTitleBar->setStyleSheet(colour.isEmpty() ? QStringLiteral("background-color: rgb(255, 159, 26);")
                                                   : QStringLiteral("background-color:%1;").arg(colour));
}

DeviceContext *TranslationWindow::liveContext() const
{
    return m_contextAlive.expired() ? nullptr : context();
}

bool TranslationWindow::hasSettings() const
{
    const DeviceContext *device = liveContext();
    return device && device->setting;
}

QString TranslationWindow::settingText(const QString &field) const
{
    return liveContext() ? settingValue(field).toString() : QString();
}

void TranslationWindow::connectCombos(bool connected)
{
    for (ZComboBox *combo : {ui->cbTranslationLangFrom, ui->cbTranslationLangTo}) {
        if (connected)
            connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &TranslationWindow::translationLang_changed);
        else
            disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                       &TranslationWindow::translationLang_changed);
    }
}

void TranslationWindow::refreshI18nUi()
{
    const QString uiLanguage = Configurations::get()->appConfig.language;
    if (!curUiLanguage.isEmpty() && curUiLanguage == uiLanguage) {
        updateTranLangTitle();
        return;
    }
    const auto rebuild = [this, &uiLanguage] {
        curUiLanguage = uiLanguage;
        QLOG_DEBUG() << "refresh I18N ui - curUiLanguage - " << curUiLanguage
                     << ", Configurations::get()->appConfig.language - " << uiLanguage;
        connectCombos(false);
        applyUiTexts();
        fillLanguageCombos();
        updateTranLangTitle();
        connectCombos(true);
    };
    if (!catchesRefreshFaults()) {
        rebuild();
        return;
    }
    try {
        rebuild();
    } catch (const std::exception &) {
        QLOG_FATAL() << "Exception Happen - "
                     << "RefreshI18n Fatal Error";
        connectCombos(false);
        connectCombos(true);
    }
}

void TranslationWindow::applyUiTexts()
{
    const auto text = [](const char *key, const char *defaultText) {
        return LangHelper::getUIString(QString::fromLatin1(key), QString::fromUtf8(defaultText));
    };
    ui->btnTextSize->setText(text("i18n_fontsize", "字体大小"));
    ui->btnCopy->setText(text("i18n_copy", "复制"));
    ui->btnPlay->setText(text("i18n_speaker", "播报"));
    ui->btnCopySource->setText(text("i18n_copy", "复制"));
    ui->btnPlaySource->setText(text("i18n_speaker", "播报"));
    ui->btnTranslate->setText(text("i18n_translate", "翻译"));
    ui->lbTranslationTitle->setText(text("i18n_trans_text", "译文"));

    const QList<QAction *> actions = ui->btnTextSize->actions();
    if (actions.isEmpty()) {
        for (const TextSizeEntry &entry : kTextSizes) {
            auto *action = new QAction(text(entry.key, entry.defaultText), ui->btnTextSize);
            action->setData(entry.pointSize);
            ui->btnTextSize->addAction(action);
            connect(action, &QAction::triggered, this, &TranslationWindow::btnTextSize_triggered);
        }
        return;
    }
    for (int i = 0; i < actions.size() && i < int(std::size(kTextSizes)); ++i)
        actions.at(i)->setText(text(kTextSizes[i].key, kTextSizes[i].defaultText));
}

void TranslationWindow::applyPointSize(QWidget *textArea, int pointSize)
{
    auto *edit = qobject_cast<QTextEdit *>(textArea);
    if (!edit || pointSize <= 0)
        return;
    const QString text = edit->toPlainText();
    edit->clear();
    QFont font = edit->font();
    font.setPointSize(pointSize);
    edit->setFont(font);
    edit->setFontPointSize(pointSize);
    edit->setPlainText(text);
}

void TranslationWindow::btnTextSize_triggered()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const int pointSize = action->data().toInt();
    if (hasSettings())
        context()->setting->translation_fontSize = pointSize;
    applyPointSize(ui->teText, pointSize);
    applyPointSize(ui->teTranslation, pointSize);
}

void TranslationWindow::refreshContext()
{
    if (!hasSettings())
        return;
    const int pointSize = settingValue(QStringLiteral("translation_fontSize")).toInt();
    applyPointSize(ui->teText, pointSize);
    applyPointSize(ui->teTranslation, pointSize);
}

void TranslationWindow::setContext(DeviceContext *context)
{
    m_contextAlive = context ? context->aliveToken() : std::weak_ptr<int>();
    IContextBinder::setContext(context);
    refreshContext();
}

void TranslationWindow::copyText(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    Toast::showTip(
        0, LangHelper::getUIString(QStringLiteral("i18n_app_copy_success"), QStringLiteral("复制成功")),
        1000);
}

void TranslationWindow::on_btnCopy_clicked()
{
    copyText(ui->teTranslation->toPlainText());
}

void TranslationWindow::on_btnCopySource_clicked()
{
    copyText(ui->teText->toPlainText());
}

QString TranslationWindow::sourceText() const
{
    return ui->teText->toPlainText();
}

QString TranslationWindow::translationText() const
{
    return ui->teTranslation->toPlainText();
}

void TranslationWindow::showEvent(QShowEvent *event)
{
    const ScreenScaler::Lookup found = ScreenScaler::findUISizeFactorValue(screenSizeTable);
    ScreenScaler *scaler = ScreenScaler::instance();
    const QString applied = scaler->appliedKey(this);
    if (applied.isNull() || applied != found.key) {
        scaler->setAppliedKey(this, found.key);
        const auto factor = static_cast<float>(found.value.first);
        scaler->scaleWidgetTree(this, factor, factor, static_cast<int>(found.value.second), true, QString());
        rescaled();
    }
    QDialog::showEvent(event);
}

void TranslationWindow::requestTranslation(const QString &text, const QString &from, const QString &to,
                                           ResultHandler done, std::function<void()> failed)
{
    QPointer<TranslationWindow> self(this);
    const QString name = objectName();
    TranslationClient::instance()->translate(
        text, from, to,
        [self, name, done, failed](const QString &result, int code, QString reportedFrom,
                                   QString reportedTo) {
            if (!self) {
                QLOG_DEBUG() << name << "translation result for a closed window dropped";
                return;
            }
            if (code != 0) {
                QLOG_WARN() << name << "translation failed, code" << code;
                Toast::showTip(1,
                               LangHelper::getUIString(QStringLiteral("i18n_translate_failed"),
                                                       QStringLiteral("翻译失败")),
                               2000);
                if (failed)
                    failed();
                return;
            }
            done(result, reportedFrom, reportedTo);
        });
}

void TranslationWindow::acceptResult(const QString &result, const QString &from, const QString &to)
{
    resultlangFrom = from;
    resultLangTo = to;
    QLOG_DEBUG() << objectName() + QStringLiteral("::toTranslateText translate() resultlangFrom = ") << from
                 << " resultLangTo = " << to << "result length = " << result.size();
}
