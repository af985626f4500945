#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class HttpClient;
class UpgradeClient;

// The upgrade helper: the program's current version, desktop update checks and downloads,
// background update packages (device configurations applied here, program packages recorded
// for the updater), the hand-over to the updater and the local upgrade service. Everything
// but the version and the service command runs on the GUI thread.
class UpgradeHelper : public QObject
{
    Q_OBJECT
public:
    // A package the upgrade service reported.
    struct PackageAnswer
    {
        bool valid = false; // a JSON object with a numeric resp_code: an answer of the service
        int code = 0;
        QString message;
        bool hasPackage = false; // code 0 and a non-empty "datas" object
        QString url;
        QString version;
        QString title;
        bool isMandatory = false;
        QString remark;
        QString md5;
    };

    // What a package's manifest says.
    struct Manifest
    {
        bool valid = false; // a JSON object
        QString upgradeType;
        QString upgradeModels;
    };

    static UpgradeHelper *instance();
    ~UpgradeHelper() override;

    // The version at the start of "/config/VERSION" in the data folder (its numbers
    // only) when that is newer than the program's own version, otherwise the
    // program's own version. Reads the
    // file on every call; safe from any thread.
    static QString getCurrentVersion();
    // The version the program was built as (the application version when set).
    static QString ownVersion();

    // ---- Checks and downloads ----

    // The desktop check: refused with a tip while a download runs, else checkDesktopUpdate.
    void checkUpdate(bool silent, bool honourIgnored);
    // Asks for a "DesktopFull" installer; a newer one is announced by newVersion, otherwise the
    // "DesktopUpgrade" package check follows.
    void checkDesktopUpdate(bool silent, bool honourIgnored);
    // The customer edition's check against the vendor's download list.
    void checkEditionUpdate(bool silent, bool honourIgnored);
    // Downloads the announced installer into the user's download folder for the upgrade dialog.
    void startDownload();
    // Aborts the running download and deletes its file.
    void stopDownload();
    // The folder of the user-visible downloads (the user's download folder).
    static QString downloadFolder();
    // The path downloadComplete last announced, while its file still has the digest it was
    // verified with; empty otherwise (also once another download started).
    QString verifiedDownload() const;
    // Downloads an update package into the cache folder; once verified it is handled 3000 ms later.
    void downloadToCache(const QString &version, const QString &md5);
    // The client of every request of this helper.
    static UpgradeClient *upgradeClient();

    // Reads a check answer; a text that is not a JSON object with a resp_code reads as an
    // answer that is not valid.
    static PackageAnswer parsePackageAnswer(const QString &body);
    // "<application>-win-<version>.<suffix>" with version and suffix reduced to letters, digits,
    // '.', '-' and '_' and the suffix taken from the URL's path (no query, no fragment).
    static QString downloadFileName(const QString &url, const QString &version);

    // ---- Packages ----

    // Verifies a downloaded package and applies or records it.
    void handleCachedPackage(const QString &version, const QString &md5);
    // The content of the archive's first regular file whose name ends with "manifest.json"
    // (any case), read in memory; null when there is none or it cannot be read.
    static QByteArray extractManifest(const QString &zipPath);
    static Manifest parseManifest(const QByteArray &text);
    // Verifies and unpacks a device-configuration package over the data folder; a package that
    // does not unpack completely restores config/device from its backup and signals nothing.
    void applyConfigPackage(const QString &filePath, const QString &version, const QString &md5,
                            const QString &models);
    // Records a program package in config/upgrade_package.json and emits newPackage.
    void writeUpgradePackageJson(const QString &filePath, const QString &version, const QString &md5);
    // true when a recorded program package exists, was not handed to the updater before and
    // matches its MD5.
    static bool checkLocalUpgradePackage();
    // Lower-case hex MD5 of the file; null when it cannot be read.
    static QString fileMd5(const QString &path);
    // Copies the folder tree (links are not followed); false when the source is missing or a
    // file copy failed.
    static bool copyDirectory(const QString &source, const QString &destination);
    // Unpacks the archive with its folders into destination; true when every file was written.
    static bool extractZip(const QString &zipPath, const QString &destination);
    static bool ensureDir(const QString &path);
    // Asks for the newest page package of appId and logs it when newer than h5Version.
    void checkH5Update(int vid, int pid, int model, const QString &appId, const QString &h5Version);
    void downloadH5(const QString &url);

    // The record of the program package for the updater.
    static QString upgradePackageRecordPath();

    // ---- Updater and upgrade service ----

    // Starts the updater with "do_local_update" and the program's path and ends the event loop
    // 500 ms later; the record is marked as handed over first, so a start of the program hands
    // it over only once, also when the updater could not be started (false).
    static bool startLocalUpdate();
    // The warning tip that the recorded update could not be installed (its updater did not start).
    static void tipUpdateNotInstalled();
    // Starts the updater without arguments as a child process.
    void startUpgradeProgram();
    // The updater's full path in the program folder.
    static QString updaterPath();
    // Replaces the updater's path (tests); empty restores the default.
    static void setUpdaterPath(const QString &path);

    // The local socket of the upgrade service: "pemor.ai.upgradeservice" in the user's private
    // runtime folder; empty without one.
    static QString serviceName();
    // Sends {command, params} to the upgrade service on the calling thread, waiting at most
    // timeoutMs for the connection and again for the write. A service that is absent or refuses
    // the connection is not reported. true when the command was written.
    static bool sendServiceCommand(const QString &command, const QJsonValue &params, int timeoutMs = 30000);
    // Asks the upgrade service to quit.
    static bool sendQuitToUpgradeService(int timeoutMs = 30000);

signals:
    void newVersion(QString version, bool isMandatory, QString title, QString content);
    // A program package was recorded for the updater.
    void newPackage();
    // A device-configuration package was applied.
    void reloadDeviceConfig();
    // The user-visible download finished and its file matched the digest.
    void downloadComplete(QString path);
    // percent: a fraction from 0 to 1.
    void downloadProgress(double percent);
    // The user-visible download stopped or failed; message says why.
    void downloadStop(QString message);

private:
    UpgradeHelper() = default;
    void handleDesktopAnswer(const QString &body, bool silent, bool honourIgnored);
    void checkPackageUpdate();
    void storeAnswer(const PackageAnswer &answer);
    // Starts a download of url into path; false when it was refused.
    bool beginDownload(const QString &path, const QString &packageVersion, const QString &digest,
                       bool userVisible, QString *refusal);
    void finishDownload(bool userVisible, const QString &failure);
    void releaseClient();

    HttpClient *downloadClient = nullptr;
    bool downloading = false;
    qint64 downloadedBytes = 0;
    QString url;
    QString title;
    QString version;
    QString filePath;
    QString md5;          // digest of the package in url
    QString verifiedPath; // the last downloadComplete's file and its digest
    QString verifiedMd5;
    int downloadSerial = 0; // tells a stopped download's late answer apart
};
