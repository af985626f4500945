#include "logic/businessLogic/workflow/device/speaker/SpeakerWorkHandler.h"

#include "QsLog.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "util/MediaHelper.h"

#include <QMutexLocker>

bool SpeakerWorkHandler::startHandle()
{
    QLOG_DEBUG() << "[Workflow] SpeakerWorkHandler::startHandle()";
    if (m_device)
        m_device->start();
    return true;
}

bool SpeakerWorkHandler::stopHandle()
{
    if (m_device)
        m_device->stop();
    return true;
}

QSharedPointer<WorkData> SpeakerWorkHandler::messageHandle(QSharedPointer<WorkData>)
{
    return {};
}

SpeakerCallback::SpeakerCallback(QSharedPointer<IWorkNode> node)
    : m_node(std::move(node)), m_workNode(dynamic_cast<WorkNode *>(m_node.data()))
{
    if (!m_workNode)
        QLOG_ERROR() << "SpeakerCallback: the start node cannot pass records on";
}

void SpeakerCallback::setRecordStatus(QSharedPointer<IRecordStatus> status)
{
    QMutexLocker lock(&m_statusMutex);
    m_recordStatus = std::move(status);
}

QSharedPointer<IRecordStatus> SpeakerCallback::recordStatus() const
{
    QMutexLocker lock(&m_statusMutex);
    return m_recordStatus;
}

void SpeakerCallback::onData(const QByteArray &data)
{
    if (const QSharedPointer<IRecordStatus> status = recordStatus())
        status->recordingVolume(MediaHelper::pcmLevelDb(data.constData(), data.size()));
    auto record = QSharedPointer<WorkData>::create(context());
    record->nodeType = NodeType_Device;
    record->payload = const_cast<QByteArray *>(&data);
    if (m_workNode)
        m_workNode->pushNext(record);
}
