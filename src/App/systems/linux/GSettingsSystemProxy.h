#pragma once

#include "systems/SystemProxy.h"

#include <QString>
#include <QStringList>

// The desktop proxy setting of org.gnome.system.proxy, changed through the gsettings program.
class GSettingsSystemProxy : public ISystemProxy
{
public:
    bool isSupported() override;
    bool enable(const QString &host, int port) override;
    bool restore() override;

private:
    struct Value
    {
        QString schema;
        QString key;
        QString text; // in GVariant text form, as gsettings prints it
    };

    static bool run(const QStringList &arguments, QString *output = nullptr);

    bool m_checked = false;
    bool m_supported = false;
    bool m_saved = false;
    QList<Value> m_userValues;
};
