#pragma once

#include <QObject>
#include <QString>

// The upgrade helper. For now it only answers the program's current version.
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

private:
    UpgradeHelper() = default;
};
