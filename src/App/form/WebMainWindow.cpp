#include "form/WebMainWindow.h"

#include "CommandLine.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "browser/BrowserConfig.h"
#include "browser/CefSetting.h"
#include "browser/webengine/BridgeChannel.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "config/MouseSetting.h"
#include "config/language/Languages.h"
#include "device/DeiveStatus.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceTexts.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/MouseKeys.h"
#include "form/PageAddressPolicy.h"
#include "form/PageScripting.h"
#include "form/TabAddresses.h"
#include "form/dialog/CustomMessageBox.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/panel/WindowTitlePanel.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewPool.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "logic/businessLogic/login/LoginBLV2.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "logic/client/UserClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "qui/ExTabBar.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/ImageSwitch.h"
#include "qui/control/TabButtons.h"
#include "systems/IDesktopWindows.h"
#include "systems/OsHelperWin.h"
#include "systems/x11/QtKeyMap.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/DomainFilterManager.h"
#include "util/EverythingHelper.h"
#include "util/IconHelper.h"
#include "util/NetworkMonitor.h"
#include "util/ProxyServer.h"
#include "util/ScreenScaler.h"
#include "util/SocketHelper.h"
#include "util/StatUtil.h"
#include "util/StyleHelper.h"
#include "util/UpgradeHelper.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSysInfo>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>
#include <cmath>

void WebMainWindowUi::setupUi(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("WebMainWindow"));
    window->resize(1300, 900);
    window->setMouseTracking(true);
    window->setStyleSheet(QStringLiteral("border-color: rgb(231, 231, 231);"));

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    centralwidget->setMouseTracking(true);
    horizontalLayout = new QHBoxLayout(centralwidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout = new QVBoxLayout();
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setContentsMargins(2, 2, 2, 2);
    barWidget = new ExTabBar(centralwidget);
    barWidget->setObjectName(QStringLiteral("barWidget"));
    barWidget->setMinimumSize(QSize(0, 0));
    mainLayout->addWidget(barWidget);
    webLayout = new QHBoxLayout();
    webLayout->setObjectName(QStringLiteral("webLayout"));
    webTabWidget = new ZTabWidget(centralwidget);
    webTabWidget->setObjectName(QStringLiteral("webTabWidget"));
    webTabWidget->setMinimumSize(QSize(0, 60));
    webTabWidget->setMouseTracking(true);
    webTabWidget->setTabPosition(QTabWidget::North);
    webTabWidget->setTabShape(QTabWidget::Rounded);
    webTabWidget->setUsesScrollButtons(false);
    webTabWidget->setTabsClosable(false);
    webTabWidget->setTabBarAutoHide(false);
    webLayout->addWidget(webTabWidget);
    mainLayout->addLayout(webLayout);
    horizontalLayout->addLayout(mainLayout);
    window->setCentralWidget(centralwidget);

    window->setWindowTitle(QCoreApplication::translate("WebMainWindow", "MainWindow"));
    webTabWidget->setCurrentIndex(-1);
    QMetaObject::connectSlotsByName(window);
}

namespace {

QString setting(const QString &key, const QString &fallback)
{
    const QString value = Configurations::get()->value(key).toString();
    return value.isEmpty() ? fallback : value;
}

DeviceTab testTab(const QString &title, const QString &url)
{
    DeviceTab tab;
    tab.tabName = title;
    tab.tabCode = title;
    tab.url = url;
    return tab;
}

DeviceTab placeholderTab()
{
    DeviceTab tab;
    tab.tabCode = QStringLiteral("wsb");
    tab.tabName = LangHelper::getUIString(QStringLiteral("wsb"), QStringLiteral("无设备"));
    tab.url = QStringLiteral("./common/index.html#/noDevice");
    return tab;
}

bool isRegistered(DeviceContext *context)
{
    const QMap<QString, DeviceContext *> devices = RunEnv::devicesCopy();
    for (DeviceContext *device : devices) {
        if (device == context)
            return true;
    }
    return false;
}

using ResolutionMap = QMap<QString, QMap<double, QPair<double, double>>>;
ResolutionMap builtInResolutions();

} // namespace

WebMainWindow::WebMainWindow(QWidget *parent) : IMainWindow(parent), ui(new WebMainWindowUi)
{
    m_tabScheduler = [this](int delayMs, std::function<void()> step) {
        QTimer::singleShot(delayMs, this, std::move(step));
    };
    m_delayedSteps = [](const QString &, int delayMs, std::function<void()> step) {
        QTimer::singleShot(delayMs, qApp, std::move(step));
    };
    ui->setupUi(this);
    ui->mainLayout->setStretchFactor(ui->barWidget, 0);
    ui->mainLayout->setStretchFactor(ui->webLayout, 1);
    // Device logics read the tab count on their key threads.
    connect(ui->webTabWidget, &ZTabWidget::countChanged, this,
            [](int count) { RunEnv::webTabCount = count; });
    RunEnv::webTabCount = ui->webTabWidget->count();
    // Calls by name (device logics, helpers) reach this window.
    AppHelper::getInstance()->setMainWindowObject(this);

    buildUpgradeBar();
    UpgradeHelper *upgrade = UpgradeHelper::instance();
    connect(upgrade, &UpgradeHelper::newPackage, this, &WebMainWindow::showUpgradeBar);
    connect(upgrade, &UpgradeHelper::reloadDeviceConfig, this, &WebMainWindow::onReloadDeviceConfig);

    setStyleSheet(QStringLiteral("QMainWindow { border-radius: 10px; }"));
    setWindowFlags(Qt::FramelessWindowHint);

    topRightPanel = new WebWinTopRightPanel(this);
    ui->barWidget->setCornerWidget(topRightPanel, Qt::TopRightCorner);
    topLeftPanel = new WebWinTopLeftPanel(this);
    ui->barWidget->setCornerWidget(topLeftPanel, Qt::TopLeftCorner);

    m_barWidgetHeight = 60;
    resolutionTable = builtInResolutions();
    // The reference screen size of the scaling helper.
    ScreenScaler::instance()->setBaseSize(1920, 1080);
    connect(topLeftPanel, &WebWinTopLeftPanel::lbLogoClicked, this, &WebMainWindow::goHome);
    connect(topLeftPanel, &WebWinTopLeftPanel::debugMode, this, &WebMainWindow::onDebugMode);
    initDebugMenu();
    initMainMenu();

    QPointer<WebMainWindow> self(this);
    OsHelperWin::getInstance()->addKeyHookListener(
        QLatin1String(shortcutListenerName),
        [self](int message, int virtualKey, Qt::KeyboardModifiers modifiers) {
            return self && self->systemShortCut(message, virtualKey, modifiers);
        });

    addTestTabs();
    addPlaceholderTab();

    const AppConfig &config = Configurations::get()->appConfig;
    batteryTimer = new QTimer;
    batteryTimer->setInterval(config.batteryRefresh > 0 ? config.batteryRefresh : 300000);
    batteryTimer->start();
    connect(batteryTimer, SIGNAL(timeout()), this, SLOT(onTimeout()));

    setWindowTitle(QStringLiteral("Zarn"));

    areaTimer = new QTimer;
    if (config.refreshAreaLanguage > 0) {
        areaTimer->setInterval(config.refreshAreaLanguage * 1000);
        connect(areaTimer, &QTimer::timeout, this, &WebMainWindow::checkUserArea);
    }

    NetworkMonitor::instance()->setStateCallback([self](bool online) {
        QMetaObject::invokeMethod(qApp, [self, online] {
            if (self)
                self->onNetworkState(online);
        });
    });

    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    ui->barWidget->setTabBar(tabBar);
    connect(ui->barWidget, &ExTabBar::currentChanged, this, &WebMainWindow::tabCurrentChanged);
    connect(ui->barWidget, &ExTabBar::exTabBarClicked, this, &WebMainWindow::tabClick);
    connect(tabBar, &ZTabBar::tabButtonsCreated, this, &WebMainWindow::connectTabButtons);
    m_tabFilter = new TabFilter(this);
    tabBar->installEventFilter(m_tabFilter);
    ui->webTabWidget->tabBar()->hide();

    QScreen *screen = hiddenStart ? QGuiApplication::primaryScreen() : AppHelper::getCurrentScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QSize available = screen->availableSize();
        const double ratio = screen->devicePixelRatio();
        const QSize size = initialSize(available);
        resize(size);
        QLOG_TRACE() << "[页面加载] scale factor main resize : " << size.width()
                     << "hight: " << size.height();
        setMinimumSize(minimumSizeFor(ratio));
        scaleFactor = ratio;
        tabBar->setScaleFactor(ratio);
        InitSceenUiSize(screen);
    }
    if (QScreen *centre = QGuiApplication::screenAt(geometry().center()))
        RunEnv::screen = centre;
    else if (screen)
        RunEnv::screen = screen;

    IWebPageHost::install(this);
}

WebMainWindow::~WebMainWindow()
{
    if (IWebPageHost::installed() == this)
        IWebPageHost::install(nullptr);
    OsHelperWin::getInstance()->removeKeyHookListener(QLatin1String(shortcutListenerName));
    NetworkMonitor::instance()->setStateCallback(nullptr);
    if (AppHelper::getInstance()->mainWindow() == this)
        AppHelper::getInstance()->setMainWindow(nullptr);
    if (AppHelper::getInstance()->mainWindowObject() == this)
        AppHelper::getInstance()->setMainWindowObject(nullptr);
    disconnect(ui->webTabWidget, &ZTabWidget::countChanged, this, nullptr);
    RunEnv::webTabCount = 0;
    if (GameDevListener::gamePage() == this)
        GameDevListener::setGamePage(nullptr);
    for (const QPointer<QWidget> &window : qAsConst(m_debugWindows))
        delete window.data();
    // The web windows and the pooled views go while the browser profile still exists.
    menuWindow = nullptr;
    searchWindow = nullptr;
    tabSettingWindow = nullptr;
    releaseWebViews();
    RunEnv::deviceWebView = nullptr;
    delete ui;
    batteryTimer->stop();
    delete batteryTimer;
    if (areaTimer) {
        areaTimer->stop();
        delete areaTimer;
        areaTimer = nullptr;
    }
    delete testRepeatTimer;
    loadedTabs.clear();
}

void WebMainWindow::releaseWebViews()
{
    // Web windows hold page views of the same profile.
    WebWindow::deleteAll();
    WebviewPool::instance()->clear();
}

QSize WebMainWindow::initialSize(const QSize &available)
{
    return QSize(static_cast<int>(available.width() * 0.8), static_cast<int>(available.height() * 0.8));
}

QSize WebMainWindow::minimumSizeFor(double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return QSize(static_cast<int>(1200 / ratio), static_cast<int>(600 / ratio));
}

void WebMainWindow::buildUpgradeBar()
{
    upgradeBar = new QStatusBar(this);
    setStatusBar(upgradeBar);
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    upgradeBar->addPermanentWidget(spacer, 1);
    auto *label = new QLabel(LangHelper::getUIString(
        QStringLiteral("i18n_package_ready"),
        QStringLiteral("已经下载最新更新包，点击更新按钮将退出当前程序并进行更新，是否更新？")));
    upgradeBar->addPermanentWidget(label, 0);
    auto *button =
        new QPushButton(LangHelper::getUIString(QStringLiteral("i18n_upgrade"), QStringLiteral("更新")));
    button->setObjectName(QStringLiteral("btnUpgrade"));
    button->setStyleSheet(
        QStringLiteral("QPushButton {    background-color: #f0f0f0;    border: 1px solid #c0c0c0;"
                       "    border-radius: 4px;    padding: 4px 10px;}QPushButton:hover {"
                       "    background-color: #e0e0e0;}"));
    upgradeBar->addPermanentWidget(button, 0);
    upgradeBar->setSizeGripEnabled(false);
    upgradeBar->setContentsMargins(10, 0, 10, 0);
    upgradeBar->hide();
    connect(button, &QPushButton::clicked, this, &WebMainWindow::upgradeClicked);
}

void WebMainWindow::addTestTabs()
{
    const QString debugUi = Configurations::get()->appConfig.enableDebugUI;
    if (debugUi.contains(QLatin1String("mode"), Qt::CaseInsensitive)) {
        addWebTab(nullptr, 0,
                  testTab(setting(QStringLiteral("/Debug/DemoTabTitle"), QStringLiteral("原生接口测试")),
                          QStringLiteral("./demo.html")),
                  0);
        addWebTab(nullptr, 0,
                  testTab(QStringLiteral("云端信息测试"), QStringLiteral("./common/index.html#/test")), 0);
        const QString devApiHost =
            Configurations::get()->value(QStringLiteral("/Debug/DevApiHost")).toString();
        const bool development =
            !devApiHost.isEmpty() && Configurations::get()->appConfig.appServer.contains(devApiHost);
        const QString host =
            development ? setting(QStringLiteral("/Debug/TestWebServerDev"), QStringLiteral("127.0.0.1"))
                        : setting(QStringLiteral("/Debug/TestWebServerProd"), QStringLiteral("127.0.0.1"));
        addWebTab(nullptr, 0,
                  testTab(development ? QStringLiteral("测试验证(开发)") : QStringLiteral("测试验证(生产)"),
                          QStringLiteral("http://%1:8088/web-index/#/test").arg(host)),
                  0);
    }
    if (debugUi.contains(QLatin1String("dev"), Qt::CaseInsensitive)) {
        addWebTab(nullptr, 0,
                  testTab(QStringLiteral("开发环境Ai"), setting(QStringLiteral("/Debug/DevAiSite"),
                                                                QStringLiteral("http://127.0.0.1:8088/ai/"))),
                  0);
    }
}

// ---- Tabs ----

ZTabWidget *WebMainWindow::webTabWidget() const
{
    return ui->webTabWidget;
}

ExTabBar *WebMainWindow::barWidget() const
{
    return ui->barWidget;
}

QString WebMainWindow::resolveTabUrl(DeviceContext *context, QString urlPath)
{
    return TabAddresses::resolve(urlPath, TabAddresses::currentInputs(context));
}

QVector<DeviceTab> WebMainWindow::savedTabsOfDevice(DeviceContext *context)
{
    if (!context || !context->device)
        return {};
    auto *mouseSetting = dynamic_cast<MouseSetting *>(context->setting);
    if (!mouseSetting)
        return {};
    return TabAddresses::savedTabs(mouseSetting->read(QStringLiteral("mTab_info")).toString(),
                                   context->device->model.load());
}

void WebMainWindow::loadTabs(DeviceContext *context, QVector<DeviceTab> tabs, QVector<DeviceTab> extraTabs)
{
    loadedTabs.clear();
    int position = 0;
    for (const DeviceTab &tab : tabs) {
        if (tab.hidden)
            continue;
        const bool amongExtras = std::any_of(extraTabs.cbegin(), extraTabs.cend(),
                                             [&tab](const DeviceTab &extra) { return extra.url == tab.url; });
        if (amongExtras)
            continue;
        loadedTabs.append({context, position++, tab, TabAddresses::isDeviceTabId(tab.tabId) ? 1 : 0});
    }
    for (const DeviceTab &tab : extraTabs) {
        if (tab.hidden)
            continue;
        loadedTabs.append({context, position++, tab, 0});
    }
    m_fixedTabCount = loadedTabs.size();
    WebviewPool::instance()->setMaxSize(m_fixedTabCount);
    QLOG_DEBUG() << "loadTabs count : " << m_fixedTabCount;
    m_tabScheduler(0, [this] { loadNextTab(); });
}

void WebMainWindow::loadNextTab()
{
    if (loadedTabs.isEmpty()) {
        QLOG_INFO() << "所有标签页加载完成";
        return;
    }
    const PendingTab pending = loadedTabs.takeFirst();
    if (pending.context && !isRegistered(pending.context))
        QLOG_WARN() << "[页面加载] device of the queued tab is gone, tab skipped:" << pending.tab.tabName;
    else
        addWebTab(pending.context, pending.index, pending.tab, pending.tabBarType);
    m_tabScheduler(tabLoadIntervalMs, [this] { loadNextTab(); });
}

void WebMainWindow::clearPendingTabs()
{
    loadedTabs.clear();
}

void WebMainWindow::clearPendingTabs(DeviceContext *context)
{
    loadedTabs.erase(std::remove_if(loadedTabs.begin(), loadedTabs.end(),
                                    [context](const PendingTab &tab) { return tab.context == context; }),
                     loadedTabs.end());
}

bool WebMainWindow::addWebTab(DeviceContext *context, int index, DeviceTab tab, int tabBarType)
{
    if (tab.url.isEmpty())
        return false;
    CefSetting browserSetting;
    browserSetting.acceptLanguageList = QStringLiteral("zh-CN");
    const QString resolved = resolveTabUrl(context, tab.url);
    QString pageUrl = resolved;
    const bool aiTab = tab.tabId.compare(QLatin1String("ai"), Qt::CaseInsensitive) == 0;
    const bool meetingTab = tab.tabId.compare(QLatin1String("conferenceAssistant"), Qt::CaseInsensitive) == 0;
    if (!aiTab && !meetingTab)
        QLOG_DEBUG() << HttpRedaction::url(pageUrl) << " " << HttpRedaction::url(tab.url)
                     << "will be loaded .";
    else if (meetingTab && context)
        QLOG_DEBUG() << HttpRedaction::url(pageUrl) << " " << HttpRedaction::url(tab.url)
                     << "will be loaded ."
                     << "ix:" << index;

    if (!mayNavigate(pageUrl)) {
        QLOG_WARN() << "[页面加载] tab address refused, tab skipped:" << tab.tabName
                    << HttpRedaction::url(tab.url);
        return false;
    }
    WebviewWidget *view = WebviewPool::instance()->acquire(pageUrl, &browserSetting, tab, this);
    if (!view) {
        QLOG_WARN() << "[页面加载] no page view for the tab, tab skipped:" << tab.tabName;
        return false;
    }
    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    const int position = qBound(0, index, tabBar->count());
    tabBar->insertTabContext(position, context);
    tabBar->insertTabBarType(position, tabBarType);
    QLOG_INFO() << "[页面加载] 添加WebTab:" << tab.tabName << " TabBarType :" << tabBarType
                << " URL:" << tab.url << ", urlPath:" << pageUrl << ", index:" << index;
    view->setAcceptDrops(true);
    connectView(view, context);
    watchWheel(view);
    tabBar->insertTab(position, tab.tabName);
    tabBar->setTabData(position, tab.url);
    ui->webTabWidget->insertTab(position, view, tab.tabName);
    if (tabBarType == 1 && context) {
        if (context->logic)
            tabBar->setTabText(position, context->logic->productDisplayName());
        RunEnv::deviceWebView = view;
        // A gaming mouse pushes its state to the page of its device tab.
        if (qobject_cast<GameDevListener *>(context->listener))
            GameDevListener::setGamePage(this);
    }
    return true;
}

void WebMainWindow::addPlaceholderTab()
{
    addWebTab(nullptr, 0, placeholderTab(), 1);
}

void WebMainWindow::removePlaceholderTab()
{
    int found = -1;
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        WebviewWidget *view = webviewAt(i);
        if (!view)
            continue;
        const QString address = view->url().toString();
        if (address.right(8).contains(QLatin1String("noDevice")) ||
            address.right(13).contains(QLatin1String("LoadingDevice")))
            found = i;
    }
    if (found < 0)
        return;
    WebviewWidget *view = webviewAt(found);
    ui->webTabWidget->removeTab(found);
    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    tabBar->removeTab(found);
    tabBar->removeTabEntries(found);
    disconnectView(view, RunEnv::currentDevice);
    if (RunEnv::deviceWebView == view)
        RunEnv::deviceWebView = nullptr;
    WebviewPool::instance()->release(view);
}

void WebMainWindow::connectView(WebviewWidget *view, DeviceContext *context)
{
    if (!view)
        return;
    BridgeChannel::connectProxy(view);
    connect(view, &QWebEngineView::loadFinished, this, [this, view, context](bool ok) {
        QLOG_DEBUG() << "Main window page loaded:" << ok;
        onLoadEnd(view, context);
    });
    connect(view, &QWebEngineView::urlChanged, this, &WebMainWindow::onAddressChanged);
}

void WebMainWindow::disconnectView(WebviewWidget *view, DeviceContext *)
{
    if (!view)
        return;
    BridgeChannel::disconnectProxy(view);
    disconnect(view, &QWebEngineView::loadFinished, this, nullptr);
    disconnect(view, &QWebEngineView::urlChanged, this, nullptr);
}

WebviewWidget *WebMainWindow::webviewAt(int index) const
{
    if (index < 0 || index >= ui->webTabWidget->count())
        return nullptr;
    return qobject_cast<WebviewWidget *>(ui->webTabWidget->widget(index));
}

CefViewWidget *WebMainWindow::cefViewAt(int index) const
{
    if (index < 0 || index >= ui->webTabWidget->count())
        return nullptr;
    return qobject_cast<CefViewWidget *>(ui->webTabWidget->widget(index));
}

CefViewWidget *WebMainWindow::currentCefView() const
{
    return qobject_cast<CefViewWidget *>(ui->webTabWidget->currentWidget());
}

WebviewWidget *WebMainWindow::findMeetingView() const
{
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        WebviewWidget *view = webviewAt(i);
        if (view &&
            view->tab().tabId.compare(QLatin1String("conferenceAssistant"), Qt::CaseInsensitive) == 0) {
            QLOG_DEBUG() << "cefview:" << i;
            return view;
        }
    }
    return nullptr;
}

void WebMainWindow::onDeviceEvent(QString event)
{
    WebviewWidget *view = findMeetingView();
    if (!view)
        return;
    QLOG_DEBUG() << "onDeviceEvent:" << event;
    const QUrl document = view->ownHostDocument();
    if (document.isEmpty()) {
        QLOG_WARN() << "Device event not sent: the meeting page left its tab's host";
        return;
    }
    view->onDeviceEvent(event, document);
}

void WebMainWindow::getWordSwitch(bool enable)
{
    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    const int index = tabBar->findTabByType(0, 1);
    if (CefViewWidget *view = cefViewAt(index))
        view->getWordSwitch(enable);
}

QString WebMainWindow::deviceTabAddress() const
{
    ZTabBar *bar = ui->webTabWidget->zTabBar();
    const int index = bar->findTabByType(0, 1);
    const CefViewWidget *view = cefViewAt(index);
    if (!view)
        return QString();
    // The engine shows a loaded address without its "./" segments; while the view is on the page
    // the tab was opened with, the address is given as the tab has it.
    const QUrl opened =
        CefViewWidget::urlOf(resolveTabUrl(bar->tabContexts().value(index), bar->tabData(index).toString()));
    const QUrl current = view->url();
    const QUrl::FormattingOptions same = QUrl::NormalizePathSegments;
    const QString address = current.isEmpty() || current.adjusted(same) == opened.adjusted(same)
                                ? opened.toString()
                                : current.toString();
    // There is a device tab: empty at worst, never null.
    return address.isNull() ? QString(QLatin1String("")) : address;
}

CefViewWidget *WebMainWindow::deviceView() const
{
    // From the current page when it is a page view: the current tab when it is the device tab,
    // else the first device tab; none while the current page is of another class.
    const int current = ui->webTabWidget->currentIndex();
    const int start = cefViewAt(current) ? current : -1;
    return cefViewAt(ui->webTabWidget->zTabBar()->findTabByType(start, 1));
}

void WebMainWindow::setCurrentDpi(int dpiIx, int dpiVal)
{
    Toast::showTip(0, tr("DPI: %1").arg(dpiVal), 1000);
    if (CefViewWidget *view = deviceView())
        view->setCurrentDpi(dpiIx);
}

void WebMainWindow::setRptRate(int index, int rate)
{
    Toast::showTip(0, tr("RPT: %1").arg(rate), 1000);
    if (CefViewWidget *view = deviceView())
        view->setRptRate(index);
}

void WebMainWindow::setBattery(int level)
{
    if (CefViewWidget *view = deviceView())
        view->setBattery(level);
}

void WebMainWindow::setCharge(int charge, int full, int warning)
{
    QLOG_DEBUG() << "charge : " << charge << ", full : " << full << " , warning : " << warning;
    if (CefViewWidget *view = deviceView())
        view->setCharge(charge, full, warning);
}

void WebMainWindow::setLightingEffect(int status, int effectIndex)
{
    if (CefViewWidget *view = deviceView())
        view->setLightingEffect(status, effectIndex);
}

void WebMainWindow::updateGameUi()
{
    if (CefViewWidget *view = deviceView())
        view->updateGameUi();
}

void WebMainWindow::showFirmwareUpgrade(bool show)
{
    if (CefViewWidget *view = deviceView())
        view->showFirmwareUpgrade(show);
}

int WebMainWindow::updateSoundRecording()
{
    CefViewWidget *view = deviceView();
    if (!view)
        return -1;
    return view->updateSoundRecording() ? 0 : -1;
}

void WebMainWindow::updateBatteryToWebDev()
{
    DeviceContext *context = RunEnv::currentDevice;
    if (!context) {
        QLOG_DEBUG() << "Failed to send updateBatteryToWebDev event - device is nullptr";
        return;
    }
    auto *view = RunEnv::deviceWebView;
    if (!view) {
        QLOG_DEBUG() << "Failed to send updateBatteryToWebDev event - Widget is nullptr";
        return;
    }
    view->updateBattery(context->device ? context->device->currentStatus().battery : -1);
}

QString WebMainWindow::mouseKeyStatusText(int val, DeviceContext *context)
{
    BaseSetting *setting = context ? context->setting : nullptr;
    const auto displayName = [](int category, const QString &language) {
        LanguageSetting *entry = Languages::get()->findLanguageSetting(category, language);
        return entry && entry->param ? entry->param->displayName : QString();
    };
    switch (val) {
    case 29:
        return LangHelper::getUIString(QStringLiteral("i18n_voiceSearch"), QStringLiteral("语音搜索"));
    case 30:
        return setting ? displayName(0, setting->asr_languageAndAccent) : QString();
    case 31: {
        if (!setting)
            return QString();
        const QString from = displayName(0, setting->asr_languageAndAccent);
        const QString to = displayName(1, setting->translation_toLanguage);
        if (from.isEmpty() || to.isEmpty())
            return QString();
        return QStringLiteral("%1转%2").arg(from, to);
    }
    default:
        return QString();
    }
}

void WebMainWindow::showMouseKeyStatus(int val, DeviceContext *context)
{
    const QString text = mouseKeyStatusText(val, context);
    QLOG_DEBUG() << "WebMainWindow::showMouseKeyStatus : " << text;
    if (text.isEmpty())
        return;
    if (CefViewWidget *view = currentCefView())
        view->showMouseKeyStatus(text);
}

// ---- Page host ----

QString WebMainWindow::currentViewMark() const
{
    auto *view = qobject_cast<WebviewWidget *>(ui->webTabWidget->currentWidget());
    return view ? view->mark() : QString();
}

bool WebMainWindow::focusCurrentView()
{
    auto *view = qobject_cast<WebviewWidget *>(ui->webTabWidget->currentWidget());
    return view && view->webjs_setFocus();
}

bool WebMainWindow::sendCustomJsText(KeyAction *action)
{
    // The spare member may outlive its window: only a live web window is used.
    WebWindow *window = action ? WebWindow::fromSpare(action->spare) : nullptr;
    return window && window->sendCustomJsText();
}

bool WebMainWindow::webjs_setString(const QString &text)
{
    auto *view = qobject_cast<WebviewWidget *>(ui->webTabWidget->currentWidget());
    return view && view->webjs_setString(text);
}

void WebMainWindow::webjs_submit1()
{
    if (auto *view = qobject_cast<WebviewWidget *>(ui->webTabWidget->currentWidget()))
        view->webjs_submit1();
}

QRect WebMainWindow::lastAvailableGeometry() const
{
    return RunEnv::screenRect;
}

// ---- Keyboard listener ----

bool WebMainWindow::systemShortCut(int message, int virtualKey, Qt::KeyboardModifiers modifiers)
{
    // A chord reports a key down and a key up; only the down starts the function.
    if (message != KeyHookMessage::KeyDown && message != KeyHookMessage::SysKeyDown)
        return false;
    const int key = QtKeyMap::qtKeyFromVirtualKey(virtualKey);
    if (key == 0)
        return false;
    const QKeySequence pressed(key | static_cast<int>(modifiers));
    DeviceContext *device = nullptr;
    const QMap<QString, DeviceContext *> devices = RunEnv::devicesCopy();
    for (DeviceContext *context : devices) {
        if (context && context->setting) {
            device = context;
            break;
        }
    }
    if (!device)
        return false;
    const QString shortcut = device->setting->snapshot_shortcut;
    // A chord's earlier keys are kept; its last key starts the function.
    if (!m_snapshotChord.press(shortcut, key | static_cast<int>(modifiers)))
        return false;
    qDebug() << "截屏翻译 " << pressed.toString(QKeySequence::PortableText);
    if (device->functionImpl)
        device->functionImpl->invokeFunction(KA_SnapshotTranslation, KelvarinFunctionFlags(KF_Stop),
                                             QStringLiteral("Start Snapshot Translation"));
    return true;
}

// ---- Slots ----

void WebMainWindow::showUpgradeBar()
{
    upgradeBar->show();
}

void WebMainWindow::upgradeClicked()
{
    if (!UpgradeHelper::startLocalUpdate())
        UpgradeHelper::tipUpdateNotInstalled();
}

void WebMainWindow::adToggled(bool checked)
{
    if (!adWidget)
        return;
    adWidget->setVisible(checked);
}

void WebMainWindow::connectTabButtons(TabButtons *buttons)
{
    connect(buttons, &TabButtons::tabBack, this, [this] {
        if (WebviewWidget *view = tabButtonsView())
            view->back();
    });
    connect(buttons, &TabButtons::tabNext, this, [this] {
        if (WebviewWidget *view = tabButtonsView())
            view->forward();
    });
    connect(buttons, &TabButtons::tabFresh, this, [this] {
        if (WebviewWidget *view = tabButtonsView())
            view->browserReload();
    });
    connect(buttons, &TabButtons::tabHome, this, &WebMainWindow::goHome);
}

WebviewWidget *WebMainWindow::tabButtonsView() const
{
    return webviewAt(ui->webTabWidget->zTabBar()->curMovedTab());
}

void WebMainWindow::goHome()
{
    auto *view = qobject_cast<WebviewWidget *>(ui->webTabWidget->currentWidget());
    if (!view)
        return;
    view->navigateToUrl(resolveTabUrl(RunEnv::currentDevice, view->tab().url));
}

void WebMainWindow::showEvent(QShowEvent *event)
{
    IMainWindow::showEvent(event);
    QLOG_DEBUG() << "Main window shown";
}

void WebMainWindow::onLoadEnd(WebviewWidget *view, DeviceContext *context)
{
    // A view the pool has taken back is left alone.
    if (!view || !view->m_inUse)
        return;
    view->m_pageLoaded = true;
    watchWheel(view);
    if (context && !isRegistered(context))
        context = nullptr;
    const QUrl page = view->url();
    const QString address = page.toString();

    // Every value below is written for this page only: a document that took its place in the
    // meantime gets nothing (CefViewWidget::runJsFor).
    if (PageScripting::isLocalPage(page)) {
        view->setToken(context, page);
        view->setLang(Configurations::get()->snapshot().language);
    } else if (mayReceiveToken(address)) {
        view->setToken(context, page);
    }

    const int index = ui->webTabWidget->indexOf(view);
    if (const auto level =
            storedZoomLevel(Configurations::get()->snapshot().zoomLevel, index, ui->webTabWidget->count())) {
        if (CefViewWidget *zoomed = cefViewAt(index))
            zoomed->setZoom(*level, false);
    }

    const PageScripting::Sites sites = PageScripting::Sites::fromConfigurations();
    if (!sites.iflytekHost.isEmpty() && address.contains(sites.iflytekHost)) {
        QLOG_DEBUG() << "simulate click";
        view->runJs(PageScripting::iflytekClickScript());
        QLOG_DEBUG() << "removeXfLogo";
        for (const QString &script : PageScripting::iflytekHidingScripts())
            view->runJs(script);
    }

    if (!context || !context->device)
        return;
    const QString serial = context->device->serialNumber.load();
    const int model = context->device->model.load();
    if (PageScripting::onPartnerHost(page, sites.partnerAiHost)) {
        const QString key = PageScripting::partnerSigningKey();
        if (key.isEmpty()) {
            QLOG_WARN() << "Partner signing key not set (/Setting/PartnerSigningKey): no signed device value";
        } else {
            const QString value =
                PageScripting::signedDeviceValue(serial, model, QDateTime::currentMSecsSinceEpoch(), key);
            QLOG_DEBUG() << "quibmouse : " << value.size() << "characters";
            view->setStorage(QStringLiteral("quibmouse"), value, page);
        }
    }
    if (PageScripting::onPartnerHost(page, sites.quenloHost) ||
        PageScripting::onPartnerHost(page, QUrl(sites.partnerAiSite2).host()))
        view->setStorage(QStringLiteral("quibmouse"), serial, page);

    // Tab marks act only while the page stays on the tab's own host.
    const DeviceTab tab = view->tab();
    const bool onOwnHost =
        PageScripting::onTabHost(page, CefViewWidget::urlOf(resolveTabUrl(context, tab.url)));
    const QString mark = view->mark();
    if (onOwnHost && mark.contains(QLatin1String("CryptAES"), Qt::CaseInsensitive)) {
        const QString param =
            PageScripting::deviceParamText(serial, model, QDateTime::currentMSecsSinceEpoch());
        QLOG_DEBUG() << "param:" << param.size() << "characters";
        const PageScripting::DeviceInfo info =
            PageScripting::encryptedDeviceInfo(param, PageScripting::parameterKey());
        if (info.data.isEmpty())
            QLOG_WARN()
                << "Parameter key not set or not 24 bytes (/Setting/DeviceParamKey): no device information";
        else
            view->deviceAuth(info.data, info.sign, page);
    }
    if (onOwnHost && tab.encryptParam.contains(QLatin1String("quilmo"), Qt::CaseInsensitive))
        view->aiConfigure(serial, QString::number(model), sites.aiSiteDomain, page);
    if (context->listener) {
        if (onOwnHost && mark.contains(QLatin1String("MultiCode"), Qt::CaseInsensitive))
            context->listener->writeCommand2700();
        if (model == 2185 &&
            (tab.tabId.isEmpty() || tab.tabId.compare(QLatin1String("device"), Qt::CaseInsensitive) == 0))
            context->listener->writeCommand2700();
    }
}

bool WebMainWindow::loginPageReloadDue = true;

void WebMainWindow::onAddressChanged(const QUrl &url)
{
    const QString address = url.toString();
    QLOG_DEBUG() << "URL changed to: " << HttpRedaction::url(address);
    const QString loginPage = PageScripting::Sites::fromConfigurations().partnerLoginPage;
    if (loginPage.isEmpty() || !address.contains(loginPage))
        return;
    QLOG_DEBUG() << "Detected login page, refreshing...";
    if (!loginPageReloadDue)
        return;
    loginPageReloadDue = false;
    QPointer<CefViewWidget> view = qobject_cast<CefViewWidget *>(sender());
    QTimer::singleShot(100, this, [view] {
        if (view)
            view->browserReload();
    });
}

void WebMainWindow::onTimeout()
{
    try {
        const QMap<QString, DeviceContext *> devices = RunEnv::devicesCopy();
        for (DeviceContext *context : devices) {
            if (!context || !context->listener)
                continue;
            QLOG_DEBUG() << "refresh the quantity of electricity.";
            context->listener->refresh();
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

int WebMainWindow::lastGetAreaVal = -1;

int WebMainWindow::areaOfAddress(const QString &address)
{
    if (!address.contains(QStringLiteral("中国")))
        return 2;
    for (const char *region : {"香港", "澳门", "台湾"}) {
        if (address.contains(QString::fromUtf8(region)))
            return 2;
    }
    return 1;
}

void WebMainWindow::checkUserArea()
{
    if (lastGetAreaVal < 0)
        lastGetAreaVal = RunEnv::area;
    HttpRequest::DefaultHttpInterceptor *request = nullptr;
    try {
        request = UserClient::instance()->getClientIpAddress();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen - "
                     << "刷新区域失败";
        return;
    }
    if (!request)
        return;
    QPointer<WebMainWindow> self(this);
    request
        ->success([self](const HttpRequest::Response &response) {
            RunEnv::location = response.msg;
            QLOG_DEBUG() << "initialize address : " << HttpRedaction::message(response.msg);
            const int area = areaOfAddress(response.msg);
            RunEnv::area = area;
            if (area == lastGetAreaVal)
                return;
            QLOG_DEBUG() << "Timer slot ,lastGetAreaVal:" << lastGetAreaVal
                         << " , get new RunEnv::area : " << area;
            lastGetAreaVal = area;
            if (self)
                self->updateAreaLanguage();
        })
        ->fail([](const HttpRequest::Response &, int) {});
}

void WebMainWindow::onNetworkState(bool online)
{
    QLOG_DEBUG() << (online ? "网络已连接" : "网络已断开");
}

// ---- Device road ----

QString WebMainWindow::tabColour(const QString &backgroundColor)
{
    return StyleHelper::sheetColour(backgroundColor);
}

QString WebMainWindow::titleColour(const QString &color)
{
    return color.isEmpty() ? QStringLiteral("#F8811F") : QLatin1Char('#') + color;
}

QString WebMainWindow::deviceName(const ProductInfo &product)
{
    const QString display = product.displayName;
    if (display.isEmpty() || QStringLiteral("鼠标设置").contains(display, Qt::CaseInsensitive))
        return product.name;
    return display;
}

void WebMainWindow::addDevice(DeviceContext *context)
{
    if (!context)
        return;
    m_deviceContext = context;
    const DeviceIdentifierPtr ident = context->deviceIdent();
    const int model = ident ? ident->model : DeviceIdentifier::NoModel;
    QLOG_INFO() << "[云端配置] deviceIdent->model:" << model << " , context->deviceIdent"
                << (ident ? QString::fromUtf8(QJsonDocument(ident->toJson()).toJson(QJsonDocument::Compact))
                          : QString());
    // A generic identification (negative model) is matched against the product's cloud
    // configuration first; that flow ends in the same consent check.
    if (ident && ident->model < 0) {
        addGenericDevice(context);
        return;
    }
    checkPrivacyStatus(context);
}

namespace {

// A context a reply was asked for is used only while it is alive and registered.
bool stillRegistered(const std::weak_ptr<int> &alive, DeviceContext *context)
{
    return !alive.expired() && isRegistered(context);
}

int reportedModel(DeviceContext *context)
{
    return context->device ? context->device->model.load() : DeviceHardwareInfo::UnknownModel;
}

QString identText(DeviceContext *context)
{
    const DeviceIdentifierPtr ident = context->deviceIdent();
    return ident ? QString::fromUtf8(QJsonDocument(ident->toJson()).toJson(QJsonDocument::Compact))
                 : QString();
}

// A member read as an integer whether the server sent a number or a text; nothing when it is
// missing or neither.
std::optional<int> integerMember(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::fabs(number) <= 1e9)
            return int(number);
    }
    return std::nullopt;
}

} // namespace

std::optional<int> WebMainWindow::privacyStatusOf(const QString &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject reply = document.object();
    const std::optional<int> code = integerMember(reply, "resp_code");
    if (!code || *code != 0)
        return std::nullopt;
    return integerMember(reply, "datas");
}

void WebMainWindow::addGenericDevice(DeviceContext *context)
{
    QLOG_DEBUG() << "[云端配置] commom device";
    QLOG_INFO() << "[云端配置] commom device";
    const DeviceIdentifierPtr ident = context->deviceIdent();
    const int vid = ident->vid;
    const int pid = ident->pid;
    const QString uuid = ident->uuid;
    const int model = reportedModel(context);
    HttpRequest::DefaultHttpInterceptor *request =
        MainClientV2::instance()->productReleaseStatus(vid, pid, model, uuid);
    if (!request)
        return;
    QPointer<WebMainWindow> self(this);
    const std::weak_ptr<int> alive = context->aliveToken();
    const auto usable = [self, alive, context] {
        if (self && stillRegistered(alive, context))
            return true;
        QLOG_DEBUG() << "[云端配置] the device is gone; its answer is dropped";
        return false;
    };
    request
        ->success([self, context, usable, vid, pid, model, uuid](const HttpRequest::Response &response) {
            if (!usable())
                return;
            if (response.data != QLatin1String("1")) {
                QLOG_DEBUG() << "[云端配置] 产品没有上线 - 使用通用产品 - 型号" << model;
                QLOG_INFO() << "[云端配置] 产品没有上线 - 使用通用产品 - 型号" << model;
                self->checkPrivacyStatus(context);
                return;
            }
            self->changeViewUrl(
                0, QStringLiteral("./common/index.html#/LoadingDevice"),
                LangHelper::getUIString(QStringLiteral("i18n_download _config"), QStringLiteral("下载配置")));
            QLOG_INFO() << "[云端配置] 产品已经上线 - 拉取配置 - 型号" << model;
            CloudConfigHelper::requestDeviceJson(
                CloudConfigHelper::catalogueAsker(context), vid, pid, model, uuid,
                [self, context, usable](int code, const QString &message, const QString &folder) {
                    if (!usable())
                        return;
                    if (code == 0) {
                        self->loadCloudProduct(context, folder);
                        QLOG_INFO() << "[云端配置] 获取云端配置完成 - " << message;
                    } else {
                        QLOG_ERROR() << "[云端配置] 获取云端配置失败 - " << message;
                    }
                    QLOG_INFO() << "[云端配置] 加载界面 - " << identText(context);
                    self->checkPrivacyStatus(context);
                });
        })
        ->fail([self, context, usable, model](const HttpRequest::Response &response, int) {
            if (!usable())
                return;
            QLOG_TRACE() << "checkProductReleaseStatus" << response.toString();
            QLOG_INFO() << "获取上线信息失败 - 使用通用产品 - 型号" << model;
            self->checkPrivacyStatus(context);
        });
}

void WebMainWindow::loadCloudProduct(DeviceContext *context, const QString &folder)
{
    QLOG_DEBUG() << "读取新配置" << folder;
    IDeviceFactory *factory = context->factory;
    if (!factory) {
        QLOG_ERROR() << "[云端配置] 云端配置加载失败 - the device has no factory";
        return;
    }
    // A product fetched before for the same folder (a reconnection) is replaced, not counted.
    const QString cleaned = QDir::cleanPath(folder);
    int before = 0;
    for (const ProductInfoPtr &product : factory->products()) {
        if (QDir::cleanPath(product->folder) != cleaned)
            ++before;
    }
    factory->loadDeviceConfig(folder, true);
    const int after = factory->products().size();
    if (after != before + 1)
        QLOG_ERROR() << "[云端配置] 云端配置加载失败 - 加载后产品数量没有变化 " << before << "->" << after;
    factory->match(context);
}

void WebMainWindow::checkPrivacyStatus(DeviceContext *context)
{
    if (!context)
        return;
    QLOG_DEBUG() << "=============获取后台用户隐私协议状态开始 - ================ :";
    Configurations *config = Configurations::get();
    const int model = reportedModel(context);
    config->appConfig.isConsentPrivate = config->isConsentPrivate(model);
    const auto logState = [config, model] {
        QLOG_DEBUG() << "获取本地文件隐私协议状态 -modelId :" << model
                     << " ,appConfig.isConsentPrivate=" << config->appConfig.isConsentPrivate;
    };
    logState();
    const ProductInfoPtr product = context->productInfo();
    QLOG_DEBUG() << (product ? product->summaryText() : QString());
    if (!product || !product->enablePrivate) {
        config->appConfig.isConsentPrivate = 1;
        initDeviceUi(context);
        return;
    }
    logState();
    const int state = config->appConfig.isConsentPrivate;
    if (state == 0) {
        onOpenPrivacy();
        return;
    }
    if (state == 1) {
        initDeviceUi(context);
        return;
    }
    // Unknown; also a value other than 0 and 1 an earlier version stored, which would leave the
    // model without pages for good: the server is asked.

    const QString serial = context->device ? context->device->serialNumber.load() : QString();
    QLOG_DEBUG() << "后台获取用户隐私协议状态参数: model " << model << " ,sn " << serial;
    QPointer<WebMainWindow> self(this);
    const std::weak_ptr<int> alive = context->aliveToken();
    if (HttpRequest::RawHttpInterceptor *request = MainClientV2::instance()->requestPrivacyStatus(serial)) {
        request
            ->success([self, alive, context, model](const QString &body) {
                QLOG_DEBUG() << "获取后台用户隐私协议状态返回内容:" << HttpRedaction::body(body);
                if (!self || !stillRegistered(alive, context)) {
                    QLOG_DEBUG() << "获取后台用户隐私协议状态: the device is gone; the answer is dropped";
                    return;
                }
                const std::optional<int> status = privacyStatusOf(body);
                if (!status)
                    return;
                QLOG_DEBUG() << "获取后台用户隐私协议状态 ok "
                             << ",model=" << model << ",privacyStatus=" << *status;
                // Only a given answer is stored: another value asks the user again.
                if (*status == 0 || *status == 1)
                    Configurations::get()->setConsentPrivate(*status, model);
                if (*status == 1)
                    self->initDeviceUi(context);
                else
                    self->onOpenPrivacy();
            })
            ->fail([](const QString &error, int) {
                QLOG_DEBUG() << "获取后台用户隐私协议状态 - fail :" << HttpRedaction::body(error);
            });
    }
    qDebug() << "Asynchronous operation completed, continuing execution...";
    QLOG_DEBUG() << "Asynchronous operation completed, continuing execution...";
}

void WebMainWindow::initDeviceUi(DeviceContext *context)
{
    if (!context)
        return;
    // The reloaded record replaces the old one wherever it is held; readers keep the old whole.
    const ProductInfoPtr loaded = context->productInfo();
    const ProductInfoPtr product = IDeviceFactory::installReloadedProduct(loaded);
    if (product != loaded)
        context->replaceProduct(loaded, product);
    const QString name = product ? deviceName(*product) : QString();
    SocketHelper::instance()->sendJsonMessage(QStringLiteral("device"), QStringLiteral("deviceConnected"),
                                              QStringLiteral("%1 连接成功").arg(name));

    // Pages already built for this device stay: building them again would double its tabs and
    // its FunctionImpl.
    if (RunEnv::currentDevice == context && context->functionImpl) {
        QLOG_INFO() << "[页面加载] device pages already built";
        return;
    }
    if (RunEnv::currentDevice && RunEnv::currentDevice != context)
        removeDevice(RunEnv::currentDevice);
    {
        // Worker methods copy what they need of the current device under this lock.
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = context;
    }
    QLOG_INFO() << "[页面加载] 开始初始化设备界面..." << (product ? product->summaryText() : QString());

    if (Configurations::get()->appConfig.useLocalProxy) {
        ProxyServer *proxy = ProxyServer::getInstance();
        proxy->setDomainFilter(DomainFilterManager::instance());
        if (!proxy->isRunning()) {
            QLOG_DEBUG() << "ProxyServer::getInstance()->start(8080)";
            if (proxy->start(8080)) {
                proxy->setSystemProxy(true);
            } else {
                // start() has logged the reason as a warning.
                Toast::showTip(1, QStringLiteral("无法启动代理服务器: ") + proxy->errorString(), 5000);
            }
        }
    }

    // Delayed steps reach the device only while it is still registered and shown.
    const std::weak_ptr<int> alive = context->aliveToken();
    QPointer<WebMainWindow> self(this);
    const auto stillShown = [alive, context] {
        return !alive.expired() && RunEnv::currentDevice == context && isRegistered(context);
    };
    const DeviceIdentifierPtr ident = context->deviceIdent();
    const int vid = ident ? ident->vid : -1;
    const int pid = ident ? ident->pid : -1;
    const int identModel = ident ? ident->model : DeviceIdentifier::NoModel;
    const QString uuid = ident ? ident->uuid : QString();

    const int languageDelay = AppHelper::randomDelayMs(500, 120000, 300000, 7200000);
    QLOG_INFO() << "延迟" << languageDelay / 1000 << "秒后执行国际化配置更新";
    m_delayedSteps(QStringLiteral("languages"), languageDelay, [vid, pid, identModel, uuid] {
        QUIHelper::requestAppLanguages();
        QLOG_INFO() << "执行国际化配置更新";
        QUIHelper::requestH5Languages(vid, pid, identModel, uuid);
    });
    m_delayedSteps(QStringLiteral("releaseCheck"), AppHelper::randomDelayMs(2000, 5000, 5000, 30000),
                   [self, stillShown, vid, pid, identModel, uuid] {
                       if (self && stillShown())
                           self->checkProductReleaseStatus(vid, pid, identModel, uuid);
                   });

    if (product && product->useProxy)
        CloudConfigHelper::requestProxyList([](int, const QString &) { RunEnv::setGoogleProxy(); });

    if (!product || product->tabs.isEmpty()) {
        QLOG_FATAL() << "设备没有设置Tab Url";
        return;
    }

    const AppConfig &config = Configurations::get()->appConfig;
    if (areaTimer && config.refreshAreaLanguage > 0 && config.userArea == 0 && product->useProxy) {
        QLOG_DEBUG() << "WebMainWindow:: RefreshAreaLanguage->start";
        areaTimer->start();
    }

    QLOG_TRACE() << "productInfo->backgroundColor " << product->backgroundColor;
    const QString colour = tabColour(product->backgroundColor);
    if (!colour.isEmpty())
        ui->barWidget->setStyleSheet(
            QStringLiteral("QWidget#barWidget QTabBar::tab:selected {    background: %1;}").arg(colour));

    if (product->customizeProxy)
        addCustomProxyMenuItem();

    QLOG_DEBUG() << "===========开始绘制界面================ :";
    addTabs(context);
    ui->barWidget->update();
    QLOG_INFO() << "开始初始化设备界面..." << product->summaryText();

    Toast::showTip(
        0,
        QCoreApplication::translate("TUI", "%1%2! ")
            .arg(name, LangHelper::getUIString(QStringLiteral("sbjr"), QStringLiteral("设备接入"))),
        1000);
    if (ui->webTabWidget->count() > 0) {
        ui->webTabWidget->setCurrentIndex(0);
        ui->webTabWidget->zTabBar()->setCurrentIndex(0);
    }
    removePlaceholderTab();

    // Registers itself as the context's functionImpl; the context deletes it.
    auto *function = new FunctionImpl(this, context, nullptr);
    if (context->device) {
        QLOG_INFO() << "device->model#" << QString::number(context->device->model.load(), 16);
        QLOG_INFO() << "device->serial#" << context->device->serialNumber.load();
    }
    if (product->showHiddenTab)
        ui->barWidget->setAddModelButtonVisible(true);
    if (context->device && context->device->model.load() == 12)
        activateMouseEvent(function);

    if (topLeftPanel) {
        if (!product->titleImage.isEmpty()) {
            topLeftPanel->setLogo(product->titleImage, product->titleText,
                                  titleColour(product->backgroundColor),
                                  titleColour(product->titleTextColor));
        } else if (!product->titleText.isEmpty()) {
            topLeftPanel->setTitle(product->titleText);
            if (!product->titleTextColor.isEmpty())
                topLeftPanel->setTitleColor(titleColour(product->titleTextColor));
        }
    }

    if (context->logic)
        connect(context->logic, &IDeviceLogic::notifyChange, this, &WebMainWindow::deviceStatusChange);
    if (auto *mouse = qobject_cast<MouseDevice *>(context->logic))
        connect(mouse, &MouseDevice::currentDpiChanged, this, &WebMainWindow::setCurrentDpi,
                Qt::UniqueConnection);
    if (context->device) {
        const DeiveStatus status = context->device->currentStatus();
        if (status.received)
            deviceStatusChange(NT_DeviceStatus, QVariant::fromValue(DeiveStatus()),
                               QVariant::fromValue(status));
    }
    if (context->logic)
        connect(context->logic, &IDeviceLogic::invokeFunction, function, &FunctionImpl::invokeFunction);

    if (context->setting && context->setting->getword_enable) {
        m_delayedSteps(QStringLiteral("getword"), 3000, [context, stillShown] {
            if (stillShown() && context->functionImpl)
                context->functionImpl->invokeFunction(
                    KA_GetWordTranslation, KelvarinFunctionFlags(KF_Start),
                    LangHelper::getUIString(QStringLiteral("kqhcfy"), QStringLiteral("开启划词翻译")));
        });
    }
    QLOG_DEBUG() << "设备登录";
    LoginBLV2::instance()->deviceLogin(context, [self, context, stillShown](const QString &, int) {
        if (self && stillShown())
            self->deviceLoginDone(context);
    });
    if (!product->edition.isEmpty()) {
        RunEnv::edition = product->edition;
        updateAreaLanguage();
    }

    QString dbError;
    if (QxDbClient::getInstance()->createTable(&dbError))
        QLOG_DEBUG() << "db is ok!";
    else
        QLOG_DEBUG() << "db is fail : " << dbError;
}

void WebMainWindow::deviceLoginDone(DeviceContext *context)
{
    if (!context || RunEnv::currentDevice != context || !isRegistered(context))
        return;
    QPointer<WebMainWindow> self(this);
    const std::weak_ptr<int> alive = context->aliveToken();
    CloudConfigHelper::requestRecommandations(context->deviceToken.load(),
                                              [self, context, alive](QJsonObject answer) {
                                                  if (self && !alive.expired())
                                                      self->addRecommendTabs(answer, context);
                                              });
    context->updateAuthUserId();
    if (context->logic)
        context->logic->preloadPage();

    m_delayedSteps(QStringLiteral("loginStat"), 4000, [context, alive] {
        if (alive.expired() || RunEnv::currentDevice != context || !isRegistered(context))
            return;
        StatUtil::LoginEvent event;
        event.loginType = QStringLiteral("device");
        event.os = QSysInfo::prettyProductName();
        event.osDataWidth =
            OsHelperWin::getInstance()->is64BitSystem() ? QStringLiteral("64") : QStringLiteral("32");
        event.cpuArch = QSysInfo::currentCpuArchitecture();
        event.version = UpgradeHelper::getCurrentVersion();
        event.location = RunEnv::location;
        event.ip = RunEnv::ip;
        StatUtil::sendStatEvent(&event, context, nullptr);
    });

    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        WebviewWidget *view = webviewAt(i);
        if (!view)
            continue;
        const QUrl page = view->url();
        const QString address = page.toString();
        if (!mayReceiveToken(address))
            continue;
        view->setToken(context, page);
        if (onMakerWebDomain(address)) {
            view->setToken(context, page);
            view->browserReload();
        }
    }
}

bool WebMainWindow::mayReceiveToken(const QString &address)
{
    BridgeOriginPolicy policy = BridgeOriginPolicy::fromConfigurations();
    policy.trustedHosts.clear();
    const QStringList hosts =
        setting(QStringLiteral("/Setting/TokenPageHosts"), InstallationDefaults::bridgeTrustedHosts())
            .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &host : hosts)
        policy.trustedHosts << host.trimmed();
    return policy.allowsDocument(QUrl(address, QUrl::StrictMode));
}

bool WebMainWindow::onMakerWebDomain(const QString &address)
{
    const QString host = QUrl(address).host().toLower();
    if (host.isEmpty())
        return false;
    const QStringList domains =
        setting(QStringLiteral("/Setting/MakerWebDomains"), InstallationDefaults::makerWebDomains())
            .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString domain : domains) {
        domain = domain.trimmed().toLower();
        if (!domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain)))
            return true;
    }
    return false;
}

void WebMainWindow::checkProductReleaseStatus(int vid, int pid, int model, QString uuid)
{
    QLOG_DEBUG() << "[云端配置] - 判断是否上线" << AppHelper::getApiBaseUrl()
                 << QStringLiteral("vid:0x%1 pid:0x%2 model:%3 uuid:%4")
                        .arg(QString::number(vid, 16), QString::number(pid, 16), QString::number(model),
                             uuid);
    HttpRequest::DefaultHttpInterceptor *request =
        MainClientV2::instance()->productReleaseStatus(vid, pid, model, uuid);
    if (!request)
        return;
    // The catalogue is the shown device's, whichever device is current when the answers come.
    const CloudConfigHelper::CatalogueAsker asker = CloudConfigHelper::catalogueAsker(RunEnv::currentDevice);
    request
        ->success([asker, vid, pid, model, uuid](const HttpRequest::Response &response) {
            if (response.data != QLatin1String("1")) {
                QLOG_DEBUG() << "[云端配置] - WebMainWindow::checkProductReleaseStatus: offline ";
                return;
            }
            QLOG_DEBUG() << "[云端配置] - checkProductReleaseStatus: online ";
            // The refreshed files serve the next start; the running device keeps its product.
            CloudConfigHelper::requestDeviceJson(
                asker, vid, pid, model, uuid, [](int code, const QString &message, const QString &folder) {
                    if (!Configurations::get()->snapshot().enableDebugUI.contains(QLatin1String("mode")))
                        return;
                    if (code == 0)
                        Toast::showTip(0, QStringLiteral("云端配置更新成功 - %1 %2").arg(folder, message),
                                       5000);
                    else
                        Toast::showTip(1, QStringLiteral("云端配置更新失败 - %1").arg(message), 5000);
                });
        })
        ->fail([](const HttpRequest::Response &response, int) {
            QLOG_DEBUG() << "[云端配置] - fail :" << response.toString();
        });
}

void WebMainWindow::updateAreaLanguage()
{
    const AppConfig config = Configurations::get()->snapshot();
    if (config.refreshAreaLanguage > 0 && areaTimer) {
        if (config.userArea != 0 && areaTimer->isActive())
            areaTimer->stop();
        else if (config.userArea == 0 && !areaTimer->isActive())
            areaTimer->start();
    }
    Languages::get()->reloadForEdition(RunEnv::edition, true);
    if (DeviceContext *context = RunEnv::currentDevice) {
        if (BaseSetting *setting = context->setting) {
            const QString current = setting->asr_languageAndAccent;
            if (current.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
                const QVector<LanguageSetting *> entries = Languages::get()->settingsOfCategory(0);
                if (!entries.isEmpty() && entries.first()->param) {
                    const QString first = entries.first()->param->languageAndAccent();
                    QLOG_DEBUG() << "识别语言为空时, 设置为" << first;
                    setting->setText(QStringLiteral("asr_languageAndAccent"), first);
                }
            } else if (!current.isEmpty() && !Languages::get()->findLanguageSetting(0, current)) {
                QLOG_DEBUG() << "设置 asr_languageAndAccent 为空"
                             << ", 原字符串为" << current;
                setting->setText(QStringLiteral("asr_languageAndAccent"), QString());
            }
        }
    }
    RunEnv::setGoogleProxy();
    if (auto *view = RunEnv::deviceWebView)
        view->runJs(QStringLiteral("\n             const { updateAsrLang } = window;\n             "
                                   "updateAsrLang();\n         "));
}

void WebMainWindow::addCustomProxyMenuItem()
{
    QMenu *menu = topRightPanel ? topRightPanel->tbnMenu()->menu() : nullptr;
    if (!menu) {
        QLOG_DEBUG() << "未找到菜单，可能需要先初始化";
        return;
    }
    const QList<QAction *> actions = menu->actions();
    QLOG_DEBUG() << "成功获取菜单，菜单项数量：" << actions.size();
    for (QAction *action : actions) {
        if (action->data().toString() == QLatin1String("dzdl"))
            return;
    }
    auto *action =
        new QAction(LangHelper::getUIString(QStringLiteral("dzdl"), QStringLiteral("定制代理")), this);
    action->setData(QStringLiteral("dzdl"));
    menu->addAction(action);
    connect(action, &QAction::triggered, this, &WebMainWindow::onOpenMenu);
}

void WebMainWindow::selectViewByTabName(QString tabName)
{
    if (!RunEnv::currentDevice)
        return;
    QLOG_DEBUG() << "selectViewByTabName:tabName=" << tabName;
    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    int found = -1;
    for (int i = 0; i < tabBar->count(); ++i) {
        if (tabBar->tabText(i) == tabName) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return;
    ui->webTabWidget->setCurrentIndex(found);
    tabBar->setCurrentIndex(found);
    if (WebviewWidget *view = webviewAt(found))
        view->webjs_setFocus();
    QLOG_DEBUG() << "selectViewByTabName:tabName=" << tabName << " ok.";
    if (isHidden()) {
        show();
    } else {
        if (windowState() == Qt::WindowMinimized)
            setWindowState(Qt::WindowNoState);
        activateWindow();
    }
    QLOG_DEBUG() << "selectViewByTabName:tabName=" << tabName << "open ok.";
}

int WebMainWindow::changeViewUrl(int index, QString url, QString tabTitle)
{
    if (index < 0 || index >= ui->webTabWidget->count())
        return -1;
    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    ui->webTabWidget->setCurrentIndex(index);
    tabBar->setCurrentIndex(index);
    WebviewWidget *view = webviewAt(index);
    if (view)
        view->webjs_setFocus();
    if (url.isEmpty())
        return 1;
    tabBar->setTabData(index, url);
    if (!tabTitle.isEmpty())
        ui->webTabWidget->setTabText(index, tabTitle);
    const QString resolved = resolveTabUrl(RunEnv::currentDevice, url);
    QLOG_DEBUG() << "changeViewUrl index " << index << " tabTitle " << tabTitle
                 << " , url: " << HttpRedaction::url(resolved);
    if (view)
        view->navigateToUrl(resolved);
    return 0;
}

int WebMainWindow::filteredOutputMode(const QString &filter, int mode)
{
    if (filter.isEmpty() || filter.contains(QString::number(mode)))
        return mode;
    if (filter.contains(QLatin1Char('0')))
        return 0;
    return filter.split(QLatin1Char(',')).value(0).trimmed().toInt();
}

void WebMainWindow::addTabs(DeviceContext *context)
{
    const ProductInfoPtr product = context ? context->productInfo() : nullptr;
    if (!product)
        return;
    QVector<DeviceTab> tabs = product->tabs;
    QLOG_DEBUG() << "addTabs tabs.count = " << tabs.size();
    if (tabs.isEmpty())
        return;
    int deviceTab = 0;
    for (int i = 0; i < tabs.size(); ++i) {
        if (TabAddresses::isDeviceTabId(tabs.at(i).tabId)) {
            deviceTab = i;
            break;
        }
    }
    const DeviceTab &own = tabs.at(deviceTab);
    if (!own.appid.isEmpty() && !own.version.isEmpty()) {
        const DeviceIdentifierPtr ident = context->deviceIdent();
        UpgradeHelper::instance()->checkH5Update(ident ? ident->vid : -1, ident ? ident->pid : -1,
                                                 context->device ? context->device->model.load() : -1,
                                                 own.appid, own.version);
    }

    QVector<DeviceTab> saved;
    if (auto *mouseSetting = dynamic_cast<MouseSetting *>(context->setting)) {
        const QString searchEngine =
            product->mKeyGoogleEngine
                ? setting(QStringLiteral("/Setting/GoogleSearchHost"), QStringLiteral("www.google.com"))
                : setting(QStringLiteral("/Setting/BaiduSearchHost"), QStringLiteral("www.baidu.com"));
        {
            // Bridge workers change and read the settings meanwhile.
            QMutexLocker lock(&mouseSetting->lock());
            mouseSetting->mKey_searchEngine = searchEngine;
            mouseSetting->asr_typingOutputMode =
                filteredOutputMode(product->outModeFilter, mouseSetting->asr_typingOutputMode);
        }
        saved = savedTabsOfDevice(context);
        for (DeviceTab &tab : saved) {
            const QString key = CloudConfigHelper::tabNameKey(tab.tabCode);
            if (LangHelper::containCode(key))
                tab.tabName = LangHelper::getUIString(key, tab.tabName);
        }
    }
    for (int i = 0; i < tabs.size(); ++i) {
        DeviceTab &tab = tabs[i];
        if (tab.tabCode.isEmpty())
            continue;
        if (i == deviceTab)
            tab.tabName = LangHelper::getUIString(product->rawDisplayName, product->rawDisplayName);
        else
            tab.tabName = LangHelper::getUIString(CloudConfigHelper::tabNameKey(tab.tabCode),
                                                  CloudConfigHelper::tabNameKey(tab.tabCode));
    }
    loadTabs(context, tabs, saved);
}

void WebMainWindow::addRecommendTabs(const QJsonObject &answer, DeviceContext *answerFor)
{
    QVector<DeviceTab> recommended;
    const QJsonValue datas = answer.value(QStringLiteral("datas"));
    if (datas.isArray()) {
        for (const QJsonValue &value : datas.toArray()) {
            const QJsonObject item = value.toObject();
            DeviceTab tab;
            tab.tabCode = item.value(QStringLiteral("tabCode")).toString();
            tab.tabName = item.value(QStringLiteral("tabName")).toString();
            tab.url = item.value(QStringLiteral("tabUrl")).toString();
            tab.tabId = QStringLiteral("ai");
            tab.edited = true;
            recommended << tab;
        }
    }
    DeviceContext *context = RunEnv::currentDevice;
    if (recommended.isEmpty() || !context)
        return;
    if (answerFor && answerFor != context) {
        QLOG_WARN() << "recommended tabs of a device that is no longer shown dropped";
        return;
    }
    const ProductInfoPtr product = context->productInfo();
    QVector<DeviceTab> saved = savedTabsOfDevice(context);
    bool changed = false;
    const auto present = [&](const QString &url) {
        const auto sameUrl = [&url](const DeviceTab &tab) { return tab.url == url; };
        return std::any_of(saved.cbegin(), saved.cend(), sameUrl) ||
               (product && std::any_of(product->tabs.cbegin(), product->tabs.cend(), sameUrl));
    };
    for (DeviceTab tab : recommended) {
        if (present(tab.url))
            continue;
        // These pages get the bridge: web addresses only.
        const QUrl address(tab.url);
        if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")) {
            QLOG_WARN() << "recommended tab with a non-web address ignored:" << HttpRedaction::url(tab.url);
            continue;
        }
        changed = true;
        saved << tab;
        const QString key = CloudConfigHelper::tabNameKey(tab.tabCode);
        if (key != tab.tabCode && LangHelper::containCode(key))
            tab.tabName = LangHelper::getUIString(key, tab.tabName);
        addWebTab(context, m_fixedTabCount, tab, 0);
    }
    if (changed) {
        QLOG_DEBUG() << "Need Save RecommendTabs";
        saveTabModel(context, saved);
    }
}

void WebMainWindow::saveTabModel(DeviceContext *context, const QVector<DeviceTab> &tabs)
{
    auto *mouseSetting = context ? dynamic_cast<MouseSetting *>(context->setting) : nullptr;
    if (!mouseSetting)
        return;
    QJsonArray array;
    for (const DeviceTab &tab : tabs)
        array.append(tab.toJson());
    QJsonObject record;
    record.insert(QStringLiteral("tabModel"), context->device ? context->device->model.load() : 0);
    record.insert(QStringLiteral("tabArr"), array);
    mouseSetting->setText(QStringLiteral("mTab_info"),
                          QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

void WebMainWindow::removeDevice(DeviceContext *context)
{
    QLOG_DEBUG() << "## removeDevice";
    QLOG_DEBUG() << "context:" << static_cast<void *>(context)
                 << ", current context:" << static_cast<void *>(RunEnv::currentDevice);
    if (!context)
        return;
    const QString key = context->device ? context->device->key : QString();
    // Queued tabs of a leaving device are never created.
    clearPendingTabs(context);
    const ProductInfoPtr product = context->productInfo();
    if (!product || RunEnv::currentDevice != context) {
        removeUnshownDevice(context, key, product != nullptr);
        return;
    }
    if (product->tabs.isEmpty())
        QLOG_FATAL() << "设备没有设置Tab Url";
    if (areaTimer)
        areaTimer->stop();

    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    if (GameDevListener::gamePage() == this && qobject_cast<GameDevListener *>(context->listener))
        GameDevListener::setGamePage(nullptr);
    for (int i = ui->webTabWidget->count() - 1; i >= 0; --i) {
        if (WebviewWidget *view = webviewAt(i)) {
            disconnectView(view, context);
            ui->webTabWidget->removeTab(i);
            WebviewPool::instance()->release(view);
        } else {
            ui->webTabWidget->removeTab(i);
        }
        tabBar->removeTab(i);
        tabBar->removeTabEntries(i);
    }
    {
        // The pages are gone: no device is current from the moment the context leaves the
        // registries, so no reader finds a current device that is no longer registered.
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::listeners.remove(key);
        RunEnv::devices.remove(key);
        RunEnv::deviceTags.remove(key);
        RunEnv::currentDevice = nullptr;
    }
    if (context->logic)
        context->logic->detachFunctionImpl();
    if (FunctionImpl *function = context->functionImpl) {
        try {
            QLOG_TRACE() << "关闭功能!";
            if (context->listener) {
                disconnect(context->listener, &IDeviceListener::newDevice, this, &WebMainWindow::addDevice);
                disconnect(context->listener, &IDeviceListener::deleteDevice, this,
                           &WebMainWindow::removeDevice);
                disconnect(context->listener, &IDeviceListener::statusCodeChanged, this,
                           &WebMainWindow::onStatusCodeChanged);
            }
            if (context->logic) {
                disconnect(context->logic, &IDeviceLogic::notifyChange, this,
                           &WebMainWindow::deviceStatusChange);
                if (auto *mouse = qobject_cast<MouseDevice *>(context->logic))
                    disconnect(mouse, &MouseDevice::currentDpiChanged, this, &WebMainWindow::setCurrentDpi);
                disconnect(context->logic, &IDeviceLogic::invokeFunction, function,
                           &FunctionImpl::invokeFunction);
            }
            function->closeAllFunctions();
        } catch (...) {
            QLOG_FATAL() << "删除设备时,关闭其功能时出现异常!";
        }
    }
    Toast::showTip(
        0, LangHelper::getUIString(QStringLiteral("sbbchwflj"), QStringLiteral("设备拔出或无法连接! ")),
        2000);

    ui->barWidget->setAddModelButtonVisible(false);
    RunEnv::deviceWebView = nullptr;
    if (m_deviceContext == context)
        m_deviceContext = nullptr;
    delete context;
    addPlaceholderTab();
}

void WebMainWindow::removeUnshownDevice(DeviceContext *context, const QString &key, bool recognised)
{
    // Nothing else owns the context of a device whose pages are not shown (one never recognised,
    // or one waiting for consent): it is deleted when a registry or the window still held it; one
    // nothing holds was removed by another path, which deleted it. The shown device's pages stay.
    bool held = m_deviceContext == context;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        const IDeviceListener *listener = RunEnv::listeners.value(key, nullptr);
        const bool listed =
            listener && (listener == context->listener || listener == context->systemListener);
        const bool registered = RunEnv::devices.value(key, nullptr) == context;
        held = held || listed || registered || RunEnv::currentDevice == context;
        if (listed)
            RunEnv::listeners.remove(key);
        if (registered) {
            RunEnv::devices.remove(key);
            RunEnv::deviceTags.remove(key);
        }
        if (RunEnv::currentDevice == context)
            RunEnv::currentDevice = nullptr;
    }
    if (!held) {
        QLOG_DEBUG() << "removeDevice: a device no registry holds; left alone";
        return;
    }
    if (m_deviceContext == context)
        m_deviceContext = nullptr;
    if (recognised)
        Toast::showTip(
            0, LangHelper::getUIString(QStringLiteral("sbbchwflj"), QStringLiteral("设备拔出或无法连接! ")),
            2000);
    delete context;
}

void WebMainWindow::onStatusCodeChanged(DeviceContext *, StatusCodeType) {}

void WebMainWindow::deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus)
{
    if (type != NT_DeviceStatus)
        return;
    ui->webTabWidget->zTabBar()->update();
    const int oldBattery = oldStatus.value<DeiveStatus>().battery;
    const int battery = newStatus.value<DeiveStatus>().battery;
    // Only the first report after connection asks the user.
    if (battery < 20 && oldBattery == -1)
        QUIHelper::execMessageBox(LangHelper::getUIString(QStringLiteral("i18n_low_battery_warning"),
                                                          QStringLiteral("鼠标电量低，请及时充电！")),
                                  0);
    QLOG_TRACE() << "deviceStatusChange. battery:" << battery;
    if (battery < 20)
        emit lowBatteryWarning();
    else
        emit lowBatteryRecovery();
}

QString WebMainWindow::tabNameKey(const QString &tabName)
{
    if (tabName.size() > 3 && tabName.right(3).contains(QLatin1String("_H5")))
        return tabName.left(tabName.size() - 3);
    return tabName;
}

void WebMainWindow::onLangChanged()
{
    const QString language = Configurations::get()->snapshot().language;
    QUIHelper::loadAppLanguage(language);
    QLOG_DEBUG() << "WebMainWindow::onLangChanged." << language;

    DeviceContext *context = RunEnv::currentDevice;
    const ProductInfoPtr product = context ? context->productInfo() : nullptr;
    QString edition = Configurations::get()->snapshot().edition;
    if (product && !product->edition.isEmpty())
        edition = product->edition;
    Languages::get()->rebuildTable();
    Languages::get()->reloadForEdition(edition, true);

    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    const int current = ui->webTabWidget->currentIndex();
    const int deviceTab = tabBar->findTabByType(cefViewAt(current) ? current : -1, 1);
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        WebviewWidget *view = webviewAt(i);
        if (!view)
            continue;
        view->setLang(language);
        const QString tabName = view->tab().tabName;
        if (!tabName.isEmpty()) {
            const QString key = tabNameKey(tabName);
            const QString text = LangHelper::getUIString(key, key);
            tabBar->setTabText(i, text);
            QLOG_DEBUG() << "tabName:" << text;
        }
        if (i == deviceTab && product) {
            tabBar->setTabText(i, LangHelper::getUIString(product->rawDisplayName, product->rawDisplayName));
            if (QStringLiteral("鼠标设置").contains(product->displayName, Qt::CaseInsensitive))
                tabBar->setTabText(i, product->displayName);
        }
    }
    if (menuWindow) {
        menuWindow->setTitle(LangHelper::getUIString(QStringLiteral("rjsz"), QStringLiteral("软件设置")));
        if (WebviewWidget *view = menuWindow->webView())
            view->setLang(language);
    }
    if (QPushButton *button = ui->barWidget->addModelButton())
        button->setToolTip(LangHelper::getUIString(QStringLiteral("i18n_add_your_ai_model"),
                                                   QStringLiteral("添加您的AI大模型")));
    if (topRightPanel) {
        topRightPanel->retranslate();
        if (QMenu *menu = topRightPanel->tbnMenu() ? topRightPanel->tbnMenu()->menu() : nullptr) {
            for (QAction *action : menu->actions()) {
                // The quit entry is the tray's, translated with it.
                const QString key = action->data().toString();
                if (!key.isEmpty())
                    action->setText(LangHelper::getUIString(key, key));
            }
        }
    }
    if (CefViewWidget *view = cefViewAt(deviceTab))
        view->browserReload();
    IMainWindow::onLangChanged();
    QUIHelper::loadTranslation(language);
    TUI::initTranslations();
}

QString WebMainWindow::meetingCallbackArgument(const QString &text)
{
    // Wrapped in an array so that any JSON value parses; anything else is refused.
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson((QLatin1Char('[') + text + QLatin1Char(']')).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return QString();
    const QByteArray compact = document.toJson(QJsonDocument::Compact);
    return QString::fromUtf8(compact.mid(1, compact.size() - 2));
}

void WebMainWindow::changeMeetingWebViewStatus(int status, QString text)
{
    WebviewWidget *view = findMeetingView();
    if (!view) {
        QLOG_ERROR() << "changeMeetingWebViewStatus can't find MeetingWebView!!!!!";
        return;
    }
    const int index = ui->webTabWidget->indexOf(view);
    QLOG_DEBUG() << "change tab to index:" << index;
    ui->webTabWidget->setCurrentIndex(index);
    ui->webTabWidget->zTabBar()->setCurrentIndex(index);
    switch (status) {
    case 0:
        QLOG_DEBUG() << "startMeeting onVoiceCallback";
        break;
    case 1:
        QLOG_DEBUG() << "doingMeeting onVoiceCallback :" << text.size() << "characters";
        break;
    case 2:
        QLOG_DEBUG() << "stopMeeting onVoiceCallback";
        break;
    case 3:
        QLOG_DEBUG() << "loadMeetingRecord onVoiceCallback";
        break;
    default:
        return;
    }
    const QString argument = meetingCallbackArgument(text);
    if (argument.isEmpty()) {
        QLOG_WARN() << "changeMeetingWebViewStatus: not JSON, dropped; status" << status;
        return;
    }
    const QUrl document = view->ownHostDocument();
    if (document.isEmpty()) {
        QLOG_WARN() << "changeMeetingWebViewStatus: the meeting page left its tab's host; text of"
                    << text.size() << "characters dropped";
        return;
    }
    view->onVoiceCallback(argument, document);
}

std::optional<int> WebMainWindow::compareWebVersions(const QString &a, const QString &b)
{
    const auto parts = [](const QString &text) -> std::optional<QVector<quint64>> {
        QVector<quint64> numbers;
        for (const QString &part : text.split(QLatin1Char('.'))) {
            bool ok = false;
            const quint64 number = part.toULongLong(&ok, 10);
            if (!ok || part.isEmpty() ||
                !std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            numbers << number;
        }
        return numbers;
    };
    const auto left = parts(a);
    const auto right = parts(b);
    if (!left || !right)
        return std::nullopt;
    const int count = qMax(left->size(), right->size());
    for (int i = 0; i < count; ++i) {
        const quint64 x = i < left->size() ? left->at(i) : 0;
        const quint64 y = i < right->size() ? right->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void WebMainWindow::checkCustomVersion(QString webVersion)
{
    const QString installed = Configurations::get()->snapshot().customWebVersion;
    QLOG_DEBUG() << "web customWebVersion:" << webVersion << " ,local customWebVersion:" << installed;
    const std::optional<int> order = compareWebVersions(webVersion, installed);
    if (!order) {
        QLOG_DEBUG() << "checkCustomVersion:  The data range is out of bounds";
        return;
    }
    if (compareWebVersions(installed, QStringLiteral("0")) == 0) {
        customWebVersion = webVersion;
        Configurations::get()->setCustomWebVersion(webVersion);
        QLOG_DEBUG() << "local customWebVersion is 0,write to ini,now local customWebVersion :" << webVersion;
        return;
    }
    QLOG_DEBUG() << "webVersionNum:" << webVersion << " ,local lastWebVersionNum:" << installed;
    if (*order <= 0)
        return;
    customWebVersion = webVersion;
    QLOG_DEBUG() << "show CheckCustomVersionDlg";
    auto *box = new CustomMessageBox(QStringLiteral("产品功能已更新，点击确认后立即完成"), this);
    connect(box, &CustomMessageBox::resultChosen, this, &WebMainWindow::closeCheckCustomVersionDlg);
    box->show();
}

void WebMainWindow::closeCheckCustomVersionDlg(bool isOk)
{
    if (!isOk)
        return;
    Configurations::get()->setCustomWebVersion(customWebVersion);
    Configurations::get()->setCleanCache(true);
    restartApplication();
}

// ---- Main menu and page navigation ----

namespace WebMainWindowNavigation {

struct MenuEntry
{
    const char *key;
    const char *text;
    const char *route;
};

const MenuEntry menuEntries[] = {
    {"rjsz", "软件设置", "settings"},       {"jszc", "技术支持", "service"},
    {"yjfk", "意见反馈", "feedback"},       {"ztxx", "状态信息", "checkStatusList"},
    {"dzdl", "定制代理", "customizeProxy"},
};
constexpr int constructedEntries = 4;

QString route(const QString &name)
{
    return QStringLiteral("./%1/index.html#/").arg(QStringLiteral("common")) + name;
}

QString uiText(const char *key, const char *fallback)
{
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(fallback));
}

} // namespace WebMainWindowNavigation

bool WebMainWindow::firstPartnerTabOpen = true;

TabFilter::TabFilter(WebMainWindow *window) : QObject(window), m_window(window) {}

bool TabFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->inherits("QTabBar"))
        return QObject::eventFilter(watched, event);
    auto *bar = static_cast<QTabBar *>(watched);
    const int index = bar->tabAt(static_cast<QMouseEvent *>(event)->pos());
    if (index < 0 || !RunEnv::currentDevice)
        return QObject::eventFilter(watched, event);
    // The tab record of the page at the index (hidden catalogue tabs have no tab).
    WebviewWidget *view = m_window->webviewAt(index);
    if (!view)
        return QObject::eventFilter(watched, event);
    const DeviceTab tab = view->tab();
    QLOG_DEBUG() << "action:" << tab.action;
    if (tab.action != QLatin1String("1"))
        return QObject::eventFilter(watched, event);
    QLOG_DEBUG() << "Not switching tab";
    const bool ok = WebMainWindow::openExternally(tab.url);
    QLOG_DEBUG() << HttpRedaction::url(tab.url) << " isOk: " << ok;
    return true;
}

// ---- Screen scaling and zoom ----

namespace {

ResolutionMap builtInResolutions()
{
    const auto row = [](std::initializer_list<std::array<double, 3>> entries) {
        QMap<double, QPair<double, double>> map;
        for (const auto &e : entries)
            map.insert(e[0], qMakePair(e[1], e[2]));
        return map;
    };
    ResolutionMap table;
    table.insert(QStringLiteral("1920x1080"),
                 row({{100, 1.0, -1}, {125, 1.0, -1}, {150, 1.0, -1}, {175, 1.0, -1}}));
    table.insert(QStringLiteral("2560x1440"), row({{100, 1.0, -1},
                                                   {125, 1.0, -1},
                                                   {150, 1.2, -1},
                                                   {175, 1.2, 14},
                                                   {200, 1.3, 13},
                                                   {225, 1.3, 13}}));
    table.insert(QStringLiteral("2560x1600"), row({{100, 1.0, 16},
                                                   {125, 1.0, 15},
                                                   {150, 1.2, 14},
                                                   {175, 1.3, 14},
                                                   {200, 1.3, 13},
                                                   {225, 1.3, 12},
                                                   {250, 1.5, 13},
                                                   {300, 1.5, 13}}));
    table.insert(QStringLiteral("2736x1824"), row({{100, 1.6, 17},
                                                   {125, 1.6, 17},
                                                   {150, 1.6, 16},
                                                   {175, 1.6, 16},
                                                   {200, 1.6, 15},
                                                   {225, 1.6, 15},
                                                   {250, 1.7, 14},
                                                   {300, 1.7, 14}}));
    table.insert(QStringLiteral("3840x2160"), row({{100, 5.0, 26},
                                                   {125, 2.2, 26},
                                                   {150, 2.2, 26},
                                                   {175, 2.2, 26},
                                                   {200, 2.2, 18},
                                                   {225, 2.2, 18},
                                                   {250, 2.2, 18},
                                                   {300, 1.8, 19},
                                                   {350, 2.3, 19}}));
    return table;
}

const QMap<QString, QMap<int, double>> &pageZoomTable()
{
    static const QMap<QString, QMap<int, double>> table{
        {QStringLiteral("1920x1080"), {{100, -0.1}, {125, -1.3}, {150, -2.4}, {175, -3.4}}},
        {QStringLiteral("2560x1440"), {{100, 1.0}, {125, 0.1}, {150, -1.3}, {175, -2.0}, {200, -2.4}}},
        {QStringLiteral("2560x1600"), {{125, 0.5}, {150, -0.5}, {175, -1.0}, {200, -1.9}}},
        {QStringLiteral("2736x1824"),
         {{125, 1.4}, {150, 0.1}, {175, -0.4}, {200, -1.1}, {225, -1.8}, {250, -2.6}}},
        {QStringLiteral("3840x2160"), {{100, 3.0}, {125, 2.0}, {150, 1.0}, {175, 0.0}, {200, -0.5}}},
    };
    return table;
}

int changeSceenCount = 0;

} // namespace

double WebMainWindow::findZoomValue(const QRect &screenRect, int percent)
{
    const int width = screenRect.width();
    const int height = screenRect.height();
    int refWidth = 3840;
    int refHeight = 2160;
    if (width <= 2048) {
        refWidth = 1920;
        refHeight = 1080;
        percent = qBound(100, percent, 175);
    } else if (width <= 2560) {
        refWidth = 2560;
        if (height <= 1440) {
            refHeight = 1440;
            percent = qBound(100, percent, 200);
        } else {
            refHeight = 1600;
            percent = qBound(125, percent, 200);
        }
    } else if (width <= 2736) {
        refWidth = 2736;
        refHeight = 1824;
        percent = qBound(125, percent, 250);
    } else if (width > 3840) {
        percent = qBound(100, percent, 200);
    }
    const QString key = QStringLiteral("%1x%2").arg(refWidth).arg(refHeight);
    const auto row = pageZoomTable().constFind(key);
    if (row == pageZoomTable().constEnd())
        return 1.0;
    return row->value(percent, 1.0);
}

double WebMainWindow::findZoomValue() const
{
    return findZoomValue(RunEnv::screenRect, RunEnv::scalePercent);
}

QString WebMainWindow::styleSheetFor(double ratio, int availableWidth)
{
    if (availableWidth > 3000)
        return QStringLiteral(":/customization_large.css");
    if (ratio > 1.5)
        return QStringLiteral(":/customization_zoom.css");
    return QStringLiteral(":/customization.css");
}

QString WebMainWindow::zoomLevelsText(const QVector<double> &levels)
{
    QStringList parts;
    for (double level : levels)
        parts << QString::number(level, 'g', 6);
    return parts.join(QLatin1Char(','));
}

std::optional<double> WebMainWindow::storedZoomLevel(const QString &stored, int index, int tabCount)
{
    const QStringList entries = stored.split(QLatin1Char(','));
    if (entries.size() > tabCount || index < 0 || index >= entries.size())
        return std::nullopt;
    bool ok = false;
    const double level = entries.at(index).toDouble(&ok);
    if (!ok || std::abs(level) < 1e-6)
        return std::nullopt;
    return level;
}

void WebMainWindow::InitSceenUiSize(QScreen *screen)
{
    if (!screen)
        return;
    const double ratio = screen->devicePixelRatio();
    if (std::abs(ratio - scaleFactor) >= 1e-6)
        zoom(ratio);
    scaleFactor = ratio;
    QScreen *own = m_screen ? m_screen : screen;
    const QSize available = own->availableSize();
    uiScaleFactor = available.width() > 3000 ? 2.0 : 1.0;
    const QString sheet = styleSheetFor(scaleFactor, available.width());
    QUIHelper::applyStyleSheetFile(sheet);
    QLOG_DEBUG() << "[页面加载] css path : " << sheet << uiScaleFactor;
    const int barHeight = barHeightFor(m_barWidgetHeight, uiScaleFactor, scaleFactor);
    ui->barWidget->setFixedHeight(barHeight);
    QLOG_DEBUG() << "InitSceenUiSize : "
                 << "m_screen.size=" << own->size() << "scaleFactor:" << scaleFactor
                 << " ,uiScaleFactor:" << uiScaleFactor << " ,m_barWidgetHeight:" << m_barWidgetHeight
                 << " ,ui->barWidget->setFixedHeight=" << barHeight;
    if (ZTabBar *tabBar = qobject_cast<ZTabBar *>(ui->webTabWidget->tabBar())) {
        tabBar->setUiScaleFactor(uiScaleFactor);
        tabBar->setScaleFactor(scaleFactor);
        QLOG_DEBUG() << "tabBar uiScaleFactor : " << uiScaleFactor << scaleFactor;
    }
    QLOG_DEBUG() << "[页面加载] setButtonIcons - " << uiScaleFactor << RunEnv::scalePercent;
    const int iconSize = int(42.0 / scaleFactor);
    qDebug() << "WebMainWindow::changeSceen(QScreen* screen): " << iconSize;
    if (topLeftPanel) {
        QWidget *logo = topLeftPanel->logo();
        DeviceContext *context = RunEnv::currentDevice;
        const ProductInfoPtr product = context ? context->productInfo() : nullptr;
        // From the base size: each screen change would otherwise scale the scaled logo again.
        topLeftPanel->setLogoScale(uiScaleFactor);
        if (product && !product->titleImage.isEmpty())
            topLeftPanel->fitLogo();
        else
            logo->setFixedSize(qRound(iconSize * uiScaleFactor), qRound(iconSize * uiScaleFactor));
    }
    QFile custom(QStringLiteral(":/customize.css"));
    if (custom.exists() && custom.open(QIODevice::ReadOnly)) {
        QByteArray bytes = custom.readAll();
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        const QString sheet = QString::fromUtf8(bytes);
        ui->webTabWidget->setStyleSheet(sheet);
        ui->webTabWidget->tabBar()->setStyleSheet(sheet);
    }
}

void WebMainWindow::changeSceen(QScreen *screen)
{
    if (!screen)
        return;
    ++changeSceenCount;
    InitSceenUiSize(screen);
    ScreenScaler *scaler = ScreenScaler::instance();
    scaler->updateScaleFactor();
    QLOG_DEBUG() << "[页面加载] changeSceen start. appScreen: " << (m_screen ? m_screen->size() : QSize())
                 << " , appScreenchangeSceenCount = " << changeSceenCount
                 << " updateScaleFactor=" << scaler->getScaleFactor();
    if (changeSceenCount == 1) {
        QLOG_DEBUG() << "the first time to saveOriginalSizes: widget ui->barWidget";
        scaler->saveOriginalSizes(ui->barWidget);
    }
    const ScreenScaler::Lookup entry = ScreenScaler::findUISizeFactorValue(resolutionTable);
    const int fontSize = int(entry.value.second);
    const float factor = float(scaler->getScaleFactor());
    scaler->scaleWidgetTree(ui->barWidget, factor, factor, fontSize, false,
                            QStringLiteral("WebWinTopRightPanel,lbLogo"));
    if (QWidget *corner = ui->barWidget->cornerWidget(Qt::TopRightCorner))
        scaler->scaleWidget(corner, -1.0);
}

void WebMainWindow::zoom(double pixelRatio)
{
    bool ok = false;
    double level = Configurations::get()->snapshot().defaultZoomFactor.toDouble(&ok);
    if (!ok)
        level = 0.0;
    if (pixelRatio > 1.5)
        level = -2.0;
    const int count = ui->webTabWidget->zTabBar()->count();
    for (int i = 0; i < count; ++i) {
        CefViewWidget *view = cefViewAt(i);
        if (!view)
            continue;
        view->setZoom(level, true);
        qDebug() << "setzoom3: " << level << " index: " << i << "cnt: " << count;
        QLOG_DEBUG() << "setzoom3: " << level << " index: " << i << "cnt: " << count;
    }
}

void WebMainWindow::saveZoomLevel()
{
    if (!RunEnv::currentDevice)
        return;
    QVector<double> levels;
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        if (CefViewWidget *view = cefViewAt(i))
            levels << view->zoomLevel();
    }
    if (!levels.isEmpty())
        Configurations::get()->setZoomLevel(zoomLevelsText(levels));
}

bool WebMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildPolished && qobject_cast<CefViewWidget *>(watched)) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::Wheel) {
        CefViewWidget *view = currentCefView();
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (view && watched == view->focusProxy() && view->isVisible() && view->isActiveWindow() &&
            (wheel->modifiers() & Qt::ControlModifier)) {
            QLOG_DEBUG() << "wheel + ctrl";
            const int delta = wheel->angleDelta().y();
            QLOG_DEBUG() << "delta:" << delta;
            QMetaObject::invokeMethod(view, delta > 0 ? "zoomin" : "zoomout", Qt::QueuedConnection);
            // The page's own zoom would add to the step.
            return true;
        }
    }
    return IMainWindow::eventFilter(watched, event);
}

void WebMainWindow::watchWheel(CefViewWidget *view)
{
    if (!view)
        return;
    // The render child comes and goes with the page's renderer; its arrival is seen on the view.
    view->installEventFilter(this);
    if (view->focusProxy())
        view->focusProxy()->installEventFilter(this);
}

bool WebMainWindow::mayNavigate(const QString &address)
{
    return PageAddressPolicy::mayNavigate(address);
}

bool WebMainWindow::mayOpenExternally(const QString &address)
{
    return PageAddressPolicy::mayOpenExternally(address);
}

bool WebMainWindow::openExternally(const QString &address)
{
    if (!mayOpenExternally(address)) {
        QLOG_WARN() << "system browser: address refused:" << HttpRedaction::url(address);
        return false;
    }
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

void WebMainWindow::initMainMenu()
{
    using namespace WebMainWindowNavigation;
    auto *menu = new QMenu(topRightPanel->tbnMenu());
    for (int i = 0; i < constructedEntries; ++i) {
        const MenuEntry &entry = menuEntries[i];
        auto *action = new QAction(uiText(entry.key, entry.text), this);
        action->setData(QLatin1String(entry.key));
        menu->addAction(action);
        connect(action, &QAction::triggered, this, &WebMainWindow::onOpenMenu);
    }
    // Also where no tray menu shows.
    menu->addSeparator();
    menu->addAction(quitMenuAction());
    topRightPanel->tbnMenu()->setMenu(menu);

    connect(topRightPanel->btnMin(), &QPushButton::clicked, this, &WebMainWindow::btnMenu_Min_clicked);
    connect(topRightPanel->btnExit(), &QPushButton::clicked, this, &WebMainWindow::btnMenu_Close_clicked);
    connect(topRightPanel->btnMax(), &QPushButton::clicked, this, &WebMainWindow::btnMenu_Max_clicked);
    connect(ui->barWidget->addModelButton(), &QPushButton::clicked, this,
            [this](bool) { btnMenu_Add_clicked(); });
    connect(topRightPanel->cbEnable(), &ImageSwitch::checkedChanged, this, &WebMainWindow::adToggled);
    connect(topRightPanel->btnRefresh(), &QPushButton::clicked, this, &WebMainWindow::refreshPage);
}

WebWindow *WebMainWindow::ensureMenuWindow(const QString &address)
{
    if (!menuWindow)
        menuWindow = new WebWindow(address, QString(), RunEnv::currentDevice, nullptr);
    return menuWindow;
}

void WebMainWindow::onOpenMenu()
{
    using namespace WebMainWindowNavigation;
    auto *action = qobject_cast<QAction *>(sender());
    const QString key = action ? action->data().toString() : QString();
    WebWindow *window =
        ensureMenuWindow(resolveTabUrl(RunEnv::currentDevice, route(QStringLiteral("settings"))));
    window->resetMaxIcon();
    for (const MenuEntry &entry : menuEntries) {
        if (key != QLatin1String(entry.key))
            continue;
        window->navigateToUrl(resolveTabUrl(RunEnv::currentDevice, route(QLatin1String(entry.route))));
        window->setTitle(uiText(entry.key, entry.text));
        showCentered(window);
        return;
    }
}

void WebMainWindow::onOpenSetting()
{
    using namespace WebMainWindowNavigation;
    const QString address = resolveTabUrl(RunEnv::currentDevice, route(QStringLiteral("settings")));
    WebWindow *window = ensureMenuWindow(address);
    window->navigateToUrl(address);
    window->setTitle(uiText("rjsz", "软件设置"));
    showCentered(window);
}

void WebMainWindow::onOpenPevroSetting()
{
    using namespace WebMainWindowNavigation;
    const QString address = resolveTabUrl(RunEnv::currentDevice, route(QStringLiteral("deviceSettings")));
    WebWindow *window = ensureMenuWindow(address);
    window->navigateToUrl(address);
    window->setTitle(uiText("i18n_menuBtn_tips", "设置"));
    showCentered(window);
}

void WebMainWindow::onOpenPrivacy()
{
    using namespace WebMainWindowNavigation;
    const QString address = resolveTabUrl(RunEnv::currentDevice, route(QStringLiteral("privacy")));
    qDebug() << address;
    QLOG_DEBUG() << "onOpenPrivacy " << HttpRedaction::url(address);
    auto *window = qobject_cast<WebWindow *>(privacyWindow.data());
    if (!window) {
        window = new WebWindow(address, QString(), RunEnv::currentDevice, nullptr);
        privacyWindow = window;
    }
    window->resetMaxIcon();
    window->navigateToUrl(address);
    window->setTitle(uiText("i18n_privacy", "隐私协议"));
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setTitlePanelVisible(false);
    window->setWindowModality(Qt::ApplicationModal);
    showCentered(window);
}

void WebMainWindow::onOpenEverything()
{
    using namespace WebMainWindowNavigation;
    const QString address = resolveTabUrl(RunEnv::currentDevice, route(QStringLiteral("superSearch")));
    if (searchWindow) {
        if (searchWindow->isHidden()) {
            searchWindow->deleteLater();
            searchWindow = nullptr;
        } else if (searchWindow->windowState() == Qt::WindowMinimized ||
                   searchWindow->windowState() == Qt::WindowMaximized) {
            searchWindow->setWindowState(Qt::WindowNoState);
        }
    }
    if (!searchWindow) {
        searchWindow = new WebWindow(address, QString(), RunEnv::currentDevice, nullptr);
        WebWindow *made = searchWindow;
        connect(searchWindow, &QObject::destroyed, this, [this, made] {
            if (searchWindow == made)
                searchWindow = nullptr;
        });
    }
    searchWindow->resetMaxIcon();
    searchWindow->navigateToUrl(address);
    searchWindow->setTitle(uiText("i18n_everything", "超级搜索"));
    searchWindow->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    searchWindow->setButtonsVisible(true, true, true);

    EverythingHelper *helper = EverythingHelper::instance();
    if (helper && helper->checkAndStartProcess(EverythingHelper::ServiceProcessName,
                                               QStringLiteral("plugins/Everything32/Everything.exe"))) {
        qDebug() << "onOpenEverything Process Everything.exe check and start completed.";
        QLOG_DEBUG() << "onOpenEverything  Process Everything.exe check and start completed.";
    } else {
        qDebug() << "onOpenEverything Failed to start the process Everything.exe.";
        QLOG_DEBUG() << "onOpenEverything Failed to start the process Everything.exe.";
    }
    showCentered(searchWindow);
}

void WebMainWindow::showGptDialog(WebWindow *dialog, QString url)
{
    QScreen *screen = AppHelper::getCurrentScreen();
    const QPoint centre = screen ? screen->availableGeometry().center() : QPoint();
    if (!dialog)
        return;
    dialog->navigateToUrl(url);
    if (dialog->isVisible()) {
        if (dialog->windowState() == Qt::WindowMinimized)
            dialog->setWindowState(Qt::WindowNoState);
        dialog->activateWindow();
    } else {
        QRect frame = dialog->geometry();
        frame.moveCenter(centre);
        dialog->move(frame.topLeft());
        dialog->show();
    }
    dialog->webjs_setFocus();
}

void WebMainWindow::showGptDialog(QPointer<QWidget> dialog, QString url)
{
    showGptDialog(qobject_cast<WebWindow *>(dialog.data()), url);
}

void WebMainWindow::showCentered(QWidget *window)
{
    if (!window)
        return;
    if (QScreen *screen = AppHelper::getCurrentScreen()) {
        const QRect available = screen->availableGeometry();
        window->resize(int(available.width() * 0.5), int(available.height() * 0.55));
        QRect frame = window->geometry();
        frame.moveCenter(available.center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
}

bool WebMainWindow::showToFront(QWidget *topShowWidget)
{
    QWidget *widget = topShowWidget ? topShowWidget : this;
    widget->setFocus(Qt::OtherFocusReason);
    const IDesktopWindows::WindowId id = widget->window()->winId();
    if (!IDesktopWindows::instance()->activateWindow(id)) {
        QLOG_DEBUG() << "Failed to set foreground window.";
        return false;
    }
    QLOG_DEBUG() << "succeed to set foreground window.";
    return true;
}

bool WebMainWindow::showWin()
{
    const bool maximised = isMaximized();
    showMinimized();
    maximised ? showMaximized() : showNormal();
    if (isHidden()) {
        show();
    } else {
        if (windowState() == Qt::WindowMinimized)
            setWindowState(Qt::WindowNoState);
        activateWindow();
    }
    activateWindow();
    raise();
    if (showToFront())
        return true;
    showMinimized();
    maximised ? showMaximized() : showNormal();
    raise();
    return showToFront();
}

void WebMainWindow::bringForward()
{
    if (isHidden())
        show();
    if (isVisible()) {
        if (windowState() == Qt::WindowMinimized)
            setWindowState(Qt::WindowNoState);
        activateWindow();
    }
}

void WebMainWindow::pageFind(QString urlPath)
{
    QLOG_DEBUG() << "pageFind urlPath: " << HttpRedaction::url(urlPath);
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        CefViewWidget *view = cefViewAt(i);
        if (view && view->url().toString().contains(urlPath, Qt::CaseInsensitive)) {
            changeToTheAiView(i, urlPath);
            return;
        }
    }
    changeToAiView(urlPath);
}

void WebMainWindow::pageNavigation(QString urlPath)
{
    const QString host = QUrl(urlPath, QUrl::TolerantMode).host(QUrl::FullyDecoded);
    QLOG_DEBUG() << "pageNavigation:"
                 << "urlPath:" << HttpRedaction::url(urlPath) << "  ,host:" << host;
    // Every address contains an empty host.
    if (host.isEmpty())
        return;
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        CefViewWidget *view = cefViewAt(i);
        // The same host, not one that merely holds it in its text ("data.com" for "a.com").
        if (view && view->url().host(QUrl::FullyDecoded).compare(host, Qt::CaseInsensitive) == 0) {
            changeToTheAiView(i, urlPath);
            return;
        }
    }
}

void WebMainWindow::switchAIPage(QString url)
{
    using namespace WebMainWindowNavigation;
    QLOG_DEBUG() << "switchAIPage:" << HttpRedaction::url(url);
    if (!RunEnv::currentDevice)
        return;
    const QString target = PageAddressPolicy::pageKey(QUrl(url));
    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    // The tab records of the pages shown (catalogue positions differ from tab positions once a
    // tab is hidden).
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        WebviewWidget *view = webviewAt(i);
        if (!view)
            continue;
        const QUrl tabUrl(resolveTabUrl(RunEnv::currentDevice, view->tab().url));
        // A tab without a host would be contained in every target.
        if (tabUrl.host().isEmpty())
            continue;
        const QString key = PageAddressPolicy::pageKey(tabUrl);
        if (key == target || target.contains(key, Qt::CaseInsensitive)) {
            ui->webTabWidget->setCurrentIndex(i);
            tabBar->setCurrentIndex(i);
            view->webjs_setFocus();
        }
    }
}

void WebMainWindow::tabCurrentChanged(int index)
{
    if (index >= 0 && index < ui->webTabWidget->count())
        ui->webTabWidget->setCurrentIndex(index);
    configureAiPage(ui->webTabWidget->currentWidget());
}

void WebMainWindow::configureAiPage(QWidget *page)
{
    auto *view = qobject_cast<WebviewWidget *>(page);
    if (!view || !view->tab().encryptParam.contains(QLatin1String("quilmo"), Qt::CaseInsensitive))
        return;
    DeviceContext *context = RunEnv::currentDevice;
    // As at the load end: only while the page stays on the tab's own host, and only that document.
    const QUrl shown = view->url();
    if (!PageScripting::onTabHost(shown, CefViewWidget::urlOf(resolveTabUrl(context, view->tab().url)))) {
        QLOG_DEBUG() << "AI page configuration not sent: the page left its tab's host";
        return;
    }
    const QString serial = context && context->device ? context->device->serialNumber.load() : QString();
    const int model = context && context->device ? context->device->model.load() : 0;
    view->aiConfigure(serial, QString::number(model), PageScripting::Sites::fromConfigurations().aiSiteDomain,
                      shown);
}

void WebMainWindow::tabClick(int index)
{
    DeviceContext *context = RunEnv::currentDevice;
    // The tab record of the page at the index: hidden catalogue tabs take no tab position.
    WebviewWidget *view = webviewAt(index);
    if (!context || !view)
        return;
    const DeviceTab tab = view->tab();
    QLOG_DEBUG() << "WebMainWindow::tabClick(" << index << "),  : " << static_cast<void *>(context);
    if (index != ui->webTabWidget->currentIndex()) {
        if (tab.encryptParam.contains(QLatin1String("Kormalen"), Qt::CaseInsensitive) &&
            firstPartnerTabOpen) {
            QLOG_DEBUG() << "首次打开 Kormalen，准备刷新页面";
            view->browserReload();
            QLOG_DEBUG() << "Kormalen 刷新完成：" << HttpRedaction::url(view->url().toString());
            firstPartnerTabOpen = false;
        }
        return;
    }
    if (tab.clickBackToHome) {
        const QString address = resolveTabUrl(context, tab.url);
        if (mayNavigate(address))
            view->navigateToUrl(address);
    }
}

void WebMainWindow::refreshPage()
{
    CefViewWidget *view = currentCefView();
    const int index = ui->webTabWidget->currentIndex();
    if (!view)
        return;
    const QString address = view->url().toString();
    QLOG_DEBUG() << "On Refesh Button : " << HttpRedaction::url(address);
    const QString errorPage = localPagesUrl() + QStringLiteral("/common/index.html#/error");
    if (address.compare(errorPage, Qt::CaseInsensitive) != 0) {
        view->browserReload();
        return;
    }
    const QString tabAddress =
        resolveTabUrl(RunEnv::currentDevice, ui->webTabWidget->zTabBar()->tabData(index).toString());
    QLOG_DEBUG() << "On Refresh Url : " << HttpRedaction::url(tabAddress);
    if (mayNavigate(tabAddress))
        view->navigateToUrl(tabAddress);
    else
        QLOG_WARN() << "refresh: tab address refused:" << HttpRedaction::url(tabAddress);
}

void WebMainWindow::reloadWebTab()
{
    if (menuWindow)
        menuWindow->hide();
    clearPendingTabs();
    ZTabBar *tabBar = ui->webTabWidget->zTabBar();
    for (int i = ui->webTabWidget->count() - 1; i >= 0; --i) {
        WebviewWidget *view = webviewAt(i);
        if (view)
            view->m_inUse = false;
        ui->webTabWidget->removeTab(i);
        tabBar->removeTab(i);
        tabBar->removeTabEntries(i);
        if (view) {
            disconnectView(view, RunEnv::currentDevice);
            if (RunEnv::deviceWebView == view)
                RunEnv::deviceWebView = nullptr;
            WebviewPool::instance()->release(view);
        }
    }
    if (RunEnv::currentDevice)
        addTabs(RunEnv::currentDevice);
    else
        addPlaceholderTab();
}

void WebMainWindow::onReloadDeviceConfig()
{
    if (DeviceContext *context = RunEnv::currentDevice) {
        const QString key = context->device ? context->device->key : QString();
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::listeners.remove(key);
            RunEnv::devices.remove(key);
            RunEnv::deviceTags.remove(key);
        }
        removeDevice(context);
    }
    IDeviceFactory::reloadAll();
    btnMenu_Scan_clicked(true);
}

void WebMainWindow::changeToAiView(QString url)
{
    DeviceContext *context = RunEnv::currentDevice;
    const ProductInfoPtr product = context ? context->productInfo() : nullptr;
    if (product) {
        for (const DeviceTab &tab : product->tabs) {
            QLOG_DEBUG() << "action:" << tab.action;
            if (tab.action == QLatin1String("1")) {
                openExternally(tab.url);
                return;
            }
        }
    }
    bringForward();
    if (!context)
        return;
    // The first page of an "ai" tab in tab order: hidden catalogue tabs have no page.
    int index = -1;
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        WebviewWidget *view = webviewAt(i);
        if (view && view->tab().tabId.compare(QLatin1String("ai"), Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    WebviewWidget *view = webviewAt(index);
    ui->webTabWidget->setCurrentIndex(index);
    ui->webTabWidget->zTabBar()->setCurrentIndex(index);
    view->webjs_setFocus();
    if (url.isEmpty())
        return;
    QLOG_DEBUG() << "changeToAiView navigateToUrl : " << HttpRedaction::url(url);
    if (mayNavigate(url))
        view->navigateToUrl(url);
    else
        QLOG_WARN() << "changeToAiView: address refused:" << HttpRedaction::url(url);
}

void WebMainWindow::changeToTheAiView(int index, QString url)
{
    if (index < 0 || index >= ui->webTabWidget->count())
        return;
    ui->webTabWidget->setCurrentIndex(index);
    ui->webTabWidget->zTabBar()->setCurrentIndex(index);
    if (!url.isEmpty()) {
        if (CefViewWidget *view = cefViewAt(index)) {
            if (mayNavigate(url))
                view->navigateToUrl(url);
            else
                QLOG_WARN() << "changeToTheAiView: address refused:" << HttpRedaction::url(url);
        }
    }
    QLOG_DEBUG() << "changeto: " << index << " url: " << HttpRedaction::url(url);
    bringForward();
}

void WebMainWindow::btnMenu_Add_clicked()
{
    DeviceContext *context = RunEnv::currentDevice;
    const ProductInfoPtr product = context ? context->productInfo() : nullptr;
    if (!product)
        return;
    const QString collection =
        product->aiCollection.isEmpty() ? QStringLiteral("navTab") : product->aiCollection;
    const QString address = resolveTabUrl(
        context, QStringLiteral("./%1/index.html#/%2").arg(QStringLiteral("common"), collection));
    if (!tabSettingWindow)
        tabSettingWindow = new WebWindow(address, QString(), context, nullptr);
    tabSettingWindow->navigateToUrl(address);
    tabSettingWindow->setTitle(
        LangHelper::getUIString(QStringLiteral("i18n_addtab_setting"), QStringLiteral("标签设置")));
    showCentered(tabSettingWindow);
}

void WebMainWindow::btnMenu_Max_clicked(bool)
{
    QScreen *screen = RunEnv::screen;
    if (!screen)
        return;
    const int divisor = uiScaleFactor > 1.0 ? 1 : qMax(1, int(scaleFactor));
    const int iconSize = int(uiScaleFactor * 18 / divisor);
    QChar glyph;
    if (m_isMaximized) {
        qDebug() << "Current Screen Geometry:" << screen->geometry();
        // The saved geometry is in desktop coordinates.
        setGeometry(m_normalGeometry);
        glyph = QChar(WebWinTopRightPanel::glyphMax);
    } else {
        m_normalGeometry = geometry();
        setGeometry(screen->availableGeometry());
        glyph = QChar(WebWinTopRightPanel::glyphRestore);
    }
    IconHelper::setIcon(topRightPanel->btnMax(), glyph, iconSize);
    m_isMaximized = !m_isMaximized;
}
