#pragma once

#include "logic/businessLogic/workflow/WorkData.h"

// The stage of a work-flow node: what the node does when it starts, stops and receives a record.
class IWorkHandle
{
public:
    virtual ~IWorkHandle() = default;
    virtual bool startHandle() = 0;
    virtual bool stopHandle() = 0;
    // Runs on the thread that produced the record; an empty pointer when there is nothing to return.
    virtual QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) = 0;
};
