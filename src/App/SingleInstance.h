#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QSharedMemory>
#include <QString>

class QWidget;

// The client side of the single-instance guard: a new start asks a running instance over a
// local socket whether it is alive. The socket, the shared-memory segment and the lock file
// that records the running instance's process id are the user's own, in the per-user
// runtime folder, so one user's instance never meets another user's.
class SingleInstanceGuard
{
public:
    enum class Outcome
    {
        // No other instance: this one holds the segment.
        FirstInstance,
        // A segment of an earlier instance exists but nobody answered; that instance, when it
        // is our own program run by this user, was ended.
        StaleInstance,
        // Another instance answered, or holds the segment and cannot be ended: exit code 1.
        AlreadyRunning,
        // The segment could be neither attached nor created: exit code 1.
        Failed,
    };

    static constexpr int connectTimeoutMs = 500;
    static constexpr int replyTimeoutMs = 500;
    static constexpr int followUpDelayMs = 2000;

    explicit SingleInstanceGuard(const QString &instanceName);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // Probes with "echo" for a hidden start, otherwise with "activate" (which shows the
    // running instance's window), then claims the segment.
    Outcome check(bool hidden);

    // The local server's name: a socket path in the runtime folder.
    QString serverName() const { return m_serverName; }
    QString lockFilePath() const { return m_lockFilePath; }

    // The per-user runtime folder that holds the socket and the lock file.
    static QString runtimeFolder();
    static QString serverNameFor(const QString &folder, const QString &instanceName);
    static QString lockFilePathFor(const QString &folder, const QString &instanceName);

private:
    bool isOtherAlive(bool hidden);
    Outcome endStaleInstance();
    void recordOwnProcess();

    QString m_serverName;
    QString m_lockFilePath;
    QLocalSocket m_socket;
    QSharedMemory m_memory;
    bool m_recorded = false;
};

// The server side: answers "echo" and "activate" (ignoring case) by sending the bytes back;
// "activate" also clears the tip suppression and shows the window. Any other word gets no
// reply. Each connection is answered at most once.
class SingleInstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstanceServer(const QString &serverName, QObject *parent = nullptr);

    // Removes a server that an earlier process left behind, then listens; only this user may
    // connect.
    bool listen();
    void setWindow(QWidget *window);

private:
    void onNewConnection();
    void onMessage(QLocalSocket *socket);

    QString m_serverName;
    QLocalServer m_server;
    QPointer<QWidget> m_window;
};
