#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class WebMainWindow;

// The process-wide application helper: data folder, program folder, main window
// and file helpers. Created on first use and never deleted.
class AppHelper : public QObject
{
    Q_OBJECT
public:
    static AppHelper *getInstance();

    void setMainWindow(WebMainWindow *window);
    WebMainWindow *mainWindow() const;

    // The folder below which everything the program keeps lies, without a
    // trailing slash. Decided on the first call and fixed for the run.
    static QString GetAppDataPath();
    // The data folder rule: the program folder when "/config/kelvarin.ini" lies
    // below it, otherwise the per-user location with its last occurrence of the
    // application name replaced by "zarn".
    static QString dataFolderFor(const QString &appDir, const QString &userDataLocation,
                                 const QString &applicationName);
    // The folder of the program's executable (forward slashes, no trailing slash).
    static QString getAppDir();

    static void makeDirIfMissing(const QString &path);
    static void makeAppDataDir(const QString &relativePath);
    // Removes the folder with its content except the entries named in the
    // comma-separated exclusion text; true when nothing failed.
    static bool removeDir(const QString &path, const QString &excludedNames);
    static bool removeAppDataDir(const QString &relativePath, const QString &excludedNames);
    static bool removeFile(const QString &path);
    // Replaces the file's content atomically: either the whole new content or the
    // old file remains. False when the file could not be written.
    static bool writeFile(const QString &path, const QByteArray &bytes);

private:
    AppHelper() = default;

    WebMainWindow *m_mainWindow = nullptr;
    QString m_appDataPath;
};
