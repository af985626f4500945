#include "QsLog.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace QsLogging;

namespace {

QStringList s_logLines;
void captureLine(const QString &message, Level)
{
    s_logLines << message;
}

QString iniPath()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/kelvarin.ini");
}

void writeIni(const QByteArray &content)
{
    AppHelper::makeDirIfMissing(AppHelper::GetAppDataPath() + QStringLiteral("/config"));
    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    // QSettings re-reads a file only when its size or time stamp (in milliseconds) changed: two
    // writes of one size within a millisecond would otherwise read as the first.
    static QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(-3600);
    stamp = stamp.addSecs(1);
    QVERIFY(f.flush());
    QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
}

QByteArray readIni()
{
    QFile f(iniPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

bool anyLineContains(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestConfigurations : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Logger::destroyInstance();
        s_logLines.clear();
        Logger::instance().setLoggingLevel(TraceLevel);
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&captureLine));
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
    }

    void cleanupTestCase() { Logger::destroyInstance(); }

    void freshDefaults()
    {
        Configurations *c = Configurations::get();
        c->load();
        const AppConfig &a = c->appConfig;
        QCOMPARE(a.language, QString());
        QCOMPARE(a.logLevel, int(DebugLevel));
        QCOMPARE(a.logFileMaxSizeM, 2);
        QCOMPARE(a.logFileMaxNumber, 5);
        QCOMPARE(a.appServer, InstallationDefaults::appServer());
        QCOMPARE(a.serverList.split(QLatin1Char(';')).size(), 3);
        QCOMPARE(a.downloadIgnore, InstallationDefaults::downloadIgnore());
        QVERIFY(a.enableProxyAutoSet);
        QVERIFY(a.isFirstOpened);
        QVERIFY(!a.useWebServer);
        QCOMPARE(a.defaultRecordPath, AppHelper::GetAppDataPath() + QStringLiteral("/record"));
        QCOMPARE(a.webServerPort, 6001);
        QCOMPARE(a.restServerPort, 7001);
        QCOMPARE(a.batteryRefresh, 300000);
        QCOMPARE(a.mockModel, -1);
        QCOMPARE(a.audioValidityTime, -1);
        QCOMPARE(a.socketDataPort, -1);
        QCOMPARE(a.socketMessagePort, -1);
        QCOMPARE(a.refreshAreaLanguage, -1);
        QCOMPARE(a.bufferSize, 1280);
        QCOMPARE(a.asrReconnectInterval, 58);
        QCOMPARE(a.edition, QStringLiteral("main"));
        QCOMPARE(a.zoomLevel, QStringLiteral("0.0,0.0"));
        QCOMPARE(a.defaultZoomFactor, QStringLiteral("0.0"));
        QCOMPARE(a.customProxyServer, QString());
        QCOMPARE(a.customWebVersion, QStringLiteral("0"));

        // A fresh data folder gets a settings file with the defaults, read back the same.
        QVERIFY(QFileInfo::exists(iniPath()));
        QCOMPARE(c->value(QStringLiteral("/Setting/LogLevel")).toString(), QStringLiteral("debug"));
        QCOMPARE(c->value(QStringLiteral("BrowserSetting/ZoomLevel")).toString(), QStringLiteral("0.0,0.0"));
        QVERIFY(!c->contains(QStringLiteral("/Setting/CustomProxyServer")));
        c->load();
        QCOMPARE(c->appConfig.zoomLevel, QStringLiteral("0.0,0.0"));
        QCOMPARE(c->appConfig.webServerPort, 6001);
        QCOMPARE(c->appConfig.defaultRecordPath, AppHelper::GetAppDataPath() + QStringLiteral("/record"));
        QVERIFY(s_logLines.filter(QStringLiteral("WARN")).isEmpty());
    }

    void legacyLanguageCodes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("korean") << "korean"
                                << "kor";
        QTest::newRow("cn") << "cn"
                            << "zh";
        QTest::newRow("cn_t") << "cn_t"
                              << "cht";
        QTest::newRow("indonesian") << "indonesian"
                                    << "id";
        QTest::newRow("current code") << "en"
                                      << "en";
        QTest::newRow("case matters") << "Korean"
                                      << "Korean";
    }

    // The web version stored before start-up is the installed one.
    void storedWebVersionIsRead()
    {
        writeIni("[UserSetting]\nCustomWebVersion=1.9.1\n");
        Configurations *c = Configurations::get();
        c->load();
        QCOMPARE(c->appConfig.customWebVersion, QStringLiteral("1.9.1"));
        c->setCustomWebVersion(QStringLiteral("1.10"));
        c->load();
        QCOMPARE(c->appConfig.customWebVersion, QStringLiteral("1.10"));
    }

    void legacyLanguageCodes()
    {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        writeIni("[Setting]\nLanguage=" + stored.toUtf8() + "\n");
        Configurations *c = Configurations::get();
        c->load();
        QCOMPARE(c->appConfig.language, loaded);
        QCOMPARE(c->value(QStringLiteral("/Setting/Language")).toString(), stored);
        QCOMPARE(Configurations::legacyLanguageCodes().size(), 12);

        c->setLanguage(loaded);
        QCOMPARE(c->value(QStringLiteral("/Setting/Language")).toString(), loaded);
    }

    void logLevelParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::newRow("debug") << "debug" << int(DebugLevel);
        QTest::newRow("WARNING") << "WARNING" << int(WarnLevel);
        QTest::newRow("information") << "information" << int(InfoLevel);
        QTest::newRow("Error") << "Error" << int(ErrorLevel);
        QTest::newRow("fatal") << "fatal" << int(FatalLevel);
        QTest::newRow("offline") << "offline" << int(OffLevel);
        QTest::newRow("off wins over error") << "error-off" << int(OffLevel);
        QTest::newRow("trace") << "trace" << int(TraceLevel);
        QTest::newRow("no word") << "verbose" << int(TraceLevel);
        QTest::newRow("empty") << "" << int(TraceLevel);
    }

    void logLevelParsing()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QCOMPARE(int(Configurations::parseLogLevel(text)), level);
    }

    void malformedValuesFallBack_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("logged");

        QTest::newRow("size not a number")
            << QByteArray("[Setting]\nLogFileMaxSizeM=big\n") << "logFileMaxSizeM" << QVariant(2) << true;
        QTest::newRow("size zero") << QByteArray("[Setting]\nLogFileMaxSizeM=0\n") << "logFileMaxSizeM"
                                   << QVariant(2) << true;
        QTest::newRow("size negative")
            << QByteArray("[Setting]\nLogFileMaxSizeM=-3\n") << "logFileMaxSizeM" << QVariant(2) << true;
        QTest::newRow("size 4096") << QByteArray("[Setting]\nLogFileMaxSizeM=4096\n") << "logFileMaxSizeM"
                                   << QVariant(4096) << false;
        QTest::newRow("backups negative")
            << QByteArray("[Setting]\nLogFileMaxNumber=-1\n") << "logFileMaxNumber" << QVariant(5) << true;
        QTest::newRow("port not a number")
            << QByteArray("[Setting]\nWebServerPort=http\n") << "webServerPort" << QVariant(6001) << true;
        QTest::newRow("port ok") << QByteArray("[Setting]\nWebServerPort=6100\n") << "webServerPort"
                                 << QVariant(6100) << false;
        QTest::newRow("flag garbage")
            << QByteArray("[Setting]\nisFirstOpened=maybe\n") << "isFirstOpened" << QVariant(true) << true;
        QTest::newRow("flag number") << QByteArray("[Setting]\nUseWebServer=1\n") << "useWebServer"
                                     << QVariant(true) << false;
        QTest::newRow("flag capitals")
            << QByteArray("[Setting]\nisFirstOpened=FALSE\n") << "isFirstOpened" << QVariant(false) << false;
        QTest::newRow("debug ui FALSE") << QByteArray("[Debug]\nEnableDebugUI=FALSE\n") << "enableDebugUI"
                                        << QVariant(QString()) << false;
        QTest::newRow("debug ui test") << QByteArray("[Debug]\nEnableDebugUI=test\n") << "enableDebugUI"
                                       << QVariant(QStringLiteral("test")) << false;
        QTest::newRow("unquoted comma") << QByteArray("[BrowserSetting]\nZoomLevel=0.5,1.0\n") << "zoomLevel"
                                        << QVariant(QStringLiteral("0.5,1.0")) << false;
        QTest::newRow("unknown level")
            << QByteArray("[Setting]\nLogLevel=loud\n") << "logLevel" << QVariant(int(TraceLevel)) << true;
        QTest::newRow("binary file") << QByteArray("\x00\xff\xfe[[[=\n\x01\x02=\x03", 12) << "webServerPort"
                                     << QVariant(6001) << false;
        QTest::newRow("unknown key") << QByteArray("[Setting]\nNoSuchKey=1\n") << "restServerPort"
                                     << QVariant(7001) << false;
    }

    void malformedValuesFallBack()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        QFETCH(bool, logged);

        writeIni(ini);
        Configurations *c = Configurations::get();
        c->load();
        const AppConfig &a = c->appConfig;
        const QMap<QString, QVariant> fields{
            {"logFileMaxSizeM", a.logFileMaxSizeM},
            {"logFileMaxNumber", a.logFileMaxNumber},
            {"webServerPort", a.webServerPort},
            {"restServerPort", a.restServerPort},
            {"isFirstOpened", a.isFirstOpened},
            {"useWebServer", a.useWebServer},
            {"enableDebugUI", a.enableDebugUI},
            {"zoomLevel", a.zoomLevel},
            {"logLevel", a.logLevel},
        };
        QVERIFY(fields.contains(field));
        QCOMPARE(fields.value(field), expected);
        QCOMPARE(!s_logLines.filter(QStringLiteral("WARN ")).filter(QStringLiteral("Settings:")).isEmpty(),
                 logged);
        // The file keeps what the user wrote.
        QCOMPARE(readIni(), ini);
    }

    void logFileLimitIn64Bits()
    {
        QCOMPARE(Configurations::logFileMaxBytes(2), qint64(2097152));
        QCOMPARE(Configurations::logFileMaxBytes(2048), qint64(2147483648LL));
        QCOMPARE(Configurations::logFileMaxBytes(8192), qint64(8589934592LL));
        QCOMPARE(Configurations::logFileMaxBytes(0), qint64(2097152));
        QCOMPARE(Configurations::logFileMaxBytes(-1), qint64(2097152));
        QCOMPARE(s_logLines.filter(QStringLiteral("not usable")).size(), 2);
    }

    void ignoreVersions()
    {
        Configurations *c = Configurations::get();
        QCOMPARE(c->ignoreVersions(), QString());
        c->addIgnoreVersion(QStringLiteral("1.2.3"));
        c->addIgnoreVersion(QString());
        c->addIgnoreVersion(QStringLiteral("1.2.3"));
        QCOMPARE(c->ignoreVersions(), QStringLiteral("[1.2.3][1.2.3]"));
    }

    void rawAccessAndSetters()
    {
        Configurations *c = Configurations::get();
        c->load();
        QVERIFY(!c->value(QStringLiteral("/Setting/EnableGpu")).isValid());
        QVERIFY(!c->contains(QStringLiteral("/Setting/EnableGpu")));

        // Raw writes leave the record alone until the next load.
        c->setValue(QStringLiteral("/Setting/AppServer"), QStringLiteral("other.example"));
        QCOMPARE(c->appConfig.appServer, InstallationDefaults::appServer());
        QVERIFY(c->contains(QStringLiteral("Setting/AppServer")));
        c->load();
        QCOMPARE(c->appConfig.appServer, QStringLiteral("other.example"));

        QCOMPARE(c->isConsentPrivate(7), -1);
        c->setConsentPrivate(1, 7);
        QCOMPARE(c->appConfig.isConsentPrivate, 1);
        QCOMPARE(c->isConsentPrivate(7), 1);
        QCOMPARE(c->isConsentPrivate(8), -1);
        QCOMPARE(c->value(QStringLiteral("/UserSetting/model-7-isConsentPrivate")).toInt(), 1);

        c->setUseLocalProxy(true);
        c->setUserArea(2);
        c->setFirstOpened(false);
        c->setZoomLevel(QStringLiteral("1.5,2.0"));
        c->setEnableDebugUI(QStringLiteral("test"));
        c->setDefaultRecordPath(QStringLiteral("/srv/recordings"));
        c->appConfig = AppConfig();
        c->load();
        QVERIFY(c->appConfig.useLocalProxy);
        QCOMPARE(c->appConfig.userArea, 2);
        QVERIFY(!c->appConfig.isFirstOpened);
        QCOMPARE(c->appConfig.zoomLevel, QStringLiteral("1.5,2.0"));
        QCOMPARE(c->appConfig.enableDebugUI, QStringLiteral("test"));
        QCOMPARE(c->appConfig.defaultRecordPath, QStringLiteral("/srv/recordings"));
        QCOMPARE(c->snapshot().userArea, 2);
    }

    void customProxyIsStoredProtected()
    {
        const QString proxy = QStringLiteral("proxy.example:3128:alice:s3cr3t-pass");
        Configurations *c = Configurations::get();
        c->load();
        QVERIFY(c->setCustomProxyServer(proxy));
        QCOMPARE(c->appConfig.customProxyServer, proxy);

        const QByteArray ini = readIni();
        QVERIFY(!ini.contains("s3cr3t"));
        QVERIFY(!ini.contains("alice"));
        const QString stored = c->value(QStringLiteral("/Setting/CustomProxyServer")).toString();
        QVERIFY(!stored.isEmpty());
        QVERIFY(QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));

        c->appConfig.customProxyServer.clear();
        c->load();
        QCOMPARE(c->appConfig.customProxyServer, proxy);

        // Protecting twice gives different texts (fresh nonce), both readable.
        QVERIFY(c->setCustomProxyServer(proxy));
        QVERIFY(c->value(QStringLiteral("/Setting/CustomProxyServer")).toString() != stored);

        const QString keyFile = AppHelper::GetAppDataPath() + QStringLiteral("/config/user.key");
        QVERIFY(QFileInfo::exists(keyFile));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0600);
        QCOMPARE(QFileInfo(keyFile).size(), qint64(32));

        QVERIFY(c->setCustomProxyServer(QString()));
        c->load();
        QCOMPARE(c->appConfig.customProxyServer, QString());
        QVERIFY(!anyLineContains(s_logLines, QStringLiteral("s3cr3t")));
        QVERIFY(anyLineContains(s_logLines, QStringLiteral("proxy.example")));
    }

    void legacyPlainProxyIsProtectedOnLoad()
    {
        writeIni("[Setting]\nCustomProxyServer=old.example:8080:bob:hunter2\n");
        Configurations *c = Configurations::get();
        c->load();
        QCOMPARE(c->appConfig.customProxyServer, QStringLiteral("old.example:8080:bob:hunter2"));
        QVERIFY(!readIni().contains("hunter2"));
        QVERIFY(!anyLineContains(s_logLines, QStringLiteral("hunter2")));
        QVERIFY(anyLineContains(s_logLines, QStringLiteral("old.example")));

        c->appConfig.customProxyServer.clear();
        c->load();
        QCOMPARE(c->appConfig.customProxyServer, QStringLiteral("old.example:8080:bob:hunter2"));
    }

    void unreadableProtectedProxyIsKept()
    {
        Configurations *c = Configurations::get();
        c->load();
        QVERIFY(c->setCustomProxyServer(QStringLiteral("p.example:1:u:pw")));
        QByteArray blob =
            QByteArray::fromBase64(c->value(QStringLiteral("/Setting/CustomProxyServer")).toByteArray());
        blob[blob.size() - 1] = char(blob.at(blob.size() - 1) ^ 1);
        const QString tampered = QString::fromLatin1(blob.toBase64());
        c->setValue(QStringLiteral("/Setting/CustomProxyServer"), tampered);

        // A protected text this user's key cannot open is not used, and stays in the file.
        c->load();
        QCOMPARE(c->appConfig.customProxyServer, QString());
        QVERIFY(anyLineContains(s_logLines, QStringLiteral("cannot be opened")));
        QCOMPARE(c->value(QStringLiteral("/Setting/CustomProxyServer")).toString(), tampered);
    }

    void initializeWritesLevelFiles()
    {
        writeIni("[Setting]\nLogLevel=debug\nLogFileMaxSizeM=1\nLogFileMaxNumber=3\n");
        Logger::destroyInstance();
        Configurations *c = Configurations::get();
        c->initialize();
        QCOMPARE(Logger::instance().loggingLevel(), DebugLevel);

        QLOG_TRACE() << "trace-line";
        QLOG_DEBUG() << "debug-line";
        QLOG_INFO() << "info-line";
        QLOG_WARN() << "warn-line";
        QLOG_ERROR() << "error-line";
        Logger::destroyInstance();

        const QString data = AppHelper::GetAppDataPath();
        for (const char *folder : {"/logs", "/config", "/config/setting", "/online", "/online/device",
                                   "/record", "/record/temp", "/record/rawdata", "/Cache", "/Cache/cef"})
            QVERIFY2(QFileInfo(data + QLatin1String(folder)).isDir(), folder);

        const QString logs = data + QStringLiteral("/logs/");
        const QStringList all = readLines(logs + QStringLiteral("log.txt"));
        const QStringList debug = readLines(logs + QStringLiteral("debug.txt"));
        const QStringList info = readLines(logs + QStringLiteral("info.txt"));
        const QStringList error = readLines(logs + QStringLiteral("error.txt"));

        QVERIFY(!anyLineContains(all, QStringLiteral("trace-line")));
        for (const char *text : {"debug-line", "info-line", "warn-line", "error-line", "程序启动"})
            QVERIFY2(anyLineContains(all, QString::fromUtf8(text)), text);
        // The error statement's event writes its own debug lines (no page is current).
        QCOMPARE(debug.size(), 3);
        QVERIFY(debug.first().startsWith(QStringLiteral("[DEBUG ")));
        QVERIFY(debug.first().contains(QStringLiteral("debug-line")));
        QVERIFY(debug.at(1).contains(QStringLiteral("send eror event to statistic:error-line ")));
        QVERIFY(debug.at(2).contains(QStringLiteral("Failed to send stat event - Widget is nullptr")));
        QCOMPARE(info.size(), 3);
        QVERIFY(info.at(0).contains(QStringLiteral("程序启动")));
        QVERIFY(info.at(1).contains(QStringLiteral("程序启动信息 - Built with Qt")));
        QVERIFY(info.at(1).contains(QStringLiteral(", Kelvarin version: ")));
        QVERIFY(info.at(1).contains(UpgradeHelper::getCurrentVersion()));
        QVERIFY(info.at(2).contains(QStringLiteral("info-line")));
        QCOMPARE(error.size(), 2);
        QVERIFY(error.at(0).startsWith(QStringLiteral("[WARN  ")));
        QVERIFY(error.at(1).startsWith(QStringLiteral("[ERROR ")));
    }

    void initializeAtErrorLevelAndBadLimits()
    {
        writeIni("[Setting]\nLogLevel=error\nLogFileMaxSizeM=0\n");
        Logger::destroyInstance();
        Configurations::get()->initialize();
        QLOG_INFO() << "info-line";
        QLOG_ERROR() << "error-line";
        Logger::destroyInstance();

        const QString logs = AppHelper::GetAppDataPath() + QStringLiteral("/logs/");
        for (const char *name : {"log.txt", "debug.txt", "info.txt", "error.txt"})
            QVERIFY2(QFileInfo::exists(logs + QLatin1String(name)), name);
        const QStringList all = readLines(logs + QStringLiteral("log.txt"));
        QVERIFY(!anyLineContains(all, QStringLiteral("程序启动")));
        QVERIFY(!anyLineContains(all, QStringLiteral("info-line")));
        QVERIFY(anyLineContains(all, QStringLiteral("error-line")));
        QVERIFY(readLines(logs + QStringLiteral("info.txt")).isEmpty());
        QCOMPARE(readLines(logs + QStringLiteral("error.txt")).size(), 1);
    }
};

KELVARIN_TEST_MAIN(TestConfigurations)
#include "tst_app_configurations.moc"
