#include "ShortcutManager.h"

#include "DesktopEntry.h"
#include "util/LogResultTracker.h"

#include "QsLog.h"

#include <QFile>
#include <QStandardPaths>

const QString ShortcutManager::linkName = QStringLiteral("Kelvarin");

QString ShortcutManager::startupLinkPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/autostart/") + linkName + QStringLiteral(".desktop");
}

bool ShortcutManager::createStartupLink(const QString &target, const QString &arguments)
{
    try {
        LogResultTracker tracker(QStringLiteral("Create Short cut"), QsLogging::WarnLevel);
        if (target.isEmpty())
            return false;
        const QString path = startupLinkPath();
        if (path.isEmpty())
            return false;
        if (DesktopEntry::hasControlCharacters(target) || DesktopEntry::hasControlCharacters(arguments)) {
            QLOG_WARN() << "Start-up entry refused: the command holds control characters";
            return false;
        }
        QString exec = DesktopEntry::quoteExecArgument(target);
        // The target is always quoted, so that the session starts exactly that file.
        if (!exec.startsWith(QLatin1Char('"')))
            exec = QLatin1Char('"') + exec + QLatin1Char('"');
        const QStringList parts = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &argument : parts)
            exec += QLatin1Char(' ') + DesktopEntry::quoteExecArgument(argument);
        const bool saved = DesktopEntry::writeGroup(
            path, {
                      {QStringLiteral("Type"), QStringLiteral("Application")},
                      {QStringLiteral("Name"), linkName},
                      {QStringLiteral("Exec"), exec},
                      {QStringLiteral("Terminal"), QStringLiteral("false")},
                      {QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true")},
                  });
        tracker.succeed();
        return saved;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
}

bool ShortcutManager::removeStartupLink()
{
    try {
        const QString path = startupLinkPath();
        if (path.isEmpty() || !QFile::exists(path))
            return false;
        return QFile::remove(path);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
}

bool ShortcutManager::hasStartupLink()
{
    try {
        const QString path = startupLinkPath();
        return !path.isEmpty() && QFile::exists(path);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
}
