#include "logic/businessLogic/MeetingHelper.h"

#include "QsLog.h"
#include "form/floating/FloatBall.h"
#include "logic/client/QxDbClient.h"

MeetingHelper::MeetingHelper(QObject *parent) : QObject(parent), m_floatBall(new FloatBall) {}

MeetingHelper::~MeetingHelper()
{
    delete m_floatBall;
}

qint64 MeetingHelper::startMeeting(qint64 startTime, const QString &title)
{
    RecordDataVO record;
    record.createTime = startTime;
    record.title = title;
    record.deleteFlag = 0;
    record.status = 1;
    const QSqlError error = QxDbClient::getInstance()->insertRecord(record);
    if (error.isValid())
        QLOG_WARN() << "The meeting's row was not inserted:" << error.text();
    m_startTime = record.createTime;
    m_state = Running;
    m_floatBall->startMeeting(m_startTime, title);
    return m_startTime;
}

void MeetingHelper::onMeetingText(const QString &text)
{
    m_state = RunningWithText;
    m_floatBall->onMeetingText(text);
}

void MeetingHelper::stopMeeting()
{
    m_state = Saving;
    m_floatBall->stopMeeting();
}

namespace {

// Sets the server record's id and link that are given; the columns written.
QStringList setServerRecord(RecordDataVO &record, const QString &code, const QString &ossPath)
{
    QStringList columns;
    if (!code.isEmpty()) {
        record.code = code;
        columns << QStringLiteral("code");
    }
    if (!ossPath.isEmpty()) {
        record.ossPath = ossPath;
        columns << QStringLiteral("ossPath");
    }
    return columns;
}

} // namespace

bool MeetingHelper::completeRow(qint64 createTime, const QString &waveFilePath, const QString &strChatList,
                                int duration, const QString &code, const QString &ossPath)
{
    bool found = false;
    const QSqlError error = QxDbClient::getInstance()->changeByCreateTime(
        createTime,
        [&](RecordDataVO &record) {
            record.duration = QString::number(duration);
            record.content = strChatList;
            record.filePath = waveFilePath;
            record.status = 2;
            QStringList columns{QStringLiteral("duration"), QStringLiteral("content"),
                                QStringLiteral("filePath"), QStringLiteral("status")};
            // An edit of the row may have stored its server id meanwhile: no id or link replaces
            // a stored one with nothing.
            return columns + setServerRecord(record, code, ossPath);
        },
        &found);
    if (error.isValid() || !found) {
        QLOG_WARN() << "The meeting's row" << createTime << "was not completed:" << error.text();
        return false;
    }
    return true;
}

bool MeetingHelper::finishMeeting(qint64 createTime, const QString &waveFilePath, const QString &strChatList,
                                  int duration, const QString &code, const QString &ossPath)
{
    const bool written = completeRow(createTime, waveFilePath, strChatList, duration, code, ossPath);
    showSaved(createTime, waveFilePath, code, duration);
    return written;
}

bool MeetingHelper::addServerRecord(qint64 createTime, const QString &code, const QString &ossPath)
{
    if (code.isEmpty() && ossPath.isEmpty())
        return true;
    bool found = false;
    const QSqlError error = QxDbClient::getInstance()->changeByCreateTime(
        createTime, [&](RecordDataVO &record) { return setServerRecord(record, code, ossPath); }, &found);
    if (error.isValid() || !found) {
        QLOG_WARN() << "The meeting's row" << createTime << "did not get its server record:" << error.text();
        return false;
    }
    return true;
}

void MeetingHelper::showSaved(qint64 createTime, const QString &waveFilePath, const QString &code,
                              int duration)
{
    if (createTime != m_startTime || m_state != Saving)
        return;
    m_duration = duration;
    m_state = Saved;
    m_floatBall->loadMeetingRecord(waveFilePath, code, duration);
}

void MeetingHelper::onShowBall(bool isShow)
{
    if (!isShow)
        m_floatBall->hide();
    else if (isMeetingActive())
        m_floatBall->show();
}
