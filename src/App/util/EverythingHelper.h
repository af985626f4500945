#pragma once

#include "SearchResult.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class EverythingInterface;

// The file search: turns a keyword and a category into a query of the file-search plug-in, one
// page at a time, and finds installed programs by name.
class EverythingHelper : public QObject
{
    Q_OBJECT
public:
    // The search service's program name, as callers name it.
    static const QString ServiceProcessName;

    // Loads the plug-in through everythingLoader (which throws when it cannot) and points it at
    // the search roots.
    explicit EverythingHelper(QObject *parent = nullptr);
    ~EverythingHelper() override;

    // The process-wide helper, created on the application thread on first use; null when the
    // plug-in cannot be loaded (the next call tries again).
    static EverythingHelper *instance();

    // The folders the search service indexes: the installation setting "Roots" of group "Search"
    // in "config/file_search.ini" beside the engine defaults (a list), else the home folder.
    static QStringList searchRoots();
    // Points the search service at other folders; none makes it unavailable.
    void setSearchRoots(const QStringList &roots);

    // The search service: starts its indexer. Other programs: true when one of that executable
    // name runs, else started from the program folder with the argument "-startup".
    bool checkAndStartProcess(const QString &processName, const QString &relativePath);
    // One page of results; empty on every failure. Searches run one at a time.
    QList<SearchResult> search(int pageIndex, QString keyword, int type, int pageSize);
    static QString formatFileSize(qint64 bytes);
    QList<SearchResult> searchInstalledApps(QString keyword);
    // The file's icon (an image scaled to 64 x 64, or the desktop's icon of an executable) as
    // Base64 PNG; empty when there is none. Any thread: the desktop's icon is made on the GUI
    // thread, which a worker waits for at most iconWaitMs.
    static QString fileIconBase64(const QString &path);
    static constexpr int iconWaitMs = 5000;
    int startSearch(const QString &text);
    bool refreshIndex(int flag);

    bool isLoadDllOk = false;

signals:
    void searchStarted();
    void searchFinished(QStringList results);
    void searchFinishedEx(QList<SearchResult> results);
    void searchCancelled();
    void searchProgress(int progress, int total);
    void searchQuit();
    void error(QString message);
    void statusChanged(QString status);

public slots:
    void searchStartedSlot();
    void searchFinishedSlot(QStringList results);
    void searchFinishedExSlot(QList<SearchResult> results);
    void searchCancelledSlot();
    void searchProgressSlot(int progress, int total);
    void errorSlot(QString message);
    void statusChangedSlot(QString status);

private:
    EverythingInterface *plugin() const;
    void checkService();

    static EverythingHelper *s_instance;
    EverythingInterface *m_plugin = nullptr;
    QMutex m_searchMutex;
};
