// The main window's developer mode: the debug menu on tbnDebug and its tools.
#include "form/WebMainWindow.h"

#include "LangHelper.h"
#include "ProxyTestInterface.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "browser/BrowserConfig.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"
#include "form/dialog/PakageHelperDialog.h"
#include "form/dialog/TesterDialog.h"
#include "form/dialog/TesterEncryptDialog.h"
#include "form/dialog/TesterGoogleASRDialog.h"
#include "form/dialog/TesterSentryDialog.h"
#include "form/dialog/TesterSpeedDialog.h"
#include "form/dialog/TesterWebServDialog.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/tester/UsbOtaDialog.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/WebWindow.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/QUIHelper.h"
#include "util/PluginLoader.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTimer>
#include <QToolButton>

namespace WebMainWindowDebug {

constexpr int entryCount = 15;

bool fullMode(const QString &level)
{
    return level.contains(QLatin1String("mode"), Qt::CaseInsensitive);
}

// Asks the first registered device to start or stop voice typing; nothing without one.
void invokeVoiceTyping(KelvarinFunctionFlags flags)
{
    DeviceContext *context = RunEnv::findDevice(QString());
    if (!context || !context->functionImpl) {
        QLOG_DEBUG() << "audio file test: no device";
        return;
    }
    context->functionImpl->invokeFunction(KA_Typing, flags, QString());
}

// The speech-recognition engines of the language settings, one entry per app id in ascending
// order, with the languages of AIUI engines. Holds credentials: never logged.
QString proxyTestEngineList()
{
    QMap<QString, QVector<LanguageSetting *>> groups;
    for (LanguageSetting *setting : Languages::get()->settingsOfCategory(Engines::ASR)) {
        if (setting && setting->engine)
            groups[setting->engine->appId].append(setting);
    }
    QJsonArray list;
    for (const QVector<LanguageSetting *> &group : qAsConst(groups)) {
        const EngineConfig *engine = group.first()->engine;
        QJsonObject entry{
            {QStringLiteral("desc"), engine->desc},           {QStringLiteral("type"), engine->type},
            {QStringLiteral("appId"), engine->appId},         {QStringLiteral("appKey"), engine->appKey},
            {QStringLiteral("appSecret"), engine->appSecret}, {QStringLiteral("url"), engine->getUrl(0)}};
        if (engine->desc.contains(QLatin1String("aiui"), Qt::CaseInsensitive)) {
            QJsonArray languages;
            for (const LanguageSetting *setting : group) {
                if (!setting->param)
                    continue;
                languages.append(QJsonObject{{QStringLiteral("desc"), setting->param->displayName},
                                             {QStringLiteral("param"), setting->param->languageAndAccent()}});
            }
            entry.insert(QStringLiteral("lang"), languages);
        }
        list.append(entry);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace WebMainWindowDebug

const QVector<WebMainWindow::DevToolText> &WebMainWindow::devToolTexts()
{
    static const QVector<DevToolText> texts = {
        {"chrome_dev_tool", "内置浏览器开发工具(Chrome Dev Tool)", "Chrome Dev Tool (Built-in Browser)"},
        {"test_tool", "开发测试工具", "Test Tool"},
        {"server_setting", "服务器设置页面", "Server Setting Page"},
        {"audio_file_test", "使用音频文件测试", "Test with Audio File"},
        {"info_page", "综合信息页面", "Info Page"},
        {"sentry_test", "Sentry 测试", "Sentry Test"},
        {"tab_setting", "tab设置", "Tab Setting"},
        {"low_battery_warning", "低电量告警", "Low Battery Warning"},
        {"aes_encrypt_decrypt", "AES加密解密", "AES Encrypt/Decrypt"},
        {"wired_firmware_upgrade", "有线固件升级", "Wired Firmware Upgrade"},
        {"app_server_test", "应用服务器连接测试", "App Server Connection Test"},
        {"proxy_server_test", "代理服务器测试", "Proxy Server Test"},
        {"google_asr_test", "Google ASR test", "Google ASR test"},
        {"i18n_resource_fetch", "国际化资源拉取", "I18n Resource Fetch"},
        {"quit_debug_mode", "退出开发者模式", "Quit Developer Mode"},
    };
    return texts;
}

QString WebMainWindow::debugMenuText(const QString &key)
{
    for (const DevToolText &text : devToolTexts()) {
        if (key == QLatin1String(text.key)) {
            const bool chinese = Configurations::get()->snapshot().language.startsWith(QLatin1String("zh"),
                                                                                       Qt::CaseInsensitive);
            return QString::fromUtf8(chinese ? text.chinese : text.english);
        }
    }
    return key;
}

void WebMainWindow::onDebugMode(int type)
{
    Configurations::get()->setEnableDebugUI(type == 1 ? QStringLiteral("vexomode") : QStringLiteral("test"));
    initDebugMenu();
    QLOG_DEBUG() << " enable debug UI";
    topRightPanel->tbnDebug()->show();
}

void WebMainWindow::initDebugMenu()
{
    QToolButton *button = topRightPanel->tbnDebug();
    for (QAction *action : button->actions()) {
        button->removeAction(action);
        action->deleteLater();
    }
    const QString level = Configurations::get()->snapshot().enableDebugUI;
    if (level.isEmpty())
        return;
    const bool full = WebMainWindowDebug::fullMode(level);
    const QVector<DevToolText> &texts = devToolTexts();
    for (int i = 0; i < texts.size(); ++i) {
        const bool restricted = i == 0 || i == 1 || i == 11 || i == 14;
        if (!full && !restricted)
            continue;
        auto *action = new QAction(debugMenuText(QLatin1String(texts.at(i).key)), this);
        action->setData(i);
        button->addAction(action);
        connect(action, &QAction::triggered, this, [this] { onOpenDebugMenu(); });
    }
    // The server panel's second way in, after the indexed entries, in full developer mode only.
    if (full) {
        auto *serverPanel = new QAction(QStringLiteral("打开服务器面板"), this);
        serverPanel->setObjectName(QStringLiteral("openServerPanel"));
        button->addAction(serverPanel);
        connect(serverPanel, &QAction::triggered, this, [this] { openDebugWindow(new TesterWebServDialog); });
    }
}

void WebMainWindow::openDebugWindow(QWidget *window)
{
    m_debugWindows.removeAll(QPointer<QWidget>());
    m_debugWindows.append(window);
    window->show();
}

void WebMainWindow::onOpenDebugMenu()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    bool ok = false;
    const int index = action->data().toInt(&ok);
    if (!ok || index < 0 || index >= WebMainWindowDebug::entryCount)
        return;
    DeviceContext *device = RunEnv::currentDevice;
    switch (index) {
    case 0:
        if (CefViewWidget *view = currentCefView())
            view->showDevTools();
        break;
    case 1: {
        const int level =
            WebMainWindowDebug::fullMode(Configurations::get()->snapshot().enableDebugUI) ? 0 : 2;
        openDebugWindow(new TesterDialog(this, level));
        break;
    }
    case 2:
        openDebugWindow(new TesterWebServDialog);
        break;
    case 3:
        if (!m_audioFileTest) {
            m_audioFileTest = true;
            QPointer<WebMainWindow> self(this);
            m_delayedSteps(QStringLiteral("audioFileTest"), 5000, [self] {
                // A stop selected meanwhile cancels the start.
                if (self && self->m_audioFileTest)
                    self->startAudioFileTest();
            });
        } else {
            m_audioFileTest = false;
            if (testRepeatTimer)
                testRepeatTimer->stop();
            Configurations::get()->setForThisRun(&AppConfig::runFlagA, false);
            WebMainWindowDebug::invokeVoiceTyping(KF_Stop);
        }
        break;
    case 4: {
        auto *window = new WebWindow(QString(), QString(), device, nullptr);
        window->navigateToUrl(localPagesUrl() + QStringLiteral("/common/index.html?/test "));
        window->show();
        break;
    }
    case 5:
        openDebugWindow(new TesterSentryDialog);
        break;
    case 6: {
        const QString address =
            resolveTabUrl(device, QStringLiteral("./%1/index.html#/navTab").arg(QStringLiteral("common")));
        QLOG_DEBUG() << "urlPath: " << address;
        auto *window = new WebWindow(address, QString(), device, nullptr);
        window->navigateToUrl(address);
        showCentered(window);
        break;
    }
    case 7:
        if (m_lowBatteryNext)
            emit lowBatteryWarning();
        else
            emit lowBatteryRecovery();
        m_lowBatteryNext = !m_lowBatteryNext;
        break;
    case 8:
        openDebugWindow(new TesterEncryptDialog);
        break;
    case 9:
        openDebugWindow(new UsbOtaDialog);
        break;
    case 10:
        openDebugWindow(new TesterSpeedDialog);
        break;
    case 11:
        startProxyServerTest();
        break;
    case 12:
        openDebugWindow(new TesterGoogleASRDialog);
        break;
    case 13:
        openDebugWindow(new PakageHelperDialog);
        break;
    case 14:
        Configurations::get()->leaveDeveloperMode();
        restartApplication();
        break;
    default:
        break;
    }
}

void WebMainWindow::startAudioFileTest()
{
    Configurations::get()->setForThisRun(&AppConfig::runFlagA, true);
    WebMainWindowDebug::invokeVoiceTyping(KF_Start);
    delete testRepeatTimer;
    testRepeatTimer = new QTimer;
    testRepeatTimer->setInterval(500);
    connect(testRepeatTimer, &QTimer::timeout, this, &WebMainWindow::audioFileTestTick);
    testRepeatTimer->start();
}

void WebMainWindow::audioFileTestTick()
{
    if (!m_audioFileReady || !Configurations::get()->snapshot().runFlagB)
        return;
    m_audioFileReady = false;
    QPointer<WebMainWindow> self(this);
    m_delayedSteps(QStringLiteral("audioFileRestart"), 2000, [self] {
        if (self)
            self->restartAudioFileTest();
    });
}

void WebMainWindow::restartAudioFileTest()
{
    // A test stopped meanwhile is not started again.
    if (m_audioFileTest)
        WebMainWindowDebug::invokeVoiceTyping(KF_Start);
    m_audioFileReady = true;
}

void WebMainWindow::startProxyServerTest()
{
    const AppConfig config = Configurations::get()->snapshot();
    if (config.proxyList.isEmpty()) {
        QUIHelper::execMessageBox(QStringLiteral("代理列表为空，无法进行代理服务器连接测试！"), 0);
        return;
    }
    const QString engines = WebMainWindowDebug::proxyTestEngineList();
    ProxyTestInterface *proxyTest = nullptr;
    try {
        proxyTest = proxyTestLoader()->instance;
    } catch (CommException *error) {
        delete error;
    } catch (std::exception *error) {
        delete error;
    }
    if (!proxyTest) {
        QUIHelper::execMessageBox(LangHelper::getUIString(QStringLiteral("i18n_proxy_test_unavailable"),
                                                          QStringLiteral("代理测试插件不可用")),
                                  0);
        return;
    }
    connect(
        proxyTest, &ProxyTestInterface::switchProxy, this,
        [](const QString &url) {
            if (!url.isEmpty())
                Configurations::get()->setProxyServer(url);
        },
        Qt::DirectConnection);
    proxyTest->setEngineConfig(engines);
    proxyTest->setProxyList(config.proxyList);
    proxyTest->showTesterDialog(config.language);
}
