#pragma once

#include "browser/CefSetting.h"
#include "device/ProductInfo.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QVector>

class WebviewWidget;
class QWidget;

// The process-wide pool of tab page views. A released view keeps its browser and page and is
// handed out again for a later address of the same page (PageAddressPolicy::pageKey); an address
// PageAddressPolicy::mayNavigate refuses gets no view. Only views in use count
// toward the limit (10, or the tab count of the last tab loading + 10). The pool never shrinks.
// Views are acquired and released on the GUI thread.
class WebviewPool : public QObject
{
    Q_OBJECT
public:
    static constexpr int baseMaxSize = 10;

    static WebviewPool *instance();

    // A view showing url for tab, or null when the pool is full or the address is refused. A
    // reused view keeps its settings and parent.
    WebviewWidget *acquire(const QString &url, const CefSetting *setting, const DeviceTab &tab,
                           QWidget *parent);
    // Takes a view back; a view the pool did not hand out, or one already idle, changes nothing.
    void release(WebviewWidget *view);
    // The limit becomes tabCount + 10.
    void setMaxSize(int tabCount);
    int maxSize() const { return m_maxSize; }

    int idleCount() const;
    int usedCount() const;

    // Deletes every view the pool still knows (idle ones, and those in use not already gone with
    // their parent) and empties the lists. The main window's teardown calls it while the browser
    // profile still exists; the limit stays.
    void clear();

private:
    WebviewPool();
    ~WebviewPool() override;

    mutable QMutex m_mutex;
    QVector<QPointer<WebviewWidget>> m_idleViews;
    QVector<QPointer<WebviewWidget>> m_usedViews;
    int m_maxSize = baseMaxSize;
};
