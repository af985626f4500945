#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// One connection test of the Google speech service, run on a thread of its own: the recogniser's
// channel (GoogleEngine::makeChannel) with the installation's service-account key, one streaming
// recognition that carries the configuration for "en-US" with punctuation and no audio, then the
// half-close. The service's OK is the success; any other status, also the deadline of the
// recognisers' connect time-out "/Debug/AsrConnectTimeoutMs" that bounds the channel and the
// call, is the error line. Every line goes out through log; finished follows once.
class TestWorker : public QObject
{
    Q_OBJECT
public:
    // Reads the key and the time-out (on the thread that makes it).
    explicit TestWorker(QObject *parent = nullptr);
    ~TestWorker() override;

    int timeoutMs() const { return m_timeoutMs; }
    // Workers that exist in the process.
    static int liveCount() { return s_live.load(); }

signals:
    void log(const QString &message);
    void finished();

public slots:
    void doWork();

private:
    QString m_credentialsJson; // a secret: never logged
    int m_timeoutMs = 0;
    static std::atomic<int> s_live;
};
