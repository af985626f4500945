#pragma once

// Shared set-up of the fuzz targets: call KelvarinFuzz::start() from LLVMFuzzerInitialize.
// HOME and the XDG folders point at a fresh temporary folder (so the data folder lies inside
// it), Qt runs offscreen, message boxes answer at once and the log has no destination.

#include "QsLog.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QNetworkProxy>
#include <QString>

#include <cstdlib>
#include <string>

namespace KelvarinFuzz {

// The temporary home folder of this run.
inline QString &home()
{
    static QString path;
    return path;
}

inline void start(int *argc, char ***argv)
{
    std::string tmp = "/tmp/kelvarin-fuzz-XXXXXX";
    if (const char *dir = std::getenv("TMPDIR"))
        tmp = std::string(dir) + "/kelvarin-fuzz-XXXXXX";
    if (!mkdtemp(tmp.data()))
        std::abort();
    home() = QString::fromStdString(tmp);
    std::atexit([] { QDir(home()).removeRecursively(); });
    setenv("HOME", tmp.c_str(), 1);
    setenv("XDG_DATA_HOME", (tmp + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmp + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmp + "/.cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Statics are destroyed in reverse order of construction, and libFuzzer ends with exit():
    // the network's global proxy settings must outlive the application, whose network
    // managers' threads still ask them while the managers are deleted.
    QNetworkProxy::applicationProxy();
    static QApplication app(*argc, *argv);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::InfoLevel);
    QUIHelper::setMessageBoxHandler([](const QString &, int) { return 0; });
    QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config"));
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(size));
}

// Device reports framed as a length byte followed by that many bytes (fewer at the end).
inline QList<QByteArray> reports(const QByteArray &input)
{
    QList<QByteArray> list;
    for (int at = 0; at < input.size();) {
        const int length = static_cast<unsigned char>(input.at(at));
        list << input.mid(at + 1, length);
        at += 1 + length;
    }
    return list;
}

// Writes the bytes as a file below the data folder ("/config/..."); false when it could not.
inline bool writeDataFile(const QString &relativePath, const QByteArray &content)
{
    QFile file(AppHelper::GetAppDataPath() + relativePath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Empties a folder below the data folder (files a parse kept aside, for instance).
inline void clearDataFolder(const QString &relativePath)
{
    QDir dir(AppHelper::GetAppDataPath() + relativePath);
    dir.removeRecursively();
    QDir().mkpath(dir.path());
}

} // namespace KelvarinFuzz
