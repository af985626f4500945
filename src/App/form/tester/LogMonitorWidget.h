#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

class HighlightDelegate;
class LogFollower;
class QComboBox;
class QFileSystemWatcher;
class QLineEdit;
class QListView;
class QPushButton;
class QStringListModel;
class QTimer;
class QVBoxLayout;

// One named file of the monitor.
struct LogSource
{
    QString path;            // resolved, "/" separators
    qint64 readPosition = 0; // right after the last complete line read
    QStringList lines;       // oldest first, at most LogMonitorWidget::MaxLines
    bool present = false;    // whether the file was there at the last look
    QSharedPointer<LogFollower> follower;
};

// Shows named log files line by line: the lines of the selected source, filtered by a text and
// painted with a highlight; while listening, follows every file as it grows (a watcher and a
// poll), through a rotation or truncation.
class LogMonitorWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 1000;
    static constexpr int PollIntervalMs = 1000;

    explicit LogMonitorWidget(QWidget *parent = nullptr);
    ~LogMonitorWidget() override;

    void addLogFile(const QString &name, const QString &path);
    void addFilterPreset(const QString &name, const QString &filterText);
    void clearFilterPresets();
    QMap<QString, QString> filterPresets() const { return m_filterPresets; }
    void setControlsVisible(bool visible);
    void removeLogFile(const QString &name);
    void setListening(bool on);
    void startWatching();
    void stopWatching();
    void updateButtonStates();
    void loadLogFile(const QString &name);

    // Read access for hosts and tests.
    bool isListening() const { return m_listening; }
    QString currentSource() const { return m_currentSource; }
    const QMap<QString, LogSource> &sources() const { return m_sources; }
    QStringList shownLines() const;
    const QTimer *pollTimer() const { return m_timer; }
    QStringList watchedFiles() const;

    // The path addLogFile settles on, whether a file lies there, and whether the path was
    // taken as absolute.
    static QString resolveLogPath(const QString &path, bool *exists = nullptr, bool *absolute = nullptr);

public slots:
    virtual void onLogMessage(const QString &message);
    void clearMessages();
    void setFilterText(const QString &text);
    void setHighlightText(const QString &text);
    void reloadCurrentLog();
    void openCurrentLog();
    void openCurrentLogDir();

protected:
    virtual void setupUi();
    virtual void updateMessageView();

protected slots:
    void onLogFileChanged(const QString &path);
    void onCheckLogFile();
    void onLogSourceChanged(const QString &source);
    void onFilterPresetChanged(const QString &preset);

private:
    void appendLines(LogSource &source, const QStringList &lines);
    QPushButton *makeButton(const QString &text, const char *objectName);

    QVBoxLayout *m_mainLayout = nullptr;
    QComboBox *m_sourceCombo = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QLineEdit *m_highlightEdit = nullptr;
    QComboBox *m_presetCombo = nullptr;
    QListView *m_messageView = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_reloadButton = nullptr;
    QPushButton *m_openFileButton = nullptr;
    QPushButton *m_openDirButton = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_timer = nullptr;
    QStringListModel *m_model = nullptr;
    HighlightDelegate *m_delegate = nullptr;
    QMap<QString, LogSource> m_sources;
    QString m_filterText;
    QString m_highlightText;
    QString m_currentSource;
    bool m_listening = false;
    QMap<QString, QString> m_filterPresets;
};
