#include "logic/businessLogic/SpeakerFuncImpl.h"

#include "QsLog.h"
#include "logic/businessLogic/MeetingHelper.h"
#include "logic/businessLogic/workflow/WorkNode.h"

SpeakerFuncImpl::SpeakerFuncImpl(QSharedPointer<AsynWorkNode> deviceNode,
                                 QSharedPointer<AsynWorkNode> asrNode, QObject *parent)
    : QObject(parent), m_deviceNode(std::move(deviceNode)), m_asrNode(std::move(asrNode)),
      m_meetingHelper(new MeetingHelper)
{}

SpeakerFuncImpl::~SpeakerFuncImpl()
{
    delete m_meetingHelper;
}

void SpeakerFuncImpl::invokeFunction(KelvarinActionType messageType, KelvarinFunctionFlags flags, QString msg)
{
    QLOG_DEBUG() << "SpeakerFuncImpl::invokeFunction" << int(messageType) << int(flags) << msg;
    m_requests << msg;
}
