#pragma once

#include "qui/control/IDataContainer.h"

// Groups bound editors and nested containers and hands its records down to them. The child
// lists own nothing; the widgets belong to their Qt parents. A child that is deleted leaves the
// lists, and a deleted container leaves its children's records.
class IZContainer : public IDataContainer
{
public:
    IZContainer() = default;
    ~IZContainer() override;

    void addData(DataCore *record, bool replace) override;
    // Stores the key, then passes it to the child containers and then the child widgets.
    void setValidation(const QString &key) override;
    // The child widgets, then the child containers.
    void refresh() override;

    // setDataList, then propagateData, both with replace.
    virtual void bindData(DataList records, bool replace);
    // Each child widget gets this list; each child container hands down its own.
    virtual void propagateData(bool replace);
    // Empties the child widgets' lists (owners delete their records), then nested containers'.
    virtual void clearChildData();

    // A null editor is ignored.
    void addChildWidget(IDataContainer *editor);
    void addChildContainer(IZContainer *container);
    QList<IDataContainer *> &childWidgets() { return m_childWidgets; }
    QList<IZContainer *> &childContainers() { return m_childContainers; }

    void forgetRecord(const DataCore *record) override;

private:
    friend class IDataContainer;

    void clearChildDataBelow(IZContainer *root);

    QList<IDataContainer *> m_childWidgets;
    QList<IZContainer *> m_childContainers;
};
