#include "logic/businessLogic/workflow/search/SearchImp.h"

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

bool SearchImp::startHandle()
{
    QMutexLocker lock(&m_textMutex);
    m_text.clear();
    return true;
}

bool SearchImp::stopHandle()
{
    return true;
}

QSharedPointer<WorkData> SearchImp::messageHandle(QSharedPointer<WorkData> data)
{
    if (!data || !data->isType(NodeType_Asr) || !data->payload)
        return {};
    const auto *result = static_cast<const AsrResult *>(data->payload);
    QMutexLocker lock(&m_textMutex);
    m_text = result->content.isEmpty() ? result->text : result->content;
    return {};
}

QString SearchImp::text() const
{
    QMutexLocker lock(&m_textMutex);
    return m_text;
}
