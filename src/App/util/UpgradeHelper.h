#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

// The upgrade helper: the program's current version and the local upgrade service. Update checks
// and downloads report through its signals.
class UpgradeHelper : public QObject
{
    Q_OBJECT
public:
    static UpgradeHelper *instance();

    // The version at the start of "/config/VERSION" in the data folder (its numbers
    // only) when that is newer than the program's own version, otherwise the
    // program's own version. Reads the
    // file on every call; safe from any thread.
    static QString getCurrentVersion();
    // The version the program was built as (the application version when set).
    static QString ownVersion();

    // The local socket name of the upgrade service.
    static QString serviceName();
    // Sends {command, params} to the upgrade service on the calling thread, waiting at most
    // timeoutMs for the connection and again for the write. A service that is absent or refuses
    // the connection is not reported. true when the command was written.
    static bool sendServiceCommand(const QString &command, const QJsonValue &params, int timeoutMs = 30000);
    // Asks the upgrade service to quit.
    static bool sendQuitToUpgradeService(int timeoutMs = 30000);

    // Whether a verified program package waits for the updater; none is recorded here yet.
    bool checkLocalUpgradePackage();
    // Starts the updater "Revamo" of the program folder, detached, with "do_local_update";
    // false when it could not be started.
    static bool startLocalUpdate();
    // The desktop update check; not available here, which is logged.
    void checkUpdate(bool quiet, bool second);

signals:
    void newVersion(QString version, bool isMandatory, QString title, QString content);
    // percent: a fraction from 0 to 1.
    void downloadProgress(double percent);
    void downloadComplete(QString path);
    void downloadStop(QString message);
    // A downloaded update package is ready to be installed.
    void newPackage();
    // A new device configuration was installed.
    void reloadDeviceConfig();

private:
    UpgradeHelper() = default;
};
