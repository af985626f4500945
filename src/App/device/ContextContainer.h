#pragma once

#include <QVariant>
#include <QVector>

class DeviceContext;
class QString;

// Holds the context of the device an object works for (not owned).
class ContextContainer
{
public:
    virtual ~ContextContainer() = default;

    virtual void setContext(DeviceContext *context) { m_context = context; }
    DeviceContext *context() const { return m_context; }
    // The named member of the context's settings; invalid without a context or settings.
    QVariant settingValue(const QString &fieldName) const;

private:
    DeviceContext *m_context = nullptr;
};

// A context holder that hands a new context on to its child binders.
class IContextBinder : public ContextContainer
{
public:
    IContextBinder() = default;
    ~IContextBinder() override;
    IContextBinder(const IContextBinder &) = delete;
    IContextBinder &operator=(const IContextBinder &) = delete;

    // Stores the context, then gives it to each child in the order they were added, each
    // followed by the child's onContextChanged. The binder's own refresh is its owner's call.
    void setContext(DeviceContext *context) override;
    // Reapplies what the object shows from its new context.
    virtual void onContextChanged() = 0;

    // No check for duplicates or null; the children are not owned.
    void addChild(IContextBinder *child);

private:
    QVector<IContextBinder *> *m_children = nullptr;
};
