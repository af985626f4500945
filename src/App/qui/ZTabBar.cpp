#include "qui/ZTabBar.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "form/IMainWindow.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QUrl>

namespace {

template <typename T> void insertEntry(QVector<T> &list, int index, T value, T filler)
{
    if (index < 0)
        return;
    if (index < list.size()) {
        list.insert(index, value);
        return;
    }
    while (list.size() < index)
        list.append(filler);
    list.append(value);
}

} // namespace

ZTabBar::ZTabBar(QWidget *parent) : QTabBar(parent)
{
    // Files dropped on a tab are reported.
    setAcceptDrops(true);
    connect(this, &QTabBar::currentChanged, this, &ZTabBar::addTabButtons);
}

void ZTabBar::insertTabContext(int index, DeviceContext *context)
{
    insertEntry<DeviceContext *>(m_contexts, index, context, nullptr);
}

void ZTabBar::insertTabBarType(int index, int tabBarType)
{
    insertEntry<int>(m_types, index, tabBarType, 0);
}

void ZTabBar::removeTabContext(int index)
{
    if (index >= 0 && index < m_contexts.size())
        m_contexts.remove(index);
}

void ZTabBar::removeTabEntries(int index)
{
    if (index >= 0 && index < m_types.size())
        m_types.remove(index);
    removeTabContext(index);
}

int ZTabBar::tabBarType(int index) const
{
    return index >= 0 && index < m_types.size() ? m_types.at(index) : 0;
}

int ZTabBar::findTabByType(int startIndex, int tabBarType) const
{
    if (startIndex < 0 || startIndex >= m_types.size())
        return -1;
    if (m_types.at(startIndex) == tabBarType)
        return startIndex;
    return m_types.indexOf(tabBarType);
}

void ZTabBar::setScaleFactor(double factor)
{
    if (factor > 0)
        m_scaleFactor = factor;
}

void ZTabBar::setUiScaleFactor(double factor)
{
    if (factor > 0)
        m_uiScaleFactor = factor;
}

void ZTabBar::setTabSizeFactor(double factor)
{
    if (factor > 0)
        m_tabSizeFactor = factor;
}

void ZTabBar::addTabButtons(int index)
{
    DeviceContext *device = RunEnv::currentDevice;
    const ProductInfoPtr product = device ? device->productInfo() : ProductInfoPtr();
    if (!product || !product->enableTabButtons)
        return;
    QLOG_DEBUG() << "Bar:: addTabButtons check - index:" << index << ", curMovedTab:" << m_curMovedTab
                 << ", type :" << tabBarType(index);
    if (index == m_curMovedTab || index < 0)
        return;
    const int previous = m_curMovedTab;
    m_curMovedTab = index;
    if (previous >= 0 && previous < count()) {
        QLOG_ERROR() << previous;
        setTabButton(previous, QTabBar::RightSide, nullptr);
    }
    if (tabBarType(index) != 1) {
        if (!m_tabButtons) {
            m_tabButtons = new TabButtons(this);
            emit tabButtonsCreated(m_tabButtons);
        }
        QLOG_DEBUG() << "Bar:: addTabButtons  set " << index << m_curMovedTab << ", type"
                     << tabBarType(index);
        setTabButton(index, QTabBar::RightSide, m_tabButtons);
        m_tabButtons->show();
    }
}

void ZTabBar::hideTabButtons()
{
    if (m_curMovedTab < 0 || !m_tabButtons)
        return;
    if (m_curMovedTab < count())
        setTabButton(m_curMovedTab, QTabBar::RightSide, nullptr);
    m_tabButtons->hide();
    m_curMovedTab = -1;
}

QWidget *ZTabBar::mainWindow() const
{
    return qobject_cast<IMainWindow *>(window());
}

void ZTabBar::mousePressEvent(QMouseEvent *event)
{
    QWidget *main = mainWindow();
    if (main && event->button() == Qt::LeftButton) {
        QMouseEvent copy(event->type(), main->mapFromGlobal(event->globalPos()), event->windowPos(),
                         event->screenPos(), event->button(), event->buttons(), event->modifiers(),
                         event->source());
        QApplication::sendEvent(main, &copy);
    }
    QTabBar::mousePressEvent(event);
}

void ZTabBar::mouseMoveEvent(QMouseEvent *event)
{
    QWidget *main = mainWindow();
    if (!main) {
        QTabBar::mouseMoveEvent(event);
        return;
    }
    QMouseEvent copy(event->type(), main->mapFromGlobal(event->globalPos()), event->windowPos(),
                     event->screenPos(), event->button(), event->buttons(), event->modifiers(),
                     event->source());
    QApplication::sendEvent(main, &copy);
}

void ZTabBar::paintEvent(QPaintEvent *event)
{
    QTabBar::paintEvent(event);
    const int tabs = qMin(count(), m_contexts.size());
    if (tabs == 0)
        return;
    QPainter painter(this);
    for (int i = 0; i < tabs; ++i) {
        DeviceContext *context = m_contexts.at(i);
        if (!context || !context->logic || tabBarType(i) != 1)
            continue;
        QStyleOptionTab option;
        initStyleOption(&option, i);
        context->logic->drawDeviceTab(QStyle::CE_TabBarTab, &option, &painter, this);
    }
}

void ZTabBar::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZTabBar::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    const int index = tabAt(event->pos());
    for (const QUrl &url : event->mimeData()->urls()) {
        // Only local files are opened; other addresses have no path.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
            QLOG_DEBUG() << "ZTabBar: dropped address is no local file, skipped:" << url.scheme();
            continue;
        }
        emit openFileRequest(url.toLocalFile(), index);
    }
    event->acceptProposedAction();
}

QSize ZTabBar::tabSizeHint(int index) const
{
    const double f = m_tabSizeFactor;
    const double u = m_uiScaleFactor;
    const double s = m_scaleFactor;
    const bool deviceTab = index >= 0 && index < count() && tabBarType(index) == 1;
    QString text = tabText(index);
    if (deviceTab && text.isEmpty())
        text = LangHelper::getUIString(QStringLiteral("i18n_myDevice"), QStringLiteral("我的设备"));
    const int w = fontMetrics().horizontalAdvance(text);
    const int height = static_cast<int>(f * 60 * u / s);
    if (deviceTab)
        return QSize(static_cast<int>(f * 150 / s + w), height);
    // The strip's width counts only on the tab it is on.
    int buttons = 0;
    if (m_tabButtons && index == m_curMovedTab)
        buttons = m_tabButtons->sizeHint().width();
    return QSize(static_cast<int>(f * 80 * u / s + w + buttons), height);
}
