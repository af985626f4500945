#pragma once

#include "device/ProductInfo.h"
#include "device/mouse/common/MouseKeys.h"
#include "form/IMainWindow.h"
#include "form/IWebPageHost.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>

#include <functional>
#include <optional>

class CefViewWidget;
class ExTabBar;
class QHBoxLayout;
class QJsonObject;
class QLabel;
class QPushButton;
class QStatusBar;
class QVBoxLayout;
class TabButtons;
class WebWinTopLeftPanel;
class WebWinTopRightPanel;
class WebWindow;
class WebviewWidget;
class ZTabWidget;
class WebMainWindow;

// Tabs whose page record has action "1" open their address in the system browser on a press
// and do not switch. Installed by the main window on the visible tab bar.
class TabFilter : public QObject
{
    Q_OBJECT
public:
    explicit TabFilter(WebMainWindow *window);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WebMainWindow *m_window;
};

// The widget tree of the main window.
struct WebMainWindowUi
{
    QWidget *centralwidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    ExTabBar *barWidget = nullptr;
    QHBoxLayout *webLayout = nullptr;
    ZTabWidget *webTabWidget = nullptr;

    void setupUi(QMainWindow *window);
};

// A tab queued by tab loading, not created yet.
struct PendingTab
{
    DeviceContext *context = nullptr; // not owned; checked to be still registered when the tab is made
    int index = 0;
    DeviceTab tab;
    int tabBarType = 0;
};

// The program's one main window: the top bar with one tab per page, each page a pooled web view,
// the upgrade prompt at the bottom, and the "SystemShortCut" keyboard listener that starts
// screenshot translation. Built with a null parent by the start-up; not shown here.
class WebMainWindow : public IMainWindow, public IWebPageHost
{
    Q_OBJECT
public:
    explicit WebMainWindow(QWidget *parent = nullptr);
    ~WebMainWindow() override;

    static constexpr int tabLoadIntervalMs = 100;
    static constexpr const char *shortcutListenerName = "SystemShortCut";

    // Deletes the pooled page views while the browser profile still exists (teardown; also run
    // by the destructor).
    static void releaseWebViews();

    // The loadable address of a tab address for the context (may be null).
    static QString resolveTabUrl(DeviceContext *context, QString urlPath);
    // The device's saved tab arrangement, or nothing.
    static QVector<DeviceTab> savedTabsOfDevice(DeviceContext *context);
    // The window's size on a screen with that available size, and its minimum at that ratio.
    static QSize initialSize(const QSize &available);
    static QSize minimumSizeFor(double devicePixelRatio);

    // The tab bar colour of a product's background colour text ("#" put in front unless it
    // begins with "#" or "qlineargradient"); empty for an empty text.
    static QString tabColour(const QString &backgroundColor);
    // A title colour: "#" + text, or "#F8811F" for an empty text.
    static QString titleColour(const QString &color);
    // The name a device is announced by: displayName, or name when displayName is empty or
    // occurs in "鼠标设置".
    static QString deviceName(const ProductInfo &product);

    // Builds the device's pages once its privacy consent is settled: at once for a product that
    // needs none or a model whose consent is stored as 1, the privacy page for a stored 0, else
    // after asking the server under the device's serial number.
    void checkPrivacyStatus(DeviceContext *context);
    // The consent state of a privacy-status reply body: its "datas" when "resp_code" is 0, each
    // read as a number or as a text; nothing for a body that is not a JSON object, another
    // code, or a member missing or unreadable.
    static std::optional<int> privacyStatusOf(const QString &body);
    // The area of an IP location text: 1 for mainland China (names China, not Hong Kong, Macao or
    // Taiwan), 2 otherwise, also for an empty text.
    static int areaOfAddress(const QString &address);
    // The area the area timer last acted on; -1 until its first tick.
    static int lastGetAreaVal;
    Q_INVOKABLE void initDeviceUi(DeviceContext *context);
    // The device last reported to addDevice (one waiting for consent, or the shown one), or null
    // once it has been removed.
    DeviceContext *deviceContext() const { return m_deviceContext; }
    // Points tab index at url: -1 for a bad index, 1 when only the tab was switched, 0 otherwise.
    int changeViewUrl(int index, QString url, QString tabTitle);
    // The rest of a device login, for a device still shown: recommended tabs, the server-side
    // user id, preloaded pages, the login statistics 4000 ms later and the device token in the
    // pages that may receive it.
    void deviceLoginDone(DeviceContext *context);
    // Whether the document at this address may receive the device token, judged by its origin
    // as the bridge judges pages, with the trusted page hosts of /Setting/TokenPageHosts
    // (";"-separated, https only).
    static bool mayReceiveToken(const QString &address);
    // Whether a page view may be pointed at the address: http and https with a host, the local
    // pages and the files below the page roots (the resolved local tab addresses).
    static bool mayNavigate(const QString &address);
    // Whether the system browser may be given the address: http and https with a host.
    static bool mayOpenExternally(const QString &address);
    // Opens an http or https address in the system browser; false for others or on failure.
    static bool openExternally(const QString &address);
    // Sizes a window to 50 % x 55 % of the current screen's available area, centres it there,
    // shows and raises it; nothing for null.
    static void showCentered(QWidget *window);
    // The per-tab configuration of AI pages ("quilmo" in the tab's encryptParam).
    static void configureAiPage(QWidget *page);
    // Set until the partner ("Kormalen") tab was reloaded once in this process.
    static bool firstPartnerTabOpen;
    // Set until the address watch has reloaded a partner login page once in this process.
    static bool loginPageReloadDue;
    // Developer mode: stores the level (1 full, others restricted), rebuilds and shows the menu.
    void onDebugMode(int type);
    // Rebuilds the debug menu of tbnDebug for the stored /Debug/EnableDebugUI.
    void initDebugMenu();
    // The entry's text in the UI language; a key not in devToolTexts is returned unchanged.
    static QString debugMenuText(const QString &key);
    // The debug menu's entries in menu order: key, Chinese text, English text.
    struct DevToolText
    {
        const char *key;
        const char *chinese;
        const char *english;
    };
    static const QVector<DevToolText> &devToolTexts();
    // Performs the entry of the action that sent the signal (its data is the entry's index).
    void onOpenDebugMenu();
    void startAudioFileTest();
    void audioFileTestTick();
    void restartAudioFileTest();
    QTimer *audioFileTestTimer() const { return testRepeatTimer; }
    bool audioFileTestRunning() const { return m_audioFileTest; }

    // The window's shared menu window, the super-search window and the tab-setting window.
    WebWindow *menuWebWindow() const { return menuWindow; }
    WebWindow *searchWebWindow() const { return searchWindow; }
    WebWindow *tabSettingWebWindow() const { return tabSettingWindow; }
    WebWinTopRightPanel *rightPanel() const { return topRightPanel; }
    WebWinTopLeftPanel *leftPanel() const { return topLeftPanel; }
    // Whether the address's host is one of the maker's web domains or below one
    // (/Setting/MakerWebDomains, ";"-separated host names).
    static bool onMakerWebDomain(const QString &address);
    // The product release re-check of a device's identification: a released product's cloud
    // configuration is fetched again for the next start.
    virtual void checkProductReleaseStatus(int vid, int pid, int model, QString uuid);
    // The web versions as dot-separated decimal numbers compared part by part (missing parts are
    // 0): -1, 0 or 1; nullopt when either is not such a text.
    static std::optional<int> compareWebVersions(const QString &a, const QString &b);
    // The record's JSON of a meeting callback in compact form; empty when the text is not JSON.
    static QString meetingCallbackArgument(const QString &text);
    // The page zoom level of a screen's available geometry and text scaling percent; 1.0 when
    // the table has no entry.
    static double findZoomValue(const QRect &screenRect, int percent);
    // The application style sheet for a device pixel ratio and available width.
    static QString styleSheetFor(double ratio, int availableWidth);
    // The top bar's height: (int)(height * uiScale / ratio).
    static int barHeightFor(int height, double uiScale, double ratio)
    {
        return int(height * uiScale / ratio);
    }
    // The tabs' zoom levels as stored: shortest form, joined by ",".
    static QString zoomLevelsText(const QVector<double> &levels);
    // The zoom levels to restore: entry index of the stored text when it is a level other than 0
    // and the list has no more entries than tabCount.
    static std::optional<double> storedZoomLevel(const QString &stored, int index, int tabCount);
    const QMap<QString, QMap<double, QPair<double, double>>> &resolutions() const { return resolutionTable; }
    double screenScaleFactor() const { return scaleFactor; }
    double uiScale() const { return uiScaleFactor; }
    // The language-file key of a tab name: without a final "_H5" when something precedes it.
    static QString tabNameKey(const QString &tabName);
    // The text of a key status (29 voice search, 30 the recognition language, 31 recognition
    // and translation language); empty for others.
    static QString mouseKeyStatusText(int val, DeviceContext *context);
    // Pushes the current device's battery (-1 without a hardware record) to the device page.
    void updateBatteryToWebDev();
    // Names the catalogue tabs and hands them with the saved list to tab loading.
    void addTabs(DeviceContext *context);
    // Adds the recommended tabs of a server answer the current device lacks, after the loaded
    // tabs, and saves them in its tab list. answerFor is the device the request was made for:
    // an answer for another device is dropped.
    void addRecommendTabs(const QJsonObject &answer, DeviceContext *answerFor = nullptr);
    // Stores the tab list in the device's settings as {"tabModel","tabArr"}.
    static void saveTabModel(DeviceContext *context, const QVector<DeviceTab> &tabs);
    // The voice-typing output mode allowed by a product's filter text.
    static int filteredOutputMode(const QString &filter, int mode);

    void loadTabs(DeviceContext *context, QVector<DeviceTab> tabs, QVector<DeviceTab> extraTabs);
    // Creates a tab with its pooled page at index; false when nothing was inserted (empty
    // address, or no page from the pool).
    bool addWebTab(DeviceContext *context, int index, DeviceTab tab, int tabBarType);
    void connectView(WebviewWidget *view, DeviceContext *context);
    void disconnectView(WebviewWidget *view, DeviceContext *context);
    // Drops the queued tabs (the device's pages are taken down); with a context, its tabs only.
    void clearPendingTabs();
    void clearPendingTabs(DeviceContext *context);
    const QList<PendingTab> &pendingTabs() const { return loadedTabs; }
    int fixedTabCount() const { return m_fixedTabCount; }

    ZTabWidget *webTabWidget() const;
    ExTabBar *barWidget() const;
    QStatusBar *upgradeStatusBar() const { return upgradeBar; }
    QTimer *batteryRefreshTimer() const { return batteryTimer; }
    QTimer *areaRefreshTimer() const { return areaTimer; }
    CefViewWidget *currentCefView() const;
    CefViewWidget *cefViewAt(int index) const;
    // The page of the device tab (the first tab of type 1), or null.
    CefViewWidget *deviceView() const;
    WebviewWidget *webviewAt(int index) const;
    WebviewWidget *findMeetingView() const;

    // The "SystemShortCut" listener: on a key down that matches the first device's snapshot
    // shortcut, starts screenshot translation on that device; true when it did.
    bool systemShortCut(int message, int virtualKey, Qt::KeyboardModifiers modifiers) override;

    int updateSoundRecording() override;

    // IWebPageHost
    QString currentViewMark() const override;
    bool focusCurrentView() override;
    bool sendCustomJsText(KeyAction *action) override;
    bool webjs_setString(const QString &text) override;
    void webjs_submit1() override;
    QRect lastAvailableGeometry() const override;
    QString deviceTabAddress() const override;

public slots:
    // Re-checks the area timer, the edition's languages and the device's recognition language,
    // and has the device page reload its language lists.
    void updateAreaLanguage();
    // Offers a newer web version; the first one is recorded without asking.
    void checkCustomVersion(QString webVersion);
    void closeCheckCustomVersionDlg(bool isOk);
    // Drives the meeting page: 0 start, 1 text, 2 stop, 3 a recorded meeting; text is the
    // record's JSON.
    void changeMeetingWebViewStatus(int status, QString text);
    void showMouseKeyStatus(int val, DeviceContext *context) override;
    void showFirmwareUpgrade(bool show);
    // Lays the window out for the screen: style sheet, bar height, tab bar factors, logo.
    void InitSceenUiSize(QScreen *screen);
    void changeSceen(QScreen *screen) override;
    // Gives every tab page the default zoom level (-2.0 above a ratio of 1.5).
    void zoom(double pixelRatio);
    // Stores the tabs' zoom levels while a device is connected.
    void saveZoomLevel();
    // The page zoom level for RunEnv::screenRect and RunEnv::scalePercent.
    double findZoomValue() const;
    // Follows a new UI language: tab texts, every page's setLang, menus and the device tab.
    void onLangChanged() override;
    void addDevice(DeviceContext *context) override;
    // Takes a device away and deletes its context. The pages, the current device, the area timer
    // and the game page go only with the shown device; another device leaves alone.
    void removeDevice(DeviceContext *context) override;
    void onStatusCodeChanged(DeviceContext *context, StatusCodeType codeType) override;
    void deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus) override;
    void addPlaceholderTab() override;
    void removePlaceholderTab() override;
    void onDeviceEvent(QString event) override;
    void loadNextTab();
    void getWordSwitch(bool enable);
    // Brings the window forward and shows the first "ai" tab; an address of an http(s) or local
    // page is loaded there. A catalogue tab with action "1" opens in the system browser instead.
    void changeToAiView(QString url = QString());
    void changeToTheAiView(int index, QString url);
    // The tab whose address contains the path, else changeToAiView.
    void pageFind(QString urlPath);
    // The tab whose address contains the path's host; nothing when none does or the path has no
    // host.
    void pageNavigation(QString urlPath);
    // Selects the tab whose address (scheme, host, path) the target equals or contains; tabs
    // without a host are skipped.
    void switchAIPage(QString url);
    void refreshPage();
    void reloadWebTab();
    void onReloadDeviceConfig();
    void onOpenSetting();
    void onOpenPevroSetting() override;
    void onOpenPrivacy();
    void onOpenEverything() override;
    void showGptDialog(WebWindow *dialog, QString url = QString()) override;
    // The pod mouse's call by name.
    void showGptDialog(QPointer<QWidget> dialog, QString url);
    bool showWin();
    bool showToFront(QWidget *topShowWidget = nullptr);
    void btnMenu_Add_clicked();
    void btnMenu_Max_clicked(bool checked = false) override;
    // Makes the first tab whose tab-bar text equals the name current, focuses its AI input and
    // brings the window up; nothing without a current device or a matching tab.
    void selectViewByTabName(QString tabName);
    // The device page's state display (the gaming mouse's pushes, a mouse's DPI step): each
    // runs the page function of its name on the device tab's page.
    void setCurrentDpi(int dpiIx, int dpiVal);
    void setRptRate(int index, int rate);
    void setBattery(int level);
    void setCharge(int charge, int full, int warning);
    void setLightingEffect(int status, int effectIndex);
    void updateGameUi();
    void showUpgradeBar();
    void onTimeout();
    void checkUserArea();
    void onOpenMenu();

protected:
    void showEvent(QShowEvent *event) override;
    // Ctrl + wheel on the current page's render child zooms that page by one step.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Runs a step of tab loading after a delay in milliseconds (a single-shot timer of the window).
    using TabScheduler = std::function<void(int, std::function<void()>)>;
    void setTabScheduler(TabScheduler scheduler) { m_tabScheduler = std::move(scheduler); }
    // Runs a delayed step of a device's pages (named "languages", "releaseCheck", "getword",
    // "loginStat") after a delay in milliseconds; by default a single-shot timer that needs no
    // window. Each step checks itself whether its device is still shown.
    using DelayedStepScheduler = std::function<void(const QString &name, int, std::function<void()>)>;
    void setDelayedStepScheduler(DelayedStepScheduler scheduler) { m_delayedSteps = std::move(scheduler); }
    QWidget *adWidget = nullptr;

private slots:
    void onLoadEnd(WebviewWidget *view, DeviceContext *context);
    void onAddressChanged(const QUrl &url);
    void upgradeClicked();
    void tabCurrentChanged(int index);
    void tabClick(int index);
    void adToggled(bool checked);

private:
    void buildUpgradeBar();
    void initMainMenu();
    // Brings the window forward (shown, not minimised, active).
    void bringForward();
    // The shared menu window, made on first use with the address.
    WebWindow *ensureMenuWindow(const QString &address);
    void addTestTabs();
    // The "dzdl" custom-proxy item of the main menu, added once.
    void addCustomProxyMenuItem();
    void goHome();
    // The tab navigation strip steers the page of the tab that carries it.
    void connectTabButtons(TabButtons *buttons);
    WebviewWidget *tabButtonsView() const;
    void onNetworkState(bool online);
    // A device known only by its generic identification: its own product is fetched from the
    // cloud when released, then the consent check runs.
    void addGenericDevice(DeviceContext *context);
    // Loads a fetched product folder into the context's factory and matches the context again.
    void loadCloudProduct(DeviceContext *context, const QString &folder);
    // The removal of a device whose pages are not shown (never recognised, or waiting for
    // consent): its registry entries and the waiting device go, then the context.
    void removeUnshownDevice(DeviceContext *context, const QString &key, bool recognised);
    // Ctrl + wheel over the page's render child reaches eventFilter.
    void watchWheel(CefViewWidget *view);

    WebMainWindowUi *ui;
    MouseKeys::ShortcutChord m_snapshotChord;
    double uiScaleFactor = 1.0;
    double scaleFactor = 1.0;
    int m_barWidgetHeight = 60;
    WebWinTopRightPanel *topRightPanel = nullptr;
    WebWinTopLeftPanel *topLeftPanel = nullptr;
    QMap<QString, QMap<double, QPair<double, double>>> resolutionTable;
    QTimer *batteryTimer = nullptr;
    QTimer *testRepeatTimer = nullptr;
    // The debug tools' state: audio-file test running and ready, next low-battery entry a warning.
    bool m_audioFileTest = false;
    bool m_audioFileReady = true;
    bool m_lowBatteryNext = true;
    // The tool windows the debug menu opened, deleted at teardown.
    QList<QPointer<QWidget>> m_debugWindows;
    void openDebugWindow(QWidget *window);
    void startProxyServerTest();
    QTimer *areaTimer = nullptr;
    QStatusBar *upgradeBar = nullptr;
    QString customWebVersion;
    int m_fixedTabCount = 0;
    QList<PendingTab> loadedTabs;
    TabScheduler m_tabScheduler;
    WebWindow *menuWindow = nullptr;
    WebWindow *searchWindow = nullptr;
    WebWindow *tabSettingWindow = nullptr;
    TabFilter *m_tabFilter = nullptr;
    DelayedStepScheduler m_delayedSteps;
};
