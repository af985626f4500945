#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace KelvarinTest {

// Stand-in programs: small shell scripts that write their argument vector ($0 first) to a
// file and exit with a chosen code. Those made by name lie in a folder put first on PATH
// while the recorder lives.
class ProgramRecorder
{
public:
    ProgramRecorder();
    ~ProgramRecorder();
    ProgramRecorder(const ProgramRecorder &) = delete;
    ProgramRecorder &operator=(const ProgramRecorder &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // A program of that name on PATH; its path.
    QString addProgram(const QString &name, int exitCode = 0);
    // A program at that exact path (any characters in its name); false when not written.
    bool addProgramAt(const QString &path, int exitCode = 0);
    // The argument vector the program at the path (or of the name) was last started with,
    // $0 first; empty until it has run.
    QStringList arguments(const QString &nameOrPath) const;
    bool hasRun(const QString &nameOrPath) const { return !arguments(nameOrPath).isEmpty(); }
    // Forgets every recorded start.
    void clear();
    // PATH holds only the recorder's folder (a program it lacks is missing) until restored.
    void hideOtherPrograms();
    void restorePath();
    QString folder() const { return m_dir.path(); }

private:
    QString recordFile(const QString &nameOrPath) const;

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// Receives what the program hands to the desktop's handler for the http, https and file
// schemes (QDesktopServices) while it lives.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url);
};

// Registered as the main window that takes calls by name (AppHelper::setMainWindowObject) while
// it lives; records each slot called, with its arguments, as "name(arg,...)" (thread-safe).
class MainWindowCalls : public QObject
{
    Q_OBJECT
public:
    MainWindowCalls();
    ~MainWindowCalls() override;

    QStringList calls() const;
    void record(const QString &call);

public slots:
    void quitApplication(bool checked = false);
    void restartApplication();
    void reloadWebTab();
    void changeToTheAiView(int index, QString url);
    void onOpenSetting();
    void refreshPage();
    void onLangChanged();
    void updateAreaLanguage();
    void checkCustomVersion(QString webVersion);

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

} // namespace KelvarinTest
