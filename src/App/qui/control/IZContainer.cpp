#include "qui/control/IZContainer.h"

IZContainer::~IZContainer()
{
    // While the child lists still exist, so the deleted records are taken out of them.
    clearData();
    for (IZContainer *parent : qAsConst(m_parents))
        parent->m_childContainers.removeAll(this);
    for (IDataContainer *widget : qAsConst(m_childWidgets))
        widget->m_parents.removeAll(this);
    for (IZContainer *container : qAsConst(m_childContainers))
        container->m_parents.removeAll(this);
}

void IZContainer::addData(DataCore *record, bool replace)
{
    IDataContainer::addData(record, replace);
    propagateData(replace);
}

void IZContainer::setValidation(const QString &key)
{
    IDataContainer::setValidation(key);
    const QList<IZContainer *> containers = m_childContainers;
    const QList<IDataContainer *> widgets = m_childWidgets;
    for (IZContainer *container : containers)
        container->setValidation(key);
    for (IDataContainer *widget : widgets)
        widget->setValidation(key);
}

void IZContainer::refresh()
{
    for (IDataContainer *widget : qAsConst(m_childWidgets))
        widget->refresh();
    for (IZContainer *container : qAsConst(m_childContainers))
        container->refresh();
}

void IZContainer::bindData(DataList records, bool replace)
{
    setDataList(records, replace);
    propagateData(replace);
}

void IZContainer::propagateData(bool replace)
{
    for (IDataContainer *widget : qAsConst(m_childWidgets))
        widget->setDataList(dataList(), replace);
    for (IZContainer *container : qAsConst(m_childContainers))
        container->propagateData(replace);
}

void IZContainer::clearChildData()
{
    clearChildDataBelow(this);
}

void IZContainer::clearChildDataBelow(IZContainer *root)
{
    for (IDataContainer *widget : qAsConst(m_childWidgets)) {
        const DataList records = widget->dataList();
        widget->dataList().clear();
        if (widget->ownsData())
            deleteRecords(records, root);
    }
    for (IZContainer *container : qAsConst(m_childContainers))
        container->clearChildDataBelow(root);
}

void IZContainer::addChildWidget(IDataContainer *editor)
{
    if (editor) {
        m_childWidgets.append(editor);
        editor->m_parents.append(this);
    }
}

void IZContainer::addChildContainer(IZContainer *container)
{
    if (container) {
        m_childContainers.append(container);
        container->m_parents.append(this);
    }
}

void IZContainer::forgetRecord(const DataCore *record)
{
    IDataContainer::forgetRecord(record);
    for (IDataContainer *widget : qAsConst(m_childWidgets))
        widget->forgetRecord(record);
    for (IZContainer *container : qAsConst(m_childContainers))
        container->forgetRecord(record);
}
