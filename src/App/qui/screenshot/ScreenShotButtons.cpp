#include "qui/screenshot/ScreenShotButtons.h"

#include "QsLog.h"
#include "form/floating/TranslationDialog.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace {

QPointer<TranslationDialog> selectionTranslationDialog;

QPushButton *makeToolButton(QWidget *parent, const char *name, const QString &iconPath)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    QIcon icon;
    icon.addFile(iconPath, QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(icon);
    return button;
}

} // namespace

ScreenShotButtons::ScreenShotButtons(QWidget *parent) : QWidget(parent), ui(new Form)
{
    setupUi();
    connect(ui->btnCancel, &QPushButton::clicked, this, &ScreenShotButtons::btnCancel_clicked);
    connect(ui->btnSave, &QPushButton::clicked, this, &ScreenShotButtons::btnSave_clicked);
    connect(ui->btnConfirm, &QPushButton::clicked, this, &ScreenShotButtons::btnConfirm_clicked);
    connect(ui->btnTranslate, &QPushButton::clicked, this, &ScreenShotButtons::btnTranslate_clicked);
    connect(ui->btnGenSim, &QPushButton::clicked, this, &ScreenShotButtons::btnGenSim_clicked);
    connect(ui->btnAskAi, &QPushButton::clicked, this, &ScreenShotButtons::btnAskAi_clicked);
    ui->btnGenSim->hide();
    ui->btnAskAi->hide();
}

ScreenShotButtons::~ScreenShotButtons()
{
    delete ui;
}

void ScreenShotButtons::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ScreenShotButtons"));
    resize(362, 53);
    setMinimumSize(0, 0);
    setWindowTitle(QString());
    setLayoutDirection(Qt::LeftToRight);
    setStyleSheet(QString());

    ui->vltMain = new QVBoxLayout(this);
    ui->vltMain->setObjectName(QStringLiteral("vltMain"));
    ui->vltMain->setSpacing(0);
    ui->vltMain->setContentsMargins(0, 0, 0, 0);

    ui->fmTitleBarS = new QFrame(this);
    ui->fmTitleBarS->setObjectName(QStringLiteral("fmTitleBarS"));
    ui->hlt = new QHBoxLayout(ui->fmTitleBarS);
    ui->hlt->setObjectName(QStringLiteral("hlt"));
    ui->hlt->setSpacing(0);
    ui->hlt->setContentsMargins(0, 0, 0, 0);
    ui->hlt->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    ui->fnButtons = new QFrame(ui->fmTitleBarS);
    ui->fnButtons->setObjectName(QStringLiteral("fnButtons"));
    ui->fnButtons->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255)"));
    ui->horizontalLayout = new QHBoxLayout(ui->fnButtons);
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);

    const QString base = QStringLiteral(":/resource/image/screenshot/");
    ui->btnAskAi = makeToolButton(ui->fnButtons, "btnAskAi", base + QStringLiteral("askAi.png"));
    QFont askFont;
    askFont.setPointSize(10);
    askFont.setBold(true);
    ui->btnAskAi->setFont(askFont);
    ui->btnGenSim =
        makeToolButton(ui->fnButtons, "btnGenSim", base + QStringLiteral("screenshot_similar.png"));
    QFont simFont;
    simFont.setFamily(QStringLiteral("Arial"));
    simFont.setPointSize(10);
    simFont.setBold(true);
    ui->btnGenSim->setFont(simFont);
    ui->btnTranslate =
        makeToolButton(ui->fnButtons, "btnTranslate", base + QStringLiteral("screenshot_translate.png"));
    ui->btnSave = makeToolButton(ui->fnButtons, "btnSave", base + QStringLiteral("screenshot_down.png"));
    ui->btnCancel =
        makeToolButton(ui->fnButtons, "btnCancel", base + QStringLiteral("screenshot_cancel.png"));
    ui->btnConfirm =
        makeToolButton(ui->fnButtons, "btnConfirm", base + QStringLiteral("screenshot_confirm.png"));
    for (QPushButton *button :
         {ui->btnAskAi, ui->btnGenSim, ui->btnTranslate, ui->btnSave, ui->btnCancel, ui->btnConfirm})
        ui->horizontalLayout->addWidget(button);
    ui->hlt->addWidget(ui->fnButtons);
    ui->vltMain->addWidget(ui->fmTitleBarS);

    ui->fmTranlation = new QFrame(this);
    ui->fmTranlation->setObjectName(QStringLiteral("fmTranlation"));
    ui->hltTranslation = new QHBoxLayout(ui->fmTranlation);
    ui->hltTranslation->setObjectName(QStringLiteral("hltTranslation"));
    ui->hltTranslation->setSpacing(0);
    ui->hltTranslation->setContentsMargins(0, ui->hltTranslation->contentsMargins().top(), 0, 0);
    ui->hltTranslation->addItem(new QSpacerItem(40, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->vltMain->addWidget(ui->fmTranlation);

    ui->btnAskAi->setText(tr("截图问AI"));
    ui->btnGenSim->setText(tr("生成相似图"));
    ui->btnTranslate->setText(QString());
    ui->btnSave->setText(QString());
    ui->btnCancel->setText(QString());
}

void ScreenShotButtons::setScreen(ScreenShotScreen *owner)
{
    screen = owner;
}

TranslationDialog *ScreenShotButtons::sharedDialog()
{
    return selectionTranslationDialog;
}

void ScreenShotButtons::btnAskAi_clicked() {}

void ScreenShotButtons::btnGenSim_clicked() {}

void ScreenShotButtons::btnCancel_clicked()
{
    if (screen)
        screen->hide();
    if (translationDialog)
        translationDialog->hide();
}

void ScreenShotButtons::btnConfirm_clicked()
{
    if (screen) {
        const QPixmap picture = screen->grabSelection();
        // An empty selection has nothing to hand on.
        if (!picture.isNull()) {
            emit catchSreenShot(ScreenShotScreen::CopyToClipboard, &picture);
            QGuiApplication::clipboard()->setImage(picture.toImage(), QClipboard::Clipboard);
        }
    }
    btnCancel_clicked();
}

void ScreenShotButtons::btnSave_clicked()
{
    if (screen && screen->saveScreenShot())
        btnCancel_clicked();
}

void ScreenShotButtons::btnTranslate_clicked()
{
    if (!screen)
        return;
    const QPixmap picture = screen->grabSelection();
    if (picture.isNull())
        return;
    if (!translationDialog) {
        // One dialog serves every selection screen; it follows the toolbar that uses it last.
        if (!selectionTranslationDialog) {
            selectionTranslationDialog =
                new TranslationDialog(1, context(), QStringLiteral("snapshot_ocrLanguage"),
                                      QStringLiteral("snapshot_tranToLanguage"), nullptr);
            selectionTranslationDialog->setIconHidden(true);
            selectionTranslationDialog->setDialogHidden(false);
        }
        translationDialog = selectionTranslationDialog;
        disconnect(translationDialog, &TranslationDialog::reSnapShotTranslation, nullptr, nullptr);
        connect(
            translationDialog, &TranslationDialog::reSnapShotTranslation, this,
            [this]() { btnTranslate_clicked(); }, Qt::DirectConnection);
    }
    translationDialog->setContext(context());
    translationDialog->refreshI18nUi();
    emit catchSreenShot(ScreenShotScreen::Translate, &picture);
    if (translationDialog && translationDialog->isHidden())
        placeDialog();
    if (translationDialog)
        translationDialog->show();
}

void ScreenShotButtons::placeDialog()
{
    // Global positions: the selection's corners lie in the selection screen, which covers its
    // monitor.
    const QRect g = screen->capturedGeometry();
    QScreen *monitor = QGuiApplication::screenAt(g.center());
    const double ratio = monitor ? monitor->devicePixelRatio() : 1.0;
    const int w = translationDialog->width();
    const int h = translationDialog->height();
    const int bottom = parentWidget() ? parentWidget()->geometry().bottom() : 0;
    const QPoint start = screen->startPoint();
    const QPoint end = screen->endPoint();
    int y = end.y() + g.top() + 40;
    if (bottom + h > g.height())
        y = start.y() + g.top() - h;
    int x = static_cast<int>(std::trunc(end.x() + g.left() - w / ratio));
    if (x - w / ratio < g.left())
        x = start.x() + g.left();
    translationDialog->move(x, y);
}
