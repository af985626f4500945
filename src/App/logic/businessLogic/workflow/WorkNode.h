#pragma once

#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/businessLogic/workflow/IWorkNode.h"

#include <QMutex>
#include <QVector>

// A node with one stage and an ordered list of following nodes. start and stop run the stage,
// then every follower in the order added (depth-first); data moves on only through pushNext,
// synchronously on the calling thread.
//
// Following nodes may be re-linked on the GUI thread while a producer pushes: pushNext works on a
// copy of the list taken under a lock.
class WorkNode : public IWorkNode
{
public:
    // The handle must not be empty.
    WorkNode(const QString &name, QSharedPointer<IWorkHandle> handle);

    // Appends the node; an empty pointer is refused with an ERROR line and a statistics event.
    void addNext(QSharedPointer<IWorkNode> node);
    void clearNext();
    QVector<QSharedPointer<IWorkNode>> nextNodes() const;
    QSharedPointer<IWorkHandle> handle() const { return m_handle; }

    bool start() override;
    bool stop() override;
    // The stage's answer to the record; nothing is passed on.
    QSharedPointer<WorkData> push(QSharedPointer<WorkData> data) override;
    // Pushes the one record to every follower in order, dropping their answers. Always true.
    bool pushNext(QSharedPointer<WorkData> data);

private:
    const QSharedPointer<IWorkHandle> m_handle;
    mutable QMutex m_nextMutex;
    QVector<QSharedPointer<IWorkNode>> m_next;
};

// A node whose stage produces data of its own (the audio source, the recogniser). It behaves
// exactly like WorkNode; the class marks the role.
class AsynWorkNode : public WorkNode
{
public:
    using WorkNode::WorkNode;
};
