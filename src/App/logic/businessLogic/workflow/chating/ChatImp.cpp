#include "logic/businessLogic/workflow/chating/ChatImp.h"

#include "QsLog.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QJsonDocument>

ChatImp::ChatImp(const QString &role) : m_role(role)
{
    qRegisterMetaType<ChatInfo>("ChatInfo");
    qRegisterMetaType<QVector<ChatInfo>>("QVector<ChatInfo>");
}

bool ChatImp::startHandle()
{
    QMutexLocker lock(&m_mutex);
    m_bRunning = true;
    m_strChatText.clear();
    m_chats.clear();
    return true;
}

bool ChatImp::stopHandle()
{
    QMutexLocker lock(&m_mutex);
    m_bRunning = false;
    return true;
}

qint64 ChatImp::now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

QSharedPointer<WorkData> ChatImp::messageHandle(QSharedPointer<WorkData> data)
{
    if (!data || !data->isType(NodeType_Asr) || !data->payload)
        return {};
    const AsrResult result = *static_cast<const AsrResult *>(data->payload);
    // What was said stays out of the log: only the kind of result and its length.
    QLOG_DEBUG() << "[Workflow][ChatImp::messageHandle] voice :"
                 << (result.isCorrectFinish ? "final" : "interim") << result.text.size() << "characters";
    emit text(AppHelper::removeLeadingPunctuation(result.text));

    if (result.isCorrectFinish && !result.finishText.isEmpty()) {
        ChatInfo info;
        {
            QMutexLocker lock(&m_mutex);
            m_strChatText += result.finishText;
            const qint64 current = now();
            if (current - m_lastFinalTime > TurnGapSeconds)
                m_turnStartTime = current;
            m_lastFinalTime = current;
            info = ChatInfo{m_role, m_turnStartTime, result.finishText, QString()};
            m_chats.append(info);
        }
        QLOG_DEBUG() << "timestampt : " << QDateTime::fromSecsSinceEpoch(info.time);
        const QJsonObject object = chatInfoToJson(info);
        const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        QLOG_DEBUG() << "infoContent:" << info.text.size() << "characters";
        emit finishText(json);
    }
    QMutexLocker lock(&m_mutex);
    if (!m_bRunning)
        QLOG_DEBUG() << "ChatImp::messageHandle meeting text:" << m_strChatText.size() << "characters";
    return {};
}

void ChatImp::recordingVolume(int level)
{
    emit recordingVol(level);
}

QVector<ChatInfo> ChatImp::chatList() const
{
    QMutexLocker lock(&m_mutex);
    return m_chats;
}

QJsonObject ChatImp::chatInfoToJson(const ChatInfo &info)
{
    QJsonObject object;
    object.insert(QStringLiteral("role"), info.role);
    object.insert(QStringLiteral("time"), info.time);
    object.insert(QStringLiteral("text"), info.text);
    object.insert(QStringLiteral("tran"), info.tran);
    return object;
}
