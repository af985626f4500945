#include "config/Configurations.h"

#include "QsLog.h"
#include "config/InstallationDefaults.h"
#include "systems/IDataProtection.h"
#include "util/AppHelper.h"

#include <QFileInfo>
#include <QSettings>

namespace ConfigurationsFile {

const char *const customProxyKey = "/Setting/CustomProxyServer";
const char *const ignoreVersionsKey = "/UserSetting/IgnoreVersions";
const char *const apiSchemeKey = "/Setting/ApiScheme";

bool isApiScheme(const QString &scheme)
{
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

QString consentKey(int model)
{
    return QStringLiteral("/UserSetting/model-%1-isConsentPrivate").arg(model);
}

// Opens the settings file; the object writes its changes when it goes.
struct File
{
    File() : settings(Configurations::filePath(), QSettings::IniFormat) { settings.setIniCodec("UTF-8"); }
    QSettings settings;
};

// The host part of a proxy text "host:port:user:password"; the rest is never logged.
QString proxyHost(const QString &proxy)
{
    return proxy.section(QLatin1Char(':'), 0, 0);
}

// Reads typed values; a value that does not convert gives the default and a
// problem line naming the key.
class Reader
{
public:
    Reader(QSettings &settings, QStringList &problems) : m_settings(settings), m_problems(problems) {}

    bool has(const QString &key) const { return m_settings.contains(key); }

    QString text(const QString &key, const QString &defaultValue) const
    {
        if (!has(key))
            return defaultValue;
        const QVariant value = m_settings.value(key);
        // An unquoted comma makes the ini reader split the text; join it again.
        if (value.type() == QVariant::StringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString();
    }

    int number(const QString &key, int defaultValue) const
    {
        if (!has(key))
            return defaultValue;
        bool ok = false;
        const int result = m_settings.value(key).toString().trimmed().toInt(&ok);
        if (!ok) {
            m_problems << QStringLiteral("Settings: %1 is not a number, using %2").arg(key).arg(defaultValue);
            return defaultValue;
        }
        return result;
    }

    int positiveNumber(const QString &key, int defaultValue) const
    {
        const int result = number(key, defaultValue);
        if (result <= 0) {
            m_problems << QStringLiteral("Settings: %1 must be above 0, using %2").arg(key).arg(defaultValue);
            return defaultValue;
        }
        return result;
    }

    bool flag(const QString &key, bool defaultValue) const
    {
        if (!has(key))
            return defaultValue;
        const QString value = m_settings.value(key).toString().trimmed();
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const int number = value.toInt(&ok);
        if (ok)
            return number != 0;
        m_problems << QStringLiteral("Settings: %1 is not true or false, using %2")
                          .arg(key, defaultValue ? QStringLiteral("true") : QStringLiteral("false"));
        return defaultValue;
    }

private:
    QSettings &m_settings;
    QStringList &m_problems;
};

} // namespace ConfigurationsFile

using ConfigurationsFile::File;

Configurations *Configurations::get()
{
    static Configurations configurations;
    return &configurations;
}

Configurations::Configurations() = default;

QString Configurations::filePath()
{
    return filePathIn(AppHelper::GetAppDataPath());
}

QString Configurations::filePathIn(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/config/kelvarin.ini");
}

AppConfig Configurations::defaults()
{
    AppConfig c;
    c.logLevel = QsLogging::DebugLevel;
    c.logFileMaxSizeM = 2;
    c.logFileMaxNumber = 5;
    c.appServer = InstallationDefaults::appServer();
    c.serverList = InstallationDefaults::serverList();
    c.enableProxyAutoSet = true;
    c.mockModel = -1;
    c.audioValidityTime = -1;
    c.edition = QStringLiteral("main");
    c.bufferSize = 1280;
    c.asrReconnectInterval = 58;
    c.isFirstOpened = true;
    c.isConsentPrivate = -1;
    c.webServerPort = 6001;
    c.restServerPort = 7001;
    c.bridgeTrustedHosts = InstallationDefaults::bridgeTrustedHosts();
    c.zoomLevel = QStringLiteral("0.0,0.0");
    c.defaultZoomFactor = QStringLiteral("0.0");
    // No web version recorded yet: the first offered one is taken without asking.
    c.customWebVersion = QStringLiteral("0");
    c.downloadIgnore = InstallationDefaults::downloadIgnore();
    c.batteryRefresh = 300000;
    c.httpTimeoutMs = 30000;
    c.otaAnswerTimeoutMs = 5000; // UsbOtaHelper::DefaultAnswerTimeoutMs
    c.bleWaitTimeoutMs = 10000;
    c.screenCaptureTimeoutMs = 300000;
    c.fileIndexMaxAgeSecs = 3600;
    c.fileIndexMaxEntries = 2000000;
    c.proxyHeadLimit = 65536;
    c.proxyConnectTimeoutMs = 10000;
    c.proxyHeadTimeoutMs = 5000;
    // A tunnel takes two descriptors: well under the usual limit of 1024.
    c.proxyConnectionLimit = 256;
    c.restKeepAliveTimeoutSecs = 1;
    c.restReadTimeoutMs = 2000;
    c.restQueueLimit = 256;
    c.networkCheckHost1 = QStringLiteral("www.baidu.com");
    c.networkCheckHost2 = QStringLiteral("www.google.com");
    c.asrConnectTimeoutMs = 10000;
    c.asrCloseTimeoutMs = 10000;
    c.asrRunEndTimeoutMs = 15000;
    c.asrPendingLimit = 1500; // 60 s of 40 ms chunks
    c.socketDataPort = -1;
    c.socketMessagePort = -1;
    c.refreshAreaLanguage = -1;
    c.apiScheme = QStringLiteral("https");
    c.driverListServer = InstallationDefaults::driverListServer();
    c.defaultProxyHost = InstallationDefaults::defaultProxyHost();
    c.agreementHost = InstallationDefaults::agreementHost();
    c.ttsServer = InstallationDefaults::ttsServer();
    c.ttsPieceTimeoutMs = 60000;
    c.imagePackageMaxBytes = 64 * 1024 * 1024;
    c.programPackageMaxBytes = 1024 * 1024 * 1024;
    return c;
}

const QMap<QByteArray, QByteArray> &Configurations::legacyLanguageCodes()
{
    static const QMap<QByteArray, QByteArray> codes{
        {"cn", "zh"},       {"korean", "kor"}, {"turkish", "tr"}, {"cn_t", "cht"},
        {"japanese", "jp"}, {"german", "de"},  {"italian", "it"}, {"spanish", "spa"},
        {"thai", "th"},     {"hebrew", "he"},  {"arabic", "ara"}, {"indonesian", "id"},
    };
    return codes;
}

QsLogging::Level Configurations::parseLogLevel(const QString &text)
{
    static const struct
    {
        const char *word;
        QsLogging::Level level;
    } words[] = {
        {"off", QsLogging::OffLevel},   {"fatal", QsLogging::FatalLevel}, {"error", QsLogging::ErrorLevel},
        {"warn", QsLogging::WarnLevel}, {"info", QsLogging::InfoLevel},   {"debug", QsLogging::DebugLevel},
    };
    for (const auto &entry : words) {
        if (text.contains(QLatin1String(entry.word), Qt::CaseInsensitive))
            return entry.level;
    }
    return QsLogging::TraceLevel;
}

qint64 Configurations::logFileMaxBytes(int sizeM)
{
    if (sizeM <= 0) {
        const int fallback = defaults().logFileMaxSizeM;
        QLOG_WARN() << "Settings: log file size limit" << sizeM << "MiB is not usable, using" << fallback;
        sizeM = fallback;
    }
    return static_cast<qint64>(sizeM) * 1048576;
}

void Configurations::load()
{
    loadSettings();
    logLoadProblems();
}

void Configurations::logLoadProblems()
{
    QStringList problems;
    {
        QMutexLocker lock(&m_mutex);
        problems.swap(m_loadProblems);
    }
    for (const QString &problem : qAsConst(problems))
        QLOG_WARN() << qUtf8Printable(problem);
}

void Configurations::loadSettings()
{
    File file;
    QSettings &s = file.settings;
    QStringList problems;
    if (s.status() != QSettings::NoError)
        problems << QStringLiteral("Settings: %1 cannot be read, using the defaults").arg(filePath());

    const bool fresh = !QFileInfo::exists(filePath());
    const AppConfig d = defaults();
    const ConfigurationsFile::Reader r(s, problems);

    AppConfig c = snapshot();
    c.language = r.text(QStringLiteral("/Setting/Language"), d.language);
    const QString logLevelText = r.text(QStringLiteral("/Setting/LogLevel"), QStringLiteral("debug"));
    c.logLevel = parseLogLevel(logLevelText);
    if (c.logLevel == QsLogging::TraceLevel &&
        !logLevelText.contains(QLatin1String("trace"), Qt::CaseInsensitive))
        problems << QStringLiteral("Settings: /Setting/LogLevel \"%1\" names no level, using TRACE")
                        .arg(logLevelText);
    c.logFileMaxSizeM = r.positiveNumber(QStringLiteral("/Setting/LogFileMaxSizeM"), d.logFileMaxSizeM);
    c.logFileMaxNumber = r.number(QStringLiteral("/Setting/LogFileMaxNumber"), d.logFileMaxNumber);
    if (c.logFileMaxNumber < 0) {
        problems << QStringLiteral("Settings: /Setting/LogFileMaxNumber must not be negative, using %1")
                        .arg(d.logFileMaxNumber);
        c.logFileMaxNumber = d.logFileMaxNumber;
    }
    c.appServer = r.text(QStringLiteral("/Setting/AppServer"), d.appServer);
    c.serverList = r.text(QStringLiteral("/Setting/ServerList"), d.serverList);
    c.enableDebugUI = r.text(QStringLiteral("/Debug/EnableDebugUI"), d.enableDebugUI);
    c.mockModel = r.number(QStringLiteral("/Debug/MockModel"), d.mockModel);
    c.enableRawFileSave = r.flag(QStringLiteral("/Debug/EnableRawFileSave"), d.enableRawFileSave);
    c.userArea = r.number(QStringLiteral("/Debug/UserArea"), d.userArea);
    c.edition = r.text(QStringLiteral("/Debug/Edition"), d.edition);
    c.audioValidityTime = r.number(QStringLiteral("/Debug/AudioValidityTime"), d.audioValidityTime);
    c.defaultRecordPath = r.text(QStringLiteral("/UserSetting/DefaultRecordPath"), d.defaultRecordPath);
    c.bufferSize = r.number(QStringLiteral("/Debug/BufferSize"), d.bufferSize);
    c.asrReconnectInterval = r.number(QStringLiteral("/Debug/AsrReconnectInterval"), d.asrReconnectInterval);
    c.aiVersion = r.text(QStringLiteral("/Debug/AiVersion"), d.aiVersion);
    c.isFirstOpened = r.flag(QStringLiteral("/Setting/isFirstOpened"), d.isFirstOpened);
    c.bCleanCache = r.flag(QStringLiteral("/Setting/bCleanCache"), d.bCleanCache);
    c.defaultZoomFactor = r.text(QStringLiteral("BrowserSetting/defaultZoomFactor"), d.defaultZoomFactor);
    c.isHiddenUpdate = r.flag(QStringLiteral("/Setting/isHiddenUpdate"), d.isHiddenUpdate);
    c.zoomLevel = r.text(QStringLiteral("BrowserSetting/ZoomLevel"), d.zoomLevel);
    c.customWebVersion = r.text(QStringLiteral("/UserSetting/CustomWebVersion"), d.customWebVersion);
    c.bNoWss = r.flag(QStringLiteral("/Setting/bNoWss"), d.bNoWss);
    c.bBaiXDInit = r.flag(QStringLiteral("/Setting/bBaiXDInit"), d.bBaiXDInit);
    c.webServerPort = r.number(QStringLiteral("/Setting/WebServerPort"), d.webServerPort);
    c.restServerPort = r.number(QStringLiteral("/Setting/RestServerPort"), d.restServerPort);
    c.useWebServer = r.flag(QStringLiteral("/Setting/UseWebServer"), d.useWebServer);
    c.bridgeTrustedHosts = r.text(QStringLiteral("/Setting/BridgeTrustedHosts"), d.bridgeTrustedHosts);
    c.proxyList = r.text(QStringLiteral("/Setting/ProxyList"), d.proxyList);
    c.proxyNameList = r.text(QStringLiteral("/Setting/ProxyNameList"), d.proxyNameList);
    c.proxyServer = r.text(QStringLiteral("/Setting/ProxyServer"), d.proxyServer);
    c.ignoreFirmwareUpgrade =
        r.flag(QStringLiteral("/UserSetting/IgnoreFirmwareUpgrade"), d.ignoreFirmwareUpgrade);
    c.googleASRUseProxy = r.flag(QStringLiteral("/Debug/GoogleASRUseProxy"), d.googleASRUseProxy);
    c.downloadIgnore = r.text(QStringLiteral("/Setting/DownloadIgnore"), d.downloadIgnore);
    c.batteryRefresh = r.number(QStringLiteral("/Setting/BatteryRefresh"), d.batteryRefresh);
    c.socketDataPort = r.number(QStringLiteral("/Setting/SocketDataPort"), d.socketDataPort);
    c.socketMessagePort = r.number(QStringLiteral("/Setting/SocketMessagePort"), d.socketMessagePort);
    c.refreshAreaLanguage = r.number(QStringLiteral("/Setting/RefreshAreaLanguage"), d.refreshAreaLanguage);
    c.enableProxyAutoSet = r.flag(QStringLiteral("/Setting/EnableProxyAutoSet"), d.enableProxyAutoSet);
    c.noNetworkModel = r.flag(QStringLiteral("/Setting/NoNetworkModel"), d.noNetworkModel);
    c.useCustomProxy = r.flag(QStringLiteral("/Setting/UseCustomProxy"), d.useCustomProxy);
    c.cefUseCustomProxy = r.flag(QStringLiteral("/Setting/CefUseCustomProxy"), d.cefUseCustomProxy);
    c.useLocalProxy = r.flag(QStringLiteral("/Setting/UseLocalProxy"), d.useLocalProxy);
    c.apiScheme = r.text(QLatin1String(ConfigurationsFile::apiSchemeKey), d.apiScheme).trimmed().toLower();
    if (!ConfigurationsFile::isApiScheme(c.apiScheme)) {
        problems << QStringLiteral("Settings: %1 \"%2\" is neither http nor https, using %3")
                        .arg(QLatin1String(ConfigurationsFile::apiSchemeKey), c.apiScheme, d.apiScheme);
        c.apiScheme = d.apiScheme;
    }

    c.httpTimeoutMs = r.positiveNumber(QStringLiteral("/Setting/HttpTimeoutMs"), d.httpTimeoutMs);
    c.otaAnswerTimeoutMs =
        r.positiveNumber(QStringLiteral("/Setting/OtaAnswerTimeoutMs"), d.otaAnswerTimeoutMs);
    c.bleWaitTimeoutMs = r.positiveNumber(QStringLiteral("/Setting/BleWaitTimeoutMs"), d.bleWaitTimeoutMs);
    c.screenCaptureTimeoutMs =
        r.positiveNumber(QStringLiteral("/Setting/ScreenCaptureTimeoutMs"), d.screenCaptureTimeoutMs);
    c.fileIndexMaxAgeSecs =
        r.positiveNumber(QStringLiteral("/Setting/FileIndexMaxAgeSecs"), d.fileIndexMaxAgeSecs);
    c.fileIndexMaxEntries =
        r.positiveNumber(QStringLiteral("/Setting/FileIndexMaxEntries"), d.fileIndexMaxEntries);
    c.proxyHeadLimit = r.positiveNumber(QStringLiteral("/Setting/ProxyHeadLimit"), d.proxyHeadLimit);
    c.proxyConnectTimeoutMs =
        r.positiveNumber(QStringLiteral("/Setting/ProxyConnectTimeoutMs"), d.proxyConnectTimeoutMs);
    c.proxyHeadTimeoutMs =
        r.positiveNumber(QStringLiteral("/Setting/ProxyHeadTimeoutMs"), d.proxyHeadTimeoutMs);
    c.proxyConnectionLimit =
        r.positiveNumber(QStringLiteral("/Setting/ProxyConnectionLimit"), d.proxyConnectionLimit);
    c.restKeepAliveTimeoutSecs =
        r.positiveNumber(QStringLiteral("/Setting/RestKeepAliveTimeoutSecs"), d.restKeepAliveTimeoutSecs);
    c.restReadTimeoutMs = r.positiveNumber(QStringLiteral("/Setting/RestReadTimeoutMs"), d.restReadTimeoutMs);
    c.restQueueLimit = r.positiveNumber(QStringLiteral("/Setting/RestQueueLimit"), d.restQueueLimit);
    c.networkCheckHost1 = r.text(QStringLiteral("/Setting/NetworkCheckHost1"), d.networkCheckHost1);
    c.networkCheckHost2 = r.text(QStringLiteral("/Setting/NetworkCheckHost2"), d.networkCheckHost2);
    c.asrConnectTimeoutMs =
        r.positiveNumber(QStringLiteral("/Debug/AsrConnectTimeoutMs"), d.asrConnectTimeoutMs);
    c.asrCloseTimeoutMs = r.positiveNumber(QStringLiteral("/Debug/AsrCloseTimeoutMs"), d.asrCloseTimeoutMs);
    c.asrRunEndTimeoutMs =
        r.positiveNumber(QStringLiteral("/Debug/AsrRunEndTimeoutMs"), d.asrRunEndTimeoutMs);
    c.asrPendingLimit = r.positiveNumber(QStringLiteral("/Debug/AsrPendingLimit"), d.asrPendingLimit);
    c.driverListServer = r.text(QStringLiteral("/Setting/DriverListServer"), d.driverListServer);
    c.defaultProxyHost = r.text(QStringLiteral("/Setting/DefaultProxyHost"), d.defaultProxyHost);
    c.agreementHost = r.text(QStringLiteral("/Setting/AgreementHost"), d.agreementHost).trimmed();
    c.ttsServer = r.text(QStringLiteral("/Setting/TtsServer"), d.ttsServer).trimmed();
    c.ttsPieceTimeoutMs = r.positiveNumber(QStringLiteral("/Setting/TtsPieceTimeoutMs"), d.ttsPieceTimeoutMs);
    c.imagePackageMaxBytes =
        r.positiveNumber(QStringLiteral("/Setting/ImagePackageMaxBytes"), d.imagePackageMaxBytes);
    c.programPackageMaxBytes =
        r.positiveNumber(QStringLiteral("/Setting/ProgramPackageMaxBytes"), d.programPackageMaxBytes);

    if (!c.language.isEmpty()) {
        const auto &codes = legacyLanguageCodes();
        const auto found = codes.constFind(c.language.toUtf8());
        if (found != codes.constEnd())
            c.language = QString::fromUtf8(found.value());
    }
    if (c.enableDebugUI.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        c.enableDebugUI.clear();
    if (c.defaultRecordPath.isEmpty())
        c.defaultRecordPath = AppHelper::GetAppDataPath() + QStringLiteral("/record");

    {
        QMutexLocker lock(&m_mutex);
        appConfig = c;
        m_loadProblems << problems;
    }
    loadCustomProxyServer(s);
    if (fresh)
        writeDefaults(s);
}

void Configurations::loadCustomProxyServer(QSettings &settings)
{
    const QString key = QLatin1String(ConfigurationsFile::customProxyKey);
    const QString stored = settings.value(key).toString();
    QString plain;
    if (!stored.isEmpty()) {
        IDataProtection *protection = IDataProtection::currentUser();
        const auto decoded =
            QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QByteArray opened;
        if (decoded && protection->looksProtected(decoded.decoded)) {
            if (protection->unprotect(decoded.decoded, &opened)) {
                plain = QString::fromUtf8(opened);
            } else {
                // Kept in the file: a restored key file opens it again.
                QMutexLocker lock(&m_mutex);
                m_loadProblems << QStringLiteral(
                    "Settings: the stored custom proxy cannot be opened with this "
                    "user's key; it is not used");
            }
        } else {
            // Written in clear by an earlier version: taken as it is and protected now.
            plain = stored;
            const QByteArray blob = protection->protect(plain.toUtf8());
            QMutexLocker lock(&m_mutex);
            if (!blob.isEmpty()) {
                settings.setValue(key, QString::fromLatin1(blob.toBase64()));
                m_loadProblems << QStringLiteral("Settings: custom proxy for host %1 was stored in clear; "
                                                 "it is protected now")
                                      .arg(ConfigurationsFile::proxyHost(plain));
            } else {
                m_loadProblems << QStringLiteral("Settings: custom proxy for host %1 is stored in clear and "
                                                 "cannot be protected")
                                      .arg(ConfigurationsFile::proxyHost(plain));
            }
        }
    }
    QMutexLocker lock(&m_mutex);
    appConfig.customProxyServer = plain;
}

void Configurations::writeDefaults(QSettings &s)
{
    const AppConfig d = defaults();
    s.setValue(QStringLiteral("/Setting/Language"), d.language);
    s.setValue(QStringLiteral("/Setting/LogLevel"), QStringLiteral("debug"));
    s.setValue(QStringLiteral("/Setting/LogFileMaxSizeM"), d.logFileMaxSizeM);
    s.setValue(QStringLiteral("/Setting/LogFileMaxNumber"), d.logFileMaxNumber);
    s.setValue(QStringLiteral("/Setting/AppServer"), d.appServer);
    s.setValue(QStringLiteral("/Setting/ServerList"), d.serverList);
    s.setValue(QStringLiteral("/Setting/ProxyServer"), d.proxyServer);
    s.setValue(QStringLiteral("/Setting/EnableProxyAutoSet"), d.enableProxyAutoSet);
    s.setValue(QStringLiteral("/Setting/isFirstOpened"), d.isFirstOpened);
    s.setValue(QStringLiteral("/Setting/bCleanCache"), d.bCleanCache);
    s.setValue(QStringLiteral("/Setting/WebServerPort"), d.webServerPort);
    s.setValue(QStringLiteral("/Setting/RestServerPort"), d.restServerPort);
    s.setValue(QStringLiteral("/Setting/UseWebServer"), d.useWebServer);
    s.setValue(QStringLiteral("/Setting/NoNetworkModel"), d.noNetworkModel);
    s.setValue(QStringLiteral("/Setting/isHiddenUpdate"), d.isHiddenUpdate);
    s.setValue(QStringLiteral("/Setting/ProxyList"), d.proxyList);
    s.setValue(QStringLiteral("/Setting/ProxyNameList"), d.proxyNameList);
    s.setValue(QStringLiteral("/Setting/bNoWss"), d.bNoWss);
    s.setValue(QStringLiteral("/Setting/bBaiXDInit"), d.bBaiXDInit);
    s.setValue(QStringLiteral("/Setting/DownloadIgnore"), d.downloadIgnore);
    s.setValue(QStringLiteral("/Setting/BatteryRefresh"), d.batteryRefresh);
    s.setValue(QStringLiteral("/Setting/SocketDataPort"), d.socketDataPort);
    s.setValue(QStringLiteral("/Setting/SocketMessagePort"), d.socketMessagePort);
    s.setValue(QStringLiteral("/Setting/RefreshAreaLanguage"), d.refreshAreaLanguage);
    s.setValue(QStringLiteral("/Setting/UseCustomProxy"), d.useCustomProxy);
    s.setValue(QStringLiteral("/Setting/CefUseCustomProxy"), d.cefUseCustomProxy);
    s.setValue(QStringLiteral("/Setting/UseLocalProxy"), d.useLocalProxy);
    s.setValue(QLatin1String(ConfigurationsFile::apiSchemeKey), d.apiScheme);
    s.setValue(QStringLiteral("/UserSetting/DefaultRecordPath"), d.defaultRecordPath);
    s.setValue(QStringLiteral("/UserSetting/IgnoreFirmwareUpgrade"), d.ignoreFirmwareUpgrade);
    s.setValue(QStringLiteral("/Debug/EnableRawFileSave"), d.enableRawFileSave);
    s.setValue(QStringLiteral("/Debug/EnableDebugUI"), d.enableDebugUI);
    s.setValue(QStringLiteral("/Debug/AiVersion"), d.aiVersion);
    s.setValue(QStringLiteral("/Debug/MockModel"), d.mockModel);
    s.setValue(QStringLiteral("/Debug/AudioValidityTime"), d.audioValidityTime);
    s.setValue(QStringLiteral("/Debug/UserArea"), d.userArea);
    s.setValue(QStringLiteral("/Debug/Edition"), d.edition);
    s.setValue(QStringLiteral("/Debug/BufferSize"), d.bufferSize);
    s.setValue(QStringLiteral("/Debug/AsrReconnectInterval"), d.asrReconnectInterval);
    s.setValue(QStringLiteral("/Debug/GoogleASRUseProxy"), d.googleASRUseProxy);
    s.setValue(QStringLiteral("BrowserSetting/ZoomLevel"), d.zoomLevel);
    s.setValue(QStringLiteral("BrowserSetting/defaultZoomFactor"), d.defaultZoomFactor);
    s.setValue(QStringLiteral("/Setting/HttpTimeoutMs"), d.httpTimeoutMs);
    s.setValue(QStringLiteral("/Setting/OtaAnswerTimeoutMs"), d.otaAnswerTimeoutMs);
    s.setValue(QStringLiteral("/Setting/BleWaitTimeoutMs"), d.bleWaitTimeoutMs);
    s.setValue(QStringLiteral("/Setting/ScreenCaptureTimeoutMs"), d.screenCaptureTimeoutMs);
    s.setValue(QStringLiteral("/Setting/FileIndexMaxAgeSecs"), d.fileIndexMaxAgeSecs);
    s.setValue(QStringLiteral("/Setting/FileIndexMaxEntries"), d.fileIndexMaxEntries);
    s.setValue(QStringLiteral("/Setting/ProxyHeadLimit"), d.proxyHeadLimit);
    s.setValue(QStringLiteral("/Setting/ProxyConnectTimeoutMs"), d.proxyConnectTimeoutMs);
    s.setValue(QStringLiteral("/Setting/ProxyHeadTimeoutMs"), d.proxyHeadTimeoutMs);
    s.setValue(QStringLiteral("/Setting/ProxyConnectionLimit"), d.proxyConnectionLimit);
    s.setValue(QStringLiteral("/Setting/RestKeepAliveTimeoutSecs"), d.restKeepAliveTimeoutSecs);
    s.setValue(QStringLiteral("/Setting/RestReadTimeoutMs"), d.restReadTimeoutMs);
    s.setValue(QStringLiteral("/Setting/RestQueueLimit"), d.restQueueLimit);
    s.setValue(QStringLiteral("/Debug/AsrConnectTimeoutMs"), d.asrConnectTimeoutMs);
    s.setValue(QStringLiteral("/Debug/AsrCloseTimeoutMs"), d.asrCloseTimeoutMs);
    s.setValue(QStringLiteral("/Debug/AsrRunEndTimeoutMs"), d.asrRunEndTimeoutMs);
    s.setValue(QStringLiteral("/Debug/AsrPendingLimit"), d.asrPendingLimit);
    s.setValue(QStringLiteral("/Setting/DriverListServer"), d.driverListServer);
    s.setValue(QStringLiteral("/Setting/DefaultProxyHost"), d.defaultProxyHost);
    s.setValue(QStringLiteral("/Setting/AgreementHost"), d.agreementHost);
    s.setValue(QStringLiteral("/Setting/TtsServer"), d.ttsServer);
    s.setValue(QStringLiteral("/Setting/TtsPieceTimeoutMs"), d.ttsPieceTimeoutMs);
    s.setValue(QStringLiteral("/Setting/ImagePackageMaxBytes"), d.imagePackageMaxBytes);
    s.setValue(QStringLiteral("/Setting/ProgramPackageMaxBytes"), d.programPackageMaxBytes);
}

AppConfig Configurations::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return appConfig;
}

QVariant Configurations::value(const QString &key) const
{
    File file;
    return file.settings.value(key);
}

QString Configurations::secretValue(const QString &key, const QString &fallback) const
{
    const QString stored = value(key).toString();
    if (stored.isEmpty())
        return fallback;
    IDataProtection *protection = IDataProtection::currentUser();
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && protection->looksProtected(decoded.decoded)) {
        QByteArray opened;
        if (protection->unprotect(decoded.decoded, &opened))
            return QString::fromUtf8(opened);
        QLOG_WARN() << "Settings:" << key << "cannot be opened with this user's key; the default is used";
        return fallback;
    }
    const QByteArray blob = protection->protect(stored.toUtf8());
    if (blob.isEmpty()) {
        QLOG_WARN() << "Settings:" << key << "is stored in clear and cannot be protected";
    } else {
        QMutexLocker lock(&m_mutex);
        File file;
        file.settings.setValue(key, QString::fromLatin1(blob.toBase64()));
        QLOG_INFO() << "Settings:" << key << "was stored in clear; it is protected now";
    }
    return stored;
}

bool Configurations::contains(const QString &key) const
{
    File file;
    return file.settings.contains(key);
}

void Configurations::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    File file;
    file.settings.setValue(key, value);
}

QString Configurations::ignoreVersions() const
{
    return value(QLatin1String(ConfigurationsFile::ignoreVersionsKey)).toString();
}

void Configurations::addIgnoreVersion(const QString &version)
{
    if (version.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    File file;
    const QString key = QLatin1String(ConfigurationsFile::ignoreVersionsKey);
    const QString versions =
        file.settings.value(key).toString() + QLatin1Char('[') + version + QLatin1Char(']');
    file.settings.setValue(key, versions);
}

int Configurations::isConsentPrivate(int model) const
{
    File file;
    QStringList problems;
    const int result =
        ConfigurationsFile::Reader(file.settings, problems).number(ConfigurationsFile::consentKey(model), -1);
    for (const QString &problem : qAsConst(problems))
        QLOG_WARN() << qUtf8Printable(problem);
    return result;
}

void Configurations::setConsentPrivate(int value, int model)
{
    setAndWrite(&AppConfig::isConsentPrivate, value, ConfigurationsFile::consentKey(model));
}

template <typename T>
void Configurations::setAndWrite(T AppConfig::*field, const T &value, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    appConfig.*field = value;
    File file;
    file.settings.setValue(key, value);
}

void Configurations::setLanguage(const QString &language)
{
    setAndWrite(&AppConfig::language, language, QStringLiteral("/Setting/Language"));
}

void Configurations::setAppServer(const QString &appServer)
{
    setAndWrite(&AppConfig::appServer, appServer, QStringLiteral("/Setting/AppServer"));
}

void Configurations::setProxyServer(const QString &proxyServer)
{
    setAndWrite(&AppConfig::proxyServer, proxyServer, QStringLiteral("/Setting/ProxyServer"));
}

bool Configurations::setCustomProxyServer(const QString &customProxyServer)
{
    QString stored;
    if (!customProxyServer.isEmpty()) {
        const QByteArray blob = IDataProtection::currentUser()->protect(customProxyServer.toUtf8());
        if (blob.isEmpty()) {
            QLOG_ERROR() << "Settings: custom proxy for host"
                         << ConfigurationsFile::proxyHost(customProxyServer)
                         << "cannot be protected; it is neither stored nor used";
            return false;
        }
        stored = QString::fromLatin1(blob.toBase64());
    }
    {
        QMutexLocker lock(&m_mutex);
        appConfig.customProxyServer = customProxyServer;
        File file;
        file.settings.setValue(QLatin1String(ConfigurationsFile::customProxyKey), stored);
    }
    QLOG_INFO() << "Settings: custom proxy host" << ConfigurationsFile::proxyHost(customProxyServer);
    return true;
}

void Configurations::setDefaultRecordPath(const QString &path)
{
    setAndWrite(&AppConfig::defaultRecordPath, path, QStringLiteral("/UserSetting/DefaultRecordPath"));
}

void Configurations::setEnableDebugUI(const QString &enableDebugUI)
{
    setAndWrite(&AppConfig::enableDebugUI, enableDebugUI, QStringLiteral("/Debug/EnableDebugUI"));
}

void Configurations::leaveDeveloperMode()
{
    const AppConfig defaults;
    {
        QMutexLocker lock(&m_mutex);
        File file;
        file.settings.setValue(QStringLiteral("/Setting/AppServer"), QString());
        file.settings.setValue(QStringLiteral("/Debug/MockModel"), defaults.mockModel);
        file.settings.setValue(QStringLiteral("/Debug/AiVersion"), defaults.aiVersion);
        file.settings.setValue(QStringLiteral("/Debug/UserArea"), defaults.userArea);
    }
    setEnableDebugUI(QString());
}

void Configurations::setZoomLevel(const QString &zoomLevel)
{
    setAndWrite(&AppConfig::zoomLevel, zoomLevel, QStringLiteral("BrowserSetting/ZoomLevel"));
}

void Configurations::setProxyList(const QString &proxyList)
{
    setAndWrite(&AppConfig::proxyList, proxyList, QStringLiteral("/Setting/ProxyList"));
}

void Configurations::setProxyNameList(const QString &proxyNameList)
{
    setAndWrite(&AppConfig::proxyNameList, proxyNameList, QStringLiteral("/Setting/ProxyNameList"));
}

void Configurations::setProxyServerInMemory(const QString &proxyServer)
{
    QMutexLocker lock(&m_mutex);
    appConfig.proxyServer = proxyServer;
}

void Configurations::setUserArea(int userArea)
{
    setAndWrite(&AppConfig::userArea, userArea, QStringLiteral("/Debug/UserArea"));
}

void Configurations::setCustomWebVersion(const QString &version)
{
    setAndWrite(&AppConfig::customWebVersion, version, QStringLiteral("/UserSetting/CustomWebVersion"));
}

void Configurations::setCleanCache(bool clean)
{
    setAndWrite(&AppConfig::bCleanCache, clean, QStringLiteral("/Setting/bCleanCache"));
}

void Configurations::setBaiXDInit(bool init)
{
    setAndWrite(&AppConfig::bBaiXDInit, init, QStringLiteral("/Setting/bBaiXDInit"));
}

void Configurations::setCefUseCustomProxy(bool use)
{
    setAndWrite(&AppConfig::cefUseCustomProxy, use, QStringLiteral("/Setting/CefUseCustomProxy"));
}

void Configurations::setEnableRawFileSave(bool enable)
{
    setAndWrite(&AppConfig::enableRawFileSave, enable, QStringLiteral("/Debug/EnableRawFileSave"));
}

void Configurations::setIgnoreFirmwareUpgrade(bool ignore)
{
    setAndWrite(&AppConfig::ignoreFirmwareUpgrade, ignore,
                QStringLiteral("/UserSetting/IgnoreFirmwareUpgrade"));
}

void Configurations::setFirstOpened(bool firstOpened)
{
    setAndWrite(&AppConfig::isFirstOpened, firstOpened, QStringLiteral("/Setting/isFirstOpened"));
}

void Configurations::setNoWss(bool noWss)
{
    setAndWrite(&AppConfig::bNoWss, noWss, QStringLiteral("/Setting/bNoWss"));
}

void Configurations::setUseCustomProxy(bool use)
{
    setAndWrite(&AppConfig::useCustomProxy, use, QStringLiteral("/Setting/UseCustomProxy"));
}

void Configurations::setUseLocalProxy(bool use)
{
    setAndWrite(&AppConfig::useLocalProxy, use, QStringLiteral("/Setting/UseLocalProxy"));
}

void Configurations::setEnableProxyAutoSet(bool enable)
{
    setAndWrite(&AppConfig::enableProxyAutoSet, enable, QStringLiteral("/Setting/EnableProxyAutoSet"));
}

bool Configurations::setApiScheme(const QString &scheme)
{
    if (!ConfigurationsFile::isApiScheme(scheme)) {
        QLOG_WARN() << "Settings: API scheme" << scheme << "is neither http nor https; not changed";
        return false;
    }
    setAndWrite(&AppConfig::apiScheme, scheme, QLatin1String(ConfigurationsFile::apiSchemeKey));
    return true;
}

void Configurations::setDriverListServer(const QString &host)
{
    setAndWrite(&AppConfig::driverListServer, host, QStringLiteral("/Setting/DriverListServer"));
}
