#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"
#include "util/SocketHelper.h"

#include <QMutexLocker>

namespace {
// Raw-audio dump of the decoded PCM.
constexpr int pcmDumpId = 1;
} // namespace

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

QSharedPointer<WorkData> RecordWorkHandler::messageHandle(QSharedPointer<WorkData>)
{
    return {};
}

RecordCallbackAdapter::RecordCallbackAdapter(QSharedPointer<IWorkNode> node)
    : m_node(std::move(node)), m_workNode(dynamic_cast<WorkNode *>(m_node.data()))
{
    if (!m_workNode)
        QLOG_ERROR() << "RecordCallbackAdapter: the device node cannot pass records on";
}

void RecordCallbackAdapter::setRecordStatus(QSharedPointer<IRecordStatus> status)
{
    QMutexLocker lock(&m_statusMutex);
    m_recordStatus = std::move(status);
}

void RecordCallbackAdapter::onRecordData(const QByteArray &data)
{
    QSharedPointer<IRecordStatus> status;
    {
        QMutexLocker lock(&m_statusMutex);
        status = m_recordStatus;
    }
    if (status) {
        status->recordingVolume(MediaHelper::pcmLevelDb(data.constData(), data.size()));
        status->recordingData(data);
    }

    auto record = QSharedPointer<WorkData>::create(context());
    record->nodeType = NodeType_Device;
    record->payload = const_cast<QByteArray *>(&data);

    if (Configurations::get()->snapshot().socketDataPort > 0)
        SocketHelper::instance()->sendVoiceData(data);
    AppHelper::writeRawDataFile(pcmDumpId, data);

    if (m_workNode)
        m_workNode->pushNext(record);
}

QSharedPointer<IRecordStatus> RecordCallbackAdapter::recordStatus() const
{
    QMutexLocker lock(&m_statusMutex);
    return m_recordStatus;
}
