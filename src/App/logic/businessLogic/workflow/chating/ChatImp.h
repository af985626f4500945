#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QJsonObject>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

// One line of a meeting's chat.
struct ChatInfo
{
    QString role;
    qint64 time = 0; // start of the speaker's turn, seconds since the epoch
    QString text;
    QString tran; // the node leaves it empty
};

Q_DECLARE_METATYPE(ChatInfo)

// The last stage of a meeting flow: live texts for the subtitles and one chat line per finished
// sentence, kept in a list for the save. Finished sentences that follow each other within 10 s
// share the time of the first one (a turn).
class ChatImp : public QObject, public IWorkHandle, public IRecordStatus, public ContextContainer
{
    Q_OBJECT
public:
    // Seconds since the epoch.
    using Clock = std::function<qint64()>;
    using FinishCallback = std::function<void(QString message, QString text)>;
    // A pause longer than this starts a new turn.
    static constexpr qint64 TurnGapSeconds = 10;

    explicit ChatImp(const QString &role);

    bool startHandle() override;
    bool stopHandle() override;
    // Asr records only; always an empty pointer.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;
    void recordingVolume(int level) override;

    // A copy of the chat lines; any thread.
    QVector<ChatInfo> chatList() const;
    void setFinishCallback(FinishCallback callback) { m_finishCallback = std::move(callback); }
    FinishCallback finishCallback() const { return m_finishCallback; }
    static QJsonObject chatInfoToJson(const ChatInfo &info);

    QString role() const { return m_role; }
    bool isRunning() const { return m_bRunning; }
    // The clock of the turn times (tests); empty restores the system's.
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void text(QString text);
    void finishText(QString text);
    void translatedText(QString text);
    void recordingVol(int db);
    void chats(QVector<ChatInfo> list);

private:
    qint64 now() const;

    bool m_bRunning = false;
    QString m_strChatText;
    QVector<ChatInfo> m_chats;
    const QString m_role;
    qint64 m_turnStartTime = 0;
    qint64 m_lastFinalTime = 0;
    FinishCallback m_finishCallback;
    Clock m_clock;
    // Guards the texts, the list and the turn times: results arrive on recogniser threads while
    // the save copies the list.
    mutable QMutex m_mutex;
};
