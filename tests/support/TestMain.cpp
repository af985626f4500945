#include "TestMain.h"

#include <QDir>
#include <QTemporaryDir>

namespace KelvarinTest {

namespace {
QTemporaryDir &homeFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kelvarin-test-XXXXXX"));
    return dir;
}
} // namespace

void isolateUserFolders()
{
    const QString home = homeFolder().path();
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
}

QString homeDir()
{
    return homeFolder().path();
}

QString sourceDir()
{
    const QByteArray dir = qgetenv("KELVARIN_SOURCE_DIR");
    return dir.isEmpty() ? QString() : QString::fromLocal8Bit(dir);
}

} // namespace KelvarinTest
