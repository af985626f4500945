#include "form/webview/CefViewWidget.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "browser/BrowserConfig.h"
#include "browser/NewWindowRules.h"
#include "browser/PageScript.h"
#include "browser/webengine/BridgeChannel.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/PageAddressPolicy.h"
#include "form/webview/Download.h"
#include "form/webview/DownloadManager.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "orm/http/HttpRedaction.h"
#include "util/StatUtil.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineContextMenuData>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWindow>

#include <cmath>

namespace {

// Reports the rectangles of the elements marked "-webkit-app-region: drag" (and "no-drag")
// whenever they may have changed, as a console message the page class reads.
const char *const draggableRegionScript = R"JS(
(function () {
  if (window.__kelvarinDragRegions) return;
  window.__kelvarinDragRegions = true;
  var last = null;
  function regionOf(el) {
    var v = '';
    try { v = getComputedStyle(el).getPropertyValue('-webkit-app-region').trim(); } catch (e) {}
    if (v) return v;
    var s = el.getAttribute && el.getAttribute('style');
    if (s) {
      var m = /-webkit-app-region\s*:\s*(no-drag|drag)/.exec(s);
      if (m) return m[1];
    }
    return '';
  }
  function ruleRegions(map) {
    for (var i = 0; i < document.styleSheets.length; ++i) {
      var rules;
      try { rules = document.styleSheets[i].cssRules; } catch (e) { continue; }
      for (var j = 0; rules && j < rules.length; ++j) {
        var r = rules[j];
        if (!r.selectorText || !r.cssText) continue;
        var m = /-webkit-app-region\s*:\s*(no-drag|drag)/.exec(r.cssText);
        if (!m) continue;
        var els = document.querySelectorAll(r.selectorText);
        for (var k = 0; k < els.length; ++k) if (!map.has(els[k])) map.set(els[k], m[1]);
      }
    }
  }
  function report() {
    if (!document.body) return;
    var map = new Map();
    var all = document.body.getElementsByTagName('*');
    for (var i = 0; i < all.length; ++i) {
      var v = regionOf(all[i]);
      if (v === 'drag' || v === 'no-drag') map.set(all[i], v);
    }
    ruleRegions(map);
    var out = { drag: [], noDrag: [] };
    map.forEach(function (v, el) {
      var b = el.getBoundingClientRect();
      if (b.width <= 0 || b.height <= 0) return;
      (v === 'drag' ? out.drag : out.noDrag).push(
        [Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)]);
    });
    var text = JSON.stringify(out);
    if (text === last) return;
    last = text;
    console.log('%1' + text);
  }
  var pending = false;
  function later() {
    if (pending) return;
    pending = true;
    setTimeout(function () { pending = false; report(); }, 50);
  }
  window.addEventListener('load', later);
  window.addEventListener('resize', later);
  window.addEventListener('scroll', later, true);
  new MutationObserver(later).observe(document.documentElement,
    { attributes: true, childList: true, subtree: true });
  later();
})();
)JS";

} // namespace

// The page of a CefViewWidget: new-window requests and the draggable-region reports.
class CefViewPage : public QWebEnginePage
{
public:
    CefViewPage(QWebEngineProfile *profile, CefViewWidget *view) : QWebEnginePage(profile, view), m_view(view)
    {}

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override
    {
        if (message.startsWith(DraggableRegionReport::prefix())) {
            const auto regions =
                DraggableRegionReport::parse(message.mid(DraggableRegionReport::prefix().size()));
            if (regions)
                m_view->onDraggableRegionChanged(regions->drag, regions->noDrag);
            return;
        }
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

private:
    CefViewWidget *m_view;
};

namespace {

// The short-lived page a new-window request opens into: its first navigation names the
// address, which the view then decides about; the page itself never loads anything.
class NewWindowProbePage : public QWebEnginePage
{
public:
    NewWindowProbePage(QWebEngineProfile *profile, CefViewWidget *view,
                       CefViewWidget::WindowOpenDisposition disposition,
                       std::function<void(const QUrl &, CefViewWidget::WindowOpenDisposition)> decide)
        : QWebEnginePage(profile, view), m_disposition(disposition), m_decide(std::move(decide))
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!m_done && isMainFrame) {
            m_done = true;
            // Decided through the event loop: the decision may open a modal dialog.
            QTimer::singleShot(0, parent(), [decide = m_decide, url, d = m_disposition] { decide(url, d); });
            deleteLater();
        }
        return false;
    }

private:
    CefViewWidget::WindowOpenDisposition m_disposition;
    std::function<void(const QUrl &, CefViewWidget::WindowOpenDisposition)> m_decide;
    bool m_done = false;
};

CefViewWidget::WindowOpenDisposition dispositionOf(QWebEnginePage::WebWindowType type)
{
    switch (type) {
    case QWebEnginePage::WebBrowserWindow:
        return CefViewWidget::WindowOpenDisposition::NewWindow;
    case QWebEnginePage::WebBrowserTab:
        return CefViewWidget::WindowOpenDisposition::NewForegroundTab;
    case QWebEnginePage::WebBrowserBackgroundTab:
        return CefViewWidget::WindowOpenDisposition::NewBackgroundTab;
    case QWebEnginePage::WebDialog:
        return CefViewWidget::WindowOpenDisposition::NewPopup;
    }
    return CefViewWidget::WindowOpenDisposition::Unknown;
}

} // namespace

QWebEnginePage *CefViewPage::createWindow(WebWindowType type)
{
    QPointer<CefViewWidget> view(m_view);
    return new NewWindowProbePage(
        profile(), m_view, dispositionOf(type),
        [view](const QUrl &url, CefViewWidget::WindowOpenDisposition disposition) {
            if (!view)
                return;
            QRect rect;
            const QString address = url.toString();
            if (disposition == CefViewWidget::WindowOpenDisposition::NewPopup) {
                QString frameName;
                QColor background;
                bool noScriptAccess = false;
                if (view->onNewPopup(0, address, frameName, disposition, rect, background, noScriptAccess))
                    return;
            }
            view->onNewBrowser(0, address, QString(), disposition, rect);
        });
}

CefViewWidget::CefViewWidget(const QString &url, QWidget *parent)
    : QWebEngineView(parent), m_download(std::make_shared<Download>(nullptr, this)), m_mainWindow(parent)
{
    qRegisterMetaType<CefQuery>();
    BrowserContext *context = BrowserContext::instance();
    QWebEngineProfile *profile = context ? context->profile() : QWebEngineProfile::defaultProfile();
    auto *page = new CefViewPage(profile, this);
    if (context)
        context->preparePage(page);
    // Pages open windows by script; the view decides what each request becomes.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    m_channel = new QWebChannel(page);
    // The page's own scripts cannot reach the channel: it lives in the bridge's own world.
    page->setWebChannel(m_channel, BridgeChannel::worldId());
    const QString bridgeName = context && !context->config().bridgeObjectName.isEmpty()
                                   ? context->config().bridgeObjectName
                                   : QStringLiteral("CallBridge");
    m_bridge = new BridgeChannel(this, bridgeName);
    m_channel->registerObject(bridgeName, m_bridge);
    page->scripts().insert(m_bridge->script());
    page->scripts().insert(m_bridge->pageScript());

    QWebEngineScript script;
    script.setName(QStringLiteral("kelvarin-draggable-regions"));
    script.setSourceCode(QString::fromUtf8(draggableRegionScript).arg(DraggableRegionReport::prefix()));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
    setPage(page);

    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        watchRenderChild(focusProxy());
        if (ok && this->page()->url() == m_errorPageUrl) {
            m_errorPageLoaded = true;
            if (!m_errorPageScript.isEmpty())
                runErrorPageScript();
        }
        if (!ok)
            emit loadError(0, 0, true, loadErrorCode, loadErrorText(),
                           this->page()->requestedUrl().toString());
    });
    connect(this, &CefViewWidget::loadError, this, &CefViewWidget::onLoadError);
    connect(profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadItem *item) {
        if (item && item->page() == this->page())
            onNewDownloadItem(item, item->suggestedFileName());
    });
    connect(this, &CefViewWidget::downloadStart, this, &CefViewWidget::onDownloadStart);
    connect(this, &CefViewWidget::downloadUpdate, this, &CefViewWidget::onDownloadUpdate);
    connect(this, &CefViewWidget::downloadStop, this, &CefViewWidget::onDownloadStop);
    connect(this, &CefViewWidget::downloadError, this, &CefViewWidget::onDownloadError);

    m_progressTimer.setInterval(500);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_progressDialog) {
            m_progressDialog->activateWindow();
            m_progressDialog->raise();
        }
    });
    installEventFilter(&m_keyFilter);
    if (!url.isEmpty())
        navigateToUrl(url);
}

CefViewWidget::~CefViewWidget()
{
    delete m_devTools.data();
    m_download.reset();
    delete m_progressDialog.data();
}

void CefViewWidget::navigateToUrl(const QString &url)
{
    setUrl(urlOf(url));
}

QUrl CefViewWidget::urlOf(const QString &address)
{
    // Pages of the inner web server are addressed as "localhost:<port>/..." without a scheme.
    if (address.startsWith(QLatin1String("localhost:")))
        return QUrl(QStringLiteral("http://") + address);
    return QUrl(address);
}

void CefViewWidget::browserReload()
{
    reload();
}

void CefViewWidget::showDevTools()
{
    if (Configurations::get()->appConfig.enableDebugUI.isEmpty())
        return;
    if (!m_devTools) {
        m_devTools = new QWebEngineView;
        m_devTools->setAttribute(Qt::WA_DeleteOnClose);
        m_devTools->setWindowTitle(QStringLiteral("DevTools"));
        page()->setDevToolsPage(m_devTools->page());
    }
    m_devTools->show();
    m_devTools->raise();
}

QMenu *CefViewWidget::createContextMenu()
{
    if (!page())
        return nullptr;
    const QWebEngineContextMenuData &data = page()->contextMenuData();
    auto *menu = new QMenu(this);
    const auto add = [this, menu](const char *key, const QString &defaultText,
                                  QWebEnginePage::WebAction action) {
        QAction *entry = menu->addAction(LangHelper::getUIString(QLatin1String(key), defaultText));
        entry->setEnabled(page()->action(action)->isEnabled());
        connect(entry, &QAction::triggered, this, [this, action] {
            if (page())
                page()->triggerAction(action);
        });
    };
    if (data.isValid() && data.isContentEditable()) {
        add("i18n_cut", QStringLiteral("剪切"), QWebEnginePage::Cut);
        add("i18n_copy", QStringLiteral("复制"), QWebEnginePage::Copy);
        add("i18n_paste", QStringLiteral("粘贴"), QWebEnginePage::Paste);
        menu->addSeparator();
        add("i18n_selectAll", QStringLiteral("全选"), QWebEnginePage::SelectAll);
    } else if (data.isValid() && !data.selectedText().isEmpty()) {
        add("i18n_copy", QStringLiteral("复制"), QWebEnginePage::Copy);
    }
    if (!Configurations::get()->appConfig.enableDebugUI.isEmpty()) {
        if (!menu->isEmpty())
            menu->addSeparator();
        QAction *inspect = menu->addAction(QStringLiteral("Inspect"));
        connect(inspect, &QAction::triggered, this, &CefViewWidget::showDevTools);
    }
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void CefViewWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool CefViewWidget::runJs(const QString &code)
{
    try {
        if (!page())
            return false;
        runScript(code);
        return true;
    } catch (...) {
        QLOG_ERROR() << "Crash in WebWindow::runJs - script of" << code.size() << "characters";
        return false;
    }
}

bool CefViewWidget::runJsFor(const QUrl &judged, const QString &code)
{
    if (!page())
        return false;
    page()->runJavaScript(PageScript::forPage(judged, code), [judged](const QVariant &ran) {
        if (ran.isValid() && !ran.toBool())
            QLOG_WARN().noquote() << QStringLiteral(
                                         "Page script dropped - the page is no longer of origin %1")
                                         .arg(BridgeOriginPolicy::originText(judged));
    });
    return true;
}

namespace {
// Statistics events, with the device's serial number, reach the pages through runJs: only the
// pages the bridge serves get them, and only while they show the document judged.
const bool statPageAccessInstalled = [] {
    StatUtil::setPageAccess({[](CefViewWidget *view) -> QObject * { return view; },
                             [](CefViewWidget *view, const QString &script) {
                                 const QUrl page = view->page() ? view->page()->url() : QUrl();
                                 if (!CefProxy::instance()->originPolicy().allows(page)) {
                                     QLOG_WARN().noquote()
                                         << QStringLiteral("Stat event not sent - origin %1 is not allowed")
                                                .arg(BridgeOriginPolicy::originText(page));
                                     return;
                                 }
                                 view->runJsFor(page, script);
                             }});
    return true;
}();
} // namespace

bool CefViewWidget::runPageCall(const QString &script, const QString &logLine)
{
    QLOG_INFO() << logLine;
    return runJs(script);
}

namespace {
QString callLog(const QString &script)
{
    return QStringLiteral("CefViewWidget::executeJavascriptWithResult: ") + script;
}
} // namespace

bool CefViewWidget::setBattery(int level)
{
    const QString s = QStringLiteral("setBattery(%1);").arg(level);
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::updateBattery(int level)
{
    const QString s = QStringLiteral("updateBattery(%1);").arg(level);
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::setCharge(int charge, int, int)
{
    const QString s = QStringLiteral("setCharge(%1);").arg(charge);
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::setCurrentDpi(int index)
{
    const QString s = QStringLiteral("setCurrentDpi(%1);").arg(index);
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::setRptRate(int index)
{
    const QString s = QStringLiteral("setRptRate(%1);").arg(index);
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::setLightingEffect(int status, int effectIndex)
{
    const QString s = QStringLiteral("setLightingEffect(%1,%2);").arg(status).arg(effectIndex);
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::showFirmwareUpgrade(bool show)
{
    const QString s = QStringLiteral("showFirmwareUpgrade(%1);").arg(show ? 1 : 0);
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::getWordSwitch(bool enable)
{
    const QString s = QStringLiteral("getWordSwitch(%1);").arg(enable ? 1 : 0);
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::updateCursor(int value)
{
    const QString s = QStringLiteral("updateCursor(%1);").arg(value);
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::updateGameUi()
{
    const QString s = QStringLiteral("updateGameUi();");
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::updateSoundRecording()
{
    const QString s = QStringLiteral("updateSoundRecording();");
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::hiddenMenu()
{
    const QString titles = QStringLiteral("[\"语音设置\", \"录音记录\"]");
    const QString s = QStringLiteral("hiddenMenu('%1');").arg(PageScript::escape(titles));
    return runPageCall(s, callLog(s));
}

bool CefViewWidget::setSerialNum(const QString &serial)
{
    const QString s = QStringLiteral("setSerialNum('%1');").arg(PageScript::escape(serial));
    return runPageCall(s, QStringLiteral("CefViewWidget::setSerialNum:") + serial);
}

bool CefViewWidget::showMouseKeyStatus(const QString &text)
{
    const QString s = QStringLiteral("showMouseKeyStatus('%1');").arg(PageScript::escape(text));
    return runPageCall(s, QStringLiteral("CefViewWidget::showMouseKeyStatus : ") + text);
}

void CefViewWidget::onDeviceEvent(const QString &event, const QUrl &judged)
{
    runJsFor(judged, QStringLiteral("onDeviceEvent('%1');").arg(PageScript::escape(event)));
}

void CefViewWidget::onVoiceCallback(const QString &argument, const QUrl &judged)
{
    runJsFor(judged, QStringLiteral("onVoiceCallback(%1);").arg(argument));
}

void CefViewWidget::setLang(const QString &lang)
{
    QLOG_INFO() << "CefViewWidget::setLang:" << lang;
    runScript(QStringLiteral("setLang('") + PageScript::escape(lang) + QStringLiteral("');"));
}

void CefViewWidget::applyZoom(double level)
{
    m_zoomLevel = qBound(minZoom, level, maxZoom);
    setZoomFactor(std::pow(1.2, m_zoomLevel));
}

void CefViewWidget::saveZoom()
{
    invokeMainWindow("saveZoomLevel");
}

void CefViewWidget::setZoom(double level, bool save)
{
    applyZoom(level);
    if (save)
        saveZoom();
}

void CefViewWidget::zoomin()
{
    QLOG_DEBUG() << "zoom in. current:" << m_zoomLevel;
    if (m_zoomLevel >= maxZoom) {
        QLOG_DEBUG() << "max zoom, cannot zoom in anymore";
        return;
    }
    const double level = m_zoomLevel + 0.1;
    QLOG_DEBUG() << "save to setting zoom level=" << level;
    applyZoom(level);
    saveZoom();
}

void CefViewWidget::zoomout()
{
    QLOG_DEBUG() << "zoom out. current:" << m_zoomLevel;
    if (m_zoomLevel <= minZoom) {
        QLOG_DEBUG() << "min zoom, cannot zoom out anymore";
        return;
    }
    const double level = m_zoomLevel - 0.1;
    QLOG_DEBUG() << "save to setting zoom level=" << level;
    applyZoom(level);
    saveZoom();
}

void CefViewWidget::invokeMainWindow(const char *method, const QString &argument, bool withArgument)
{
    if (!m_mainWindow)
        return;
    const QByteArray signature = QByteArray(method) + (withArgument ? "(QString)" : "()");
    if (m_mainWindow->metaObject()->indexOfMethod(signature.constData()) < 0)
        return;
    if (withArgument)
        QMetaObject::invokeMethod(m_mainWindow, method, Qt::QueuedConnection, Q_ARG(QString, argument));
    else
        QMetaObject::invokeMethod(m_mainWindow, method, Qt::QueuedConnection);
}

void CefViewWidget::responseQCefQuery(const CefQuery &query)
{
    // An answer given on the GUI thread goes on at once: the bridge can then return it as the
    // reply of the call that asked.
    if (QThread::currentThread() == thread()) {
        emit queryResponse(query);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, query] { emit queryResponse(query); }, Qt::QueuedConnection);
}

void CefViewWidget::onScreenChanged(QScreen *) {}

void CefViewWidget::onNativeBrowserWindowCreated(QWindow *window)
{
    m_nativeWindow = window;
    if (window && this->window()->windowHandle())
        connect(this->window()->windowHandle(), &QWindow::screenChanged, this,
                &CefViewWidget::onScreenChanged, Qt::UniqueConnection);
}

void CefViewWidget::onDraggableRegionChanged(const QRegion &draggableRegion,
                                             const QRegion &nonDraggableRegion)
{
    const QRegion drag = draggableRegion - nonDraggableRegion;
    if (drag == m_draggableRegion && nonDraggableRegion == m_nonDraggableRegion)
        return;
    m_draggableRegion = drag;
    m_nonDraggableRegion = nonDraggableRegion;
    emit draggableRegionChanged(m_draggableRegion, m_nonDraggableRegion);
}

void CefViewWidget::onDownloadStart(const QString &, qint64)
{
    QLOG_DEBUG() << "CefViewWidget::onDownloadStart";
    if (m_progressDialog)
        m_progressDialog->deleteLater();
    m_progressDialog = new QProgressDialog(nullptr, Qt::WindowFlags());
    m_progressDialog->setMinimumDuration(0);
    m_progressDialog->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    m_progressDialog->setCancelButton(nullptr);
    m_progressDialog->setRange(0, 100);
    m_progressDialog->setWindowTitle(QStringLiteral("文件下载"));
    m_progressDialog->setLabelText(QStringLiteral("文件下载准备中，请稍后 ..."));
    m_progressDialog->setAutoClose(true);
    m_progressDialog->setAutoReset(true);
    m_progressDialog->setValue(0);
    m_progressTimer.start();
    m_progressDialog->show();
}

void CefViewWidget::onDownloadUpdate(const QString &, qint64 fileSize, qint64 currentSize)
{
    if (!m_progressDialog)
        return;
    m_progressDialog->setLabelText(QStringLiteral("正在下载文件，请稍后 ..."));
    if (fileSize <= 0) {
        // Unknown size: a busy indicator.
        m_progressDialog->setRange(0, 0);
        return;
    }
    const double percent = double(currentSize) * 100.0 / double(fileSize);
    QLOG_DEBUG() << "download percent:" << percent;
    m_progressDialog->setRange(0, 100);
    m_progressDialog->setValue(int(qBound(0.0, percent, 100.0)));
}

void CefViewWidget::onDownloadStop()
{
    m_progressTimer.stop();
    if (m_progressDialog)
        m_progressDialog->hide();
}

void CefViewWidget::onDownloadError(const QString &error)
{
    if (m_progressDialog)
        m_progressDialog->setLabelText(QStringLiteral("下载出错：") + error);
}

void CefViewWidget::onLoadError(int, qint64, bool, int errorCode, const QString &errorMsg,
                                const QString &failedUrl)
{
    QLOG_WARN() << "onLoadError:" << HttpRedaction::url(failedUrl) << ", error code:" << errorCode
                << ", error message:" << HttpRedaction::message(errorMsg);
    if (m_loadErrorCount >= maxReloads) {
        m_loadErrorCount = 0;
        m_errorPageUrl = QUrl(localPagesUrl() + QStringLiteral("/common/index.html#/error"));
        m_errorPageLoaded = false;
        navigateToUrl(m_errorPageUrl.toString());
        const QString script =
            QStringLiteral("handleLoadError(%1, '%2');").arg(errorCode).arg(PageScript::escape(errorMsg));
        m_errorPageScript.clear();
        schedule(errorPageDelayMs, [this, script] {
            m_errorPageScript = script;
            // A script sent before the error page has loaded would reach the page it replaces.
            if (m_errorPageLoaded)
                runErrorPageScript();
        });
        return;
    }
    QLOG_DEBUG() << "retry after 1 second ...";
    ++m_loadErrorCount;
    schedule(reloadDelayMs, [this] { browserReload(); });
}

void CefViewWidget::runErrorPageScript()
{
    QLOG_DEBUG() << "call handleLaodError";
    const QString script = m_errorPageScript;
    m_errorPageScript.clear();
    runScript(script);
}

void CefViewWidget::runScript(const QString &script)
{
    // Main frame; the script's own result is not collected.
    if (page())
        page()->runJavaScript(script, [](const QVariant &) {});
}

CefViewWidget *CefViewWidget::onNewBrowser(qint64, const QString &url, const QString &name,
                                           WindowOpenDisposition targetDisposition, QRect &rect)
{
    QLOG_DEBUG() << "onNewBrowser:" << HttpRedaction::url(url) << ", target disposition:"
                 << QMetaEnum::fromType<WindowOpenDisposition>().valueToKey(int(targetDisposition))
                 << ", rect:" << rect;
    const QVector<DeviceTab> *tabs = nullptr;
    ProductInfoPtr product;
    if (RunEnv::currentDevice) {
        product = RunEnv::currentDevice->productInfo();
        if (product)
            tabs = &product->tabs;
    }
    const NewWindowRules::Decision decision =
        NewWindowRules::decide(url, Configurations::get()->appConfig.downloadIgnore, tabs);
    switch (decision.action) {
    case NewWindowRules::Action::OpenExternal:
        QLOG_DEBUG() << "ignore download";
        openExternal(QUrl(url));
        return nullptr;
    case NewWindowRules::Action::Download: {
        QLOG_DEBUG() << "fileExtension:" << decision.extension;
        if (m_download->isBusy())
            return nullptr;
        const QString path = askSavePath(url);
        if (!path.isEmpty()) {
            m_download->setFileLocation(path, decision.extension);
            m_download->startDownload(url);
        }
        return nullptr;
    }
    case NewWindowRules::Action::DeviceTab:
        invokeMainWindow("switchAIPage", url, true);
        return nullptr;
    case NewWindowRules::Action::NewView:
        break;
    }
    // A view is made only for an address views may show; a local page or file only for a local
    // opener, so that no outside page opens look-alikes of the program's own pages.
    const auto isLocal = [](const QUrl &address) {
        return address.isLocalFile() ||
               address.scheme().compare(QUrl(localPagesUrl()).scheme(), Qt::CaseInsensitive) == 0;
    };
    const QUrl opener = page() ? page()->url() : QUrl();
    if (!PageAddressPolicy::mayNavigate(url) || (isLocal(QUrl(url)) && !isLocal(opener))) {
        QLOG_WARN() << "New window refused for" << HttpRedaction::url(url) << "opened by"
                    << HttpRedaction::url(opener.toString());
        return nullptr;
    }
    if (RunEnv::screen)
        rect = NewWindowRules::centredRect(RunEnv::screen->availableGeometry(), 0.7);
    auto *view = new CefViewWidget(url, nullptr);
    if (!name.isEmpty())
        view->setWindowTitle(name);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->resize(rect.size());
    view->show();
    return view;
}

bool CefViewWidget::onNewPopup(qint64, const QString &, QString &, WindowOpenDisposition, QRect &,
                               QColor &backgroundColor, bool &)
{
    QLOG_DEBUG() << "onNewPopup:"
                 << "targetUrl";
    backgroundColor = Qt::red;
    return false;
}

void CefViewWidget::onNewDownloadItem(QWebEngineDownloadItem *item, const QString &)
{
    connect(item, &QWebEngineDownloadItem::stateChanged, this, [this, item] { onUpdateDownloadItem(item); });
    connect(item, &QWebEngineDownloadItem::downloadProgress, this,
            [this, item] { onUpdateDownloadItem(item); });
    DownloadManager::instance().AddNewDownloadItem(item);
}

void CefViewWidget::onUpdateDownloadItem(QWebEngineDownloadItem *item)
{
    DownloadManager::instance().UpdateDownloadItem(item);
}

void CefViewWidget::schedule(int ms, std::function<void()> task)
{
    QTimer::singleShot(ms, this, std::move(task));
}

void CefViewWidget::openExternal(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QString CefViewWidget::askSavePath(const QString &url)
{
    return QFileDialog::getSaveFileName(this, tr("Save File"), url);
}

bool CefViewWidget::startWindowMove()
{
    QWindow *handle = window()->windowHandle();
    return handle && handle->startSystemMove();
}

bool CefViewWidget::pressStartsMove(const QPoint &viewPos, Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton) && m_draggableRegion.contains(viewPos);
}

void CefViewWidget::mousePressEvent(QMouseEvent *event)
{
    QLOG_DEBUG() << "mousePressEvent";
    QWebEngineView::mousePressEvent(event);
    if (pressStartsMove(event->pos(), event->buttons()))
        startWindowMove();
}

void CefViewWidget::resizeEvent(QResizeEvent *event)
{
    QWebEngineView::resizeEvent(event);
}

void CefViewWidget::watchRenderChild(QWidget *child)
{
    if (!child || child == m_renderChild)
        return;
    m_renderChild = child;
    child->installEventFilter(&m_keyFilter);
    child->installEventFilter(this);
    onNativeBrowserWindowCreated(child->windowHandle());
}

void CefViewWidget::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    if (event->type() == QEvent::ChildPolished && event->child()->isWidgetType())
        watchRenderChild(static_cast<QWidget *>(event->child()));
}

bool CefViewWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The page renders into a child widget, which receives the presses.
    if (watched == m_renderChild && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        const QPoint pos = m_renderChild->mapTo(this, press->pos());
        if (pressStartsMove(pos, press->buttons()))
            startWindowMove();
    }
    return QWebEngineView::eventFilter(watched, event);
}
