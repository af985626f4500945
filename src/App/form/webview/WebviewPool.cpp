#include "form/webview/WebviewPool.h"

#include "QsLog.h"
#include "form/PageAddressPolicy.h"
#include "form/dialog/WebviewWidget.h"
#include "orm/http/HttpRedaction.h"

#include <QMutexLocker>

namespace {

// The page a view shows, for reuse: "./" and "../" segments resolved as the browser does.
QString samePageKey(const QUrl &url)
{
    return PageAddressPolicy::pageKey(url.adjusted(QUrl::NormalizePathSegments));
}

} // namespace

WebviewPool *WebviewPool::instance()
{
    static WebviewPool pool;
    return &pool;
}

WebviewPool::WebviewPool()
{
    QLOG_DEBUG() << "WebviewPool created";
}

WebviewPool::~WebviewPool()
{
    clear();
    QLOG_DEBUG() << "WebviewPool destroyed";
}

WebviewWidget *WebviewPool::acquire(const QString &url, const CefSetting *setting, const DeviceTab &tab,
                                    QWidget *parent)
{
    if (!PageAddressPolicy::mayNavigate(url)) {
        QLOG_WARN() << "[页面加载] page view refused for the address:" << HttpRedaction::url(url);
        return nullptr;
    }
    const QString key = samePageKey(CefViewWidget::urlOf(url));
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_idleViews.size(); ++i) {
        WebviewWidget *view = m_idleViews.at(i);
        if (!view || samePageKey(view->url()) != key)
            continue;
        m_idleViews.remove(i);
        m_usedViews.append(view);
        view->m_inUse = true;
        view->setTab(tab);
        view->navigateToUrl(url);
        QLOG_DEBUG() << "Acquired WebviewWidget from pool";
        return view;
    }
    // Views deleted with their parent no longer count.
    m_usedViews.removeAll(QPointer<WebviewWidget>());
    if (m_usedViews.size() < m_maxSize) {
        auto *view = new WebviewWidget(url, setting, tab, parent);
        m_usedViews.append(view);
        QLOG_DEBUG() << "Created new WebviewWidget, total count:" << m_usedViews.size();
        return view;
    }
    QLOG_DEBUG() << "Failed to acquire WebviewWidget: pool is full";
    return nullptr;
}

void WebviewPool::release(WebviewWidget *view)
{
    if (!view)
        return;
    QMutexLocker lock(&m_mutex);
    const int index = m_usedViews.indexOf(view);
    if (index < 0)
        return;
    m_usedViews.remove(index);
    view->m_inUse = false;
    view->clearMark();
    m_idleViews.append(view);
    QLOG_DEBUG() << "Released WebviewWidget back to pool";
}

void WebviewPool::setMaxSize(int tabCount)
{
    m_maxSize = tabCount + baseMaxSize;
}

int WebviewPool::idleCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_idleViews.size() - m_idleViews.count(QPointer<WebviewWidget>());
}

int WebviewPool::usedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_usedViews.size() - m_usedViews.count(QPointer<WebviewWidget>());
}

void WebviewPool::clear()
{
    QVector<QPointer<WebviewWidget>> views;
    {
        QMutexLocker lock(&m_mutex);
        views = m_idleViews + m_usedViews;
        m_idleViews.clear();
        m_usedViews.clear();
    }
    for (const QPointer<WebviewWidget> &view : views)
        delete view.data();
}
