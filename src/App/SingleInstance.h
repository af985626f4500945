#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QSharedMemory>
#include <QString>

class QWidget;

// The client side of the single-instance guard: a new start asks a running instance over a
// local socket whether it is alive. Whether an instance that does not answer is still alive is
// the kernel's word: a live instance holds an exclusive lock on the lock file that records its
// process id, and the lock goes with the process. The socket, the shared-memory segment and the
// lock file are the user's own, in a runtime folder private to the user, so one user's instance
// never meets another user's.
class SingleInstanceGuard
{
public:
    enum class Outcome
    {
        // No other instance: this one holds the segment.
        FirstInstance,
        // No other instance holds the lock, but the segment is still held (by a process that is
        // ending, say): this one goes on and creates the segment later.
        StaleInstance,
        // Another instance answered, or holds the lock (busy or still starting): exit code 1.
        AlreadyRunning,
        // No private runtime folder, no lock file, or the segment could be neither attached nor
        // created: exit code 1.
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
    // running instance's window), then takes the lock and claims the segment. The lock is
    // held until this object is destroyed.
    Outcome check(bool hidden);

    // The local server's name: a socket path in the runtime folder; empty without one.
    QString serverName() const { return m_serverName; }
    QString lockFilePath() const { return m_lockFilePath; }

    // The per-user runtime folder that holds the socket and the lock file: the system's runtime
    // folder, or when that is refused (another user's, say) a folder of the user's own in their
    // cache folder. Either is a directory owned by this user with mode 0700; empty when neither
    // can be had, and then no instance starts.
    static QString runtimeFolder();
    static QString serverNameFor(const QString &folder, const QString &instanceName);
    static QString lockFilePathFor(const QString &folder, const QString &instanceName);
    // The shared-memory segment's native key: a key file in the runtime folder, not one in the
    // shared temporary folder that any local user could make first.
    static QString segmentKeyFor(const QString &folder, const QString &instanceName);

private:
    enum class Lock
    {
        Taken,
        HeldByOther,
        Failed,
    };

    bool isOtherAlive(bool hidden);
    Lock lockInstance();
    void recordOwnProcess();

    QString m_serverName;
    QString m_lockFilePath;
    QString m_segmentKey;
    QLocalSocket m_socket;
    QSharedMemory m_memory;
    int m_lockFd = -1;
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
