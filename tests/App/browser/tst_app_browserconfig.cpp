#include "TestMain.h"
#include "browser/BrowserConfig.h"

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
        QTest::addColumn<int>("debugPort");
        QTest::addColumn<QString>("proxyUser");

        const QByteArray tail = " --enable-media-stream --renderer-process-limit=1";
        BrowserSettings s = baseSettings();
        QTest::newRow("gpu off") << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << 0
                                 << QString();

        s.enableGpu = true;
        QTest::newRow("gpu on") << s << "--lang=zh-CN --enable-plugins --enable-gpu" + tail << 0 << QString();

        s = baseSettings();
        s.enableDebugUI = QStringLiteral("test");
        QTest::newRow("debug ui") << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << 9000
                                  << QString();

        s = baseSettings();
        s.cefUseCustomProxy = true;
        s.customProxy =
            BrowserProxy{QStringLiteral("10.0.0.5"), 3128, QStringLiteral("bob"), QStringLiteral("pw")};
        QTest::newRow("proxy with credentials")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail + " --proxy-server=10.0.0.5:3128"
            << 0 << QStringLiteral("bob");

        s.customProxy->password.clear();
        QTest::newRow("proxy without password")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail + " --proxy-server=10.0.0.5:3128"
            << 0 << QString();

        s.customProxy.reset();
        QTest::newRow("proxy text refused")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << 0 << QString();

        s = baseSettings();
        s.customProxy = BrowserProxy{QStringLiteral("10.0.0.5"), 3128, QString(), QString()};
        QTest::newRow("browser proxy off")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << 0 << QString();

        s = baseSettings();
        s.cefUseCustomProxy = true;
        s.customProxy = BrowserProxy{QStringLiteral("evil --no-sandbox"), 1, QString(), QString()};
        QTest::newRow("value with blanks left out")
            << s << "--lang=zh-CN --disable-plugins --disable-gpu" + tail << 0 << QString();
    }

    void switchesFollowTheSettings()
    {
        QFETCH(BrowserSettings, settings);
        QFETCH(QByteArray, line);
        QFETCH(int, debugPort);
        QFETCH(QString, proxyUser);

        const BrowserConfig c = BrowserConfig::build(settings);
        QCOMPARE(c.switchLine(), line);
        QCOMPARE(c.remoteDebuggingPort, debugPort);
        QCOMPARE(c.proxyUserName, proxyUser);
        QCOMPARE(c.proxyPassword.isEmpty(), proxyUser.isEmpty());
        // Credentials are answered in code, never put on the browser's command line.
        QVERIFY(!c.switchLine().contains("proxy-username"));
        QVERIFY(!c.switchLine().contains("proxy-password"));
    }
};

KELVARIN_TEST_MAIN(TestBrowserConfig)
#include "tst_app_browserconfig.moc"
