#pragma once

#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/businessLogic/workflow/IWorkNode.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QMutex>
#include <QSharedPointer>

class WorkNode;

// The stage of the first node of a voice chain: starts and stops the function's audio source.
// The node takes no input.
class RecordWorkHandler : public IWorkHandle
{
public:
    // The source is not owned.
    explicit RecordWorkHandler(IRecordDevice *device) : m_device(device) {}

    // Start the source; true whatever the source does (it reports its own failures).
    bool startHandle() override;
    bool stopHandle() override;
    // Always an empty pointer.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;

private:
    IRecordDevice *const m_device;
};

// Receives the source's chunks, reports their level, mirrors them to the voice-data socket and
// the raw-audio dump, and pushes each one as a NodeType_Device record to the node's followers.
// onRecordData runs on the source's delivery thread.
class RecordCallbackAdapter : public IRecordCallback
{
public:
    // The node is the device node (a WorkNode); it is kept alive by the adapter.
    explicit RecordCallbackAdapter(QSharedPointer<IWorkNode> node);

    // The output stage that shows the recording level (kept until replaced; empty: none).
    void setRecordStatus(QSharedPointer<IRecordStatus> status);
    QSharedPointer<IRecordStatus> recordStatus() const;
    void onRecordData(const QByteArray &data) override;

private:
    const QSharedPointer<IWorkNode> m_node;
    WorkNode *const m_workNode; // m_node as the node that pushes on; null for another kind
    mutable QMutex m_statusMutex;
    QSharedPointer<IRecordStatus> m_recordStatus;
};
