#include "form/dialog/TesterDialog.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "form/dialog/TesterEncryptDialog.h"
#include "form/dialog/TesterGoogleASRDialog.h"
#include "form/tester/MultiLogViewerDialog.h"
#include "form/tester/PasteTester.h"
#include "form/tester/VoiceTestDialog.h"
#include "qui/Toast.h"
#include "qui/control/ClickableLabel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const char *provisional)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QString::fromUtf8(provisional));
    return button;
}

QGroupBox *makeGroup(QWidget *parent, const char *name, const char *provisional)
{
    auto *group = new QGroupBox(parent);
    group->setObjectName(QLatin1String(name));
    group->setTitle(QString::fromUtf8(provisional));
    return group;
}

QGridLayout *makeGrid(QGroupBox *group, const char *name)
{
    auto *grid = new QGridLayout(group);
    grid->setObjectName(QLatin1String(name));
    return grid;
}

QHBoxLayout *makeRow(QGroupBox *group, const char *name)
{
    auto *row = new QHBoxLayout(group);
    row->setObjectName(QLatin1String(name));
    return row;
}

ClickableLabel *makeDocLabel(QWidget *parent, const char *name, const char *provisional)
{
    auto *label = new ClickableLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setText(QString::fromUtf8(provisional));
    label->setStyleSheet(TesterDialog::docLabelStyleSheet());
    return label;
}

// A setting's text, or the fallback when it is unset or empty.
QString settingOr(const char *key, const QString &fallback)
{
    const QString value = Configurations::get()->value(QLatin1String(key)).toString();
    return value.isEmpty() ? fallback : value;
}

// The configuration documentation page; the device configuration document links to it too.
QString configDocUrl()
{
    return settingOr("/Setting/DeviceConfigDocUrl", InstallationDefaults::deviceConfigDocUrl());
}

} // namespace

void Ui::TesterDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("TesterDialog"));
    dialog->resize(793, 850);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    groupBoxUserTool = makeGroup(dialog, "groupBoxUserTool", "用户功能");
    gridLayoutUserTool = makeGrid(groupBoxUserTool, "gridLayoutUserTool");
    btnVoiceTest = makeButton(groupBoxUserTool, "btnVoiceTest", "语音测试");
    btnPasteTest = makeButton(groupBoxUserTool, "btnPasteTest", "粘贴测试");
    btnCleanSetting = makeButton(groupBoxUserTool, "btnCleanSetting", "清理设置");
    btnReboot = makeButton(groupBoxUserTool, "btnReboot", "重启");
    btnGoogleTest = makeButton(groupBoxUserTool, "btnGoogleTest", "谷歌ASR测试");
    gridLayoutUserTool->addWidget(btnVoiceTest, 0, 1);
    gridLayoutUserTool->addWidget(btnPasteTest, 0, 2);
    gridLayoutUserTool->addWidget(btnCleanSetting, 0, 3);
    gridLayoutUserTool->addWidget(btnReboot, 0, 4);
    gridLayoutUserTool->addWidget(btnGoogleTest, 1, 1);
    verticalLayout->addWidget(groupBoxUserTool);

    groupBoxInfoDump = makeGroup(dialog, "groupBoxInfoDump", "工具 - 信息输出");
    gridLayoutInfoDump = makeGrid(groupBoxInfoDump, "gridLayoutInfoDump");
    btnOpenDumpFolder = makeButton(groupBoxInfoDump, "btnOpenDumpFolder", "打开Dump目录");
    btnDumpHid = makeButton(groupBoxInfoDump, "btnDumpHid", "Dump 当前USB设备");
    btnDumpBlueTooth = makeButton(groupBoxInfoDump, "btnDumpBlueTooth", "Dump 当前蓝牙设备(低功耗)");
    btnDumpListeners = makeButton(groupBoxInfoDump, "btnDumpListeners", "Dump 监听器");
    btnDumpRunEvnDevice = makeButton(groupBoxInfoDump, "btnDumpRunEvnDevice", "Dump设备(RunEnv::devices)");
    btnDumpLanguage = makeButton(groupBoxInfoDump, "btnDumpLanguage", "Dump语言配置");
    btnDumpDevice = makeButton(groupBoxInfoDump, "btnDumpDevice", "Dump设备配置(过时)");
    gridLayoutInfoDump->addWidget(btnOpenDumpFolder, 1, 0, 1, 2);
    gridLayoutInfoDump->addWidget(btnDumpHid, 1, 2);
    gridLayoutInfoDump->addWidget(btnDumpBlueTooth, 1, 3);
    gridLayoutInfoDump->addWidget(btnDumpListeners, 5, 0);
    gridLayoutInfoDump->addWidget(btnDumpRunEvnDevice, 5, 1);
    gridLayoutInfoDump->addWidget(btnDumpLanguage, 5, 2);
    gridLayoutInfoDump->addWidget(btnDumpDevice, 5, 3);
    verticalLayout->addWidget(groupBoxInfoDump);

    groupBoxFolder = makeGroup(dialog, "groupBoxFolder", "工具 - 文件和目录");
    groupBoxFolder->setMinimumHeight(80);
    gridLayoutFolder = makeGrid(groupBoxFolder, "gridLayoutFolder");
    btnOpenResource = makeButton(groupBoxFolder, "btnOpenResource", "打开国际化资源目录");
    btnOpenLogFolder = makeButton(groupBoxFolder, "btnOpenLogFolder", "打开日志目录");
    btnOpenUserConfig = makeButton(groupBoxFolder, "btnOpenUserConfig", "当前设备关联的(用户配置)");
    btnOpenAppConfig = makeButton(groupBoxFolder, "btnOpenAppConfig", "打开(App配置)");
    btnOpenConfigFolder = makeButton(groupBoxFolder, "btnOpenConfigFolder", "打开配置目录");
    btnOpenDeviceConfig = makeButton(groupBoxFolder, "btnOpenDeviceConfig", "打开当前(设备配置)");
    btnOpenLanguageConfig = makeButton(groupBoxFolder, "btnOpenLanguageConfig", "当前设备关联的(语言配置)");
    gridLayoutFolder->addWidget(btnOpenResource, 0, 0);
    gridLayoutFolder->addWidget(btnOpenLogFolder, 0, 1);
    gridLayoutFolder->addWidget(btnOpenUserConfig, 0, 2);
    gridLayoutFolder->addWidget(btnOpenAppConfig, 0, 3);
    gridLayoutFolder->addWidget(btnOpenConfigFolder, 2, 0);
    gridLayoutFolder->addWidget(btnOpenDeviceConfig, 2, 1);
    gridLayoutFolder->addWidget(btnOpenLanguageConfig, 2, 2);
    verticalLayout->addWidget(groupBoxFolder);

    groupBoxDevTool = makeGroup(dialog, "groupBoxDevTool", "工具");
    gridLayoutDevTool = makeGrid(groupBoxDevTool, "gridLayoutDevTool");
    gridLayoutDevTool->setContentsMargins(-1, 9, -1, 9);
    btnOpenEncryptDialog = makeButton(groupBoxDevTool, "btnOpenEncryptDialog", "加密解密");
    label = new QLabel(groupBoxDevTool);
    label->setObjectName(QStringLiteral("label"));
    btnOpenMultiLogMonitor = makeButton(groupBoxDevTool, "btnOpenMultiLogMonitor", "打开日志监控");
    label_3 = new QLabel(groupBoxDevTool);
    label_3->setObjectName(QStringLiteral("label_3"));
    gridLayoutDevTool->addWidget(btnOpenEncryptDialog, 1, 0);
    gridLayoutDevTool->addWidget(label, 1, 1);
    gridLayoutDevTool->addWidget(btnOpenMultiLogMonitor, 1, 2);
    gridLayoutDevTool->addWidget(label_3, 1, 3);
    verticalLayout->addWidget(groupBoxDevTool);

    groupBoxDev = makeGroup(dialog, "groupBoxDev", "开发调试 - 设备型号模拟");
    gridLayoutDev = makeGrid(groupBoxDev, "gridLayoutDev");
    gridLayoutDev->setContentsMargins(-1, 9, -1, 9);
    leModel = new QLineEdit(groupBoxDev);
    leModel->setObjectName(QStringLiteral("leModel"));
    leModel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    btnSetMockModel = makeButton(groupBoxDev, "btnSetMockModel", "设置型号");
    btnCleanMockModel = makeButton(groupBoxDev, "btnCleanMockModel", "清空型号");
    btnCleanServerDeviceInfo = makeButton(groupBoxDev, "btnCleanServerDeviceInfo", "清空型号云端信息");
    gridLayoutDev->addWidget(leModel, 0, 3);
    gridLayoutDev->addWidget(btnSetMockModel, 0, 4);
    gridLayoutDev->addWidget(btnCleanMockModel, 0, 5);
    gridLayoutDev->addWidget(btnCleanServerDeviceInfo, 0, 6);
    verticalLayout->addWidget(groupBoxDev);

    groupBoxApiEnvSwitch = makeGroup(dialog, "groupBoxApiEnvSwitch", "开发调试 - 接口环境切换");
    horizontalLayoutApiEnv = makeRow(groupBoxApiEnvSwitch, "horizontalLayoutApiEnv");
    btnDisableDebug = makeButton(groupBoxApiEnvSwitch, "btnDisableDebug", "生产");
    btnSwitchEnvToTest = makeButton(groupBoxApiEnvSwitch, "btnSwitchEnvToTest", "测试(生产环境)");
    btnSwitchEnvToDev = makeButton(groupBoxApiEnvSwitch, "btnSwitchEnvToDev", "测试(开发环境)");
    horizontalLayoutApiEnv->addWidget(btnDisableDebug, 1);
    horizontalLayoutApiEnv->addWidget(btnSwitchEnvToTest, 1);
    horizontalLayoutApiEnv->addWidget(btnSwitchEnvToDev, 1);
    verticalLayout->addWidget(groupBoxApiEnvSwitch);

    groupBoxAiWebVersionSwitch = makeGroup(dialog, "groupBoxAiWebVersionSwitch", "开发调试 - AI页面版本切换");
    horizontalLayoutAiVersion = makeRow(groupBoxAiWebVersionSwitch, "horizontalLayoutAiVersion");
    btnAiSwtichPro = makeButton(groupBoxAiWebVersionSwitch, "btnAiSwtichPro", "生产");
    btnAiSwtichPre = makeButton(groupBoxAiWebVersionSwitch, "btnAiSwtichPre", "预生产");
    horizontalLayoutAiVersion->addWidget(btnAiSwtichPro, 1);
    horizontalLayoutAiVersion->addWidget(btnAiSwtichPre, 1);
    verticalLayout->addWidget(groupBoxAiWebVersionSwitch);

    groupBoxArea = makeGroup(dialog, "groupBoxArea", "开发调试 - 区域切换");
    horizontalLayoutArea = makeRow(groupBoxArea, "horizontalLayoutArea");
    btnSetArea1 = makeButton(groupBoxArea, "btnSetArea1", "国内");
    btnSetArea2 = makeButton(groupBoxArea, "btnSetArea2", "国外");
    btnSetArea0 = makeButton(groupBoxArea, "btnSetArea0", "系统选择");
    horizontalLayoutArea->addWidget(btnSetArea1);
    horizontalLayoutArea->addWidget(btnSetArea2);
    horizontalLayoutArea->addWidget(btnSetArea0);
    verticalLayout->addWidget(groupBoxArea);

    groupBoxDoc = makeGroup(dialog, "groupBoxDoc", "文档");
    horizontalLayoutDoc = makeRow(groupBoxDoc, "horizontalLayoutDoc");
    lbDocUrlCS = makeDocLabel(groupBoxDoc, "lbDocUrlCS", "客服文档");
    lbDocUrlQA = makeDocLabel(groupBoxDoc, "lbDocUrlQA", "常见问题");
    lbDocUrlConfig = makeDocLabel(groupBoxDoc, "lbDocUrlConfig", "配置说明文档");
    horizontalLayoutDoc->addWidget(lbDocUrlCS);
    horizontalLayoutDoc->addWidget(lbDocUrlQA);
    horizontalLayoutDoc->addWidget(lbDocUrlConfig);
    verticalLayout->addWidget(groupBoxDoc);

    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);
    btnSwitchPermission = makeButton(dialog, "btnSwitchPermission", "切换权限");
    btnSwitchPermission->setDefault(false);
    verticalLayout->addWidget(btnSwitchPermission);

    QMetaObject::connectSlotsByName(dialog);
}

TesterDialog::TesterDialog(QWidget *parent, int level) : QDialog(parent), ui(new Ui::TesterDialog)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    const QString language = Configurations::get()->appConfig.language;
    const bool chinese = language.contains(QLatin1String("zh"), Qt::CaseInsensitive) ||
                         language.contains(QLatin1String("cht"), Qt::CaseInsensitive);
    isEnglish = chinese ? 0 : 1;

    permission = level;
    showPermissionText();
    ui->btnSwitchPermission->setEnabled(false);
    ui->btnSwitchPermission->setToolTip(text(QStringLiteral("publish_version_no_switch")));

    buildPermissionMap();
    applyPermission();
    applyButtonStyles();

    const int mockModel = Configurations::get()->appConfig.mockModel;
    if (mockModel > 0)
        ui->leModel->setText(QString::number(mockModel));

    ui->lbDocUrlConfig->setFilePath(configDocUrl());
    ui->lbDocUrlCS->setFilePath(
        settingOr("/Setting/DeveloperGuideUrl", InstallationDefaults::developerGuideUrl()));
    ui->lbDocUrlQA->setFilePath(settingOr("/Setting/FaqDocUrl", InstallationDefaults::faqDocUrl()));

    applyTexts();
}

TesterDialog::~TesterDialog()
{
    delete ui;
}

QString TesterDialog::text(const QString &key) const
{
    const auto it = testerTextTable.constFind(key);
    if (it == testerTextTable.constEnd())
        return key;
    return isEnglish == 0 ? it->first : it->second;
}

QString TesterDialog::devApiHost()
{
    return settingOr("/Setting/DevApiHost", InstallationDefaults::devApiHost());
}

void TesterDialog::showPermissionText()
{
    static const char *const keys[] = {"current_permission_dev", "current_permission_service",
                                       "current_permission_user"};
    if (permission >= 0 && permission <= 2)
        ui->btnSwitchPermission->setText(text(QLatin1String(keys[permission])));
}

void TesterDialog::buildPermissionMap()
{
    const QList<QWidget *> developers{ui->groupBoxDev,
                                      ui->btnSetMockModel,
                                      ui->btnCleanMockModel,
                                      ui->btnCleanServerDeviceInfo,
                                      ui->groupBoxApiEnvSwitch,
                                      ui->btnDisableDebug,
                                      ui->btnSwitchEnvToTest,
                                      ui->btnSwitchEnvToDev,
                                      ui->groupBoxAiWebVersionSwitch,
                                      ui->btnAiSwtichPro,
                                      ui->btnAiSwtichPre,
                                      ui->groupBoxArea,
                                      ui->btnDumpLanguage,
                                      ui->btnDumpDevice,
                                      ui->lbDocUrlConfig};
    const QList<QWidget *> service{ui->groupBoxInfoDump, ui->btnDumpHid,           ui->btnDumpBlueTooth,
                                   ui->btnSetArea0,      ui->btnSetArea1,          ui->btnSetArea2,
                                   ui->groupBoxDevTool,  ui->btnOpenEncryptDialog, ui->btnOpenMultiLogMonitor,
                                   ui->lbDocUrlCS};
    const QList<QWidget *> everyone{
        ui->groupBoxUserTool,    ui->btnVoiceTest,        ui->btnPasteTest,
        ui->btnCleanSetting,     ui->btnReboot,           ui->groupBoxFolder,
        ui->btnOpenConfigFolder, ui->btnOpenResource,     ui->btnOpenLanguageConfig,
        ui->btnOpenAppConfig,    ui->btnOpenDeviceConfig, ui->btnOpenUserConfig,
        ui->btnOpenLogFolder,    ui->groupBoxDoc,         ui->lbDocUrlQA};
    permissionMap.clear();
    for (QWidget *widget : developers)
        permissionMap.insert(widget, 0);
    for (QWidget *widget : service)
        permissionMap.insert(widget, 1);
    for (QWidget *widget : everyone)
        permissionMap.insert(widget, 2);
}

void TesterDialog::applyPermission()
{
    for (auto it = permissionMap.cbegin(); it != permissionMap.cend(); ++it) {
        bool visible = false;
        if (permission == 0)
            visible = true;
        else if (permission == 1)
            visible = it.value() != 0;
        else if (permission == 2)
            visible = it.value() == 2;
        it.key()->setVisible(visible);
    }
}

QString TesterDialog::buttonStyleSheet()
{
    return QStringLiteral("QPushButton {\n"
                          "    border: 1px solid #000000;\n"
                          "    background-color: #FFFFFF;\n"
                          "    color: #000000;\n"
                          "    border-radius: 6px;\n"
                          "    padding: 3px 16px;\n"
                          "    font-weight: normal;\n"
                          "    font-size: 12px;\n"
                          "    min-height: 12px;\n"
                          "}\n"
                          "QPushButton:hover {\n"
                          "    background-color: #F0F0F0;\n"
                          "    border: 1px solid #000000;\n"
                          "}\n"
                          "QPushButton:pressed {\n"
                          "    background-color: #E0E0E0;\n"
                          "    border: 1px solid #000000;\n"
                          "}\n");
}

QString TesterDialog::permissionButtonStyleSheet()
{
    return QStringLiteral("QPushButton {\n"
                          "    border: 1px solid #000000;\n"
                          "    background-color: #FFFFFF;\n"
                          "    color: #000000;\n"
                          "    border-radius: 6px;\n"
                          "    padding: 3px 16px;\n"
                          "    font-weight: normal;\n"
                          "    font-size: 12px;\n"
                          "    min-height: 12px;\n"
                          "}\n"
                          "QPushButton:hover {\n"
                          "    background-color: #F0F0F0;\n"
                          "    border: 1px solid #000000;\n"
                          "    color: #000000;\n"
                          "}\n"
                          "QPushButton:pressed {\n"
                          "    background-color: #E0E0E0;\n"
                          "    border: 1px solid #000000;\n"
                          "    color: #000000;\n"
                          "}\n");
}

QString TesterDialog::docLabelStyleSheet()
{
    return QStringLiteral(
        "color: rgb(85, 0, 0);\ntext-decoration: underline;\nfont: 10pt \"Microsoft YaHei UI\";\n");
}

void TesterDialog::applyButtonStyles()
{
    const QString style = buttonStyleSheet();
    for (QPushButton *button : findChildren<QPushButton *>()) {
        if (button != ui->btnSwitchPermission)
            button->setStyleSheet(style);
    }
    ui->btnSwitchPermission->setStyleSheet(permissionButtonStyleSheet());
}

void TesterDialog::applyTexts()
{
    const bool development =
        Configurations::get()->appConfig.appServer.contains(devApiHost(), Qt::CaseInsensitive);
    setWindowTitle(text(QStringLiteral("window_title_dev")) + QStringLiteral(" - ") +
                   text(development ? QStringLiteral("env_development") : QStringLiteral("env_production")));

    const QList<QPair<QGroupBox *, const char *>> groups{
        {ui->groupBoxUserTool, "group_user_tool"},
        {ui->groupBoxInfoDump, "group_info_dump"},
        {ui->groupBoxFolder, "group_folder"},
        {ui->groupBoxDevTool, "group_dev_tool"},
        {ui->groupBoxDev, "group_dev"},
        {ui->groupBoxApiEnvSwitch, "group_api_env_switch"},
        {ui->groupBoxAiWebVersionSwitch, "group_ai_version_switch"},
        {ui->groupBoxArea, "group_area"},
        {ui->groupBoxDoc, "group_doc"}};
    for (const auto &group : groups)
        group.first->setTitle(text(QLatin1String(group.second)));

    const QList<QPair<QWidget *, const char *>> controls{
        {ui->btnVoiceTest, "btn_voice_test"},
        {ui->btnPasteTest, "btn_paste_test"},
        {ui->btnCleanSetting, "btn_clean_setting"},
        {ui->btnReboot, "btn_reboot"},
        {ui->btnGoogleTest, "btn_google_test"},
        {ui->btnOpenDumpFolder, "btn_open_dump_folder"},
        {ui->btnDumpHid, "btn_dump_hid"},
        {ui->btnDumpBlueTooth, "btn_dump_bluetooth"},
        {ui->btnDumpListeners, "btn_dump_listeners"},
        {ui->btnDumpRunEvnDevice, "btn_dump_runenv_device"},
        {ui->btnDumpLanguage, "btn_dump_language"},
        {ui->btnDumpDevice, "btn_dump_device"},
        {ui->btnOpenResource, "btn_open_resource"},
        {ui->btnOpenLogFolder, "btn_open_log_folder"},
        {ui->btnOpenUserConfig, "btn_open_user_config"},
        {ui->btnOpenAppConfig, "btn_open_app_config"},
        {ui->btnOpenConfigFolder, "btn_open_config_folder"},
        {ui->btnOpenDeviceConfig, "btn_open_device_config"},
        {ui->btnOpenLanguageConfig, "btn_open_language_config"},
        {ui->btnOpenEncryptDialog, "btn_open_encrypt_dialog"},
        {ui->btnOpenMultiLogMonitor, "btn_open_multi_log_monitor"},
        {ui->btnSetMockModel, "btn_set_mock_model"},
        {ui->btnCleanMockModel, "btn_clean_mock_model"},
        {ui->btnCleanServerDeviceInfo, "btn_clean_server_device_info"},
        {ui->btnDisableDebug, "btn_disable_debug"},
        {ui->btnSwitchEnvToTest, "btn_switch_env_to_test"},
        {ui->btnSwitchEnvToDev, "btn_switch_env_to_dev"},
        {ui->btnAiSwtichPro, "btn_ai_switch_pro"},
        {ui->btnAiSwtichPre, "btn_ai_switch_pre"},
        {ui->btnSetArea1, "btn_set_area1"},
        {ui->btnSetArea2, "btn_set_area2"},
        {ui->btnSetArea0, "btn_set_area0"},
        {ui->lbDocUrlCS, "doc_cs"},
        {ui->lbDocUrlQA, "doc_qa"},
        {ui->lbDocUrlConfig, "doc_config"}};
    for (const auto &control : controls) {
        const QString value = text(QLatin1String(control.second));
        if (auto *button = qobject_cast<QPushButton *>(control.first))
            button->setText(value);
        else if (auto *label = qobject_cast<QLabel *>(control.first))
            label->setText(value);
    }

    showPermissionText();
    ui->btnSwitchPermission->setToolTip(text(QStringLiteral("publish_version_no_switch")));
}

void TesterDialog::setPermission(int level)
{
    if (level == permission)
        return;
    permission = level;
    showPermissionText();
    applyPermission();
    const QString name = level == 0   ? text(QStringLiteral("permission_dev"))
                         : level == 1 ? text(QStringLiteral("permission_service"))
                                      : text(QStringLiteral("permission_user"));
    QLOG_DEBUG() << qUtf8Printable(text(QStringLiteral("permission_set_by_external")).arg(name));
}

void TesterDialog::on_btnVoiceTest_clicked()
{
    if (VoiceTestDialog *open = RunEnv::voiceTestDialog) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto *dialog = new VoiceTestDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    RunEnv::voiceTestDialog = dialog;
    const QString closed = text(QStringLiteral("voice_test_dialog_closed"));
    connect(
        dialog, &QDialog::finished, this,
        [closed]() {
            QLOG_DEBUG() << qUtf8Printable(closed);
            RunEnv::voiceTestDialog = nullptr;
        },
        Qt::DirectConnection);
    dialog->show();
}

void TesterDialog::on_btnPasteTest_clicked()
{
    auto *tester = new PasteTester(this);
    tester->setAttribute(Qt::WA_DeleteOnClose);
    tester->show();
}

void TesterDialog::on_btnGoogleTest_clicked()
{
    // A top-level window that lives until the program ends.
    auto *dialog = new TesterGoogleASRDialog(nullptr);
    dialog->show();
}

void TesterDialog::on_btnOpenEncryptDialog_clicked()
{
    auto *dialog = new TesterEncryptDialog(nullptr);
    dialog->show();
}

void TesterDialog::on_btnOpenMultiLogMonitor_clicked()
{
    auto *dialog = new MultiLogViewerDialog(text(QStringLiteral("btn_open_multi_log_monitor")), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void TesterDialog::on_btnSwitchPermission_clicked()
{
    Toast::showTip(0, text(QStringLiteral("publish_version_no_permission")), 2000);
    QLOG_DEBUG() << qUtf8Printable(text(QStringLiteral("publish_version_no_permission_log")));
}
