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
// Runs on the thread that made it. Owns its engine and its two timers, the children
// "nextAttempt" (armed for attemptPause when an attempt ends) and "attemptLimit".
class ProxySpeedTester : public QObject
{
    Q_OBJECT
public:
    // Pause between the end of one attempt and the start of the next.
    static constexpr int attemptPause = 500;

    // Starts the first attempt at once.
    explicit ProxySpeedTester(QObject *parent = nullptr);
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

private slots:
    void onAsrServerConnected();
    void onAsrServerDisconnected();
    void onAsrServerConnectError(QString from, QString msg);

private:
    void onAttemptLimit();
    // Stores -1 for an attempt that had no connection, then moves to the next entry.
    void endAttempt();
    void releaseEngine();

    IAsrEngine *m_engine = nullptr;   // owned
    QElapsedTimer *m_timer = nullptr; // owned
    int m_position = 0;
    QMap<QString, qint64> m_results;
    QTimer *m_next;  // child
    QTimer *m_limit; // child
    QString m_entry;
    bool m_attemptOpen = false;
    bool m_attemptConnected = false;
    bool m_abandoned = false;
};
