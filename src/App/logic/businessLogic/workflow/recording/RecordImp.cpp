#include "logic/businessLogic/workflow/recording/RecordImp.h"

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkData.h"

bool RecordImp::startHandle()
{
    return true;
}

bool RecordImp::stopHandle()
{
    return true;
}

QSharedPointer<WorkData> RecordImp::messageHandle(QSharedPointer<WorkData> data)
{
    if (!data || !data->isType(NodeType_Asr) || !data->payload)
        return {};
    const auto *result = static_cast<const AsrResult *>(data->payload);
    if (!result->text.isEmpty())
        emit text(result->text);
    return {};
}

void RecordImp::recordingVolume(int level)
{
    emit recordingVol(level);
}

void RecordImp::reportSaved(const QString &message, const QString &detail)
{
    if (finished)
        finished(message, detail);
}
