#include "logic/businessLogic/workflow/asr/AsrHandler.h"

#include "logic/businessLogic/workflow/WorkNode.h"

AsrHandler::AsrHandler(QSharedPointer<IAsrEngine> engine) : m_engine(std::move(engine)) {}

AsrHandler::~AsrHandler() = default;

bool AsrHandler::startHandle()
{
    if (m_engine)
        m_engine->start();
    return true;
}

bool AsrHandler::stopHandle()
{
    if (m_engine)
        m_engine->stop();
    return true;
}

QSharedPointer<WorkData> AsrHandler::messageHandle(QSharedPointer<WorkData> data)
{
    if (!data || !data->isType(NodeType_Device) || !data->payload || !m_engine)
        return {};
    m_engine->writeAudio(*static_cast<const QByteArray *>(data->payload));
    return {};
}

AsrCallbackAdapter::AsrCallbackAdapter(const QSharedPointer<WorkNode> &node, DeviceContext *context,
                                       quint64 source)
    : m_node(node), m_source(source)
{
    setContext(context);
}

void AsrCallbackAdapter::onAsrResult(IAsrEngine *, const AsrResult &result)
{
    const QSharedPointer<WorkNode> node = m_node.toStrongRef();
    if (!node)
        return;
    auto record = QSharedPointer<WorkData>::create(context());
    record->nodeType = NodeType_Asr;
    record->source = m_source;
    record->payload = const_cast<AsrResult *>(&result);
    node->pushNext(record);
}
