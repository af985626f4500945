#include "form/dialog/UpgradeDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString upgradeFormText(const char *text)
{
    return QCoreApplication::translate("UpgradeDialog", text);
}

QString upgradeUiText(const char *key, const char *defaultText)
{
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(defaultText));
}

} // namespace

void UpgradeDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("UpgradeDialog"));
    dialog->resize(349, 290);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    narrowFrame = new QFrame(dialog);
    narrowFrame->setObjectName(QStringLiteral("narrowFrame"));
    verticalLayout = new QVBoxLayout(narrowFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);

    lbNewVersion = new QLabel(narrowFrame);
    lbNewVersion->setObjectName(QStringLiteral("lbNewVersion"));
    verticalLayout->addWidget(lbNewVersion);

    line = new QFrame(narrowFrame);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);

    lbUpgradeContent = new QLabel(narrowFrame);
    lbUpgradeContent->setObjectName(QStringLiteral("lbUpgradeContent"));
    lbUpgradeContent->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    verticalLayout->addWidget(lbUpgradeContent);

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

    dialog->setWindowTitle(upgradeFormText("软件更新"));
    lbNewVersion->setText(upgradeFormText("发现新版本"));
    lbUpgradeContent->setText(upgradeFormText("内容"));

    QMetaObject::connectSlotsByName(dialog);
}

UpgradeDialog::UpgradeDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui.btnUpgrade->setText(upgradeUiText("i18n_update_now", "立即升级"));
    ui.btnIgnore->setText(upgradeUiText("i18n_ignore", "忽略"));
    ui.btnHide->setText(upgradeUiText("i18n_hide_downLoad", "隐藏下载页面"));
    ui.btnStop->setText(upgradeUiText("i18n_stop_update", "停止更新"));
    setWindowTitle(upgradeUiText("i18n_app_upgrade", "应用升级"));
    ui.pbDownload->hide();
    ui.btnStop->hide();
    ui.btnHide->hide();
    m_downloads.start = [] { UpgradeHelper::instance()->startDownload(); };
    m_downloads.stop = [] { UpgradeHelper::instance()->stopDownload(); };
    m_schedule = [this](int ms, std::function<void()> job) { QTimer::singleShot(ms, this, std::move(job)); };
}

UpgradeDialog::~UpgradeDialog() = default;

void UpgradeDialog::showNewVersion(QString newVersion, bool mandatoryVersion, QString title, QString content)
{
    Q_UNUSED(title)
    isMandatory = mandatoryVersion;
    version = newVersion;
    ui.lbNewVersion->setText(
        QStringLiteral("%1%2").arg(upgradeUiText("i18n_new_version_found", "发现新版本"), newVersion));
    ui.lbUpgradeContent->setText(content);
    if (isMandatory)
        setWindowModality(Qt::ApplicationModal);
}

void UpgradeDialog::setDownloadProgress(int percent)
{
    ui.pbDownload->show();
    ui.pbDownload->setValue(percent);
}

void UpgradeDialog::on_btnUpgrade_clicked(bool)
{
    ui.btnUpgrade->hide();
    ui.btnIgnore->hide();
    ui.btnStop->show();
    ui.btnHide->show();
    m_downloads.start();
}

void UpgradeDialog::on_btnHide_clicked(bool)
{
    hide();
}

void UpgradeDialog::on_btnStop_clicked(bool)
{
    if (!isMandatory) {
        m_downloads.stop();
        return;
    }
    const QString question =
        QUIHelper::forcedStopQuestion(upgradeUiText("i18n_important_version", "版本有重大更新"),
                                      upgradeUiText("i18n_use_after_upgrade", "不更新的情况下无法使用"));
    if (QUIHelper::askQuestion(question, Qt::RichText) != QMessageBox::Yes)
        return;
    m_downloads.stop();
    m_schedule(500, [] {
        QObject *window = AppHelper::getInstance()->mainWindowObject();
        if (!window || !QMetaObject::invokeMethod(window, "quitApplication", Q_ARG(bool, false)))
            QLOG_WARN() << "no main window to quit";
    });
}

void UpgradeDialog::on_btnIgnore_clicked(bool)
{
    if (isMandatory) {
        Toast::showTip(1, upgradeUiText("i18n_cannot_ignore", "最新版本有重大升级, 无法忽略, 请更新最新版本"),
                       2000);
        return;
    }
    Configurations::get()->addIgnoreVersion(version);
    QDialog::reject();
}

void UpgradeDialog::reject()
{
    if (!isMandatory) {
        QDialog::reject();
        return;
    }
    Toast::showTip(
        1, upgradeUiText("i18n_major_upgrade", "最新版本有重大升级, 更新之前无法使用, 请更新最新版本"), 2000);
}
