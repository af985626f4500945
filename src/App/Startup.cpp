#include "Startup.h"

#include "CommException.h"
#include "CommandLine.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "SingleInstance.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "config/InstallationDefaults.h"
#include "config/language/Languages.h"
#include "device/DeiveStatus.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"
#include "device/DeviceTexts.h"
#include "device/IDeviceFactory.h"
#include "form/IMainWindow.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/businessLogic/workflow/OperationType.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/common/HidHelper.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "systems/IOsHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/SystemEvents.h"
#include "systems/SystemProxy.h"
#include "systems/WindowsVersion.h"
#include "util/AppHelper.h"
#include "util/AppInit.h"
#include "util/DetachedProcess.h"
#include "util/SpeedTestHelper.h"
#include "util/UpgradeHelper.h"

#include "WinRtBleDevice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QNetworkProxy>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <exception>

bool isWow64()
{
    return false;
}

namespace Startup {

namespace {

struct LanguageChoice
{
    QLocale::Language language;
    const char *code;
};

const LanguageChoice languageChoices[] = {
    {QLocale::Chinese, "zh"}, {QLocale::Chinese, "cht"},   {QLocale::Japanese, "jp"},
    {QLocale::Korean, "kor"}, {QLocale::Turkish, "tr"},    {QLocale::German, "de"},
    {QLocale::Italian, "it"}, {QLocale::Spanish, "spa"},   {QLocale::Arabic, "ara"},
    {QLocale::Hebrew, "he"},  {QLocale::Indonesian, "id"}, {QLocale::Thai, "th"},
};

// The common pages: one page that shows the route of its address.
const char *const commonPage = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Zarn</title>
<style>
html, body { margin: 0; height: 100%; font-family: "Microsoft Yahei", sans-serif; background: #ffffff; color: #333333; }
.page { display: none; height: 100%; align-items: center; justify-content: center; flex-direction: column; }
.page.shown { display: flex; }
#error-detail { color: #999999; font-size: 12px; margin-top: 8px; }
</style>
</head>
<body>
<div class="page" id="noDevice"><p>请连接设备</p></div>
<div class="page" id="LoadingDevice"><p>正在加载设备...</p></div>
<div class="page" id="error"><p>页面加载失败</p><p id="error-reason"></p><p id="error-detail"></p></div>
<div class="page" id="unavailable"><p>此页面不可用</p><p id="unavailable-detail">未安装页面包</p></div>
<script>
function showRoute() {
  var route = (location.hash || '#/LoadingDevice').replace(/^#\//, '').split('?')[0];
  var pages = document.querySelectorAll('.page');
  var known = false;
  for (var i = 0; i < pages.length; ++i) {
    var match = pages[i].id === route;
    pages[i].className = match ? 'page shown' : 'page';
    known = known || match;
  }
  // The menu pages ("settings", "service", ...) come with a page pack.
  if (!known)
    document.getElementById('unavailable').className = 'page shown';
}
// The calls the program makes on every page; these pages show no language or device state.
function setLang(lang) { document.documentElement.lang = String(lang); }
function onDeviceEvent(event) {}
function onVoiceCallback(result) {}
// Called by the program when a page could not be loaded.
// Chromium's network error codes: -2 a failure without detail (no server answered),
// -100 .. -199 connection errors.
function handleLoadError(code, message) {
  var reason = (code === -2 || (code <= -100 && code > -200)) ? '无法连接服务器,请检查网络连接' : '';
  document.getElementById('error-reason').textContent = reason;
  document.getElementById('error-detail').textContent = message + ' (' + code + ')';
  if (location.hash !== '#/error')
    location.hash = '#/error';
  showRoute();
}
window.addEventListener('hashchange', showRoute);
showRoute();
</script>
</body>
</html>
)";

bool defaultDeviceCurrent()
{
    return RunEnv::currentDevice != nullptr;
}

bool defaultBlueToothSupported()
{
    return !WindowsVersion::isBelowWindows10();
}

void fillAutoSearchHooks(AutoSearchHooks &hooks)
{
    if (!hooks.deviceCurrent)
        hooks.deviceCurrent = defaultDeviceCurrent;
    if (!hooks.blueToothSupported)
        hooks.blueToothSupported = defaultBlueToothSupported;
    if (!hooks.scanBlueTooth)
        hooks.scanBlueTooth = [] { BlueToothMonitor::getInstance()->start(false); };
    if (!hooks.scanHid)
        hooks.scanHid = [] { HidMonitor::instance()->scan(); };
}

std::atomic_bool &restartFlag()
{
    static std::atomic_bool flag{false};
    return flag;
}

void fillParts(Parts &parts)
{
    if (!parts.localUpdateWaits)
        parts.localUpdateWaits = [] { return UpgradeHelper::instance()->checkLocalUpgradePackage(); };
    if (!parts.startLocalUpdate)
        parts.startLocalUpdate = [] { return UpgradeHelper::startLocalUpdate(); };
    if (!parts.checkUpdate)
        parts.checkUpdate = [] { UpgradeHelper::instance()->checkUpdate(true, true); };
    if (!parts.schedule) {
        parts.schedule = [](int delayMs, std::function<void()> job) {
            QTimer::singleShot(delayMs, QCoreApplication::instance(), std::move(job));
        };
    }
    if (!parts.exec)
        parts.exec = [] { return QApplication::exec(); };
    if (!parts.startAgain)
        parts.startAgain = [] {
            // The browser's threads still run: no fork that runs this process's code (see
            // DetachedProcess). The new program inherits only the standard streams.
            return DetachedProcess::start(QCoreApplication::applicationFilePath());
        };
    fillAutoSearchHooks(parts.autoSearch);
}

// Steps 17 and 18: the UI language and its texts.
// Meetings and recordings an earlier run left unsaved (a crash, a kill) are saved before any
// device starts a new one.
void recoverUnfinishedSaves()
{
    const QString data = AppHelper::GetAppDataPath();
    QString records = Configurations::get()->appConfig.defaultRecordPath;
    if (records.isEmpty())
        records = data + QStringLiteral("/record");
    const QString mac = AppHelper::getMacAddress().remove(QLatin1Char(':'));
    SpeakerFuncImpl::recoverMeetings(data + QStringLiteral("/record/rawdata"), records, mac);
    RecordImp::recoverCaptures(RecordImp::captureFolder(), records, mac);
    AudioRecordBL::recoverSessionCaches(data + QStringLiteral("/record/temp"), records, mac);
}

void chooseLanguage()
{
    Configurations *configurations = Configurations::get();
    const QString codes = QUIHelper::appLanguageCodes();
    QLOG_INFO() << (QStringLiteral("Kelvarin 界面语言 - ") + codes).toUtf8().constData();
    if (configurations->appConfig.language.isEmpty() && !codes.isEmpty()) {
        const QLocale system = QLocale::system();
        const QString code = chooseUiLanguage(system.language(), codes);
        QLOG_INFO() << (QStringLiteral("本地语言: ") + QLocale::languageToString(system.language()) +
                        QStringLiteral(",本地语言 : ") + system.nativeLanguageName() +
                        QStringLiteral(", 设置UI语言: ") + code)
                           .toUtf8()
                           .constData();
        configurations->setLanguage(code);
    }
    QUIHelper::loadAppLanguage(configurations->appConfig.language);
}

// Step 20: the application-wide network proxy.
void setApplicationProxy()
{
    if (Configurations::get()->appConfig.useCustomProxy) {
        AppHelper::validateCustomProxy(
            [](const QString &host, int port, const QString &user, const QString &password) {
                QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host,
                                                                 static_cast<quint16>(port), user, password));
            });
    } else {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy, QString(), 0));
    }
}

// What the start-up owns until the event loop has ended, destroyed in reverse order.
struct RunObjects
{
    std::unique_ptr<SingleInstanceGuard> guard;
    std::unique_ptr<QObject> browser;
    std::unique_ptr<SingleInstanceServer> server;
    QPointer<IMainWindow> window;
    QPointer<QTimer> autoSearch;
};

// Deletes the main window unless its quit sequence has already released it, then the web views
// and downloads, all while the browser still lives.
void releaseWindow(RunObjects &objects, const Parts &parts)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete objects.window.data();
    if (parts.releaseWebViews)
        parts.releaseWebViews();
}

void tearDown(RunObjects &objects, const Parts &parts)
{
    releaseWindow(objects, parts);
    delete objects.autoSearch.data();
    objects.server.reset();
    objects.browser.reset();
    objects.guard.reset();
}

// Steps 11 to 33. Returns the exit code.
int runGuarded(Parts &parts, RunObjects &objects)
{
    Configurations *configurations = Configurations::get();
    const AppConfig &config = configurations->appConfig;

    if (config.isFirstOpened) {
        OsHelperWin::getInstance()->setAutoStart(true, false);
        QLOG_DEBUG() << "Is First Opened!";
        if (!config.noNetworkModel)
            SpeedTestHelper::getInstance()->chooseAppServer();
    } else if (!config.noNetworkModel) {
        SpeedTestHelper::getInstance()->checkServerUsable();
    }

    objects.guard = std::make_unique<SingleInstanceGuard>(QCoreApplication::applicationName());
    const SingleInstanceGuard::Outcome instance = objects.guard->check(hiddenStart);
    if (instance == SingleInstanceGuard::Outcome::AlreadyRunning ||
        instance == SingleInstanceGuard::Outcome::Failed)
        return 1;
    // The desktop proxy an earlier run left pointing at itself goes back to the user's.
    ISystemProxy::current()->recover();

    // Only now: the cache belongs to this instance.
    if (config.bCleanCache) {
        QThread::msleep(cacheClearDelayMs);
        if (AppHelper::removeAppDataDir(QStringLiteral("/Cache/cef"), QString()))
            QLOG_DEBUG() << "Clear Cache ok!";
        else
            QLOG_DEBUG() << "Clear Cache failed!";
        configurations->setCleanCache(false);
    }

    // A package whose updater does not start is not tried again (the hand-over marks its
    // record either way): the program starts and says so once its window is up.
    bool updateFailed = false;
    if (parts.localUpdateWaits()) {
        QLOG_DEBUG() << "存在本地更新包，更新软件 ...";
        QLOG_DEBUG() << "启动 Revamo 进行本地更新 ...";
        if (parts.startLocalUpdate())
            return 0;
        QLOG_WARN() << "The update could not be installed; the program starts without it";
        updateFailed = true;
    }
    parts.schedule(updateCheckDelayMs, parts.checkUpdate);

    recoverUnfinishedSaves();

    QLOG_INFO() << "初始化Rest和Socket服务(未开启)";

    chooseLanguage();

    installCommonPages(AppHelper::GetAppDataPath());
    if (parts.startBrowser)
        objects.browser = parts.startBrowser();
    QLOG_INFO() << "初始化内置浏览器设置完成...";

    setApplicationProxy();

    QLOG_INFO() << "检测地域,初始化语言参数...";
    Languages::get()->initialize(QString());

    objects.server = std::make_unique<SingleInstanceServer>(objects.guard->serverName());
    objects.server->listen();

    TUI::initTranslations();

    QLOG_INFO() << "开始初始化设备的本地配置...";
    HidHelper::instance()->init();
    IDeviceFactory::initAll();
    DeviceConfigHelper::getInstance()->loadAllDeviceSettings();

    QLOG_INFO() << "开始初始化事件处理...";
    AppInit::instance()->start();

    QLOG_INFO() << "设置字体...";
    // The family is not installed here: a CJK family of the system stands in for it.
    QFont::insertSubstitution(QStringLiteral("Microsoft Yahei"), QStringLiteral("Noto Sans CJK SC"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft Yahei"), 9));

    registerMetaTypes();

    QLOG_INFO() << "创建主窗体...";
    IMainWindow *window = parts.createMainWindow ? parts.createMainWindow() : nullptr;
    if (!window)
        throw std::runtime_error("no main window");
    objects.window = window;
    objects.server->setWindow(window);
    Toast::setSuppressed(hiddenStart);
    window->showAtStart(hiddenStart);
    if (updateFailed)
        UpgradeHelper::tipUpdateNotInstalled();
    // The window receives the session's end from here on.
    SystemEvents::instance()->start();

    QObject::connect(HidMonitor::instance(), &HidMonitor::newDevice, window, &IMainWindow::addDevice);
    QObject::connect(BlueToothMonitor::getInstance(), &BlueToothMonitor::newDevice, window,
                     &IMainWindow::addDevice);
    HidMonitor::instance()->setMainWindow(window);
    BlueToothMonitor::getInstance()->setMainWindow(window);

    QLOG_INFO() << "开始初始化hid设备列表监控...";
    parts.schedule(scanDelayMs, parts.autoSearch.scanHid);
    if (parts.autoSearch.blueToothSupported()) {
        BlueToothMonitor::getInstance()->init();
        parts.schedule(scanDelayMs, parts.autoSearch.scanBlueTooth);
    }

    objects.autoSearch = startDeviceAutoSearch(parts.autoSearch);

    return parts.exec();
}

} // namespace

QString chooseUiLanguage(QLocale::Language systemLanguage, const QString &codes)
{
    for (const LanguageChoice &choice : languageChoices) {
        if (choice.language == systemLanguage && codes.contains(QLatin1String(choice.code)))
            return QLatin1String(choice.code);
    }
    if (codes.contains(QLatin1String("en")))
        return QStringLiteral("en");
    return codes.split(QLatin1Char(',')).first();
}

void registerMetaTypes()
{
    qRegisterMetaType<QVariantMap>("QVariantMap");
    DeiveStatus::registerMetaTypes();
    DeviceEnums::registerMetaTypes();
    qRegisterMetaType<OperationType>();
    qRegisterMetaType<OperationType>("Operation_Type");
    qRegisterMetaType<IAsrEngine::AsrEngineState>();
    qRegisterMetaType<IAsrEngine::AsrEngineState>("AsrEngineState");
    qRegisterMetaType<WinRtBleDevice>("WinRtBleDevice");
    DeviceContext::registerMetaTypes();
    qRegisterMetaType<QVector<WinRtBleDevice>>("QVector<WinRtBleDevice>");
    qRegisterMetaType<AsrResult>("AsrResult");
}

QString urlProtocolName(const QString &programPath)
{
    return QFileInfo(programPath).fileName().section(QLatin1Char('.'), 0, 0);
}

QString googleAsrProxy()
{
    const QVariant value = Configurations::get()->value(QStringLiteral("/Debug/GoogleASRProxy"));
    return value.isValid() ? value.toString() : InstallationDefaults::googleAsrProxy();
}

void setGoogleAsrEnvironment(IOsHelper &os, const QString &appDir, const QString &proxy)
{
    const QString roots = appDir + QStringLiteral("/roots.pem");
    if (!os.CheckGoogleAsrEnv() && QFileInfo(roots).isFile()) {
        if (!os.SetEnvVariable(QStringLiteral("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH"), roots))
            QLOG_WARN() << "Failed to set environment variable.";
        else
            QLOG_DEBUG() << "Success to set environment variable.\n";
    }
    if (!proxy.isEmpty()) {
        QLOG_DEBUG() << "启用访问Google的代理服务器 ...";
        if (!os.SetEnvVariable(QStringLiteral("GRPC_PROXY"), proxy))
            QLOG_WARN() << "Failed to set environment variable.";
    }
}

bool installCommonPages(const QString &dataFolder)
{
    const QString folder = dataFolder + QStringLiteral("/assets/html/common");
    const QString path = folder + QStringLiteral("/index.html");
    if (QFileInfo::exists(path))
        return true;
    if (!QDir().mkpath(folder) || !AppHelper::writeFile(path, QByteArray(commonPage))) {
        QLOG_WARN() << "The common pages could not be written to" << folder;
        return false;
    }
    return true;
}

void autoSearchStep(QTimer *timer, int limit, int &counter, const AutoSearchHooks &hooks)
{
    if (counter >= limit) {
        QLOG_INFO() << "设备自动搜索结束,重试次数:" << counter;
        timer->stop();
        timer->deleteLater();
        return;
    }
    if (hooks.deviceCurrent()) {
        timer->stop();
        timer->deleteLater();
        return;
    }
    if (hooks.blueToothSupported())
        hooks.scanBlueTooth();
    hooks.scanHid();
    ++counter;
}

QTimer *startDeviceAutoSearch(AutoSearchHooks hooks)
{
    fillAutoSearchHooks(hooks);
    auto *timer = new QTimer();
    auto counter = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, counter, hooks] { autoSearchStep(timer, autoSearchLimit, *counter, hooks); });
    timer->setInterval(autoSearchIntervalMs);
    timer->start();
    return timer;
}

int run(Parts parts)
{
    fillParts(parts);

    setGoogleAsrEnvironment(*OsHelperWin::getInstance(), AppHelper::getAppDir(),
                            Configurations::get()->appConfig.googleASRUseProxy ? googleAsrProxy()
                                                                               : QString());

    const QString protocol = urlProtocolName(QCoreApplication::applicationFilePath());
    QLOG_INFO() << (QStringLiteral("Schema Url name:") + protocol).toUtf8().constData();
    OsHelperWin::getInstance()->registerUrlProtocol(protocol);

    RunObjects objects;
    int result = exceptionExitCode;
    try {
        result = runGuarded(parts, objects);
    } catch (CommException *e) {
        QLOG_FATAL() << "Exception Happen!!" << e->message();
        delete e;
    } catch (std::exception *e) {
        QLOG_FATAL() << "Exception Happen!!" << e->what();
        delete e;
    } catch (const std::exception &e) {
        QLOG_FATAL() << "Exception Happen!!" << e.what();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    tearDown(objects, parts);
    if (restartFlag().exchange(false)) {
        const bool started = parts.startAgain();
        QLOG_INFO() << "restart: program started again:" << started;
    }
    return result;
}

void requestRestart()
{
    restartFlag().store(true);
}

bool restartRequested()
{
    return restartFlag().load();
}

} // namespace Startup
