#pragma once

#include "form/tester/LogMessage.h"

#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QRunnable>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

class HighlightItemDelegate;
class LogFollower;
class LogMessageModel;
class MultiLogMonitorWidget;
class QCheckBox;
class QFileSystemWatcher;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QThreadPool;
class QTimer;
class QVBoxLayout;

// One registered log file.
struct LogFileInfo
{
    QString filePath;
    qint64 position = 0; // right after the last complete line read
    QSharedPointer<LogFollower> follower;
    bool reading = false;   // a reader task is in flight
    bool readAgain = false; // a change came while it was
    int generation = 0;     // counts the emptyings: reads of an earlier one are dropped
};

// Lines a reader handed back while a batch was being worked.
struct PendingLogData
{
    QString logName;
    QStringList lines;
    qint64 newPosition = 0;
};

// Reads the next lines of one file on a pool thread and hands them back to the widget on the
// GUI thread, by slot name, only while the widget still exists.
class LogFileReaderTask : public QRunnable
{
public:
    // Hands back at most this many lines per read; a full read is followed by the next.
    static constexpr int MaxLines = 1000;

    LogFileReaderTask(const QSharedPointer<LogFollower> &follower, const QString &logName, int generation,
                      MultiLogMonitorWidget *widget);
    void run() override;

private:
    QSharedPointer<LogFollower> m_follower;
    QString m_logName;
    int m_generation;
    QPointer<MultiLogMonitorWidget> m_widget; // read on the GUI thread only
};

// Follows every log file of the program at once: one history of parsed messages, filtered by
// text, level and source, with level colours and a highlight.
class MultiLogMonitorWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxHistory = 3000;
    static constexpr int MaxShown = 500;
    static constexpr int BatchSize = 50;
    static constexpr int BatchTurnMs = 20;
    static constexpr int NewLinesDelayMs = 50;
    static constexpr int ThrottleMs = 100;
    static constexpr int FilterDelayMs = 300;
    static constexpr int ScrollEveryMs = 500;
    static constexpr int ReaderThreads = 2;

    explicit MultiLogMonitorWidget(QWidget *parent = nullptr);
    ~MultiLogMonitorWidget() override;

    void addLogFile(const QString &logName, const QString &filePath);
    void addLogFiles(const QMap<QString, QString> &files);
    void loadLogFile(const QString &logName);
    void removeLogFile(const QString &logName);
    void addInternalMessage(const QString &text, int kind);
    void addErrorMessage(const QString &text) { addInternalMessage(text, 1); }
    void addWarningMessage(const QString &text) { addInternalMessage(text, 2); }
    void addDebugMessage(const QString &text) { addInternalMessage(text, 3); }
    void addInfoMessage(const QString &text) { addInternalMessage(text, 4); }
    void addLogMessage(const QString &text) { addInternalMessage(text, 0); }
    void processPendingLogData();
    void updateMessageView();
    void resetFilters();
    void setLevelColor(int level, const QColor &color);
    // How long line batches may run before the event loop gets a turn (0: after every batch).
    void setBatchTurnInterval(int ms) { m_batchTurnMs = ms; }

    QColor colorForLevel(int level) const;
    bool matchesFilter(const LogMessage &message) const;
    void rebuildFilterIndex();

    static int parseLogLevel(const QString &line);
    static bool parseTimestamp(const QString &line, QDateTime &timestamp);
    static QString levelToString(int level);
    static int sourceLineOf(const LogMessage &message);

    // The context menu of the list, as shown at a right click.
    QMenu *createContextMenu();

    // Read access for hosts and tests.
    const QList<LogMessage> &allMessages() const { return m_allMessages; }
    const QMap<QString, LogFileInfo> &logFiles() const { return m_logFiles; }
    QList<LogMessage> shownMessages() const;
    QListView *listView() const { return m_listView; }
    const QTimer *refreshTimer() const { return m_refreshTimer; }
    const QThreadPool *readerPool() const { return m_pool; }
    QString currentSource() const { return m_currentSource; }
    QStringList watchedFiles() const;
    // Whether a reader task is in flight for any file.
    bool isReading() const;

public slots:
    void clearMessages();
    void clearLogFiles();
    void setFilterText(const QString &text);
    void setHighlightText(const QString &text);
    void reloadCurrentLog();
    void openCurrentLog();
    void openCurrentLogDir();
    void collectLogData();
    void processLogFileData(const QString &logName, const QStringList &lines, qint64 newPosition);
    void updateFilePosition(const QString &logName, qint64 newPosition);

private slots:
    void onLogFileChanged(const QString &path);
    void onLogSourceChanged(const QString &source);
    void onMessageDoubleClicked(const QModelIndex &index);
    void processNewLogLines(const QStringList &lines, const QString &logName);
    void onCustomContextMenuRequested(const QPoint &pos);
    void copySelectedLogs();

private:
    friend class LogFileReaderTask;
    void setupUi();
    void addSourceCheckBox(const QString &logName);
    LogMessage makeMessage(const QString &line, const QString &logName) const;
    void trimHistory();
    // One read in flight per file; a request meanwhile asks for one more afterwards.
    bool startRead(const QString &logName);
    // A read has ended; with more (a full batch) or a request meanwhile the next one starts.
    void readFinished(const QString &logName, bool more);
    void scheduleRefresh(int ms);

    QMutex m_dataMutex;
    bool m_isProcessing = false;
    QList<PendingLogData> m_pendingData;
    QVBoxLayout *m_mainLayout = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QLineEdit *m_highlightEdit = nullptr;
    QListView *m_listView = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_reloadButton = nullptr;
    QPushButton *m_collectButton = nullptr;
    QPushButton *m_truncateButton = nullptr;
    QFileSystemWatcher *m_fileWatcher = nullptr;
    LogMessageModel *m_model = nullptr;
    HighlightItemDelegate *m_delegate = nullptr;
    QMap<QString, LogFileInfo> m_logFiles;
    QString m_filterText;
    QString m_highlightText;
    QString m_currentSource;
    QList<LogMessage> m_allMessages;
    QSet<int> m_enabledLevels;
    QMap<int, QColor> m_levelColors;
    bool m_levelFilterEnabled = false;
    QSet<QString> m_enabledSources;
    bool m_sourceFilterEnabled = true;
    QMap<QString, QCheckBox *> m_sourceCheckBoxes;
    QList<QCheckBox *> m_levelCheckBoxes;
    QCheckBox *m_sourceSwitch = nullptr;
    QWidget *m_sourceContainer = nullptr;
    QTimer *m_refreshTimer = nullptr;
    QVector<int> m_filterIndex;
    bool m_filterIndexDirty = true;
    QThreadPool *m_pool = nullptr;
    int m_batchTurnMs = BatchTurnMs;
};
