#include "form/dialog/UpgradePromptUi.h"

#include "LangHelper.h"
#include "qui/QUIHelper.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

void UpgradePromptUi::setupUi(QDialog *dialog, const Variant &variant)
{
    dialog->setObjectName(QLatin1String(variant.objectName));
    dialog->resize(349, 290);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    if (variant.compact)
        gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    narrowFrame = new QFrame(dialog);
    narrowFrame->setObjectName(QStringLiteral("narrowFrame"));
    verticalLayout = new QVBoxLayout(narrowFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    if (variant.compact)
        verticalLayout->setSpacing(6);

    lbNewVersion = new QLabel(narrowFrame);
    lbNewVersion->setObjectName(QStringLiteral("lbNewVersion"));
    verticalLayout->addWidget(lbNewVersion);

    line = new QFrame(narrowFrame);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);

    // Long notes scroll inside the form, so that the buttons stay on a small screen.
    contentArea = new QScrollArea(narrowFrame);
    contentArea->setObjectName(QStringLiteral("contentArea"));
    contentArea->setFrameShape(QFrame::NoFrame);
    contentArea->setWidgetResizable(true);
    lbUpgradeContent = new QLabel(contentArea);
    lbUpgradeContent->setObjectName(QStringLiteral("lbUpgradeContent"));
    lbUpgradeContent->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    if (variant.wrapContent)
        lbUpgradeContent->setWordWrap(true);
    contentArea->setWidget(lbUpgradeContent);
    verticalLayout->addWidget(contentArea);

    pbDownload = new QProgressBar(narrowFrame);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    pbDownload->setValue(0);
    verticalLayout->addWidget(pbDownload);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnUpgrade = new QPushButton(narrowFrame);
    btnUpgrade->setObjectName(QStringLiteral("btnUpgrade"));
    horizontalLayout->addWidget(btnUpgrade);
    btnIgnore = new QPushButton(narrowFrame);
    btnIgnore->setObjectName(QStringLiteral("btnIgnore"));
    horizontalLayout->addWidget(btnIgnore);
    btnHide = new QPushButton(narrowFrame);
    btnHide->setObjectName(QStringLiteral("btnHide"));
    horizontalLayout->addWidget(btnHide);
    btnStop = new QPushButton(narrowFrame);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    horizontalLayout->addWidget(btnStop);
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->setStretch(2, 5);

    gridLayout->addWidget(narrowFrame, 0, 0, 1, 1);

    const auto formText = [&variant](const char *text) {
        return QCoreApplication::translate(variant.translationContext, text);
    };
    dialog->setWindowTitle(formText(variant.formTitle));
    lbNewVersion->setText(formText("发现新版本"));
    lbUpgradeContent->setText(formText("内容"));

    QMetaObject::connectSlotsByName(dialog);
}

void UpgradePromptUi::prepareOffer(QDialog *dialog, const char *titleKey, const char *titleDefault)
{
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    btnUpgrade->setText(uiText("i18n_update_now", "立即升级"));
    btnIgnore->setText(uiText("i18n_ignore", "忽略"));
    btnHide->setText(uiText("i18n_hide_downLoad", "隐藏下载页面"));
    btnStop->setText(uiText("i18n_stop_update", "停止更新"));
    dialog->setWindowTitle(uiText(titleKey, titleDefault));
    pbDownload->hide();
    btnStop->hide();
    btnHide->hide();
}

void UpgradePromptUi::setVersion(const QString &version)
{
    lbNewVersion->setText(
        QStringLiteral("%1%2").arg(uiText("i18n_new_version_found", "发现新版本"), version));
}

void UpgradePromptUi::showDownloadButtons()
{
    btnUpgrade->hide();
    btnIgnore->hide();
    btnStop->show();
    btnHide->show();
}

QString UpgradePromptUi::uiText(const char *key, const char *defaultText)
{
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(defaultText));
}

QString UpgradePromptUi::forcedStopQuestion()
{
    return QUIHelper::forcedStopQuestion(uiText("i18n_important_version", "版本有重大更新"),
                                         uiText("i18n_use_after_upgrade", "不更新的情况下无法使用"));
}
