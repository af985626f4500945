#pragma once

#include <QDialog>
#include <QMap>
#include <QPair>
#include <QString>

class ClickableLabel;
class LogViewerDialog;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// Key -> (Chinese text, English text) of the tester window; built once while the program loads.
extern const QMap<QString, QPair<QString, QString>> testerTextTable;

namespace Ui {

// The tester window's form, built in code: nine groups of tools above the permission button.
class TesterDialog
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *groupBoxUserTool = nullptr;
    QGridLayout *gridLayoutUserTool = nullptr;
    QPushButton *btnVoiceTest = nullptr;
    QPushButton *btnPasteTest = nullptr;
    QPushButton *btnCleanSetting = nullptr;
    QPushButton *btnReboot = nullptr;
    QPushButton *btnGoogleTest = nullptr;
    QGroupBox *groupBoxInfoDump = nullptr;
    QGridLayout *gridLayoutInfoDump = nullptr;
    QPushButton *btnOpenDumpFolder = nullptr;
    QPushButton *btnDumpHid = nullptr;
    QPushButton *btnDumpBlueTooth = nullptr;
    QPushButton *btnDumpListeners = nullptr;
    QPushButton *btnDumpRunEvnDevice = nullptr;
    QPushButton *btnDumpLanguage = nullptr;
    QPushButton *btnDumpDevice = nullptr;
    QGroupBox *groupBoxFolder = nullptr;
    QGridLayout *gridLayoutFolder = nullptr;
    QPushButton *btnOpenResource = nullptr;
    QPushButton *btnOpenLogFolder = nullptr;
    QPushButton *btnOpenUserConfig = nullptr;
    QPushButton *btnOpenAppConfig = nullptr;
    QPushButton *btnOpenConfigFolder = nullptr;
    QPushButton *btnOpenDeviceConfig = nullptr;
    QPushButton *btnOpenLanguageConfig = nullptr;
    QGroupBox *groupBoxDevTool = nullptr;
    QGridLayout *gridLayoutDevTool = nullptr;
    QPushButton *btnOpenEncryptDialog = nullptr;
    QLabel *label = nullptr;
    QPushButton *btnOpenMultiLogMonitor = nullptr;
    QLabel *label_3 = nullptr;
    QGroupBox *groupBoxDev = nullptr;
    QGridLayout *gridLayoutDev = nullptr;
    QLineEdit *leModel = nullptr;
    QPushButton *btnSetMockModel = nullptr;
    QPushButton *btnCleanMockModel = nullptr;
    QPushButton *btnCleanServerDeviceInfo = nullptr;
    QGroupBox *groupBoxApiEnvSwitch = nullptr;
    QHBoxLayout *horizontalLayoutApiEnv = nullptr;
    QPushButton *btnDisableDebug = nullptr;
    QPushButton *btnSwitchEnvToTest = nullptr;
    QPushButton *btnSwitchEnvToDev = nullptr;
    QGroupBox *groupBoxAiWebVersionSwitch = nullptr;
    QHBoxLayout *horizontalLayoutAiVersion = nullptr;
    QPushButton *btnAiSwtichPro = nullptr;
    QPushButton *btnAiSwtichPre = nullptr;
    QGroupBox *groupBoxArea = nullptr;
    QHBoxLayout *horizontalLayoutArea = nullptr;
    QPushButton *btnSetArea1 = nullptr;
    QPushButton *btnSetArea2 = nullptr;
    QPushButton *btnSetArea0 = nullptr;
    QGroupBox *groupBoxDoc = nullptr;
    QHBoxLayout *horizontalLayoutDoc = nullptr;
    ClickableLabel *lbDocUrlCS = nullptr;
    ClickableLabel *lbDocUrlQA = nullptr;
    ClickableLabel *lbDocUrlConfig = nullptr;
    QSpacerItem *verticalSpacer = nullptr;
    QPushButton *btnSwitchPermission = nullptr;

    // Object names, layout and provisional texts; then the slots connected by name.
    void setupUi(QDialog *dialog);
};

} // namespace Ui

// The developer and support tool window: openers of the other tester tools, developer switches,
// diagnostic dumps, folders and configuration files, and documentation links. Each registered
// control has an audience (0 developers, 1 customer service, 2 everyone); the permission level
// (0 developer, 1 customer service, 2 user) given at creation decides which are visible.
class TesterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterDialog(QWidget *parent = nullptr, int level = 0);
    ~TesterDialog() override;

    // The text of the key in the window's language; the key itself when the table lacks it.
    QString text(const QString &key) const;
    // Changes the level after construction; the same level changes nothing.
    void setPermission(int level);
    int level() const { return permission; }
    const Ui::TesterDialog &form() const { return *ui; }
    // The registered controls with their audiences.
    const QMap<QWidget *, int> &registeredControls() const { return permissionMap; }

    // The shared style of the push buttons; the permission button's adds its hover and pressed
    // text colour.
    static QString buttonStyleSheet();
    static QString permissionButtonStyleSheet();
    // The style sheet of the documentation links.
    static QString docLabelStyleSheet();
    // The development API host (setting "/Setting/DevApiHost").
    static QString devApiHost();
    // The settings file's text with the values of secret-bearing keys masked: whole values of
    // the secret settings, user and password of "CustomProxyServer".
    static QString maskedSettingsText(const QString &iniText);

    // Kept from the original window without a control on the form: the first does nothing;
    // the second has the program started again once it has quit, then quits it.
    void on_btnClick_clicked();
    void on_btnSetDebug_clicked();

private slots:
    void on_btnVoiceTest_clicked();
    void on_btnPasteTest_clicked();
    void on_btnGoogleTest_clicked();
    void on_btnOpenEncryptDialog_clicked();
    void on_btnOpenMultiLogMonitor_clicked();
    void on_btnSwitchPermission_clicked();

    void on_btnDisableDebug_clicked();
    void on_btnSwitchEnvToTest_clicked();
    void on_btnSwitchEnvToDev_clicked();
    void on_btnAiSwtichPro_clicked();
    void on_btnAiSwtichPre_clicked();
    void on_btnSetMockModel_clicked();
    void on_btnCleanMockModel_clicked();
    void on_btnCleanServerDeviceInfo_clicked();
    void on_btnSetArea0_clicked();
    void on_btnSetArea1_clicked();
    void on_btnSetArea2_clicked();
    void on_btnCleanSetting_clicked();
    void on_btnReboot_clicked();
    void on_btnDumpHid_clicked();
    void on_btnDumpBlueTooth_clicked();
    void on_btnDumpListeners_clicked();
    void on_btnDumpRunEvnDevice_clicked();
    void on_btnDumpLanguage_clicked();
    void on_btnDumpDevice_clicked();
    void on_btnOpenDumpFolder_clicked();
    void on_btnOpenLogFolder_clicked();
    void on_btnOpenConfigFolder_clicked();
    void on_btnOpenResource_clicked();
    void on_btnOpenAppConfig_clicked();
    void on_btnOpenDeviceConfig_clicked();
    void on_btnOpenLanguageConfig_clicked();
    void on_btnOpenUserConfig_clicked();

private:
    void buildPermissionMap();
    void applyPermission();
    void applyButtonStyles();
    void applyTexts();
    void showPermissionText();
    void showRestartTip();
    void setAiVersion(const QString &version);
    void setArea(int area);
    // A viewer of the file titled with the text of the key, parented to this window.
    LogViewerDialog *openViewer(const QString &titleKey, const QString &path);

    Ui::TesterDialog *ui = nullptr;
    int permission = 0;
    QMap<QWidget *, int> permissionMap;
    int isEnglish = 1;
};
