#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/client/TranslationClient.h"

#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class DeviceContext;
class QNetworkAccessManager;
class QUdpSocket;
class TypingTextWidget;
class TypingTransDialog;

// The output stage of voice typing and translation typing. It keeps the text of the current
// run, shows interim text in the floating bubble and hands the text to the typing receiver
// through typingSignal. Translation typing sends each final sentence through the translation
// client or into the translation dialog. For products that hand their text to a local program
// it types nothing and sends the whole text by HTTP or UDP once the run has ended, no earlier
// than 800 ms after the stop; the page action after a stop waits the same way.
//
// Each start begins a run with texts of its own. A run's results are told apart by their record's
// source number (announced by setNextSource); a replaced recogniser may still deliver its run's
// last sentences while the next run has begun. A run's output waits until every earlier run has
// ended (endRun), so the receiver gets each run's text whole and in order.
//
// Threads: messageHandle runs where the recogniser delivers its results (a worker thread for
// the Google recogniser), recordingVolume where the source delivers audio; both only change the
// texts (under a lock), emit signals and queue calls. Everything else runs on the GUI thread.
class TypeImp : public QObject, public IWorkHandle, public IRecordStatus
{
    Q_OBJECT
public:
    static constexpr quint16 HandOverHttpPort = 10668;
    static constexpr quint16 HandOverUdpPort = 9013; // LocalUdpNotice::Port
    // Delay of the page actions and the hand-over after a stop.
    static constexpr int AfterStopDelayMs = 800;
    static constexpr int HandOverTimeoutMs = 5000;

    using Translator = std::function<void(const QString &text, const QString &from, const QString &to,
                                          const TranslationClient::TranslateCallback &callback)>;
    // Runs step once after delayMs on the stage's thread; dropped when the stage goes first.
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;

    // The context is not owned; it may be null (nothing is typed for a missing device).
    explicit TypeImp(DeviceContext *context);
    ~TypeImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;
    // The level in dB goes to the bubble divided by 5.
    void recordingVolume(int level) override;

    // The bubble; the dispatcher styles it for the function before starting.
    TypingTextWidget *dialog() const { return bubble; }
    TypingTransDialog *translationDialog() const { return transDialog; }
    // The action mark of the current tab's web view; empty without one.
    QString getCurrentViewMark() const;
    // Reads the output mode and the page action's mark (at every start).
    void refreshOutputMode();
    // A final sentence of translation typing: translated and typed, or put into the dialog's
    // run (dialogRun; -1: the shown one).
    void handleTranslationText(const QString &text, int dialogRun = -1);
    // The hand-overs to local programs.
    void postVoiceText(const QString &text);
    void sendUdpText(const QString &text);

    // Where the translation dialog of that size goes within an available screen area: its right
    // edge on the area's, its bottom 99 pixels above the area's.
    static QPoint transDialogPosition(const QRect &available, const QSize &size);

    // Replaces the translation client (tests; default: TranslationClient::instance()).
    void setTranslator(Translator translator);

    // The delayed page action and hand-over after a stop (tests); an empty scheduler restores
    // single-shot timers bound to the stage.
    void setScheduler(Scheduler scheduler);

    struct Texts
    {
        QString oldText;
        QString partialText;
        QString wholeText;
    };
    // The current run's texts.
    Texts texts() const;

    // The source number of the records of the next start's run; 0 (the default) takes records
    // without one, and such a run ends when the next starts.
    void setNextSource(quint64 source);
    // The producer of that source delivers nothing more; output of later runs held for it goes
    // out.
    void endRun(quint64 source);

    // Written by the dispatcher: translation typing (action 8), and whenever it (re)creates the
    // recogniser, its engine type (2 is Google) and whether it is the Google recogniser.
    std::atomic_bool translationMode{false};
    std::atomic_bool googleEngine{false};
    std::atomic_int engineType{-1};

    // Computed at start.
    std::atomic_bool bubbleOnly{false};
    std::atomic_int outputMode{0};
    std::atomic_bool customJs{false};
    std::atomic<Qt::ApplicationState> appStateAtStart{Qt::ApplicationInactive};

signals:
    // Connected by the dispatcher and the SDK handler; the receiver decides between keystrokes
    // and a paste, so these two are never emitted here.
    void clipboard(QString text);
    void vkPasteSignal();
    // newChar replaces OldChar (the text of the same sentence delivered before); isFinish is the
    // recogniser's value for a final result in live typing, -1 otherwise. alive is the context's
    // token: a queued receiver checks it before it uses the context.
    void typingSignal(DeviceContext *context, QString newChar, QString OldChar, QString curWholeText,
                      int isFinish, std::weak_ptr<int> alive);
    void typingEnterSignal(DeviceContext *context, std::weak_ptr<int> alive);

private slots:
    void receiveText(QString text);

private:
    struct Modes
    {
        bool translation = false;
        bool bubbleOnly = false;
        int outputMode = 0;
        bool customJs = false;
        bool google = false;
        int engineType = -1;
        bool handOver = false; // the device hands the text over (DeviceContext::deferTyping)
    };
    struct Run
    {
        quint64 id = 0;     // m_run at its start; 0 before the first
        quint64 source = 0; // its records' source number; 0: records without one
        bool ended = false; // its producer delivers nothing more
        Modes modes;        // as at its start
        QString oldText;
        QString partialText;
        QString wholeText;
        QList<AsrResult> held; // results waiting for an earlier run's end
        bool stopHeld = false; // its stop's output waits too
        int dialogRun = -1;    // the translation dialog's run it shows in; -1: the shown one
    };

    // An action of a stopped run (its text to a local program, the page action): due once the
    // delay after the stop has passed, it runs once the run's output is complete as well. The
    // run's text is kept here once the run is no longer in m_runs.
    struct AfterStop
    {
        quint64 run = 0;
        bool handOver = false; // otherwise the page action
        bool due = false;
        bool kept = false;
        QString text;
    };

    // With m_handleMutex held.
    int runOf(quint64 source) const;
    Modes liveModes() const;
    void handleResult(int index, const AsrResult &result);
    void stopOutput(int index);
    void releaseHeld();
    void pruneRuns();

    void replyFinished(int code, const QString &body);
    void typeTranslation(const QString &result, int code);
    void runPageAction();
    void runHandOver(const AfterStop &handOver);
    // The delay of that run's action has passed.
    void afterStopDue(quint64 run, bool handOver);
    // Runs the due actions of runs whose output is complete, in order (GUI thread).
    void runDueActions();
    // Whether the run has ended and its held output has gone out (a run without a source ends
    // with its stop, a run no longer kept has gone out whole).
    bool runComplete(quint64 run);
    void schedule(int delayMs, std::function<void()> step);
    bool contextAlive() const;
    // The device setting, or the settings' default when there is no record.
    QVariant setting(const QString &name) const;
    void queueBubbleText(const QString &text);

    DeviceContext *const context;
    std::weak_ptr<int> m_contextLife;
    TypingTextWidget *bubble = nullptr;
    TypingTransDialog *transDialog = nullptr;
    QNetworkAccessManager *network = nullptr;
    QUdpSocket *udpSocket = nullptr;
    Translator m_translator;
    Scheduler m_scheduler;

    QList<AfterStop> m_afterStops; // GUI thread
    quint64 m_run = 0;           // counts the starts; GUI thread

    // Orders the handling of results, stops and run ends; taken before m_textMutex. Signals are
    // emitted with it held, never with m_textMutex.
    QMutex m_handleMutex;
    mutable QMutex m_textMutex; // guards m_runs for readers; writers hold both
    QList<Run> m_runs;          // oldest first, never empty: the last is the current run
    quint64 m_nextSource = 0;   // m_handleMutex
};
