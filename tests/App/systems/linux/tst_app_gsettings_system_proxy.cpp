#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "systems/SystemProxy.h"
#include "systems/linux/GSettingsSystemProxy.h"
#include "util/ProxyServer.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdlib>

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

const char *const helperOption = "--proxy-run";

// A run of the program in a child: "enable" switches the local proxy on and aborts, "enable
// and quit" switches it on and off, "start" does what a start does.
int proxyRun(const QString &step, const QString &savedFile)
{
    GSettingsSystemProxy proxy(savedFile);
    if (step == QLatin1String("start"))
        return proxy.recover() ? 0 : 3;
    if (!proxy.enable(QStringLiteral("127.0.0.1"), 8080))
        return 4;
    if (step == QLatin1String("enable"))
        std::abort();
    return proxy.restore() ? 0 : 5;
}

// A private dconf database: each call runs a command in a fresh session bus whose dconf keeps
// its data below one temporary folder.
class PrivateDconf
{
public:
    PrivateDconf()
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() &&
               QFile::exists(QStringLiteral("/usr/libexec/dconf-service"));
    }
    // The command's exit code (-1 when it did not finish) and its output.
    int run(const QStringList &command, QString *output = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("dbus-run-session"), QStringList{QStringLiteral("--")} + command);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        if (output)
            *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QString get(const QString &schema, const QString &key)
    {
        QString value;
        run({QStringLiteral("gsettings"), QStringLiteral("get"), schema, key}, &value);
        return value;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
};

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

    // A run that switched the proxy on and then aborted leaves the user's setting in its file:
    // the next start puts it back, and so does a run that switches on before any start did.
    // Without that file, the program's own setting is never kept as the user's.
    void abortedRunIsPutBackAtTheNextStart()
    {
        if (!PrivateDconf::available())
            QSKIP("dbus-run-session or dconf-service is not installed");
        PrivateDconf dconf;
        const QString proxy = QStringLiteral("org.gnome.system.proxy");
        const QString mode = QStringLiteral("mode");
        const QString saved = dconf.path(QStringLiteral("data/system-proxy.json"));
        const QString self = QCoreApplication::applicationFilePath();
        const auto programRun = [&](const char *step) {
            return dconf.run({self, QString::fromLatin1(helperOption), QString::fromLatin1(step), saved});
        };
        QCOMPARE(dconf.run({QStringLiteral("gsettings"), QStringLiteral("set"), proxy, mode,
                            QStringLiteral("auto")}),
                 0);
        QCOMPARE(dconf.get(proxy, mode), QStringLiteral("'auto'"));

        QVERIFY(programRun("enable") != 0);
        QCOMPARE(dconf.get(proxy, mode), QStringLiteral("'manual'"));
        QVERIFY(QFile::exists(saved));
        QCOMPARE(QFile::permissions(saved) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(programRun("start"), 0);
        QCOMPARE(dconf.get(proxy, mode), QStringLiteral("'auto'"));
        QVERIFY(!QFile::exists(saved));
        // Nothing left: a start changes nothing.
        QCOMPARE(programRun("start"), 3);

        QVERIFY(programRun("enable") != 0);
        QCOMPARE(programRun("enable and quit"), 0);
        QCOMPARE(dconf.get(proxy, mode), QStringLiteral("'auto'"));

        QVERIFY(programRun("enable") != 0);
        QVERIFY(QFile::remove(saved));
        QCOMPARE(programRun("enable and quit"), 0);
        QCOMPARE(dconf.get(proxy, mode), QStringLiteral("'none'"));
        QCOMPARE(dconf.get(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")),
                 QStringLiteral("''"));
    }

    // A proxy the user set by hand after an aborted run is the user's: neither a start nor a
    // switch-on puts the older saved setting over it, and the saved file goes.
    void handSetProxyAfterAnAbortIsKept_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("recover at the start") << "start" << 3;
        QTest::newRow("enable") << "enable and quit" << 0;
    }
    void handSetProxyAfterAnAbortIsKept()
    {
        QFETCH(QString, step);
        QFETCH(int, exitCode);
        if (!PrivateDconf::available())
            QSKIP("dbus-run-session or dconf-service is not installed");
        PrivateDconf dconf;
        const QString proxy = QStringLiteral("org.gnome.system.proxy");
        const QString http = QStringLiteral("org.gnome.system.proxy.http");
        const QString saved = dconf.path(QStringLiteral("data/system-proxy.json"));
        const QString self = QCoreApplication::applicationFilePath();
        const auto set = [&](const QString &schema, const char *key, const char *value) {
            return dconf.run({QStringLiteral("gsettings"), QStringLiteral("set"), schema,
                              QString::fromLatin1(key), QString::fromLatin1(value)});
        };
        QCOMPARE(set(proxy, "mode", "auto"), 0);
        QVERIFY(dconf.run({self, QString::fromLatin1(helperOption), QStringLiteral("enable"), saved}) != 0);
        QVERIFY(QFile::exists(saved));
        QCOMPARE(set(http, "host", "mine.example"), 0);
        QCOMPARE(set(http, "port", "8888"), 0);

        QCOMPARE(dconf.run({self, QString::fromLatin1(helperOption), step, saved}), exitCode);
        QCOMPARE(dconf.get(proxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
        QCOMPARE(dconf.get(http, QStringLiteral("host")), QStringLiteral("'mine.example'"));
        QCOMPARE(dconf.get(http, QStringLiteral("port")), QStringLiteral("8888"));
        QVERIFY(!QFile::exists(saved));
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

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], helperOption) == 0) {
        QCoreApplication app(argc, argv);
        return proxyRun(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    KelvarinTest::isolateUserFolders();
    QApplication app(argc, argv);
    TestGSettingsSystemProxy tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_app_gsettings_system_proxy.moc"
