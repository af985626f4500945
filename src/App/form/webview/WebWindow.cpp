#include "form/webview/WebWindow.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "browser/CefSetting.h"
#include "browser/PageScript.h"
#include "browser/webengine/BridgeChannel.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/WebMainWindow.h"
#include "form/WebWindowMaker.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/panel/WindowTitlePanel.h"
#include "orm/http/HttpRedaction.h"
#include "util/IconHelper.h"
#include "util/LogStat.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <exception>

namespace WebWindowImpl {

QSet<WebWindow *> &liveWindows()
{
    static QSet<WebWindow *> windows;
    return windows;
}

bool containsIgnoringCase(const QString &mark, const char *word)
{
    return mark.contains(QLatin1String(word), Qt::CaseInsensitive);
}

} // namespace WebWindowImpl

WebWindow::WebWindow(QString url, const QString &mark, DeviceContext *context, QWidget *parent)
    : ResizeableWindow(parent)
{
    Q_UNUSED(url)
    WebWindowImpl::liveWindows().insert(this);
    setContext(context);

    setObjectName(QStringLiteral("WebWindow"));
    resize(773, 519);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("border-color: rgb(231, 231, 231);"));
    m_centralwidget = new QWidget(this);
    m_centralwidget->setObjectName(QStringLiteral("centralwidget"));
    m_centralwidget->setMouseTracking(true);
    m_horizontalLayout = new QHBoxLayout(m_centralwidget);
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setSpacing(0);
    m_horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setObjectName(QStringLiteral("mainLayout"));
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(2, 2, 2, 2);
    m_widget = new QWidget(m_centralwidget);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_widget->setMouseTracking(true);
    m_verticalLayout = new QVBoxLayout(m_widget);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(0);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addWidget(m_widget);
    m_horizontalLayout->addLayout(m_mainLayout);
    setCentralWidget(m_centralwidget);
    setWindowTitle(QCoreApplication::translate("WebWindow", "MainWindow"));

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);

    m_titlePanel = new WindowTitlePanel(this);
    setMenuWidget(m_titlePanel);
    connect(m_titlePanel->btnExit(), &QPushButton::clicked, this, &QWidget::hide);
    connect(m_titlePanel->btnRefresh(), &QPushButton::clicked, this, [this] {
        if (!m_url.isEmpty())
            navigateToUrl(m_url);
    });
    connect(m_titlePanel->btnMin(), &QPushButton::clicked, this, &WebWindow::title_Min_clicked);
    connect(m_titlePanel->btnMax(), &QPushButton::clicked, this, &WebWindow::title_Max_clicked);
    m_titlePanel->installEventFilter(this);
    m_titlePanel->setStyleSheet(QStringLiteral(
        "QPushButton#btnMin,QPushButton#btnMax,QPushButton#btnExit{padding:6px;width:32px;"
        "background:#F8F8F8;border:none;color:#999999;}"
        "QPushButton#btnMin:hover,QPushButton#btnMax:hover{padding:6px;color:#666666;font-size:18px;"
        "background:#d5d5d5;}"
        "QPushButton#btnExit:hover{padding:6px;background:#ff0000;color:#ffffff;font-size:18px;}"));

    CefSetting setting;
    setting.acceptLanguageList = QStringLiteral("zh-CN");
    m_view = new WebviewWidget(QString(), &setting, this);
    m_view->setContext(liveContext());
    m_verticalLayout->addWidget(m_view, 1);

    m_titlePanel->btnRefresh()->hide();
    if (!Configurations::get()->appConfig.enableDebugUI.isEmpty()) {
        m_titlePanel->btnRefresh()->show();
        m_devButton = new QPushButton;
        m_devButton->setObjectName(QStringLiteral("btnDevTools"));
        m_devButton->setStyleSheet(QStringLiteral("border-image:url(:/resource/image/status/refresh.png)"));
        m_devButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_devButton->setFixedSize(24, 28);
        connect(m_devButton, &QPushButton::clicked, this, &WebWindow::showDevTools);
        m_titlePanel->insertWidget(3, m_devButton);
    }

    m_mark = mark;

    m_langTimer = new QTimer(this);
    m_langTimer->setSingleShot(true);
    m_langTimer->setInterval(setLangDelayMs);
    connect(m_langTimer, &QTimer::timeout, this, [this] {
        if (m_view)
            m_view->setLang(Configurations::get()->appConfig.language);
    });

    connect(m_view, &QWebEngineView::loadFinished, this,
            [this](bool ok) { onLoadEnd(0, 0, true, ok ? 200 : 0); });
    BridgeChannel::connectProxy(m_view);
}

WebWindow::~WebWindow()
{
    WebWindowImpl::liveWindows().remove(this);
    if (m_view)
        BridgeChannel::disconnectProxy(m_view);
    delete m_titlePanel;
    delete m_view;
    m_view = nullptr;
}

void WebWindow::deleteAll()
{
    const QSet<WebWindow *> windows = WebWindowImpl::liveWindows();
    for (WebWindow *window : windows)
        delete window;
}

int WebWindow::liveCount()
{
    return WebWindowImpl::liveWindows().size();
}

WebWindow *WebWindow::fromSpare(void *spare)
{
    for (WebWindow *window : qAsConst(WebWindowImpl::liveWindows())) {
        if (static_cast<void *>(window) == spare ||
            static_cast<void *>(static_cast<QWidget *>(window)) == spare)
            return window;
    }
    return nullptr;
}

void WebWindow::installMaker()
{
    WebWindowMaker::install(
        [](const QString &address, const QString &mark, DeviceContext *context) -> QWidget * {
            auto *window = new WebWindow(address, mark, context);
            window->navigateToUrl(address);
            return window;
        },
        [](QWidget *window, const QString &address) {
            if (auto *web = qobject_cast<WebWindow *>(window))
                web->navigateToUrl(address);
        },
        [](QWidget *window, const QString &title) {
            if (auto *web = qobject_cast<WebWindow *>(window))
                web->setTitle(title);
        });
}

void WebWindow::setContext(DeviceContext *context)
{
    ContextContainer::setContext(context);
    m_alive = context ? context->aliveToken() : std::weak_ptr<int>();
    if (m_view)
        m_view->setContext(context);
}

DeviceContext *WebWindow::liveContext() const
{
    DeviceContext *held = context();
    if (!held || m_alive.expired())
        return nullptr;
    const QMap<QString, DeviceContext *> devices = RunEnv::devicesCopy();
    for (DeviceContext *device : devices) {
        if (device == held)
            return held;
    }
    return nullptr;
}

void WebWindow::navigateToUrl(QString url)
{
    if (url.isEmpty())
        return;
    if (!WebMainWindow::mayNavigate(url)) {
        QLOG_WARN() << "navigateToUrl: address refused:" << HttpRedaction::url(url);
        return;
    }
    QLOG_DEBUG() << "navigateToUrl" << HttpRedaction::url(url) << "will be loaded .";
    m_url = url;
    m_view->navigateToUrl(url);
}

void WebWindow::setTitle(QString title)
{
    setWindowTitle(title);
    m_titlePanel->setTitle(title);
}

void WebWindow::setTitlePanelVisible(bool visible)
{
    m_titlePanel->setVisible(visible);
}

void WebWindow::setButtonsVisible(bool minimise, bool maximise, bool close)
{
    m_titlePanel->btnMin()->setVisible(minimise);
    m_titlePanel->btnMax()->setVisible(maximise);
    m_titlePanel->btnExit()->setVisible(close);
}

void WebWindow::resetMaxIcon()
{
    IconHelper::setIcon(m_titlePanel->btnMax(), QChar(WebWinTopRightPanel::glyphMax), 18);
}

bool WebWindow::setStorage(const QString &key, const QString &value, const QUrl &judged)
{
    QLOG_DEBUG() << "setStorage:" << key;
    return m_view &&
           m_view->runJsFor(judged, QStringLiteral("\n        localStorage.setItem('%1', '%2')\n    ")
                                        .arg(PageScript::escape(key), PageScript::escape(value)));
}

bool WebWindow::setToken()
{
    DeviceContext *context = liveContext();
    if (!context || context->deviceToken.load().isEmpty()) {
        QLOG_ERROR() << "Failed to set cef token: token doesn't exists!";
        return false;
    }
    const QUrl page = m_view->url();
    if (!WebMainWindow::mayReceiveToken(page.toString())) {
        QLOG_DEBUG() << "setToken: page may not receive the device token";
        return false;
    }
    return setStorage(QLatin1String(WebviewWidget::tokenStorageKey), context->deviceToken.load(), page);
}

bool WebWindow::runJs(const QString &code)
{
    try {
        return m_view && m_view->runJs(code);
    } catch (const std::exception &e) {
        QLOG_ERROR() << "Crash in WebWindow::runJs." << e.what();
        LogStat::Helper(QsLogging::ErrorLevel).stream() << "Crash in WebWindow::runJs." << e.what();
        return false;
    }
}

bool WebWindow::appendCustomJsText(const QString &text)
{
    if (!WebWindowImpl::containsIgnoringCase(m_mark, "CustomJs"))
        return false;
    m_customTexts.append(text);
    return true;
}

bool WebWindow::sendCustomJsText()
{
    if (!WebWindowImpl::containsIgnoringCase(m_mark, "CustomJs"))
        return false;
    const QString text = m_customTexts.join(QString());
    m_customTexts.clear();
    const QUrl document = m_view ? m_view->ownHostDocument(m_url) : QUrl();
    if (document.isEmpty()) {
        QLOG_WARN() << "Custom page text dropped: the window's page left its own host;" << text.size()
                    << "characters";
        return false;
    }
    return m_view->runJsFor(document,
                            QStringLiteral("\n        SEBR.setMessage({message: '%1' , isSend: true});\n    ")
                                .arg(PageScript::escape(text)));
}

bool WebWindow::webjs_setFocus()
{
    m_view->setFocus(Qt::OtherFocusReason);
    return runJs(WebviewWidget::inputFocusingScript());
}

bool WebWindow::webjs_setString(const QString &text)
{
    if (!WebWindowImpl::containsIgnoringCase(m_mark, "WebJs"))
        return false;
    const QUrl document = m_view ? m_view->ownHostDocument(m_url) : QUrl();
    return !document.isEmpty() && m_view->runJsFor(document, WebviewWidget::inputFillingScript(text));
}

bool WebWindow::webjs_submit1()
{
    QLOG_DEBUG() << "webjs_submit1";
    if (!WebWindowImpl::containsIgnoringCase(m_mark, "WebJs"))
        return false;
    const QUrl document = m_view ? m_view->ownHostDocument(m_url) : QUrl();
    return !document.isEmpty() && m_view->runJsFor(document, WebviewWidget::sendButtonScript());
}

void WebWindow::onLoadEnd(int, qlonglong, bool, int)
{
    setToken();
    QLOG_DEBUG() << "WebWindow::onLoadEnd, setLang:" << Configurations::get()->appConfig.language << " :"
                 << m_view->url().toString();
    m_langTimer->start();
}

void WebWindow::title_Min_clicked()
{
    showMinimized();
}

void WebWindow::title_Max_clicked()
{
    if (isMaximized()) {
        showNormal();
        IconHelper::setIcon(m_titlePanel->btnMax(), QChar(WebWinTopRightPanel::glyphMax), 18);
    } else {
        showMaximized();
        IconHelper::setIcon(m_titlePanel->btnMax(), QChar(WebWinTopRightPanel::glyphRestore), 18);
    }
}

void WebWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}

bool WebWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_titlePanel && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        title_Max_clicked();
    return ResizeableWindow::eventFilter(watched, event);
}

void WebWindow::showDevTools()
{
    if (m_view)
        m_view->showDevTools();
}
