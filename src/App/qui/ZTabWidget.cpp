#include "qui/ZTabWidget.h"

#include "qui/ZTabBar.h"

ZTabWidget::ZTabWidget(QWidget *parent) : QTabWidget(parent), m_zTabBar(new ZTabBar(this))
{
    m_zTabBar->setObjectName(QStringLiteral("ZTabBar"));
    m_zTabBar->setMouseTracking(true);
    setTabShape(QTabWidget::Triangular);
}

void ZTabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    emit countChanged(count());
}

void ZTabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    emit countChanged(count());
}
