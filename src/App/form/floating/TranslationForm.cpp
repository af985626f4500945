#include "form/floating/TranslationForm.h"

#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/I18nTextEdit.h"
#include "qui/control/ZComboBox.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

// The icons are in a resource of the program's library.
static void initTranslationResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(translation_dialog);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

QHBoxLayout *buttonRow(QFrame *frame, const char *layoutName)
{
    auto *layout = new QHBoxLayout(frame);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return layout;
}

template <typename Button>
Button *textButton(QWidget *parent, const char *name, const QString &text, const QString &icon)
{
    auto *button = new Button(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setIcon(QIcon(icon));
    return button;
}

} // namespace

void TranslationForm::setupUi(QDialog *dialog, bool withSend)
{
    initTranslationResources();
    const QString copyIcon = QStringLiteral(":/resource/image/screenshot/translate_copy.png");
    const QString playIcon = QStringLiteral(":/resource/image/screenshot/translate_play.png");

    horizontalLayout = new QHBoxLayout(dialog);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    fmIcon = new QFrame(dialog);
    fmIcon->setObjectName(QStringLiteral("fmIcon"));
    vltIcon = new QVBoxLayout(fmIcon);
    vltIcon->setObjectName(QStringLiteral("vltIcon"));
    vltIcon->setContentsMargins(0, 0, 0, 0);
    lbToTranslate = new ClickableLabel(fmIcon);
    lbToTranslate->setObjectName(QStringLiteral("lbToTranslate"));
    lbToTranslate->setPixmap(QPixmap(QStringLiteral(":/resource/image/screenshot/translate_unseleted.png")));
    lbToTranslate->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    vltIcon->addWidget(lbToTranslate);
    vltIcon->addItem(new QSpacerItem(5, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addWidget(fmIcon);

    fmDialog = new QFrame(dialog);
    fmDialog->setObjectName(QStringLiteral("fmDialog"));
    fmDialog->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    fmDialog->setFrameShape(QFrame::StyledPanel);
    fmDialog->setMinimumHeight(225);
    verticalLayout = new QVBoxLayout(fmDialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addWidget(fmDialog, 1);

    fmTitleBar = new QFrame(fmDialog);
    fmTitleBar->setObjectName(QStringLiteral("fmTitleBar"));
    fmTitleBar->setAutoFillBackground(false);
    fmTitleBar->setMinimumHeight(32);
    hltTitleBar = new QHBoxLayout(fmTitleBar);
    hltTitleBar->setObjectName(QStringLiteral("hltTitleBar"));
    hltTitleBar->setContentsMargins(0, 0, 0, 0);
    hltTitleBar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cbTranslationLangFrom = new ZComboBox(fmTitleBar, false);
    cbTranslationLangFrom->setObjectName(QStringLiteral("cbTranslationLangFrom"));
    hltTitleBar->addWidget(cbTranslationLangFrom);
    label = new ClickableLabel(fmTitleBar);
    label->setObjectName(QStringLiteral("label"));
    label->setText(QStringLiteral("->"));
    QFont arrowFont = label->font();
    arrowFont.setPointSize(12);
    arrowFont.setBold(false);
    label->setFont(arrowFont);
    label->setFrameShadow(QFrame::Plain);
    hltTitleBar->addWidget(label);
    cbTranslationLangTo = new ZComboBox(fmTitleBar, false);
    cbTranslationLangTo->setObjectName(QStringLiteral("cbTranslationLangTo"));
    hltTitleBar->addWidget(cbTranslationLangTo);
    hltTitleBar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnClose = new QPushButton(fmTitleBar);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setIcon(QIcon(QStringLiteral(":/resource/image/close_x2.png")));
    btnClose->setIconSize(QSize(14, 14));
    hltTitleBar->addWidget(btnClose);
    verticalLayout->addWidget(fmTitleBar);

    teText = new I18nTextEdit(fmDialog);
    teText->setObjectName(QStringLiteral("teText"));
    verticalLayout->addWidget(teText);

    fmButtons1 = new QFrame(fmDialog);
    fmButtons1->setObjectName(QStringLiteral("fmButtons1"));
    hltButtons_2 = buttonRow(fmButtons1, "hltButtons_2");
    btnCopySource = textButton<QPushButton>(fmButtons1, "btnCopySource", QStringLiteral("复制"), copyIcon);
    btnPlaySource =
        textButton<AnimationButton>(fmButtons1, "btnPlaySource", QStringLiteral("播报"), playIcon);
    btnTranslate =
        textButton<QPushButton>(fmButtons1, "btnTranslate", QStringLiteral("翻译"),
                                QStringLiteral(":/resource/image/screenshot/typing_translate.png"));
    hltButtons_2->addWidget(btnCopySource);
    hltButtons_2->addWidget(btnPlaySource);
    hltButtons_2->addWidget(btnTranslate);
    hltButtons_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(fmButtons1);

    lbTranslationTitle = new QLabel(QStringLiteral("译文"), fmDialog);
    lbTranslationTitle->setObjectName(QStringLiteral("lbTranslationTitle"));
    verticalLayout->addWidget(lbTranslationTitle);

    teTranslation = new I18nTextEdit(fmDialog);
    teTranslation->setObjectName(QStringLiteral("teTranslation"));
    verticalLayout->addWidget(teTranslation);

    fmButtons = new QFrame(fmDialog);
    fmButtons->setObjectName(QStringLiteral("fmButtons"));
    hltButtons = buttonRow(fmButtons, "hltButtons");
    btnTextSize =
        textButton<QToolButton>(fmButtons, "btnTextSize", QStringLiteral("文本大小"),
                                QStringLiteral(":/resource/image/screenshot/translate_fontsize.png"));
    btnTextSize->setPopupMode(QToolButton::InstantPopup);
    btnCopy = textButton<QPushButton>(fmButtons, "btnCopy", QStringLiteral("复制"), copyIcon);
    btnPlay = textButton<AnimationButton>(fmButtons, "btnPlay", QStringLiteral("播报"), playIcon);
    hltButtons->addWidget(btnTextSize);
    hltButtons->addWidget(btnCopy);
    hltButtons->addWidget(btnPlay);
    hltButtons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(fmButtons);

    if (withSend) {
        btnSend = new QPushButton(QStringLiteral("发送"), fmDialog);
        btnSend->setObjectName(QStringLiteral("btnSend"));
        verticalLayout->addWidget(btnSend);
    }
}
