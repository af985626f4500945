#include "logic/businessLogic/workflow/search/SearchImp.h"

#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

SearchImp::~SearchImp()
{
    // The last owner may let go on an audio thread.
    if (m_bubble)
        m_bubble->deleteLater();
}

void SearchImp::setDialog(TypingTextWidget *bubble)
{
    if (m_bubble)
        m_bubble->deleteLater();
    m_bubble = bubble;
}

void SearchImp::recordingVolume(int level)
{
    lastLevel.store(level);
    if (TypingTextWidget *bubble = m_bubble.data())
        QMetaObject::invokeMethod(bubble, "setVolumeLevel", Qt::QueuedConnection, Q_ARG(int, level / 5));
}

bool SearchImp::startHandle()
{
    {
        QMutexLocker lock(&m_textMutex);
        m_text.clear();
    }
    if (m_bubble)
        m_bubble->start();
    return true;
}

bool SearchImp::stopHandle()
{
    if (m_bubble)
        m_bubble->stop();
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

TypingTextWidget *SearchImp::dialog() const
{
    return m_bubble.data();
}
