#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

class IAsrEngine;
class QElapsedTimer;

// Times, entry after entry of TestConfig's proxy list, how long the first engine entry's engine
// needs to connect through that proxy (directly for ""), one attempt at a time and 500 ms apart;
// testFinished carries every entry's time in ms, -1 for an attempt that ended without a
// connection (an error, a close, no engine, or the limit "/Debug/AsrConnectTimeoutMs").
// Each step is signalled as it happens (attemptStarted, attemptConnected, attemptFailed,
// attemptEnded), so that a window can follow the run. Runs on the thread that made it. Owns its
// engine and its two timers, the children "nextAttempt" (armed for attemptPause when an attempt
// ends) and "attemptLimit".
class ProxySpeedTester : public QObject
{
    Q_OBJECT
public:
    // Pause between the end of one attempt and the start of the next.
    static constexpr int attemptPause = 500;

    // Starts the first attempt at once, unless startNow is false (the caller then connects the
    // step signals and calls startTest).
    explicit ProxySpeedTester(QObject *parent = nullptr, bool startNow = true);
    ~ProxySpeedTester() override;

    // Runs the attempt of the current entry; nothing after the last one.
    void startTest();
    // Ends the test for good: no further attempt, no testFinished (a replaced tester).
    void abandon();

    // The engine of the current or last attempt.
    IAsrEngine *engine() const { return m_engine; }
    // The running attempt's limit in ms.
    int attemptLimit() const { return m_limit->interval(); }
    QMap<QString, qint64> results() const { return m_results; }

signals:
    // Once, after the last entry, with the tester's own map.
    void testFinished(QMap<QString, qint64> &elaps);
    // The attempt of the entry at the position begins (its engine made, not yet started).
    void attemptStarted(int position, const QString &entry);
    // The entry's engine connected after elapsedMs.
    void attemptConnected(const QString &entry, qint64 elapsedMs);
    // The entry's attempt failed (-1 stored); once per attempt.
    void attemptFailed(const QString &entry);
    // The attempt is over; the next one follows after attemptPause, or testFinished.
    void attemptEnded(int position);

private slots:
    void onAsrServerConnected();
    void onAsrServerDisconnected();
    void onAsrServerConnectError(QString from, QString msg);

private:
    void onAttemptLimit();
    // Stores -1 for an attempt that had no connection, then moves to the next entry.
    void endAttempt();
    void releaseEngine();
    // Stores -1 for the entry and signals the failure once per attempt.
    void fail(const QString &entry);

    IAsrEngine *m_engine = nullptr;   // owned
    QElapsedTimer *m_timer = nullptr; // owned
    int m_position = 0;
    QMap<QString, qint64> m_results;
    QTimer *m_next;  // child
    QTimer *m_limit; // child
    QString m_entry;
    bool m_attemptOpen = false;
    bool m_attemptConnected = false;
    bool m_failReported = false;
    bool m_abandoned = false;
};
