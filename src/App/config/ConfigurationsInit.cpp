#include "QsLog.h"
#include "QsLogDest.h"
#include "config/Configurations.h"
#include "orm/data/LocalVoLists.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/UpgradeHelper.h"

void Configurations::initialize()
{
    // The data folder is the user's alone; one an older version made for everyone is narrowed.
    const QString dataFolder = AppHelper::GetAppDataPath();
    const int narrowed = AppHelper::restrictToOwner(dataFolder);
    AppHelper::makeDirIfMissing(dataFolder);
    loadSettings();
    initLog();
    if (narrowed > 0)
        QLOG_INFO() << "Data folder narrowed to its user:" << narrowed << "entries";
    logLoadProblems();

    static const char *const folders[] = {
        "/config",      "/config/setting", "/online", "/online/device", "/record",
        "/record/temp", "/record/rawdata", "/Cache",  "/Cache/cef",
    };
    for (const char *folder : folders)
        AppHelper::makeAppDataDir(QLatin1String(folder));

    LocalVoLists::getInstance()->load();
}

void Configurations::initLog()
{
    using namespace QsLogging;
    const AppConfig config = snapshot();
    Logger &logger = Logger::instance();
    logger.setLoggingLevel(static_cast<Level>(qBound(0, config.logLevel, static_cast<int>(OffLevel))));

    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/logs");
    AppHelper::makeDirIfMissing(folder);

    const MaxSizeBytes maxSize(logFileMaxBytes(config.logFileMaxSizeM));
    const MaxOldLogCount backups(config.logFileMaxNumber);
    logger.addDestination(DestinationFactory::MakeFileDestination(folder + QStringLiteral("/log.txt"),
                                                                  EnableLogRotation, maxSize, backups));
    logger.addDestination(DestinationFactory::MakeLevelFileDestination(
        folder + QStringLiteral("/debug.txt"), TraceLevel, DebugLevel, EnableLogRotation, maxSize, backups));
    logger.addDestination(DestinationFactory::MakeLevelFileDestination(
        folder + QStringLiteral("/info.txt"), InfoLevel, InfoLevel, EnableLogRotation, maxSize, backups));
    logger.addDestination(DestinationFactory::MakeLevelFileDestination(
        folder + QStringLiteral("/error.txt"), WarnLevel, FatalLevel, EnableLogRotation, maxSize, backups));
    logger.addDestination(DestinationFactory::MakeDebugOutputDestination());
    // Error statements send statistics events from here on.
    LogStat::instance();

    QLOG_INFO() << "程序启动";
    QLOG_INFO() << "程序启动信息 - Built with Qt" << QT_VERSION_STR << "running on Qt " << qVersion()
                << ", Kelvarin version: " << qUtf8Printable(UpgradeHelper::instance()->getCurrentVersion());
}
