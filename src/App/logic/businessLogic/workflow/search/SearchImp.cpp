#include "logic/businessLogic/workflow/search/SearchImp.h"

#include "QsLog.h"
#include "device/DeviceEnums.h"
#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "orm/data/LocalVoLists.h"
#include "util/AppHelper.h"

#include "LangHelper.h"
#include "orm/http/HttpRedaction.h"

#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

namespace SearchImpPrivate {

QVector<KeywordVO> keywordList(const DataHandler<KeywordVO> &handler)
{
    QMutexLocker lock(&handler.mutex());
    return handler.list;
}

} // namespace SearchImpPrivate

SearchImp::SearchImp()
{
    bubble = new TypingTextWidget(KA_VoiceSearch, LangHelper::getUIString(QStringLiteral("i18n_voiceSearch"),
                                                                          QStringLiteral("语音搜索")));
    bubble->hide();

    // Bound to the stage: a stage removed with its device takes its timers with it.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(SearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, &SearchImp::runSearch);
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setTimerType(Qt::CoarseTimer);
    m_hideTimer->setInterval(HideDelayMs);
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        if (bubble->isVisible())
            bubble->hide();
    });
}

SearchImp::~SearchImp()
{
    delete bubble;
}

void SearchImp::setContext(DeviceContext *context)
{
    ContextContainer::setContext(context);
    bubble->setContext(context);
}

void SearchImp::recordingVolume(int level)
{
    QMetaObject::invokeMethod(bubble, "setVolumeLevel", Qt::QueuedConnection, Q_ARG(int, level / 5));
}

bool SearchImp::startHandle()
{
    bubble->start();
    bubble->updatePosition();
    running = true;
    QMutexLocker lock(&m_textMutex);
    m_strSearchText.clear();
    return true;
}

bool SearchImp::stopHandle()
{
    bubble->stop();
    running = false;
    m_searchTimer->start();
    return true;
}

void SearchImp::queueBubbleText(const QString &text)
{
    QMetaObject::invokeMethod(bubble, "updateText", Qt::QueuedConnection, Q_ARG(QString, text));
}

QSharedPointer<WorkData> SearchImp::messageHandle(QSharedPointer<WorkData> data)
{
    if (!data || !data->isType(NodeType_Asr) || !data->payload)
        return {};
    const auto *result = static_cast<const AsrResult *>(data->payload);
    // What the user said stays out of the log: only its lengths.
    QLOG_DEBUG() << "[Workflow][TypeImp::messageHandle] voice search : " << result->text.size() << ","
                 << result->finishText.size();
    {
        QMutexLocker lock(&m_textMutex);
        currentText = result->text;
        if (result->isCorrectFinish)
            m_strSearchText += result->finishText;
    }
    if (result->isCorrectFinish) {
        queueBubbleText(result->finishText);
        // A late result after the stop leaves the bubble empty.
        if (!running)
            queueBubbleText(QString());
    }
    return {};
}

SearchImp::Texts SearchImp::texts() const
{
    QMutexLocker lock(&m_textMutex);
    return Texts{m_strSearchText, currentText};
}

void SearchImp::runSearch()
{
    QString text;
    {
        QMutexLocker lock(&m_textMutex);
        text = m_strSearchText.isEmpty() ? currentText : m_strSearchText;
    }
    QLOG_DEBUG() << "SearchImp::messageHandle m_strSearchText = " << text.size();
    search(AppHelper::removePunctuation(text));
}

bool SearchImp::search(const QString &query)
{
    m_hideTimer->start();
    QLOG_DEBUG() << "result = " << query.size();
    if (query.isEmpty())
        return false;
    LocalVoLists *lists = LocalVoLists::getInstance();
    if (matchKeyword(query, SearchImpPrivate::keywordList(lists->keywords)))
        return true;
    if (matchKeyword(query, SearchImpPrivate::keywordList(lists->autoKeywords)))
        return true;
    const QString engine = settingValue(QStringLiteral("search_engine")).toString();
    openWebUrl(engine + QString::fromLatin1(QUrl::toPercentEncoding(query)));
    return false;
}

bool SearchImp::matchKeyword(const QString &query, const QVector<KeywordVO> &keywords)
{
    for (const KeywordVO &record : keywords) {
        QLOG_DEBUG() << "Compare:" << record.keyword.size() << "," << query.size();
        const QString keyword = record.keyword.trimmed();
        // An empty keyword lies in every query: it never matches.
        if (keyword.isEmpty())
            continue;
        if (query.contains(keyword, Qt::CaseInsensitive) ||
            record.keyword.contains(query, Qt::CaseInsensitive)) {
            QLOG_DEBUG() << "Open :" << HttpRedaction::url(record.content);
            act(record);
            return true;
        }
    }
    return false;
}

void SearchImp::act(const KeywordVO &keyword)
{
    switch (keyword.keywordType) {
    case 0:
    case 3:
        startProgram(keyword.content);
        break;
    case 1:
        openFolder(keyword.content);
        break;
    case 2:
        openWebUrl(keyword.content);
        break;
    default:
        break;
    }
}

void SearchImp::startProgram(const QString &path)
{
    if (!AppHelper::openProgramOrPath(path))
        QLOG_ERROR() << "程序启动失败 " << path;
}

void SearchImp::openFolder(const QString &path)
{
    if (!AppHelper::openLocalPath(path))
        QLOG_ERROR() << "目录打开失败 " << path;
}

void SearchImp::openWebUrl(const QString &address)
{
    AppHelper::openWebAddress(address);
}
