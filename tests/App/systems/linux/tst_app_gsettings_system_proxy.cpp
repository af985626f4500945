#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "systems/SystemProxy.h"
#include "systems/linux/GSettingsSystemProxy.h"
#include "util/ProxyServer.h"

#include <QProcess>
#include <QSignalSpy>

using namespace KelvarinTest;

namespace {

QString gsettings(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString get(const char *schema, const char *key)
{
    return gsettings({QStringLiteral("get"), QString::fromLatin1(schema), QString::fromLatin1(key)});
}

// The user's own setting before the program touches it.
void setUserProxy()
{
    gsettings({"set", "org.gnome.system.proxy", "mode", "auto"});
    gsettings({"set", "org.gnome.system.proxy", "ignore-hosts", "['corp.internal']"});
    gsettings({"set", "org.gnome.system.proxy.http", "host", "corp.example"});
    gsettings({"set", "org.gnome.system.proxy.http", "port", "3128"});
    gsettings({"set", "org.gnome.system.proxy.https", "host", "corp.example"});
    gsettings({"set", "org.gnome.system.proxy.https", "port", "3129"});
}

void verifyUserProxy()
{
    QCOMPARE(get("org.gnome.system.proxy", "mode"), QStringLiteral("'auto'"));
    QCOMPARE(get("org.gnome.system.proxy", "ignore-hosts"), QStringLiteral("['corp.internal']"));
    QCOMPARE(get("org.gnome.system.proxy.http", "host"), QStringLiteral("'corp.example'"));
    QCOMPARE(get("org.gnome.system.proxy.http", "port"), QStringLiteral("3128"));
    QCOMPARE(get("org.gnome.system.proxy.https", "port"), QStringLiteral("3129"));
}

} // namespace

// The desktop proxy setting through gsettings, kept in a key file below the test's private
// configuration folder.
class TestGSettingsSystemProxy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("GSETTINGS_BACKEND", "keyfile");
        Configurations::get()->initialize();
        if (!GSettingsSystemProxy().isSupported())
            QSKIP("no gsettings or no org.gnome.system.proxy schema");
    }

    void enableAndRestore()
    {
        setUserProxy();
        GSettingsSystemProxy proxy;
        QVERIFY(!proxy.restore());
        QVERIFY(proxy.enable(QStringLiteral("127.0.0.1"), 18080));
        QCOMPARE(get("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
        QCOMPARE(get("org.gnome.system.proxy.http", "host"), QStringLiteral("'127.0.0.1'"));
        QCOMPARE(get("org.gnome.system.proxy.http", "port"), QStringLiteral("18080"));
        QCOMPARE(get("org.gnome.system.proxy.https", "host"), QStringLiteral("'127.0.0.1'"));
        QCOMPARE(get("org.gnome.system.proxy.https", "port"), QStringLiteral("18080"));
        QCOMPARE(get("org.gnome.system.proxy", "ignore-hosts"),
                 QStringLiteral("['localhost', '127.0.0.0/8', '::1']"));
        // A second switch-on keeps the user's setting, not the program's, for restoring.
        QVERIFY(proxy.enable(QStringLiteral("127.0.0.1"), 18081));
        QVERIFY(proxy.restore());
        verifyUserProxy();
        QVERIFY(!proxy.restore());
    }

    void proxyServerPutsTheUsersSettingBack()
    {
        setUserProxy();
        ProxyServer server;
        QVERIFY(server.start(0));
        server.setSystemProxy(true);
        QCOMPARE(get("org.gnome.system.proxy.https", "port"), QString::number(server.port()));
        server.stop();
        verifyUserProxy();
    }

    void missingSchemaIsNotSupportedLoggedOnce()
    {
        const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", QDir(homeDir()).filePath(QStringLiteral("no-schemas")).toLocal8Bit());
        LogCapture log;
        GSettingsSystemProxy proxy;
        QVERIFY(!proxy.enable(QStringLiteral("127.0.0.1"), 18080));
        QVERIFY(!proxy.isSupported());
        if (dataDirs.isNull())
            qunsetenv("XDG_DATA_DIRS");
        else
            qputenv("XDG_DATA_DIRS", dataDirs);
        QCOMPARE(log.linesWith(QStringLiteral("not supported")).size(), 1);
    }
};

KELVARIN_TEST_MAIN(TestGSettingsSystemProxy)
#include "tst_app_gsettings_system_proxy.moc"
