#pragma once

#include "browser/CefQuery.h"
#include "device/ContextContainer.h"
#include "util/SimKeyFilter.h"

#include <QPointer>
#include <QProgressDialog>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QWebEngineView>

#include <functional>
#include <memory>

class BridgeChannel;
class Download;
class QMenu;
class QScreen;
class QWebChannel;
class QWebEngineDownloadItem;
class QWindow;

// The embedded browser widget behind every page, over QWebEngineView, its page prepared by
// BrowserContext::preparePage. It calls the page's global functions, recovers from load
// errors, decides what a page's request for a new window becomes, hands the browser's own
// download items to the DownloadManager, moves its window by the page's draggable regions
// and zooms in steps of 0.1 between -5.0 and 5.0 (level L is the factor 1.2^L).
//
// Bridge: the page carries a QWebChannel (webChannel()) with the view's BridgeChannel, which
// emits the view's cefQueryRequest / invokeMethod; the owner connects those to CefProxy
// (BridgeChannel::connectProxy). The answer comes back through responseQCefQuery, which the
// view re-emits as queryResponse on the GUI thread and the BridgeChannel hands to the page.
class CefViewWidget : public QWebEngineView, public ContextContainer
{
    Q_OBJECT
public:
    enum class WindowOpenDisposition
    {
        Unknown,
        NewForegroundTab,
        NewBackgroundTab,
        NewPopup,
        NewWindow
    };
    Q_ENUM(WindowOpenDisposition)

    // A failed load carries no error code in this engine: every one is reported with these.
    static constexpr int loadErrorCode = -2;
    static QString loadErrorText() { return QStringLiteral("ERR_FAILED"); }
    static constexpr int reloadDelayMs = 1000;
    static constexpr int errorPageDelayMs = 500;
    static constexpr int maxReloads = 3;
    static constexpr double minZoom = -5.0;
    static constexpr double maxZoom = 5.0;

    CefViewWidget(const QString &url, QWidget *parent = nullptr);
    ~CefViewWidget() override;

    void navigateToUrl(const QString &url);
    // The URL navigateToUrl loads for the address.
    static QUrl urlOf(const QString &address);
    void browserReload();
    // Opens the page's browser developer tools in a window of their own (the same one again
    // while it is open); nothing while /Debug/EnableDebugUI is empty. No debugging port is opened.
    void showDevTools();
    QWebEngineView *devToolsView() const { return m_devTools; }
    // The context menu for what was last right-clicked (the page's context menu data): cut, copy
    // and paste in the UI language for text fields, copy for a selection, "Inspect" in developer
    // mode; no navigation, saving or page source. Null when it would be empty.
    QMenu *createContextMenu();

    // Hands the script to the main frame; the script's own result is not collected.
    bool runJs(const QString &code);
    // As runJs, for values meant for the page judged: the script runs only while the main frame
    // shows a document of that page's origin (PageScript::forPage), else it is dropped with a log
    // line. For writes that follow a check of the page's address.
    bool runJsFor(const QUrl &judged, const QString &code);

    // Page calls: each runs one global function of the page.
    bool setBattery(int level);
    bool updateBattery(int level);
    bool setCharge(int charge, int full, int warning);
    bool setCurrentDpi(int index);
    bool setRptRate(int index);
    bool setLightingEffect(int status, int effectIndex);
    bool showFirmwareUpgrade(bool show);
    bool getWordSwitch(bool enable);
    bool updateCursor(int value);
    bool updateGameUi();
    bool updateSoundRecording();
    bool hiddenMenu();
    bool setSerialNum(const QString &serial);
    bool showMouseKeyStatus(const QString &text);
    // Into the judged document only (runJsFor).
    void onDeviceEvent(const QString &event, const QUrl &judged);
    // The argument is a JavaScript expression, inserted as it is; into the judged document only.
    void onVoiceCallback(const QString &argument, const QUrl &judged);
    void setLang(const QString &lang);

    // Clamps to -5.0 … 5.0, applies, and when save is set has the main window store the levels.
    void setZoom(double level, bool save);
    double zoomLevel() const { return m_zoomLevel; }

    // The answer of a query (any thread): delivered as queryResponse on the GUI thread, at once
    // when given there.
    Q_INVOKABLE void responseQCefQuery(const CefQuery &query);
    QWebChannel *webChannel() const { return m_channel; }
    BridgeChannel *bridgeChannel() const { return m_bridge; }

    Download *download() const { return m_download.get(); }
    QRegion draggableRegion() const { return m_draggableRegion; }
    QProgressDialog *progressDialog() const { return m_progressDialog; }

    // What a page's request for a new window becomes; the new view, or null.
    virtual CefViewWidget *onNewBrowser(qint64 sourceFrameId, const QString &url, const QString &name,
                                        WindowOpenDisposition targetDisposition, QRect &rect);
    // A script pop-up, asked before onNewBrowser; true blocks it.
    virtual bool onNewPopup(qint64 frameId, const QString &targetUrl, QString &targetFrameName,
                            WindowOpenDisposition targetDisposition, QRect &rect, QColor &backgroundColor,
                            bool &disableJavascriptAccess);

    // Set by the web view pool while the view is handed out.
    bool m_inUse = true;
    // Set by the main window at the first load end of a view in use.
    bool m_pageLoaded = false;

signals:
    void downloadStart(QString fileName, qint64 fileSize);
    void downloadUpdate(QString fileName, qint64 fileSize, qint64 currentSize);
    void downloadStop();
    void downloadError(QString error);

    // Bridge seam: a page's query and method call, and the answer of a query.
    void cefQueryRequest(int browserId, qint64 frameId, const CefQuery &query);
    void invokeMethod(int browserId, qint64 frameId, const QString &method, const QVariantList &arguments);
    void queryResponse(const CefQuery &query);

    void draggableRegionChanged(const QRegion &draggableRegion, const QRegion &nonDraggableRegion);
    void loadError(int browserId, qint64 frameId, bool isMainFrame, int errorCode, const QString &errorMsg,
                   const QString &failedUrl);

public slots:
    void zoomout();
    void zoomin();
    void onScreenChanged(QScreen *screen);
    void onNativeBrowserWindowCreated(QWindow *window);
    void onDraggableRegionChanged(const QRegion &draggableRegion, const QRegion &nonDraggableRegion);
    void onDownloadStart(const QString &fileName, qint64 fileSize);
    void onDownloadUpdate(const QString &fileName, qint64 fileSize, qint64 currentSize);
    void onDownloadStop();
    void onDownloadError(const QString &error);
    void onLoadError(int browserId, qint64 frameId, bool isMainFrame, int errorCode, const QString &errorMsg,
                     const QString &failedUrl);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

    // Browser download items of this view's page.
    virtual void onNewDownloadItem(QWebEngineDownloadItem *item, const QString &suggestedName);
    virtual void onUpdateDownloadItem(QWebEngineDownloadItem *item);

    // Seams of the outside world, replaced in tests.
    // Runs the task once after ms, bound to the view.
    virtual void schedule(int ms, std::function<void()> task);
    virtual void openExternal(const QUrl &url);
    // The save path for an office download; empty when the user cancelled.
    virtual QString askSavePath(const QString &url);
    // Moves the top-level window with the pointer; false when the system refused.
    virtual bool startWindowMove();

private:
    friend class CefViewPage;
    void applyZoom(double level);
    void saveZoom();
    // Invokes a slot of the main window by name, queued; nothing when it has none.
    void invokeMainWindow(const char *method, const QString &argument = QString(), bool withArgument = false);
    bool runPageCall(const QString &script, const QString &logLine);
    void watchRenderChild(QWidget *child);
    bool pressStartsMove(const QPoint &viewPos, Qt::MouseButtons buttons);
    void runErrorPageScript();
    void runScript(const QString &script);

    QPointer<QWindow> m_nativeWindow;
    QPointer<QWebEngineView> m_devTools;
    QRegion m_draggableRegion;
    QRegion m_nonDraggableRegion;
    std::shared_ptr<Download> m_download;
    QPointer<QProgressDialog> m_progressDialog;
    QTimer m_progressTimer;
    double m_zoomLevel = 0.0;
    QPointer<QWidget> m_mainWindow;
    SimKeyFilter m_keyFilter;
    int m_loadErrorCount = 0;
    QWebChannel *m_channel = nullptr;
    BridgeChannel *m_bridge = nullptr;
    QPointer<QWidget> m_renderChild;
    QUrl m_errorPageUrl;
    bool m_errorPageLoaded = false;
    // The error page's handleLoadError call, due once that page has loaded.
    QString m_errorPageScript;
};
