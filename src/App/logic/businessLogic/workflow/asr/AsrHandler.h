#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QSharedPointer>
#include <QWeakPointer>

class WorkNode;

// The stage of the ASR node: starts and stops the recogniser with the flow and feeds it the
// device audio pushed to the node.
class AsrHandler : public IWorkHandle
{
public:
    explicit AsrHandler(QSharedPointer<IAsrEngine> engine);
    ~AsrHandler() override;

    bool startHandle() override;
    bool stopHandle() override;
    // Device records go to the engine; anything else is dropped. Always empty.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;

    QSharedPointer<IAsrEngine> engine() const { return m_engine; }

private:
    QSharedPointer<IAsrEngine> m_engine;
};

// The recogniser's result callback (owned by the engine): each result goes to the nodes after
// the ASR node as an Asr record tagged with the source number given here. The node is held weakly:
// the node owns the handler, which owns the engine, which owns this adapter.
class AsrCallbackAdapter : public IAsrCallback
{
public:
    AsrCallbackAdapter(const QSharedPointer<WorkNode> &node, DeviceContext *context, quint64 source = 0);

    void onAsrResult(IAsrEngine *engine, const AsrResult &result) override;

    QSharedPointer<WorkNode> node() const { return m_node.toStrongRef(); }

private:
    QWeakPointer<WorkNode> m_node;
    const quint64 m_source;
};
