#pragma once

#include "systems/SystemProxy.h"

#include <QString>
#include <QStringList>

// The desktop proxy setting of org.gnome.system.proxy, changed through the gsettings program.
// The user's own values are written to a private file before anything is changed and removed
// once they are back, so a run that ended abnormally leaves them for recover(); they are used
// only while the desktop still shows the program's setting.
class GSettingsSystemProxy : public ISystemProxy
{
public:
    // savedFile: where the user's values wait; empty for "system-proxy.json" in the data folder.
    explicit GSettingsSystemProxy(const QString &savedFile = QString());

    bool isSupported() override;
    bool enable(const QString &host, int port) override;
    bool restore() override;
    bool recover() override;
    QString savedFile() const { return m_savedFile; }

private:
    struct Value
    {
        QString schema;
        QString key;
        QString text; // in GVariant text form, as gsettings prints it; empty: the default
    };

    static bool run(const QStringList &arguments, QString *output = nullptr);
    // The present texts of the changed keys.
    static bool readTexts(QStringList *texts);
    // Whether the desktop still shows the program's setting, so that the saved file holds the
    // user's; otherwise the file is removed.
    bool savedStillApplies() const;
    bool readCurrent(QList<Value> *values) const;
    bool readSaved(QList<Value> *values) const;
    bool writeSaved(const QList<Value> &values) const;

    QString m_savedFile;
    bool m_checked = false;
    bool m_supported = false;
    bool m_saved = false;
    QList<Value> m_userValues;
};
