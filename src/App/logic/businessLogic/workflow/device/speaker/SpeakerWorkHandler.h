#pragma once

#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/businessLogic/workflow/IWorkNode.h"
#include "logic/businessLogic/workflow/device/speaker/ISpeakerDevice.h"

#include <QMutex>
#include <QSharedPointer>

class WorkNode;

// The stage of a meeting's computer-sound start node: starts and stops the speaker device. The
// node takes no input.
class SpeakerWorkHandler : public IWorkHandle
{
public:
    // The device is not owned.
    explicit SpeakerWorkHandler(ISpeakerDevice *device) : m_device(device) {}

    // True whatever the device does.
    bool startHandle() override;
    bool stopHandle() override;
    // Always an empty pointer.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;

private:
    ISpeakerDevice *const m_device;
};

// The speaker device's callback: reports each chunk's level, then pushes it as a
// NodeType_Device record to the start node's followers, on the delivering thread.
class SpeakerCallback : public ISpeakerCallback
{
public:
    // The start node (a WorkNode), kept alive by the callback.
    explicit SpeakerCallback(QSharedPointer<IWorkNode> node);

    // The output stage that shows the level (kept until replaced; empty: none).
    void setRecordStatus(QSharedPointer<IRecordStatus> status);
    QSharedPointer<IRecordStatus> recordStatus() const;
    QSharedPointer<IWorkNode> node() const { return m_node; }
    void onData(const QByteArray &data) override;

private:
    const QSharedPointer<IWorkNode> m_node;
    WorkNode *const m_workNode; // m_node as the node that pushes on; null for another kind
    mutable QMutex m_statusMutex;
    QSharedPointer<IRecordStatus> m_recordStatus;
};
