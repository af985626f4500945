#pragma once

#include <QHash>
#include <QString>

// The hosts and credentials of the built-in engine table. An installation supplies
// them in "config/engine_defaults.ini" below the data folder, group "Engines"; the
// program has none of its own, so every value is empty until the file sets it.
class EngineDefaults
{
public:
    // Reads the installation file (an absent file leaves every value empty).
    EngineDefaults();
    explicit EngineDefaults(const QString &filePath);

    static QString filePath();

    // The value of a setting of the "Engines" group; empty when it is not set.
    QString value(const QString &name) const;
    // The setting's value, or the fallback when it is empty.
    QString valueOr(const QString &name, const QString &fallback) const;
    // The origin a setting names, without a trailing "/": a bare host ("host[:port]") gets https,
    // and defaultPort when it is above 0 and the host names none; "scheme://host[:port]" is taken
    // as it stands. Empty when the setting is empty.
    QString origin(const QString &name, int defaultPort = -1) const;
    // "scheme://host[:port]path"; empty when the host setting is empty.
    QString url(const QString &scheme, const QString &hostSetting, const QString &path, int port = -1) const;
    // The Google Cloud service-account key document, read from the file that the
    // setting "GoogleServiceAccountKeyFile" names (relative to the settings file's folder).
    QString googleServiceAccountKey() const;

private:
    QString m_folder;
    QHash<QString, QString> m_values;
};
