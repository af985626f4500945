#include "TestMain.h"
#include "browser/BrowserConfig.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

BrowserSettings baseSettings()
{
    BrowserSettings s;
    s.dataFolder = QStringLiteral("/data/zarn");
    s.language = QStringLiteral("zh");
    s.localeName = QStringLiteral("zh-CN");
    return s;
}

} // namespace

Q_DECLARE_METATYPE(BrowserSettings)

class TestBrowserConfig : public QObject
{
    Q_OBJECT
private slots:
    void fixedSettings()
    {
        const BrowserConfig c = BrowserConfig::build(baseSettings());
        QCOMPARE(c.cachePath, QStringLiteral("/data/zarn/Cache/cef"));
        QCOMPARE(c.userAgent,
                 QStringLiteral("QKelvarin Customization_Zarn Mozilla/5.0 (Windows NT 10.0; WOW64) "
                                "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/109.0.2414.120 "
                                "Safari/537.36"));
        QCOMPARE(c.bridgeObjectName, QStringLiteral("CallBridge"));
        QCOMPARE(c.logLevel, 0);
        QCOMPARE(c.backgroundColor, QColor(Qt::white));
        QVERIFY(!c.windowlessRendering);
        QVERIFY(localPagesUrl().endsWith(QLatin1String("://qcefviewdoc")));
    }

    void switchesFollowTheSettings_data()
    {
        QTest::addColumn<BrowserSettings>("settings");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("proxyUser");

        const QByteArray tail = " --enable-media-stream --renderer-process-limit=1";
        BrowserSettings s = baseSettings();
        QTest::newRow("gpu off") << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << QString();

        s.enableGpu = true;
        QTest::newRow("gpu on") << s << "--lang=zh-CN --enable-plugins --enable-gpu" + tail << QString();

        s = baseSettings();
        s.enableDebugUI = QStringLiteral("test");
        QTest::newRow("debug ui") << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << QString();

        s = baseSettings();
        s.cefUseCustomProxy = true;
        s.customProxy =
            BrowserProxy{QStringLiteral("10.0.0.5"), 3128, QStringLiteral("bob"), QStringLiteral("pw")};
        QTest::newRow("proxy with credentials")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail + " --proxy-server=10.0.0.5:3128"
            << QStringLiteral("bob");

        s.customProxy->password.clear();
        QTest::newRow("proxy without password")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail + " --proxy-server=10.0.0.5:3128"
            << QString();

        s.customProxy.reset();
        QTest::newRow("proxy text refused")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << QString();

        s = baseSettings();
        s.customProxy = BrowserProxy{QStringLiteral("10.0.0.5"), 3128, QString(), QString()};
        QTest::newRow("browser proxy off")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << QString();

        s = baseSettings();
        s.cefUseCustomProxy = true;
        s.customProxy = BrowserProxy{QStringLiteral("evil --no-sandbox"), 1, QString(), QString()};
        QTest::newRow("value with blanks left out")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << QString();
    }

    void switchesFollowTheSettings()
    {
        QFETCH(BrowserSettings, settings);
        QFETCH(QByteArray, line);
        QFETCH(QString, proxyUser);

        const BrowserConfig c = BrowserConfig::build(settings);
        QCOMPARE(c.switchLine(), line);
        QCOMPARE(c.proxyUserName, proxyUser);
        QCOMPARE(c.proxyPassword.isEmpty(), proxyUser.isEmpty());
        // Credentials are answered in code, never put on the browser's command line.
        QVERIFY(!c.switchLine().contains("proxy-username"));
        QVERIFY(!c.switchLine().contains("proxy-password"));
        // Never a debugging port, in developer mode either.
        QVERIFY(!c.switchLine().contains("remote-debugging"));
    }

    // Read before the application object exists: the settings file's value as the settings
    // read it, turned off by the browser's flags.
    void gpuAtStart_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("gpu");
        QTest::newRow("no file") << QByteArray() << QByteArray() << false;
        QTest::newRow("not set") << QByteArray("[Setting]\nLanguage=en\n") << QByteArray() << false;
        QTest::newRow("on") << QByteArray("[Setting]\nEnableGpu=true\n") << QByteArray() << true;
        QTest::newRow("on as 1") << QByteArray("[Setting]\nEnableGpu=1\n") << QByteArray() << true;
        QTest::newRow("off") << QByteArray("[Setting]\nEnableGpu=false\n") << QByteArray() << false;
        QTest::newRow("on, flags off")
            << QByteArray("[Setting]\nEnableGpu=true\n") << QByteArray("--no-sandbox --disable-gpu") << false;
        QTest::newRow("on, other flags")
            << QByteArray("[Setting]\nEnableGpu=true\n") << QByteArray("--disable-gpu-compositing") << true;
    }

    void gpuAtStart()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, flags);
        QFETCH(bool, gpu);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kelvarin.ini"));
        if (!ini.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(ini);
        }
        const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        const bool wasSet = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        const bool read = BrowserSettings::gpuAtStart(file);
        if (wasSet)
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
        else
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        QCOMPARE(read, gpu);
    }
};

KELVARIN_TEST_MAIN(TestBrowserConfig)
#include "tst_app_browserconfig.moc"
