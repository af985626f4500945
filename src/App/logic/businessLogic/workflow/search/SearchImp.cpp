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
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        {
            QMutexLocker lock(&m_textMutex);
            for (Run &run : m_runs)
                run.due = run.due || run.stopped;
        }
        runSearch();
    });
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
    Run run;
    run.source = m_nextSource;
    m_nextSource = 0;
    m_runs.append(run);
    return true;
}

bool SearchImp::stopHandle()
{
    bubble->stop();
    running = false;
    {
        QMutexLocker lock(&m_textMutex);
        if (!m_runs.isEmpty()) {
            Run &run = m_runs.last();
            run.stopped = true;
            // Records without a source cannot be told apart: their run ends here.
            if (!run.source)
                run.ended = true;
        }
    }
    m_searchTimer->start();
    return true;
}

void SearchImp::setNextSource(quint64 source)
{
    QMutexLocker lock(&m_textMutex);
    m_nextSource = source;
}

void SearchImp::endRun(quint64 source)
{
    if (!source)
        return;
    {
        QMutexLocker lock(&m_textMutex);
        for (Run &run : m_runs) {
            if (run.source == source)
                run.ended = true;
        }
    }
    runSearch();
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
        Run *run = nullptr;
        for (int i = m_runs.size() - 1; i >= 0 && !run; --i) {
            if (m_runs[i].source == data->source)
                run = &m_runs[i];
        }
        if (!run) {
            QLOG_INFO() << "SearchImp: a result of a run already searched dropped, source" << data->source;
            return {};
        }
        run->currentText = result->text;
        if (result->isCorrectFinish)
            run->searchText += result->finishText;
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
    if (m_runs.isEmpty())
        return Texts{};
    return Texts{m_runs.last().searchText, m_runs.last().currentText};
}

void SearchImp::runSearch()
{
    for (;;) {
        QString text;
        {
            QMutexLocker lock(&m_textMutex);
            if (m_runs.isEmpty() || !m_runs.first().due || !m_runs.first().ended)
                return;
            const Run run = m_runs.takeFirst();
            text = run.searchText.isEmpty() ? run.currentText : run.searchText;
        }
        QLOG_DEBUG() << "SearchImp::messageHandle m_strSearchText = " << text.size();
        search(AppHelper::removePunctuation(text));
    }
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
