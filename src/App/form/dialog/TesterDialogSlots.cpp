// The tester window's developer switches, dumps, folders, configuration viewers and clean-ups.
#include "form/dialog/TesterDialog.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "Startup.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "form/TabAddresses.h"
#include "form/dialog/LogViewerDialog.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpInterceptor.h"
#include "qui/LanguageWorker.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryFile>

namespace {

QString dataPath(const char *relative)
{
    return AppHelper::GetAppDataPath() + QLatin1String(relative);
}

// Settings whose whole value is a secret.
const char *const secretKeys[] = {
    "Setting/TextKey",           "Setting/ApiClientCredentials", "Setting/DefaultDeviceToken",
    "Setting/PartnerSigningKey", "Setting/DeviceParamKey",       "Debug/DeviceLoginToken"};
const QString kMask = QStringLiteral("******");

bool isSecretKey(const QString &fullKey)
{
    for (const char *key : secretKeys) {
        if (fullKey == QLatin1String(key))
            return true;
    }
    return false;
}

// "host:port:user:password" with user and password masked; a value without them unchanged.
QString maskProxyCredentials(const QString &value)
{
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return value;
    return parts.at(0) + QLatin1Char(':') + parts.at(1) + QLatin1Char(':') + kMask + QLatin1Char(':') + kMask;
}

} // namespace

QString TesterDialog::maskedSettingsText(const QString &iniText)
{
    QStringList lines = iniText.split(QLatin1Char('\n'));
    QString section;
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            section = trimmed.mid(1, trimmed.size() - 2);
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString fullKey =
            section.isEmpty() || section == QLatin1String("General") ? key : section + QLatin1Char('/') + key;
        QString value = line.mid(equals + 1).trimmed();
        if (value.endsWith(QLatin1Char('\r')))
            value.chop(1);
        const bool quoted =
            value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'));
        const QString bare = quoted ? value.mid(1, value.size() - 2) : value;
        QString shown;
        if (isSecretKey(fullKey))
            shown = bare.isEmpty() ? bare : kMask;
        else if (fullKey == QLatin1String("Setting/CustomProxyServer"))
            shown = maskProxyCredentials(bare);
        else
            continue;
        line = line.left(equals + 1) + (quoted ? QLatin1Char('"') + shown + QLatin1Char('"') : shown);
    }
    return lines.join(QLatin1Char('\n'));
}

void TesterDialog::showRestartTip()
{
    Toast::showTip(0, text(QStringLiteral("success_restart_electron")), 2000);
}

// ---- API environment ----

void TesterDialog::on_btnDisableDebug_clicked()
{
    Configurations::get()->leaveDeveloperMode();
    showRestartTip();
}

void TesterDialog::on_btnSwitchEnvToTest_clicked()
{
    Configurations::get()->setValue(QStringLiteral("/Setting/AppServer"), QString());
    Configurations::get()->setEnableDebugUI(QStringLiteral("vexomode"));
    showRestartTip();
}

void TesterDialog::on_btnSwitchEnvToDev_clicked()
{
    Configurations::get()->setValue(QStringLiteral("/Setting/AppServer"), devApiHost());
    Configurations::get()->setEnableDebugUI(QStringLiteral("naqhpxc"));
    Configurations::get()->setFirstOpened(false);
    showRestartTip();
}

// ---- AI page version ----

void TesterDialog::setAiVersion(const QString &version)
{
    Configurations::get()->setValue(QStringLiteral("/Debug/AiVersion"), version);
    Configurations::get()->setForThisRun(&AppConfig::aiVersion, version);
    Toast::showTip(0, text(QStringLiteral("restart_electron_clear_cache")), 2000);
}

void TesterDialog::on_btnAiSwtichPro_clicked()
{
    setAiVersion(QString());
}

void TesterDialog::on_btnAiSwtichPre_clicked()
{
    setAiVersion(QStringLiteral("pre"));
}

// ---- Device model simulation ----

void TesterDialog::on_btnSetMockModel_clicked()
{
    const QString typed = ui->leModel->text();
    if (typed.isEmpty()) {
        Toast::showTip(1, text(QStringLiteral("please_fill_model")), 2000);
        return;
    }
    bool ok = false;
    int model = typed.toInt(&ok, 10);
    if (!ok)
        model = 0;
    if (model <= 0) {
        Toast::showTip(1, text(QStringLiteral("please_fill_valid_model")), 2000);
        return;
    }
    Configurations::get()->setValue(QStringLiteral("/Debug/MockModel"), model);
    showRestartTip();
}

void TesterDialog::on_btnCleanMockModel_clicked()
{
    Configurations::get()->setValue(QStringLiteral("/Debug/MockModel"), -1);
    showRestartTip();
}

void TesterDialog::on_btnCleanServerDeviceInfo_clicked()
{
    HttpRequest::RawHttpInterceptor *pending = MainClientV2::instance()->removeDeviceBySn(QString());
    if (!pending) {
        // No current device or no serial number: nothing was sent, so nothing will change.
        QLOG_WARN() << "CleanDevice - no current device with a serial number; nothing sent";
        return;
    }
    QLOG_DEBUG() << "CleanDevice - ";
    pending->success(
        [](const QString &body) { QLOG_DEBUG() << qUtf8Printable(QStringLiteral("msg - ") + body); });
    showRestartTip();
}

// ---- Sales area ----

void TesterDialog::setArea(int area)
{
    Configurations::get()->setUserArea(area);
    showRestartTip();
}

void TesterDialog::on_btnSetArea0_clicked()
{
    setArea(0);
}

void TesterDialog::on_btnSetArea1_clicked()
{
    setArea(1);
}

void TesterDialog::on_btnSetArea2_clicked()
{
    setArea(2);
}

// ---- User tools ----

void TesterDialog::on_btnCleanSetting_clicked()
{
    AppHelper::removeDir(dataPath("/config/setting/"), QString());
}

void TesterDialog::on_btnReboot_clicked()
{
    showRestartTip();
}

void TesterDialog::on_btnClick_clicked() {}

void TesterDialog::on_btnSetDebug_clicked()
{
    // The main window's restart quits in order and starts the program again after the teardown.
    if (AppHelper::invokeMainWindow("restartApplication"))
        return;
    Startup::requestRestart();
    QCoreApplication::quit();
}

// ---- Dumps ----

void TesterDialog::on_btnDumpHid_clicked()
{
    RunEnv::dumpUsbDevices();
}

void TesterDialog::on_btnDumpBlueTooth_clicked()
{
    RunEnv::dumpBlueToothDevices();
}

void TesterDialog::on_btnDumpListeners_clicked()
{
    RunEnv::dumpListeners();
}

void TesterDialog::on_btnDumpRunEvnDevice_clicked()
{
    RunEnv::dumpCurrentDevice();
}

void TesterDialog::on_btnDumpLanguage_clicked()
{
    RunEnv::dumpLanguageConfig();
}

void TesterDialog::on_btnDumpDevice_clicked()
{
    RunEnv::writeDeviceConfigDoc();
}

void TesterDialog::on_btnOpenDumpFolder_clicked()
{
    // The dumps are written beside the logs.
    AppHelper::openLocalPath(dataPath("/logs/"));
}

// ---- Files and folders ----

void TesterDialog::on_btnOpenLogFolder_clicked()
{
    AppHelper::openLocalPath(dataPath("/logs/"));
}

void TesterDialog::on_btnOpenConfigFolder_clicked()
{
    AppHelper::openLocalPath(dataPath("/config/"));
}

void TesterDialog::on_btnOpenResource_clicked()
{
    AppHelper::openLocalPath(dataPath("/config/language"));
    const QString pages = dataPath("/assets/html");
    QString deviceLanguage = pages + QStringLiteral("/device/lang/local.js");
    // Without a device, a product or a tab the fallback stays.
    DeviceContext *device = RunEnv::currentDevice;
    const ProductInfoPtr product = device ? device->productInfo() : ProductInfoPtr();
    if (product && !product->tabs.isEmpty()) {
        const QVector<DeviceTab> tabs = product->tabs;
        const QString folder = LanguageWorker::devicePageFolder(pages, tabs, product->name);
        if (!folder.isEmpty())
            deviceLanguage = folder;
    }
    AppHelper::openLocalPath(deviceLanguage);
    AppHelper::openLocalPath(pages + QStringLiteral("/common/lang"));
}

LogViewerDialog *TesterDialog::openViewer(const QString &titleKey, const QString &path)
{
    auto *viewer = new LogViewerDialog(text(titleKey), path, this);
    viewer->show();
    return viewer;
}

void TesterDialog::on_btnOpenAppConfig_clicked()
{
    const QString path = dataPath("/config/kelvarin.ini");
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        Toast::showTip(1, text(QStringLiteral("config_not_exist")), 2000);
        return;
    }
    // The viewer shows a copy with the secrets masked; the copy goes with the viewer.
    auto *copy = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/kelvarin-app-config-XXXXXX.ini"));
    if (!copy->open() || copy->write(maskedSettingsText(QString::fromUtf8(file.readAll())).toUtf8()) < 0 ||
        !copy->flush()) {
        QLOG_ERROR() << "App config viewer: the masked copy could not be written:" << copy->errorString();
        delete copy;
        Toast::showTip(1, text(QStringLiteral("config_not_exist")), 2000);
        return;
    }
    LogViewerDialog *viewer = openViewer(QStringLiteral("app_config"), copy->fileName());
    copy->setParent(viewer);
}

void TesterDialog::on_btnOpenDeviceConfig_clicked()
{
    DeviceContext *device = RunEnv::currentDevice;
    const ProductInfoPtr product = device ? device->productInfo() : ProductInfoPtr();
    const QString path = product ? product->configFile : QString();
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("device Json - ") + path);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        Toast::showTip(1, text(QStringLiteral("device_config_not_exist")), 2000);
        return;
    }
    openViewer(QStringLiteral("device_config"), path);
}

void TesterDialog::on_btnOpenLanguageConfig_clicked()
{
    QString edition = Configurations::get()->appConfig.edition;
    DeviceContext *device = RunEnv::currentDevice;
    const ProductInfoPtr product = device ? device->productInfo() : ProductInfoPtr();
    if (product && !product->edition.isEmpty())
        edition = product->edition;
    // The edition names one file of the language folder, never a path.
    const QString name = TabAddresses::deviceFolder(edition);
    if (name.isEmpty() && !edition.isEmpty())
        QLOG_WARN() << "Language config: the edition is not a file name:" << qUtf8Printable(edition);
    const QString path = dataPath("/config/language/") + name + QStringLiteral(".json");
    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        Toast::showTip(1, text(QStringLiteral("language_config_not_exist")), 2000);
        return;
    }
    auto *viewer = new LogViewerDialog(text(QStringLiteral("language_config")), path, this);
    viewer->clearLogSources();
    viewer->addLogSource(text(QStringLiteral("filter_all")), QString());
    viewer->addLogSource(text(QStringLiteral("filter_asr")), QStringLiteral("asr"));
    viewer->addLogSource(text(QStringLiteral("filter_trans")), QStringLiteral("trans"));
    viewer->addLogSource(text(QStringLiteral("filter_ocr")), QStringLiteral("ocr"));
    viewer->show();
}

void TesterDialog::on_btnOpenUserConfig_clicked()
{
    DeviceContext *device = RunEnv::currentDevice;
    BaseSetting *setting = device ? device->setting : nullptr;
    const QString path =
        setting ? dataPath("/config/setting/") + DeviceConfigHelper::fileNameFor(setting->key) : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        Toast::showTip(1, text(QStringLiteral("user_config_not_exist")), 2000);
        return;
    }
    openViewer(QStringLiteral("user_config"), path);
}
