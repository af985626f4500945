#pragma once

#include "QsLogLevel.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

// The application settings as loaded from "config/kelvarin.ini".
struct AppConfig
{
    QString language;
    int logLevel = 0;
    int logFileMaxSizeM = 0;
    int logFileMaxNumber = 0;
    QString appServer;
    QString serverList;
    QString proxyServer;
    bool enableProxyAutoSet = false;
    bool enableRawFileSave = false;
    QString defaultRecordPath;
    QString enableDebugUI;
    QString aiVersion;
    int mockModel = -1;
    int audioValidityTime = 0;
    int userArea = 0;
    QString edition;
    QString accessToken; // the account's access token; in memory only
    int bufferSize = 0;
    int asrReconnectInterval = 0;
    bool isFirstOpened = false;
    int isConsentPrivate = -1;
    bool bCleanCache = false;
    bool runFlagA = false;
    bool runFlagB = false;
    int webServerPort = 0;
    int restServerPort = 0;
    bool useWebServer = false;
    // Hosts whose pages may call bridge methods over https, separated by ";"
    // (/Setting/BridgeTrustedHosts).
    QString bridgeTrustedHosts;
    bool noNetworkModel = false;
    QString zoomLevel;
    QString defaultZoomFactor;
    bool isHiddenUpdate = false;
    QString customWebVersion;
    QString proxyList;
    QString proxyNameList;
    bool bNoWss = false;
    bool bBaiXDInit = false;
    bool ignoreFirmwareUpgrade = false;
    bool googleASRUseProxy = false;
    QString downloadIgnore;
    // Host (and port) of the edition vendor's download-list service, reached with apiScheme
    // (/Setting/DriverListServer).
    QString driverListServer;
    // Host of the built-in proxy used when the proxy list cannot be fetched; its port is 9199
    // (/Setting/DefaultProxyHost).
    QString defaultProxyHost;
    // Host of the web site with the user agreement and the privacy policy (/Setting/AgreementHost).
    QString agreementHost;
    // Base address (scheme, host, port) of the text-to-speech service of spoken prompts
    // (/Setting/TtsServer) and the longest a prompt piece may take to arrive and play, in ms
    // (/Setting/TtsPieceTimeoutMs; not part of the original settings set).
    QString ttsServer;
    int ttsPieceTimeoutMs = 0;
    // Largest images package of a device catalogue, downloaded or unpacked, in bytes
    // (/Setting/ImagePackageMaxBytes; not part of the original settings set).
    int imagePackageMaxBytes = 0;
    // Largest program package or installer the upgrade helper downloads, in bytes
    // (/Setting/ProgramPackageMaxBytes; not part of the original settings set).
    int programPackageMaxBytes = 0;
    int batteryRefresh = 0;
    int socketDataPort = 0;
    int socketMessagePort = 0;
    int refreshAreaLanguage = 0;
    // The user's own proxy "host:port:user:password"; kept protected in the file.
    QString customProxyServer;
    bool useCustomProxy = false;
    bool cefUseCustomProxy = false;
    bool useLocalProxy = false;

    // The two hosts whose look-up tells whether the network is up (/Setting/NetworkCheckHost1
    // and /Setting/NetworkCheckHost2; not part of the original settings set).
    QString networkCheckHost1;
    QString networkCheckHost2;

    // HTTP client: longest silence of a request (no bytes either way) before it fails, in ms
    // (/Setting/HttpTimeoutMs; not part of the original settings set).
    int httpTimeoutMs = 0;

    // USB firmware update: longest wait for the device's answer to a frame before the update
    // fails, in ms (/Setting/OtaAnswerTimeoutMs; not part of the original settings set).
    int otaAnswerTimeoutMs = 0;

    // Bluetooth LE plug-in: longest wait for one answer of the radio, in ms
    // (/Setting/BleWaitTimeoutMs; not part of the original settings set).
    int bleWaitTimeoutMs = 0;

    // Screen capture plug-in: longest wait for the end of one capture before it is abandoned and
    // the next may start, in ms (/Setting/ScreenCaptureTimeoutMs; not part of the original
    // settings set).
    int screenCaptureTimeoutMs = 0;

    // File search index (not part of the original settings set): the age after which a search
    // walks the roots again (/Setting/FileIndexMaxAgeSecs, seconds) and the most names it holds
    // (/Setting/FileIndexMaxEntries).
    int fileIndexMaxAgeSecs = 0;
    int fileIndexMaxEntries = 0;

    // Local forward proxy (not part of the original settings set): the longest request head a
    // client may send (/Setting/ProxyHeadLimit, bytes), how long an upstream connection may
    // take to open (/Setting/ProxyConnectTimeoutMs), how long a client may take to send its
    // whole request head (/Setting/ProxyHeadTimeoutMs) and the most client connections held at
    // once (/Setting/ProxyConnectionLimit).
    int proxyHeadLimit = 0;
    int proxyConnectTimeoutMs = 0;
    int proxyHeadTimeoutMs = 0;
    int proxyConnectionLimit = 0;

    // Local REST server (not part of the original settings set): how long a connection may wait
    // before its request starts (/Setting/RestKeepAliveTimeoutSecs, seconds), how long a
    // request's next bytes may take (/Setting/RestReadTimeoutMs) and the most accepted
    // connections waiting for a worker (/Setting/RestQueueLimit).
    int restKeepAliveTimeoutSecs = 0;
    int restReadTimeoutMs = 0;
    int restQueueLimit = 0;

    // Speech recognisers (not part of the original settings set): how long a connection may take
    // to open (/Debug/AsrConnectTimeoutMs) and the service to close after the end of a session
    // (/Debug/AsrCloseTimeoutMs), in ms; how long a stopped run may go without progress before
    // it is ended as failed (/Debug/AsrRunEndTimeoutMs); most audio chunks kept while no
    // connection takes them (/Debug/AsrPendingLimit).
    int asrConnectTimeoutMs = 0;
    int asrCloseTimeoutMs = 0;
    int asrRunEndTimeoutMs = 0;
    int asrPendingLimit = 0;
    // Bluetooth switched off for this run (no ini key loads it): no Bluetooth LE scans.
    bool blueToothOff = false;

    // Scheme of the server API addresses: "https", or "http" (local test servers only).
    QString apiScheme;

    // The account's refresh token; in memory only, never written to the file.
    QString refreshToken;
};

// The process-wide application settings. Every file access opens its own
// settings object, so any thread may call the setters and the raw operations.
// appConfig is read directly on the GUI thread; other threads take snapshot().
class Configurations
{
public:
    static Configurations *get();

    // Start-up: loads the settings, sets up the log files, creates the data folders and
    // loads the local lists.
    void initialize();
    void initLog();

    void load();
    // The path of the settings file; the one below a given data folder.
    static QString filePath();
    static QString filePathIn(const QString &dataFolder);

    QVariant value(const QString &key) const;
    // A secret installation setting (a credential the deployment supplies): kept protected for
    // the current user in the file; a value found in clear is taken and protected in place.
    // The fallback when the key is absent or its value cannot be opened. Never logged.
    QString secretValue(const QString &key, const QString &fallback) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);

    QString ignoreVersions() const;
    void addIgnoreVersion(const QString &version);

    int isConsentPrivate(int model) const;
    void setConsentPrivate(int value, int model);

    void setLanguage(const QString &language);
    void setAppServer(const QString &appServer);
    void setProxyServer(const QString &proxyServer);
    // Stores the text protected for the current user; false (the file and the value in use left
    // as they were) when it could not be protected.
    bool setCustomProxyServer(const QString &customProxyServer);
    void setDefaultRecordPath(const QString &path);
    void setEnableDebugUI(const QString &enableDebugUI);
    // Leaves developer mode: the debug level and every developer override (server, simulated
    // model, AI page version, sales area) go back to their defaults. The level takes effect at
    // once, the rest at the next start.
    void leaveDeveloperMode();
    void setZoomLevel(const QString &zoomLevel);
    void setProxyList(const QString &proxyList);
    void setProxyNameList(const QString &proxyNameList);
    // Sets the current proxy server for this run only; the file keeps its value.
    void setProxyServerInMemory(const QString &proxyServer);
    void setUserArea(int userArea);
    void setCleanCache(bool clean);
    void setCustomWebVersion(const QString &version);
    void setBaiXDInit(bool init);
    void setCefUseCustomProxy(bool use);
    void setEnableRawFileSave(bool enable);
    void setIgnoreFirmwareUpgrade(bool ignore);
    void setFirstOpened(bool firstOpened);
    void setNoWss(bool noWss);
    void setUseCustomProxy(bool use);
    void setUseLocalProxy(bool use);
    void setEnableProxyAutoSet(bool enable);
    // "http" or "https"; anything else is refused with a WARN line and false.
    bool setApiScheme(const QString &scheme);
    void setDriverListServer(const QString &host);

    // A copy of appConfig taken under the settings lock.
    AppConfig snapshot() const;
    // Sets a field for this run only (the file keeps its value) under the settings lock, so a
    // snapshot taken on another thread holds the old or the new value whole. Any thread.
    template <typename T> void setForThisRun(T AppConfig::*field, const T &value)
    {
        QMutexLocker lock(&m_mutex);
        appConfig.*field = value;
    }

    // The first of "off", "fatal", "error", "warn", "info", "debug" found in the
    // text, ignoring case, gives the level; none of them gives TRACE.
    static QsLogging::Level parseLogLevel(const QString &text);
    // Language codes older versions stored, mapped to the current ones.
    static const QMap<QByteArray, QByteArray> &legacyLanguageCodes();
    // Size limit of each log file in bytes; a limit of 0 or less gives the default.
    static qint64 logFileMaxBytes(int sizeM);

    // The defaults of a fresh data folder.
    static AppConfig defaults();

    AppConfig appConfig;

private:
    Configurations();
    Configurations(const Configurations &) = delete;
    Configurations &operator=(const Configurations &) = delete;

    void loadSettings();
    void loadCustomProxyServer(QSettings &settings);
    void logLoadProblems();
    void writeDefaults(QSettings &settings);
    template <typename T> void setAndWrite(T AppConfig::*field, const T &value, const QString &key);

    mutable QMutex m_mutex;
    QStringList m_loadProblems;
};
