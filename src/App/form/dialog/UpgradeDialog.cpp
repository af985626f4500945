#include "form/dialog/UpgradeDialog.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

UpgradeDialog::UpgradeDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this, {"UpgradeDialog", "UpgradeDialog", "软件更新", true, true});
    ui.prepareOffer(this, "i18n_app_upgrade", "应用升级");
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
    ui.setVersion(newVersion);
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
    ui.showDownloadButtons();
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
    if (QUIHelper::askQuestion(UpgradePromptUi::forcedStopQuestion(), Qt::RichText) != QMessageBox::Yes)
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
        Toast::showTip(
            1, UpgradePromptUi::uiText("i18n_cannot_ignore", "最新版本有重大升级, 无法忽略, 请更新最新版本"),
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
        1,
        UpgradePromptUi::uiText("i18n_major_upgrade", "最新版本有重大升级, 更新之前无法使用, 请更新最新版本"),
        2000);
}
