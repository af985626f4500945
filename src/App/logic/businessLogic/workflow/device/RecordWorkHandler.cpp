#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"

#include "QsLog.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"

RecordCallbackAdapter::RecordCallbackAdapter(DeviceContext *context, QSharedPointer<WorkNode> node)
    : m_node(std::move(node))
{
    setContext(context);
}

void RecordCallbackAdapter::setRecordStatus(QSharedPointer<IRecordStatus> status)
{
    QMutexLocker lock(&m_statusMutex);
    m_status = std::move(status);
}

QSharedPointer<IRecordStatus> RecordCallbackAdapter::recordStatus() const
{
    QMutexLocker lock(&m_statusMutex);
    return m_status;
}

void RecordCallbackAdapter::onRecordData(const QByteArray &data)
{
    if (const QSharedPointer<IRecordStatus> status = recordStatus())
        status->recordingVolume(MediaHelper::pcmLevelDb(data.constData(), data.size()));
    auto record = QSharedPointer<WorkData>::create(context());
    record->nodeType = NodeType_Device;
    record->payload = const_cast<QByteArray *>(&data);
    AppHelper::writeRawDataFile(1, data);
    if (m_node)
        m_node->pushNext(record);
}

bool RecordWorkHandler::startHandle()
{
    QLOG_DEBUG() << "[Workflow] RecordAdapter::startHandle()";
    if (m_device)
        m_device->start();
    return true;
}

bool RecordWorkHandler::stopHandle()
{
    if (m_device)
        m_device->stop();
    return true;
}
