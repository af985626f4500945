#include "device/ContextContainer.h"

#include "config/BaseSetting.h"
#include "device/DeviceContext.h"

QVariant ContextContainer::settingValue(const QString &fieldName) const
{
    if (!m_context || !m_context->setting)
        return QVariant();
    return m_context->setting->read(fieldName);
}

IContextBinder::~IContextBinder()
{
    delete m_children;
}

void IContextBinder::setContext(DeviceContext *context)
{
    ContextContainer::setContext(context);
    if (!m_children)
        return;
    const QVector<IContextBinder *> children = *m_children; // a child may add binders meanwhile
    for (IContextBinder *child : children) {
        child->setContext(context);
        child->onContextChanged();
    }
}

void IContextBinder::addChild(IContextBinder *child)
{
    if (!m_children)
        m_children = new QVector<IContextBinder *>();
    m_children->append(child);
}
