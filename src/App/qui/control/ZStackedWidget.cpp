#include "qui/control/ZStackedWidget.h"

ZStackedWidget::ZStackedWidget(QWidget *parent) : QStackedWidget(parent) {}

void ZStackedWidget::addPage(QWidget *page, IZContainer *container)
{
    if (page)
        addWidget(page);
    addChildContainer(container);
    m_currentPage = container;
    if (page)
        setCurrentWidget(page);
}

void ZStackedWidget::setCurrentPage(int index)
{
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    if (childContainers().isEmpty()) {
        setCurrentIndex(index);
        return;
    }
    m_currentPage = dynamic_cast<IZContainer *>(widget(index));
    if (m_currentPage)
        m_currentPage->clearChildData();
    setCurrentIndex(index);
}

void ZStackedWidget::addData(DataCore *record, bool replace)
{
    if (m_currentPage)
        m_currentPage->addData(record, replace);
}

void ZStackedWidget::refresh()
{
    if (m_currentPage)
        m_currentPage->refresh();
}

void ZStackedWidget::bindData(DataList records, bool replace)
{
    if (m_currentPage)
        m_currentPage->bindData(records, replace);
}

void ZStackedWidget::propagateData(bool)
{
    if (m_currentPage)
        m_currentPage->propagateData(true);
}
