#pragma once

#include "logic/businessLogic/workflow/WorkData.h"

#include <QString>

#include <atomic>

// A node of a work-flow chain. State word: 3 created, 0 running, 1 stop pending (set by the
// dispatcher), 2 stopped.
class IWorkNode
{
public:
    enum State : int
    {
        Running = 0,
        StopPending = 1,
        Stopped = 2,
        Created = 3
    };

    explicit IWorkNode(const QString &name) : name(name) {}
    virtual ~IWorkNode() = default;
    IWorkNode(const IWorkNode &) = delete;
    IWorkNode &operator=(const IWorkNode &) = delete;

    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual QSharedPointer<WorkData> push(QSharedPointer<WorkData> data) = 0;

    int state() const { return m_state.load(); }
    // For the dispatcher's delayed stop (StopPending).
    void setState(int state) { m_state.store(state); }

    const QString name; // a label for logs

protected:
    std::atomic<int> m_state{Created};
};
