#include "logic/businessLogic/workflow/recording/RecordImp.h"

#include "LangHelper.h"
#include "device/DeviceEnums.h"
#include "form/floating/TypingMicDialog.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkData.h"

RecordImp::RecordImp() : m_micDialog(new TypingMicDialog(KA_Typing, true))
{
    m_micDialog->hide();
}

RecordImp::~RecordImp()
{
    delete m_micDialog;
}

bool RecordImp::startHandle()
{
    m_micDialog->setMessage(
        LangHelper::getUIString(QStringLiteral("i18n_start_record"), QStringLiteral("开始录音")));
    m_micDialog->showDialog();
    return true;
}

bool RecordImp::stopHandle()
{
    m_micDialog->hideDialog();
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
    // Levels may come from the capture thread.
    QMetaObject::invokeMethod(m_micDialog, "setVolume", Qt::QueuedConnection, Q_ARG(int, level / 5));
    emit recordingVol(level);
}

void RecordImp::reportSaved(const QString &message, const QString &detail)
{
    if (finished)
        finished(message, detail);
}
