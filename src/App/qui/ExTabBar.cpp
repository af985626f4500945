#include "qui/ExTabBar.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "form/IMainWindow.h"
#include "util/IconHelper.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace {

bool isRightCorner(Qt::Corner corner)
{
    return corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
}

QSize sizeOf(const QWidget *widget)
{
    return widget ? widget->size() : QSize(0, 0);
}

} // namespace

ExTabBar::ExTabBar(QWidget *parent)
    : QWidget(parent), m_addModelButton(new QPushButton(this)), m_mainLayout(new QHBoxLayout(this)),
      m_tabColumnLayout(new QVBoxLayout), m_tabRowLayout(new QHBoxLayout)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setContentsMargins(0, 0, 0, 0);
    setMouseTracking(true);

    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_tabColumnLayout->setSpacing(0);
    m_tabColumnLayout->setContentsMargins(0, 0, 0, 0);
    m_tabRowLayout->setSpacing(0);
    m_tabRowLayout->setContentsMargins(0, 0, 40, 0);

    m_addModelButton->setObjectName(QStringLiteral("addModelButton"));
    IconHelper::setIcon(m_addModelButton, QChar(0xE93D), 36);
    m_addModelButton->installEventFilter(this);
    m_addModelButton->hide();
    retranslateAddModelButton();
    if (Configurations::get()->appConfig.language == QLatin1String("en"))
        m_addModelButton->setStyleSheet(
            QStringLiteral("\n            QToolTip {\n            font-family: 'Poppins';\n            }"));

    m_tabRowLayout->addWidget(m_addModelButton);
    m_tabRowLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_tabColumnLayout->addLayout(m_tabRowLayout);
    m_mainLayout->addLayout(m_tabColumnLayout, 1);
}

void ExTabBar::retranslateAddModelButton()
{
    m_addModelButton->setToolTip(LangHelper::getUIString(QStringLiteral("i18n_add_your_ai_model"),
                                                         QStringLiteral("添加您的AI大模型")));
}

QWidget *ExTabBar::cornerWidget(Qt::Corner corner) const
{
    return isRightCorner(corner) ? m_rightCornerWidget : m_leftCornerWidget;
}

void ExTabBar::adopt(QWidget *widget)
{
    if (widget && widget->parent() != this)
        widget->setParent(this);
}

void ExTabBar::setCornerWidget(QWidget *widget, Qt::Corner corner)
{
    adopt(widget);
    QWidget *&slot = isRightCorner(corner) ? m_rightCornerWidget : m_leftCornerWidget;
    if (slot) {
        m_mainLayout->removeWidget(slot);
        slot->hide();
    }
    slot = widget;
    if (widget) {
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        if (isRightCorner(corner))
            m_mainLayout->addWidget(widget);
        else
            m_mainLayout->insertWidget(0, widget);
        widget->show();
    }
    handleUpdate();
}

void ExTabBar::setTopWidget(QWidget *widget)
{
    adopt(widget);
    if (m_topWidget) {
        m_tabColumnLayout->removeWidget(m_topWidget);
        m_topWidget->hide();
    }
    m_topWidget = widget;
    if (widget) {
        m_tabColumnLayout->insertWidget(0, widget);
        widget->show();
    }
    handleUpdate();
}

void ExTabBar::setTabBar(QTabBar *tabBar)
{
    if (m_tabBar) {
        m_tabRowLayout->removeWidget(m_tabBar);
        disconnect(m_tabBar, nullptr, this, nullptr);
        m_tabBar->hide();
    }
    adopt(tabBar);
    m_tabBar = tabBar;
    if (tabBar) {
        m_tabRowLayout->insertWidget(0, tabBar);
        connect(tabBar, &QTabBar::currentChanged, this, &ExTabBar::tabBarCurrentChanged);
        connect(tabBar, &QTabBar::tabBarClicked, this, &ExTabBar::exTabBarClicked);
        tabBar->show();
    }
    handleUpdate();
}

void ExTabBar::setAddModelButtonVisible(bool visible)
{
    m_addModelButton->setVisible(visible);
}

void ExTabBar::handleUpdate()
{
    QLOG_TRACE() << "TabBarWrapper::setUpLayout";
    update();
    QLOG_TRACE() << "layout size:" << m_mainLayout->sizeHint();
    QLOG_TRACE() << "ExTabBar size:" << sizeHint();
    QLOG_TRACE() << "margin:" << m_mainLayout->contentsMargins();
    QLOG_TRACE() << "spacing:" << m_mainLayout->spacing();
    if (m_leftCornerWidget)
        QLOG_TRACE() << "left corner widget size:" << m_leftCornerWidget->size();
}

void ExTabBar::onWebButtonClicked()
{
    const QString address = Configurations::get()->value(QStringLiteral("/Setting/MakerWebSite")).toString();
    const QUrl url(address);
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        QLOG_WARN() << "ExTabBar: no web site address to open";
        return;
    }
    QDesktopServices::openUrl(url);
}

void ExTabBar::tabBarCurrentChanged(int index)
{
    emit currentChanged(index);
}

QSize ExTabBar::sizeHint() const
{
    const QSize left = sizeOf(m_leftCornerWidget);
    const QSize right = sizeOf(m_rightCornerWidget);
    const QSize top = sizeOf(m_topWidget);
    const QSize tabs = sizeOf(m_tabBar);
    const int width = left.width() + right.width() + qMax(top.width(), tabs.width());
    const int height = qMax(qMax(left.height(), right.height()), top.height() + tabs.height());
    return QSize(width, height);
}

bool ExTabBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_addModelButton && event->type() == QEvent::Enter)
        QToolTip::showText(QCursor::pos(), m_addModelButton->toolTip(), this);
    return QWidget::eventFilter(watched, event);
}

IMainWindow *ExTabBar::mainWindow() const
{
    return qobject_cast<IMainWindow *>(window());
}

void ExTabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    IMainWindow *main = mainWindow();
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (main)
        main->btnMenu_Max_clicked(true);
}

void ExTabBar::mouseMoveEvent(QMouseEvent *event)
{
    IMainWindow *main = mainWindow();
    if (!main)
        return;
    QMouseEvent copy(event->type(), main->mapFromGlobal(event->globalPos()), event->windowPos(),
                     event->screenPos(), event->button(), event->buttons(), event->modifiers(),
                     event->source());
    QApplication::sendEvent(main, &copy);
}
