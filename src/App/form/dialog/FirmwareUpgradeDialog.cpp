#include "form/dialog/FirmwareUpgradeDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/FirmwareUpgradeHelper.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString formText(const char *text)
{
    return QCoreApplication::translate("FirmwareUpgradeDialog", text);
}

QString uiText(const char *key, const char *defaultText)
{
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(defaultText));
}

} // namespace

void FirmwareUpgradeDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("FirmwareUpgradeDialog"));
    dialog->resize(349, 290);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    narrowFrame = new QFrame(dialog);
    narrowFrame->setObjectName(QStringLiteral("narrowFrame"));
    verticalLayout = new QVBoxLayout(narrowFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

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
    lbUpgradeContent->setWordWrap(true);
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
    verticalLayout->setStretch(0, 0);
    verticalLayout->setStretch(1, 0);
    verticalLayout->setStretch(2, 5);
    verticalLayout->setStretch(3, 0);
    verticalLayout->setStretch(4, 0);

    gridLayout->addWidget(narrowFrame, 0, 0, 1, 1);

    dialog->setWindowTitle(formText("固件更新"));
    lbNewVersion->setText(formText("发现新版本"));
    lbUpgradeContent->setText(formText("内容"));
    btnUpgrade->setText(formText("立即升级"));
    btnIgnore->setText(formText("忽略"));
    btnHide->setText(formText("隐藏下载页面"));
    btnStop->setText(formText("停止更新"));

    QMetaObject::connectSlotsByName(dialog);
}

FirmwareUpgradeDialog::FirmwareUpgradeDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui.btnUpgrade->setText(uiText("i18n_update_now", "立即升级"));
    ui.btnIgnore->setText(uiText("i18n_ignore", "忽略"));
    ui.btnHide->setText(uiText("i18n_hide_downLoad", "隐藏下载页面"));
    ui.btnStop->setText(uiText("i18n_stop_update", "停止更新"));
    setWindowTitle(uiText("i18n_firmware_upgrade", "固件升级"));
    ui.pbDownload->hide();
    ui.btnStop->hide();
    ui.btnHide->hide();
    m_schedule = [this](int ms, std::function<void()> job) { QTimer::singleShot(ms, this, std::move(job)); };
}

FirmwareUpgradeDialog::~FirmwareUpgradeDialog() = default;

void FirmwareUpgradeDialog::setNewVersion(QString version, bool forced, QString title, QString content)
{
    m_forced = forced;
    m_version = version;
    ui.lbNewVersion->setText(
        QStringLiteral("%1%2").arg(uiText("i18n_new_version_found", "发现新版本"), version));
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
        showError(uiText("i18n_firmware_upgrade_failed", "固件升级失败"));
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
    ui.btnUpgrade->hide();
    ui.btnIgnore->hide();
    // While the download runs it can be hidden or stopped.
    ui.btnHide->show();
    ui.btnStop->show();
    FirmwareUpgradeHelper::instance()->downloadFirmware();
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
    const QString question =
        QUIHelper::forcedStopQuestion(uiText("i18n_important_version", "版本有重大更新"),
                                      uiText("i18n_use_after_upgrade", "不更新的情况下无法使用"));
    if (QUIHelper::askQuestion(question, Qt::RichText) != QMessageBox::Yes)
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
    Toast::showTip(1, uiText("i18n_major_upgrade", "最新版本有重大升级, 更新之前无法使用, 请更新最新版本"),
                   2000);
}
