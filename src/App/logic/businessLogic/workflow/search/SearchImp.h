#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "orm/data/KeywordVO.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

class QTimer;
class TypingTextWidget;

// The output stage of voice search. While the user speaks it collects the final sentences and
// shows them in its bubble; once the run's recogniser has ended the run (endRun), no earlier than
// SearchDelayMs after the stop, it opens the program, folder or web address of the first keyword
// the text names (the keywords list, then the automatic one), or else searches the web with the
// text through the device's search engine. Each run searches once, with its own text: results
// carry their run's source number (setNextSource), and one of a run already searched is dropped.
//
// Threads: messageHandle runs where the recogniser delivers its results (a worker thread for the
// Google recogniser) and recordingVolume where the source delivers audio; both touch the texts
// under a lock and the bubble only through queued calls. Everything else, the timers and the
// destruction included, runs on the GUI thread.
class SearchImp : public QObject, public IWorkHandle, public IRecordStatus, public ContextContainer
{
    Q_OBJECT
public:
    static constexpr int SearchDelayMs = 800;
    static constexpr int HideDelayMs = 2000;

    SearchImp();
    ~SearchImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    // Asr records collect the run's text; anything else is dropped. Always empty.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;
    // The level in dB goes to the bubble divided by 5.
    void recordingVolume(int level) override;
    // Also hands the context to the bubble.
    void setContext(DeviceContext *context) override;

    // The bubble (owned); the dispatcher styles it for the function before starting.
    TypingTextWidget *dialog() const { return bubble; }

    // Hides the bubble HideDelayMs later, then acts on the query: true when a keyword matched.
    // An empty query does nothing; an unmatched one opens the device's search engine address
    // with the query appended, percent-encoded.
    bool search(const QString &query);
    // The first record whose trimmed, non-empty keyword lies in the query, or which contains
    // the whole query (case ignored), has its action done: true. False when none matches.
    bool matchKeyword(const QString &query, const QVector<KeywordVO> &keywords);
    // A regular executable file starts as a program (exactly that path); anything else opens
    // with the desktop's handler.
    void startProgram(const QString &path);
    void openFolder(const QString &path);
    void openWebUrl(const QString &address);

    // The programmed single-shot timers of the search after a stop and of hiding the bubble.
    const QTimer *searchTimer() const { return m_searchTimer; }
    const QTimer *hideTimer() const { return m_hideTimer; }

    struct Texts
    {
        QString searchText;  // the final sentences of this run
        QString currentText; // the interim text of the latest result
    };
    // The current run's texts.
    Texts texts() const;
    bool isRunning() const { return running.load(); }

    // The source number of the records of the next start's run; 0 (the default) takes records
    // without one, and such a run ends with its stop.
    void setNextSource(quint64 source);
    // The producer of that source delivers nothing more (GUI thread).
    void endRun(quint64 source);

private:
    struct Run
    {
        quint64 source = 0;
        bool stopped = false;
        bool ended = false;
        bool due = false; // the delay after its stop has passed
        QString searchText;
        QString currentText;
    };
    // Searches the runs that are due and ended, oldest first (GUI thread).
    void runSearch();
    void act(const KeywordVO &keyword);
    void queueBubbleText(const QString &text);

    TypingTextWidget *bubble = nullptr;
    QTimer *m_searchTimer = nullptr;
    QTimer *m_hideTimer = nullptr;
    std::atomic_bool running{false};
    mutable QMutex m_textMutex; // guards the runs
    QList<Run> m_runs;          // not yet searched, oldest first; the last is the current run
    quint64 m_nextSource = 0;
};
