#pragma once

#include "device/DeviceEnums.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class AsynWorkNode;
class MeetingHelper;

// The meeting assistant of a device. It keeps the device node and the speech node it was made
// with. This form records the requests it receives; the meeting flows are added on top of it.
class SpeakerFuncImpl : public QObject
{
    Q_OBJECT
public:
    SpeakerFuncImpl(QSharedPointer<AsynWorkNode> deviceNode, QSharedPointer<AsynWorkNode> asrNode,
                    QObject *parent = nullptr);
    ~SpeakerFuncImpl() override;

    void invokeFunction(KelvarinActionType messageType, KelvarinFunctionFlags flags, QString msg);

    QSharedPointer<AsynWorkNode> deviceNode() const { return m_deviceNode; }
    QSharedPointer<AsynWorkNode> asrNode() const { return m_asrNode; }
    // "Start Chat" / "Stop Chat" in arrival order.
    QStringList requests() const { return m_requests; }
    // The meeting's state; owned.
    MeetingHelper *meetingHelper() const { return m_meetingHelper; }

private:
    QSharedPointer<AsynWorkNode> m_deviceNode;
    QSharedPointer<AsynWorkNode> m_asrNode;
    QStringList m_requests;
    MeetingHelper *m_meetingHelper = nullptr;
};
