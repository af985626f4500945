#pragma once

#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QMutex>
#include <QSharedPointer>

class WorkNode;

// Receives the chunks of a device's audio source and pushes each, as a Device record, to the
// nodes after the device node. The level of each chunk goes to the installed status receiver.
// Runs on the source's thread; the receiver may be replaced on the GUI thread meanwhile.
class RecordCallbackAdapter : public IRecordCallback
{
public:
    RecordCallbackAdapter(DeviceContext *context, QSharedPointer<WorkNode> node);

    void setRecordStatus(QSharedPointer<IRecordStatus> status);
    QSharedPointer<IRecordStatus> recordStatus() const;
    QSharedPointer<WorkNode> node() const { return m_node; }

    void onRecordData(const QByteArray &data) override;

private:
    const QSharedPointer<WorkNode> m_node;
    mutable QMutex m_statusMutex;
    QSharedPointer<IRecordStatus> m_status;
};

// The stage of the device node: starts and stops the audio source.
class RecordWorkHandler : public IWorkHandle
{
public:
    explicit RecordWorkHandler(IRecordDevice *device) : m_device(device) {}

    bool startHandle() override;
    bool stopHandle() override;
    // The device node receives nothing.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData>) override { return {}; }

private:
    IRecordDevice *const m_device; // not owned
};
