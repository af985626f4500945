#include "form/dialog/FirmwareUpgradeDialog.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/FirmwareUpgradeHelper.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

FirmwareUpgradeDialog::FirmwareUpgradeDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this, {"FirmwareUpgradeDialog", "FirmwareUpgradeDialog", "固件更新", false, true});
    ui.prepareOffer(this, "i18n_firmware_upgrade", "固件升级");
    m_schedule = [this](int ms, std::function<void()> job) { QTimer::singleShot(ms, this, std::move(job)); };
}

FirmwareUpgradeDialog::~FirmwareUpgradeDialog() = default;

void FirmwareUpgradeDialog::setNewVersion(QString version, bool forced, QString title, QString content)
{
    m_forced = forced;
    m_version = version;
    ui.setVersion(version);
    // The check never sends a description: the short title stands in for it.
    ui.lbUpgradeContent->setText(content.isEmpty() ? title : content);
    if (forced)
        setWindowModality(Qt::ApplicationModal);
}

void FirmwareUpgradeDialog::showError(QString message)
{
    ui.lbUpgradeContent->setStyleSheet(QStringLiteral("color:red"));
    ui.lbUpgradeContent->setText(message);
}

void FirmwareUpgradeDialog::setProgress(int value)
{
    if (value < 0) {
        m_progress = value;
        showError(UpgradePromptUi::uiText("i18n_firmware_upgrade_failed", "固件升级失败"));
        return;
    }
    ui.pbDownload->show();
    ui.pbDownload->setValue(value);
    m_progress = value;
    if (value == 100)
        accept();
}

void FirmwareUpgradeDialog::on_btnUpgrade_clicked(bool)
{
    ui.showDownloadButtons();
    FirmwareUpgradeHelper::instance()->downloadFirmware(m_deviceKey);
}

void FirmwareUpgradeDialog::on_btnHide_clicked(bool)
{
    hide();
}

void FirmwareUpgradeDialog::on_btnStop_clicked(bool)
{
    if (!m_forced) {
        FirmwareUpgradeHelper::instance()->stopDownload();
        return;
    }
    if (QUIHelper::askQuestion(UpgradePromptUi::forcedStopQuestion(), Qt::RichText) != QMessageBox::Yes)
        return;
    FirmwareUpgradeHelper::instance()->stopDownload();
    m_schedule(500, [] {
        QObject *window = FirmwareUpgradeHelper::instance()->mainWindow();
        if (!window || !QMetaObject::invokeMethod(window, "quitApplication", Q_ARG(bool, false)))
            QLOG_WARN() << "no main window to quit";
    });
}

void FirmwareUpgradeDialog::on_btnIgnore_clicked(bool)
{
    Configurations::get()->setIgnoreFirmwareUpgrade(true);
    QDialog::reject();
}

void FirmwareUpgradeDialog::reject()
{
    if (!m_forced) {
        QDialog::reject();
        return;
    }
    Toast::showTip(
        1,
        UpgradePromptUi::uiText("i18n_major_upgrade", "最新版本有重大升级, 更新之前无法使用, 请更新最新版本"),
        2000);
}
