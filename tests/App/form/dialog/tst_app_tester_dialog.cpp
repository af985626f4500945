// The developer tester window: permission levels, texts, the developer switches written to the
// settings file, the tool openers clicked on a shown window, folders and viewers, and the
// buttons that need a current device.
#include "FakeHttpServer.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "TipSpy.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceListener.h"
#include "form/dialog/LogViewerDialog.h"
#include "form/dialog/TesterDialog.h"
#include "form/dialog/TesterEncryptDialog.h"
#include "form/dialog/TesterGoogleASRDialog.h"
#include "form/tester/LogMonitorWidget.h"
#include "form/tester/MultiLogViewerDialog.h"
#include "form/tester/PasteTester.h"
#include "form/tester/VoiceTestDialog.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

#include <memory>

using namespace KelvarinTest;

namespace {

const QStringList registeredNames{"groupBoxDev",
                                  "btnSetMockModel",
                                  "btnCleanMockModel",
                                  "btnCleanServerDeviceInfo",
                                  "groupBoxApiEnvSwitch",
                                  "btnDisableDebug",
                                  "btnSwitchEnvToTest",
                                  "btnSwitchEnvToDev",
                                  "groupBoxAiWebVersionSwitch",
                                  "btnAiSwtichPro",
                                  "btnAiSwtichPre",
                                  "groupBoxArea",
                                  "btnDumpLanguage",
                                  "btnDumpDevice",
                                  "lbDocUrlConfig",
                                  "groupBoxInfoDump",
                                  "btnDumpHid",
                                  "btnDumpBlueTooth",
                                  "btnSetArea0",
                                  "btnSetArea1",
                                  "btnSetArea2",
                                  "groupBoxDevTool",
                                  "btnOpenEncryptDialog",
                                  "btnOpenMultiLogMonitor",
                                  "lbDocUrlCS",
                                  "groupBoxUserTool",
                                  "btnVoiceTest",
                                  "btnPasteTest",
                                  "btnCleanSetting",
                                  "btnReboot",
                                  "groupBoxFolder",
                                  "btnOpenConfigFolder",
                                  "btnOpenResource",
                                  "btnOpenLanguageConfig",
                                  "btnOpenAppConfig",
                                  "btnOpenDeviceConfig",
                                  "btnOpenUserConfig",
                                  "btnOpenLogFolder",
                                  "groupBoxDoc",
                                  "lbDocUrlQA"};
// Controls that follow their group.
const QStringList unregisteredNames{"btnGoogleTest", "btnOpenDumpFolder", "btnDumpListeners",
                                    "btnDumpRunEvnDevice", "leModel"};

const QStringList userLevel{
    "groupBoxUserTool",    "btnVoiceTest",          "btnPasteTest",     "btnCleanSetting",
    "btnReboot",           "btnGoogleTest",         "groupBoxFolder",   "btnOpenResource",
    "btnOpenLogFolder",    "btnOpenUserConfig",     "btnOpenAppConfig", "btnOpenConfigFolder",
    "btnOpenDeviceConfig", "btnOpenLanguageConfig", "groupBoxDoc",      "lbDocUrlQA"};
const QStringList serviceExtra{"groupBoxInfoDump", "btnOpenDumpFolder",    "btnDumpHid",
                               "btnDumpBlueTooth", "btnDumpListeners",     "btnDumpRunEvnDevice",
                               "groupBoxDevTool",  "btnOpenEncryptDialog", "btnOpenMultiLogMonitor",
                               "lbDocUrlCS"};

QString iniPath()
{
    return Configurations::filePath();
}

QVariant iniValue(const QString &key)
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    return settings.value(key);
}

QString dataPath(const QString &relative)
{
    return AppHelper::GetAppDataPath() + relative;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The value of appConfig that belongs to a key, as text.
QString loadedValue(const QString &key)
{
    const AppConfig &c = Configurations::get()->appConfig;
    if (key == QLatin1String("/Setting/AppServer"))
        return c.appServer;
    if (key == QLatin1String("/Debug/EnableDebugUI"))
        return c.enableDebugUI;
    if (key == QLatin1String("/Setting/isFirstOpened"))
        return c.isFirstOpened ? QStringLiteral("true") : QStringLiteral("false");
    if (key == QLatin1String("/Debug/AiVersion"))
        return c.aiVersion;
    if (key == QLatin1String("/Debug/MockModel"))
        return QString::number(c.mockModel);
    if (key == QLatin1String("/Debug/UserArea"))
        return QString::number(c.userArea);
    return QStringLiteral("?");
}

// Distinct values in memory and in the file before a switch is pressed.
void plantSentinels()
{
    AppConfig &c = Configurations::get()->appConfig;
    c.appServer = QStringLiteral("sentinel.test");
    c.enableDebugUI = QStringLiteral("sentinel");
    c.isFirstOpened = true;
    c.aiVersion = QStringLiteral("sentinel");
    c.mockModel = 55;
    c.userArea = 9;
    QSettings settings(iniPath(), QSettings::IniFormat);
    for (const char *key : {"/Setting/AppServer", "/Debug/EnableDebugUI", "/Debug/AiVersion"})
        settings.setValue(QLatin1String(key), QStringLiteral("sentinel"));
    settings.setValue(QStringLiteral("/Setting/isFirstOpened"), true);
    settings.setValue(QStringLiteral("/Debug/MockModel"), 55);
    settings.setValue(QStringLiteral("/Debug/UserArea"), 9);
}

// A registered device with a hardware record, a product and a settings object.
struct TestDevice
{
    explicit TestDevice(const QString &serial = QString())
    {
        context = std::make_unique<DeviceContext>();
        context->device = new DeviceHardwareInfo;
        context->device->serialNumber = serial;
        product = std::make_shared<ProductInfo>();
        product->name = QStringLiteral("mouse");
        context->setCatalogueMatch(product, DeviceIdentifierPtr());
        setting.key = QStringLiteral("mouse_7");
        context->setting = &setting;
        RunEnv::currentDevice = context.get();
    }
    ~TestDevice() { RunEnv::currentDevice = nullptr; }

    std::unique_ptr<DeviceContext> context;
    ProductInfoPtr product;
    BaseSetting setting;
};

template <typename T> T *child(TesterDialog &dialog, const char *name)
{
    return dialog.findChild<T *>(QLatin1String(name));
}

void click(TesterDialog &dialog, const char *name)
{
    QPushButton *button = child<QPushButton>(dialog, name);
    QVERIFY2(button, name);
    if (dialog.isVisible() && button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
}

template <typename T> QList<T *> viewers(TesterDialog &dialog)
{
    return dialog.findChildren<T *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

class TestTesterDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Configurations::get()->load();
        Configurations::get()->appConfig.language = QStringLiteral("zh-CN");
    }

    void cleanup()
    {
        RunEnv::currentDevice = nullptr;
        Configurations::get()->appConfig.language = QStringLiteral("zh-CN");
    }

    void permissionLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QString>("buttonText");
        QTest::newRow("developer") << 0 << registeredNames + unregisteredNames << "当前权限: 开发者模式";
        QTest::newRow("service") << 1 << userLevel + serviceExtra << "当前权限: 客服模式";
        QTest::newRow("user") << 2 << userLevel << "当前权限: 用户模式";
        QTest::newRow("unknown") << 5 << QStringList() << "切换权限";
    }

    // Which controls each level shows; the permission button is shown, disabled, with its tip.
    void permissionLevels()
    {
        QFETCH(int, level);
        QFETCH(QStringList, visible);
        QFETCH(QString, buttonText);
        TesterDialog dialog(nullptr, level);
        QCOMPARE(dialog.registeredControls().size(), 40);
        QStringList shown;
        for (const QString &name : registeredNames + unregisteredNames) {
            QWidget *widget = dialog.findChild<QWidget *>(name);
            QVERIFY2(widget, qPrintable(name));
            if (widget->isVisibleTo(&dialog))
                shown << name;
        }
        shown.sort();
        visible.sort();
        QCOMPARE(shown, visible);
        QPushButton *permission = child<QPushButton>(dialog, "btnSwitchPermission");
        QVERIFY(permission->isVisibleTo(&dialog));
        QVERIFY(!permission->isEnabled());
        QCOMPARE(permission->text(), buttonText);
        QCOMPARE(permission->toolTip(), QStringLiteral("发布版本不支持切换权限"));
    }

    void setPermissionLogsOnlyChanges()
    {
        TesterDialog dialog(nullptr, 2);
        LogCapture log(QsLogging::DebugLevel);
        dialog.setPermission(2);
        QCOMPARE(log.linesWith(QStringLiteral("权限")), QStringList());
        dialog.setPermission(1);
        QCOMPARE(log.linesWith(QStringLiteral("权限已被外部设置为: 客服模式")).size(), 1);
        QVERIFY(child<QWidget>(dialog, "btnDumpListeners")->isVisibleTo(&dialog));
        QCOMPARE(child<QPushButton>(dialog, "btnSwitchPermission")->text(),
                 QStringLiteral("当前权限: 客服模式"));
        dialog.setPermission(7);
        QCOMPARE(log.linesWith(QStringLiteral("权限已被外部设置为: 用户模式")).size(), 1);
        QVERIFY(!child<QWidget>(dialog, "groupBoxUserTool")->isVisibleTo(&dialog));
        // The refusal of the (disabled) button: a neutral tip and a log line, the level kept.
        TipSpy tips;
        QMetaObject::invokeMethod(&dialog, "on_btnSwitchPermission_clicked");
        QCOMPARE(tips.texts(), QStringList{QStringLiteral("0|发布版本不支持切换权限模式|2000")});
        QCOMPARE(log.linesWith(QStringLiteral("发布版本不允许切换权限")).size(), 1);
        QCOMPARE(dialog.level(), 7);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("appServer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("voiceButton");
        QTest::addColumn<QString>("tooltip");
        const QString dev = InstallationDefaults::devApiHost().toUpper() + QStringLiteral(":8080");
        QTest::newRow("zh_CN") << "zh_CN"
                               << ""
                               << "开发测试 - 生产环境"
                               << "语音测试"
                               << "发布版本不支持切换权限";
        QTest::newRow("ZH dev") << "ZH" << dev << "开发测试 - 开发环境"
                                << "语音测试"
                                << "发布版本不支持切换权限";
        QTest::newRow("cht") << "cht"
                             << "api.test"
                             << "开发测试 - 生产环境"
                             << "语音测试"
                             << "发布版本不支持切换权限";
        QTest::newRow("en dev") << "en" << dev << "Developer Test - Development Environment"
                                << "Voice Recognition Test"
                                << "Published version does not support permission switching";
        QTest::newRow("empty") << ""
                               << ""
                               << "Developer Test - Production Environment"
                               << "Voice Recognition Test"
                               << "Published version does not support permission switching";
    }

    void texts()
    {
        QFETCH(QString, language);
        QFETCH(QString, appServer);
        QFETCH(QString, title);
        QFETCH(QString, voiceButton);
        QFETCH(QString, tooltip);
        Configurations::get()->appConfig.language = language;
        Configurations::get()->appConfig.appServer = appServer;
        TesterDialog dialog(nullptr, 0);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(child<QPushButton>(dialog, "btnVoiceTest")->text(), voiceButton);
        QCOMPARE(child<QPushButton>(dialog, "btnSwitchPermission")->toolTip(), tooltip);
        QCOMPARE(dialog.text(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
    }

    void formAsTabled()
    {
        QCOMPARE(testerTextTable.size(), 76);
        TesterDialog dialog(nullptr, 0);
        QCOMPARE(dialog.objectName(), QStringLiteral("TesterDialog"));
        QCOMPARE(dialog.size(), QSize(793, 850));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.findChildren<QGroupBox *>().size(), 9);
        QCOMPARE(child<QGroupBox>(dialog, "groupBoxInfoDump")->title(), QStringLiteral("工具 - 信息输出"));
        const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 33);
        for (QPushButton *button : buttons) {
            const QString expected = button->objectName() == QLatin1String("btnSwitchPermission")
                                         ? TesterDialog::permissionButtonStyleSheet()
                                         : TesterDialog::buttonStyleSheet();
            QCOMPARE(button->styleSheet(), expected);
        }
        QVERIFY(TesterDialog::permissionButtonStyleSheet().contains(QStringLiteral("border-radius: 6px")));
        const auto labels = dialog.findChildren<ClickableLabel *>();
        QCOMPARE(labels.size(), 3);
        for (ClickableLabel *label : labels) {
            QCOMPARE(label->styleSheet(),
                     QStringLiteral("color: rgb(85, 0, 0);\ntext-decoration: underline;\n"
                                    "font: 10pt \"Microsoft YaHei UI\";\n"));
        }
        QCOMPARE(child<ClickableLabel>(dialog, "lbDocUrlQA")->text(), QStringLiteral("常见问题"));
        QCOMPARE(child<ClickableLabel>(dialog, "lbDocUrlCS")->filePath(),
                 InstallationDefaults::developerGuideUrl());
        QCOMPARE(child<ClickableLabel>(dialog, "lbDocUrlQA")->filePath(), InstallationDefaults::faqDocUrl());
        QCOMPARE(child<ClickableLabel>(dialog, "lbDocUrlConfig")->filePath(),
                 InstallationDefaults::deviceConfigDocUrl());
    }

    // A documentation link opens its web page with the desktop's handler.
    void documentationLinkOpensItsPage()
    {
        Configurations::get()->setValue(QStringLiteral("/Setting/FaqDocUrl"),
                                        QStringLiteral("https://manual.test/faq"));
        TesterDialog dialog(nullptr, 2);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        UrlRecorder urls;
        QTest::mouseClick(child<ClickableLabel>(dialog, "lbDocUrlQA"), Qt::LeftButton);
        QCOMPARE(urls.urls, QList<QUrl>{QUrl(QStringLiteral("https://manual.test/faq"))});
        Configurations::get()->setValue(QStringLiteral("/Setting/FaqDocUrl"), QString());
    }

    void mockModelShown_data()
    {
        QTest::addColumn<int>("mockModel");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("-1") << -1 << "";
        QTest::newRow("7") << 7 << "7";
    }

    void mockModelShown()
    {
        QFETCH(int, mockModel);
        QFETCH(QString, shown);
        Configurations::get()->appConfig.mockModel = mockModel;
        TesterDialog dialog(nullptr, 0);
        QCOMPARE(child<QLineEdit>(dialog, "leModel")->text(), shown);
    }

    void switches_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<QString>("tip");
        const QString restart = QStringLiteral("0|成功, 请重启Electron客户端生效!|2000");
        const QString cache = QStringLiteral("0|切换后请重启electron, 如果还不生效请清除缓存|2000");
        const QString dev = InstallationDefaults::devApiHost();
        QTest::newRow("dev host") << "btnSwitchEnvToDev"
                                  << ""
                                  << "/Setting/AppServer" << dev << false << restart;
        QTest::newRow("dev mode") << "btnSwitchEnvToDev"
                                  << ""
                                  << "/Debug/EnableDebugUI"
                                  << "naqhpxc" << true << restart;
        QTest::newRow("dev first") << "btnSwitchEnvToDev"
                                   << ""
                                   << "/Setting/isFirstOpened"
                                   << "false" << true << restart;
        QTest::newRow("test host") << "btnSwitchEnvToTest"
                                   << ""
                                   << "/Setting/AppServer"
                                   << "" << false << restart;
        QTest::newRow("test mode") << "btnSwitchEnvToTest"
                                   << ""
                                   << "/Debug/EnableDebugUI"
                                   << "vexomode" << true << restart;
        QTest::newRow("prod host") << "btnDisableDebug"
                                   << ""
                                   << "/Setting/AppServer"
                                   << "" << false << restart;
        QTest::newRow("prod mode") << "btnDisableDebug"
                                   << ""
                                   << "/Debug/EnableDebugUI"
                                   << "" << true << restart;
        QTest::newRow("ai pre") << "btnAiSwtichPre"
                                << ""
                                << "/Debug/AiVersion"
                                << "pre" << true << cache;
        QTest::newRow("ai pro") << "btnAiSwtichPro"
                                << ""
                                << "/Debug/AiVersion"
                                << "" << true << cache;
        QTest::newRow("model 1021") << "btnSetMockModel"
                                    << "1021"
                                    << "/Debug/MockModel"
                                    << "1021" << false << restart;
        QTest::newRow("model clear") << "btnCleanMockModel"
                                     << "12"
                                     << "/Debug/MockModel"
                                     << "-1" << false << restart;
        QTest::newRow("area 0") << "btnSetArea0"
                                << ""
                                << "/Debug/UserArea"
                                << "0" << true << restart;
        QTest::newRow("area 1") << "btnSetArea1"
                                << ""
                                << "/Debug/UserArea"
                                << "1" << true << restart;
        QTest::newRow("area 2") << "btnSetArea2"
                                << ""
                                << "/Debug/UserArea"
                                << "2" << true << restart;
        const QString fill = QStringLiteral("1|请填写型号!|2000");
        const QString valid = QStringLiteral("1|请填写有效型号!|2000");
        QTest::newRow("model empty") << "btnSetMockModel"
                                     << ""
                                     << "/Debug/MockModel"
                                     << "55" << false << fill;
        QTest::newRow("model abc") << "btnSetMockModel"
                                   << "abc"
                                   << "/Debug/MockModel"
                                   << "55" << false << valid;
        QTest::newRow("model 0") << "btnSetMockModel"
                                 << "0"
                                 << "/Debug/MockModel"
                                 << "55" << false << valid;
        QTest::newRow("model -3") << "btnSetMockModel"
                                  << "-3"
                                  << "/Debug/MockModel"
                                  << "55" << false << valid;
    }

    // Each switch: the ini key and value, whether the loaded settings change at once, the tip.
    void switches()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, atOnce);
        QFETCH(QString, tip);
        plantSentinels();
        const QString before = loadedValue(key);
        TesterDialog dialog(nullptr, 0);
        child<QLineEdit>(dialog, "leModel")->setText(typed);
        TipSpy tips;
        click(dialog, qPrintable(button));
        QCOMPARE(iniValue(key).toString(), value);
        QCOMPARE(loadedValue(key), atOnce ? value : before);
        QCOMPARE(tips.texts(), QStringList{tip});
        QCOMPARE(child<QLineEdit>(dialog, "leModel")->text(), typed);
    }

    // After "Production" the next start uses the production server and a device's own model:
    // every developer override is back at its default.
    void productionClearsTheOverrides()
    {
        {
            TesterDialog dialog(nullptr, 0);
            click(dialog, "btnSwitchEnvToDev");
            child<QLineEdit>(dialog, "leModel")->setText(QStringLiteral("1021"));
            click(dialog, "btnSetMockModel");
            click(dialog, "btnAiSwtichPre");
            click(dialog, "btnSetArea2");
            click(dialog, "btnDisableDebug");
        }
        Configurations::get()->load();
        const AppConfig config = Configurations::get()->snapshot();
        DeviceHardwareInfo device;
        device.model = 7;
        QCOMPARE(IDeviceListener::productModel(&device, nullptr, 0), 7);
        QCOMPARE(AppHelper::getApiBaseUrl(),
                 QStringLiteral("%1://%2/api/").arg(config.apiScheme, InstallationDefaults::appServer()));
        const AppConfig defaults;
        QCOMPARE(config.mockModel, defaults.mockModel);
        QCOMPARE(config.aiVersion, defaults.aiVersion);
        QCOMPARE(config.userArea, defaults.userArea);
        QCOMPARE(config.enableDebugUI, QString());
    }

    // Clicked on a shown window: one voice test window at a time, the other tools with the
    // parents and close behaviour of each.
    void openersOnAShownWindow()
    {
        TesterDialog dialog(nullptr, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        click(dialog, "btnVoiceTest");
        QPointer<VoiceTestDialog> voice = RunEnv::voiceTestDialog;
        QVERIFY(voice);
        click(dialog, "btnVoiceTest");
        QCOMPARE(dialog.findChildren<VoiceTestDialog *>().size(), 1);
        QCOMPARE(RunEnv::voiceTestDialog, voice.data());
        QCOMPARE(voice->parentWidget(), &dialog);
        QVERIFY(voice->testAttribute(Qt::WA_DeleteOnClose));
        {
            LogCapture log(QsLogging::DebugLevel);
            voice->close();
            QTRY_VERIFY(!voice);
            QCOMPARE(log.linesWith(QStringLiteral("语音测试对话框已关闭")).size(), 1);
        }
        QVERIFY(!RunEnv::voiceTestDialog);
        click(dialog, "btnVoiceTest");
        QVERIFY(RunEnv::voiceTestDialog);
        QCOMPARE(dialog.findChildren<VoiceTestDialog *>().size(), 1);

        click(dialog, "btnPasteTest");
        click(dialog, "btnPasteTest");
        const QList<PasteTester *> pasteTesters = dialog.findChildren<PasteTester *>();
        QCOMPARE(pasteTesters.size(), 2);
        QVERIFY(pasteTesters.first()->testAttribute(Qt::WA_DeleteOnClose));

        click(dialog, "btnOpenMultiLogMonitor");
        auto *monitor = dialog.findChild<MultiLogViewerDialog *>();
        QVERIFY(monitor);
        QVERIFY(monitor->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(monitor->windowTitle(), QStringLiteral("打开日志监控"));

        const auto topLevel = [](auto *typed) {
            using T = std::remove_pointer_t<decltype(typed)>;
            QList<T *> found;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *window = qobject_cast<T *>(widget))
                    found << window;
            }
            return found;
        };
        click(dialog, "btnGoogleTest");
        click(dialog, "btnOpenEncryptDialog");
        const QList<TesterGoogleASRDialog *> google = topLevel(static_cast<TesterGoogleASRDialog *>(nullptr));
        const QList<TesterEncryptDialog *> encrypt = topLevel(static_cast<TesterEncryptDialog *>(nullptr));
        QCOMPARE(google.size(), 1);
        QCOMPARE(encrypt.size(), 1);
        QVERIFY(!google.first()->parentWidget() && !google.first()->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!encrypt.first()->parentWidget() && !encrypt.first()->testAttribute(Qt::WA_DeleteOnClose));
        google.first()->close();
        QVERIFY(!topLevel(static_cast<TesterGoogleASRDialog *>(nullptr)).isEmpty());
        delete google.first();
        delete encrypt.first();
    }

    // The application configuration is shown with its secrets masked.
    void appConfigViewerMasksSecrets()
    {
        {
            QSettings settings(iniPath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("/Setting/TextKey"),
                              QStringLiteral("MARKERTEXTKEY0123456789AB"));
            settings.setValue(QStringLiteral("/Setting/CustomProxyServer"),
                              QStringLiteral("proxy.test:3128:markeruser:markerpass"));
            settings.setValue(QStringLiteral("/Setting/ApiClientCredentials"),
                              QStringLiteral("markercredentials"));
            settings.setValue(QStringLiteral("/Debug/DeviceLoginToken"), QStringLiteral("markerdevicetoken"));
        }
        TesterDialog dialog(nullptr, 2);
        dialog.show();
        click(dialog, "btnOpenAppConfig");
        const QList<LogViewerDialog *> shown = viewers<LogViewerDialog>(dialog);
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first()->isVisible());
        QCOMPARE(shown.first()->windowTitle(), QStringLiteral("应用配置"));
        const QStringList lines = shown.first()->monitor()->shownLines();
        QVERIFY(lines.contains(QStringLiteral("CustomProxyServer=proxy.test:3128:******:******")));
        QVERIFY(lines.contains(QStringLiteral("TextKey=******")));
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QLatin1String("marker")), qPrintable(line));
        QVERIFY(lines.size() > 4);

        QFile::remove(iniPath());
        TipSpy tips;
        click(dialog, "btnOpenAppConfig");
        QCOMPARE(tips.texts(), QStringList{QStringLiteral("1|配置文件不存在!|2000")});
        QCOMPARE(viewers<LogViewerDialog>(dialog).size(), 1);
        Configurations::get()->load();
    }

    void maskingKeepsOtherLines()
    {
        const QString masked = TesterDialog::maskedSettingsText(
            QStringLiteral("[Setting]\nLanguage=zh-CN\nCustomProxyServer=\"h.test:80:u:p:with:"
                           "colons\"\nCustomProxyServer2=a:b:c\n"
                           "TextKey=\n[Other]\nTextKey=plain\n"));
        QCOMPARE(masked,
                 QStringLiteral("[Setting]\nLanguage=zh-CN\nCustomProxyServer=\"h.test:80:******:******\"\n"
                                "CustomProxyServer2=a:b:c\nTextKey=\n[Other]\nTextKey=plain\n"));
    }

    // Without a current device the device buttons report the missing file, the resource
    // button opens the fallback folders; with one they open its files and folders.
    void deviceButtons()
    {
        TesterDialog dialog(nullptr, 0);
        UrlRecorder urls;
        TipSpy tips;
        click(dialog, "btnOpenDeviceConfig");
        click(dialog, "btnOpenUserConfig");
        click(dialog, "btnOpenLanguageConfig");
        QCOMPARE(tips.texts(), QStringList({QStringLiteral("1|设备配置文件不存在!|2000"),
                                            QStringLiteral("1|用户配置文件不存在!|2000"),
                                            QStringLiteral("1|语言配置文件不存在!|2000")}));
        click(dialog, "btnOpenResource");
        const QString pages = dataPath(QStringLiteral("/assets/html"));
        const QList<QUrl> fallback{QUrl::fromLocalFile(dataPath(QStringLiteral("/config/language"))),
                                   QUrl::fromLocalFile(pages + QStringLiteral("/device/lang/local.js")),
                                   QUrl::fromLocalFile(pages + QStringLiteral("/common/lang"))};
        QCOMPARE(urls.urls, fallback);

        // A device without a product or tabs keeps the fallback.
        TestDevice device(QStringLiteral("SN1"));
        urls.urls.clear();
        click(dialog, "btnOpenResource");
        QCOMPARE(urls.urls, fallback);

        // Its chosen tab names the page folder.
        device.product->tabs = {DeviceTab(), DeviceTab()};
        device.product->tabs[0].tabId = QStringLiteral("ai");
        device.product->tabs[0].url = QStringLiteral("./other/index.html");
        device.product->tabs[1].tabId = QStringLiteral("Device");
        device.product->tabs[1].url = QStringLiteral("./mouse/index.html#/home");
        urls.urls.clear();
        click(dialog, "btnOpenResource");
        QCOMPARE(urls.urls.at(1), QUrl::fromLocalFile(pages + QStringLiteral("/mouse/lang")));

        const QString catalogue = dataPath(QStringLiteral("/config/device/mouse/device.json"));
        QVERIFY(writeFile(catalogue, "{\"device\": 1}\n"));
        device.product->configFile = catalogue;
        QVERIFY(
            writeFile(dataPath(QStringLiteral("/config/setting/mouse_7.json")), "{\"key\": \"mouse_7\"}\n"));
        device.product->edition = QStringLiteral("vexo");
        QVERIFY(writeFile(dataPath(QStringLiteral("/config/language/vexo.json")),
                          "asr row\ntrans row\nocr row\n"));
        LogCapture log(QsLogging::DebugLevel);
        click(dialog, "btnOpenDeviceConfig");
        click(dialog, "btnOpenUserConfig");
        click(dialog, "btnOpenLanguageConfig");
        QCOMPARE(log.linesWith(QStringLiteral("device Json - ") + catalogue).size(), 1);
        const QList<LogViewerDialog *> shown = viewers<LogViewerDialog>(dialog);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0)->windowTitle(), QStringLiteral("设备配置"));
        QCOMPARE(shown.at(0)->monitor()->shownLines(), QStringList{QStringLiteral("{\"device\": 1}")});
        QCOMPARE(shown.at(1)->windowTitle(), QStringLiteral("用户配置"));
        QCOMPARE(shown.at(2)->windowTitle(), QStringLiteral("语言配置"));
        auto *presets = shown.at(2)->monitor()->findChild<QComboBox *>(QStringLiteral("presetCombo"));
        QStringList names;
        for (int i = 0; i < presets->count(); ++i)
            names << presets->itemText(i);
        QCOMPARE(names, QStringList({"全部", "语音识别", "翻译", "OCR"}));
        QCOMPARE(shown.at(2)->logSources().value(QStringLiteral("翻译")), QStringLiteral("trans"));

        // A product without an edition takes the settings' edition.
        device.product->edition.clear();
        Configurations::get()->appConfig.edition = QStringLiteral("vexo");
        click(dialog, "btnOpenLanguageConfig");
        QCOMPARE(viewers<LogViewerDialog>(dialog).size(), 4);
        Configurations::get()->appConfig.edition.clear();

        // An edition that is not a file name opens nothing.
        device.product->edition = QStringLiteral("../vexo");
        const int before = tips.texts().size();
        click(dialog, "btnOpenLanguageConfig");
        QCOMPARE(tips.texts().mid(before), QStringList{QStringLiteral("1|语言配置文件不存在!|2000")});
        QCOMPARE(viewers<LogViewerDialog>(dialog).size(), 4);
    }

    // The folders, and the removal of the settings folder.
    void foldersAndCleanSetting()
    {
        TesterDialog dialog(nullptr, 0);
        UrlRecorder urls;
        click(dialog, "btnOpenDumpFolder");
        click(dialog, "btnOpenLogFolder");
        click(dialog, "btnOpenConfigFolder");
        QCOMPARE(urls.urls, QList<QUrl>({QUrl::fromLocalFile(dataPath(QStringLiteral("/logs/"))),
                                         QUrl::fromLocalFile(dataPath(QStringLiteral("/logs/"))),
                                         QUrl::fromLocalFile(dataPath(QStringLiteral("/config/")))}));
        QVERIFY(writeFile(dataPath(QStringLiteral("/config/setting/sub/a.json")), "{}"));
        QVERIFY(writeFile(dataPath(QStringLiteral("/config/setting/b.json")), "{}"));
        TipSpy tips;
        click(dialog, "btnCleanSetting");
        QVERIFY(!QFileInfo::exists(dataPath(QStringLiteral("/config/setting"))));
        click(dialog, "btnReboot");
        QCOMPARE(tips.texts(), QStringList{QStringLiteral("0|成功, 请重启Electron客户端生效!|2000")});
    }

    // Each dump button writes its file below the data folder, in the folder both open buttons open.
    void dumpButtonsWriteTheirFiles_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("device document") << "btnDumpDevice"
                                         << "/logs/设备配置.md"
                                         << "# 0. 配置文档";
        QTest::newRow("devices") << "btnDumpRunEvnDevice"
                                 << "/logs/当前设备信息.log"
                                 << "# 当前设备信息";
        QTest::newRow("listeners") << "btnDumpListeners"
                                   << "/logs/当前监听器信息.log"
                                   << "# 当前监听器信息";
        QTest::newRow("languages") << "btnDumpLanguage"
                                   << "/logs/语言配置.txt"
                                   << "========语言配置文档======";
    }

    void dumpButtonsWriteTheirFiles()
    {
        QFETCH(QString, button);
        QFETCH(QString, file);
        QFETCH(QString, firstLine);
        QFile::remove(dataPath(file));
        TesterDialog dialog(nullptr, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        click(dialog, button.toLatin1().constData());
        QFile dump(dataPath(file));
        QVERIFY2(dump.open(QIODevice::ReadOnly), qPrintable(dump.fileName()));
        QCOMPARE(QString::fromUtf8(dump.readLine()).trimmed(), firstLine);

        UrlRecorder urls;
        click(dialog, "btnOpenDumpFolder");
        click(dialog, "btnOpenLogFolder");
        QCOMPARE(urls.urls.size(), 2);
        for (const QUrl &opened : qAsConst(urls.urls)) {
            const QDir folder(opened.toLocalFile());
            QVERIFY2(folder.exists(QFileInfo(dump.fileName()).fileName()), qPrintable(opened.toString()));
        }
    }

    // The server clean-up sends only with a serial number, and claims success only then.
    void cleanServerDeviceInfo()
    {
        FakeHttpServer server;
        server.setDefaultReply("/api/api-product/device/removeBySn/SN-42", FakeHttpReply::text("{\"ok\":1}"));
        Configurations *config = Configurations::get();
        QVERIFY(config->setApiScheme(QStringLiteral("http")));
        config->appConfig.appServer = QStringLiteral("127.0.0.1:%1").arg(server.port());
        TesterDialog dialog(nullptr, 0);
        {
            LogCapture log(QsLogging::DebugLevel);
            TipSpy tips;
            click(dialog, "btnCleanServerDeviceInfo");
            QCOMPARE(tips.texts(), QStringList());
            QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("CleanDevice - ")).size(), 1);
            TestDevice withoutSerial;
            click(dialog, "btnCleanServerDeviceInfo");
            QCOMPARE(tips.texts(), QStringList());
            QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("CleanDevice - ")).size(), 2);
        }
        QCOMPARE(server.requestCount(), 0);
        TestDevice device(QStringLiteral("SN-42"));
        LogCapture log(QsLogging::DebugLevel);
        TipSpy tips;
        click(dialog, "btnCleanServerDeviceInfo");
        QCOMPARE(tips.texts(), QStringList{QStringLiteral("0|成功, 请重启Electron客户端生效!|2000")});
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(server.lastRequest().method, QByteArray("DELETE"));
        QCOMPARE(server.lastRequest().path, QByteArray("/api/api-product/device/removeBySn/SN-42"));
        QTRY_COMPARE(log.linesWith(QStringLiteral("msg - {\"ok\":1}")).size(), 1);
        QCOMPARE(log.linesAt(QsLogging::DebugLevel, QStringLiteral("CleanDevice - ")).size(), 1);
        config->appConfig.appServer.clear();
    }

    // The hidden restart slot goes through the main window's restart.
    void setDebugRestartsThroughTheMainWindow()
    {
        MainWindowCalls mainWindow;
        TesterDialog dialog(nullptr, 0);
        dialog.on_btnClick_clicked();
        QCOMPARE(mainWindow.calls(), QStringList());
        dialog.on_btnSetDebug_clicked();
        QTRY_COMPARE(mainWindow.calls(), QStringList{QStringLiteral("restartApplication()")});
    }
};

KELVARIN_TEST_MAIN(TestTesterDialog)
#include "tst_app_tester_dialog.moc"
