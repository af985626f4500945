#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "device/DeviceContext.h"
#include "systems/NetworkInterfaces.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

Q_DECLARE_METATYPE(QVector<NetworkInterfaceEntry>)

namespace {

NetworkInterfaceEntry iface(const QString &name, const QString &address, bool deviceBacked, bool up = true,
                            bool loopback = false)
{
    NetworkInterfaceEntry entry;
    entry.name = name;
    entry.hardwareAddress = address;
    entry.deviceBacked = deviceBacked;
    entry.upAndRunning = up;
    entry.loopback = loopback;
    return entry;
}

struct ProxyCall
{
    int count = 0;
    QString host;
    int port = 0;
    QString user;
    QString password;
};

AppHelper::CustomProxyCallback recordInto(ProxyCall *call)
{
    return [call](const QString &host, int port, const QString &user, const QString &password) {
        ++call->count;
        call->host = host;
        call->port = port;
        call->user = user;
        call->password = password;
    };
}

} // namespace

class TestAppHelperNet : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
        AppHelper::setProxyRunStateSource(nullptr);
    }

    void apiBaseUrl_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("appServer");
        QTest::addColumn<QString>("expected");

        const QString fallback = InstallationDefaults::appServer();
        QTest::newRow("default scheme") << ""
                                        << "api.host.test"
                                        << "https://api.host.test/api/";
        QTest::newRow("host with port") << ""
                                        << "127.0.0.1:8080"
                                        << "https://127.0.0.1:8080/api/";
        QTest::newRow("empty host: installation's") << ""
                                                    << ""
                                                    << "https://" + fallback + "/api/";
        QTest::newRow("http for a local server") << "http"
                                                 << "127.0.0.1:5000"
                                                 << "http://127.0.0.1:5000/api/";
    }

    void apiBaseUrl()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, appServer);
        QFETCH(QString, expected);
        if (!scheme.isEmpty())
            QVERIFY(Configurations::get()->setApiScheme(scheme));
        Configurations::get()->setAppServer(appServer);
        QCOMPARE(AppHelper::getApiBaseUrl(), expected);
    }

    void apiSchemeSetting()
    {
        Configurations *c = Configurations::get();
        QCOMPARE(c->value(QStringLiteral("/Setting/ApiScheme")).toString(), QStringLiteral("https"));

        QVERIFY(!c->setApiScheme(QStringLiteral("ftp")));
        QCOMPARE(c->snapshot().apiScheme, QStringLiteral("https"));

        QVERIFY(c->setApiScheme(QStringLiteral("http")));
        c->load();
        QCOMPARE(c->snapshot().apiScheme, QStringLiteral("http"));

        // A value edited by hand into something else falls back to https with a WARN line.
        c->setValue(QStringLiteral("/Setting/ApiScheme"), QStringLiteral("gopher"));
        KelvarinTest::LogCapture log;
        c->load();
        QCOMPARE(c->snapshot().apiScheme, QStringLiteral("https"));
        QCOMPARE(log.linesWith(QStringLiteral("/Setting/ApiScheme")).size(), 1);
    }

    void transferBaseUrl()
    {
        Configurations *c = Configurations::get();
        QCOMPARE(
            AppHelper::getTransferBaseUrl(),
            QStringLiteral("%1://%2/").arg(c->snapshot().apiScheme, InstallationDefaults::transferServer()));
        c->setValue(QStringLiteral("/Setting/TransferServer"), QStringLiteral("127.0.0.1:8123"));
        QCOMPARE(AppHelper::getTransferBaseUrl(),
                 QStringLiteral("%1://127.0.0.1:8123/").arg(c->snapshot().apiScheme));
        c->setValue(QStringLiteral("/Setting/TransferServer"), QString());
    }

    void macAddressChoice_data()
    {
        QTest::addColumn<QVector<NetworkInterfaceEntry>>("interfaces");
        QTest::addColumn<QString>("expected");

        const QString a = QStringLiteral("02:42:AC:11:00:01");
        const QString b = QStringLiteral("3C:52:82:10:20:30");
        const QString c = QStringLiteral("52:54:00:AA:BB:CC");
        QTest::newRow("none") << QVector<NetworkInterfaceEntry>{} << QString();
        QTest::newRow("loopback only")
            << QVector<NetworkInterfaceEntry>{iface("lo", "00:00:00:00:00:00", false, true, true)}
            << QString();
        QTest::newRow("card after a bridge")
            << QVector<NetworkInterfaceEntry>{iface("lo", "00:00:00:00:00:00", false, true, true),
                                              iface("docker0", a, false), iface("eth0", b, true)}
            << b;
        QTest::newRow("card before bridges")
            << QVector<NetworkInterfaceEntry>{iface("eth0", b, true), iface("virbr0", c, false)} << b;
        QTest::newRow("virtual only: the first")
            << QVector<NetworkInterfaceEntry>{iface("virbr0", c, false), iface("veth12", a, false)} << c;
        QTest::newRow("card that is down is passed over")
            << QVector<NetworkInterfaceEntry>{iface("eth0", b, true, false), iface("docker0", a, false)} << a;
        QTest::newRow("chosen card without address: empty")
            << QVector<NetworkInterfaceEntry>{iface("wwan0", "", true), iface("eth1", b, true)} << QString();
        QTest::newRow("first virtual without address: empty")
            << QVector<NetworkInterfaceEntry>{iface("tun0", "", false), iface("docker0", a, false)}
            << QString();
    }

    void macAddressChoice()
    {
        QFETCH(QVector<NetworkInterfaceEntry>, interfaces);
        QFETCH(QString, expected);
        QCOMPARE(AppHelper::chooseMacAddress(interfaces), expected);
    }

    void macAddressOfThisComputer()
    {
        const QVector<NetworkInterfaceEntry> interfaces = NetworkInterfaces::list();
        for (const NetworkInterfaceEntry &entry : interfaces) {
            if (entry.name == QLatin1String("lo")) {
                QVERIFY(entry.loopback);
                QVERIFY(!entry.deviceBacked);
            }
        }
        KelvarinTest::LogCapture log;
        const QString address = AppHelper::getMacAddress();
        QCOMPARE(address, AppHelper::chooseMacAddress(interfaces));
        if (address.isEmpty()) {
            QCOMPARE(log.linesWith(QStringLiteral("没有获取到有效的mac地址")).size(), 1);
        } else {
            QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"))
                        .match(address)
                        .hasMatch());
            QVERIFY(log.lines().isEmpty());
        }
    }

    void proxyChoice_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("area");
        QTest::addColumn<bool>("deviceUsesProxy");
        QTest::addColumn<bool>("proxied");

        QTest::newRow("outside service, user in mainland") << 1 << 1 << true << true;
        QTest::newRow("outside service, user elsewhere") << 1 << 2 << true << false;
        QTest::newRow("mainland service, user elsewhere") << 0 << 2 << true << true;
        QTest::newRow("mainland service, user in mainland") << 0 << 1 << true << false;
        QTest::newRow("area not decided") << 1 << 0 << true << false;
        QTest::newRow("area not decided, mainland service") << 0 << 0 << true << false;
        QTest::newRow("other target") << 2 << 1 << true << false;
        QTest::newRow("family without proxy") << 1 << 1 << false << false;
        QTest::newRow("no current device") << 0 << 2 << false << false;
    }

    void proxyChoice()
    {
        QFETCH(int, target);
        QFETCH(int, area);
        QFETCH(bool, deviceUsesProxy);
        QFETCH(bool, proxied);

        const QString proxy = QStringLiteral("http://proxy.test:3128");
        AppHelper::ProxyRunState state;
        state.area = area;
        state.deviceUsesProxy = deviceUsesProxy;
        QCOMPARE(AppHelper::chooseProxyServer(target, state, proxy), proxied ? proxy : QString());

        Configurations::get()->setProxyServer(proxy);
        AppHelper::setProxyRunStateSource([state] { return state; });
        QCOMPARE(AppHelper::proxyServerFor(target), proxied ? proxy : QString());
    }

    void proxyChoiceFromRunEnv()
    {
        AppHelper::setProxyRunStateSource(nullptr);
        const QString proxy = QStringLiteral("proxy.test:3128");
        Configurations::get()->setProxyServer(proxy);
        RunEnv::area = 1;
        QCOMPARE(AppHelper::proxyServerFor(1), QString()); // no current device

        DeviceContext device;
        auto product = std::make_shared<ProductInfo>();
        product->useProxy = true;
        device.setCatalogueMatch(product, nullptr);
        RunEnv::currentDevice = &device;
        QCOMPARE(AppHelper::proxyServerFor(1), proxy);
        QCOMPARE(AppHelper::proxyServerFor(0), QString());
        RunEnv::area = 2;
        QCOMPARE(AppHelper::proxyServerFor(0), proxy);
        product->useProxy = false;
        QCOMPARE(AppHelper::proxyServerFor(0), QString());
        RunEnv::currentDevice = nullptr;
        RunEnv::area = 0;
    }

    void proxyLogLineHasNoCredentials_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("logged");

        QTest::newRow("url with credentials") << "http://alice:s3cret@proxy.test:3128"
                                              << "proxy.test:3128";
        QTest::newRow("host and port") << "proxy.test:3128"
                                       << "proxy.test:3128";
        QTest::newRow("credentials without scheme") << "alice:s3cret@10.0.0.1:8080"
                                                    << "10.0.0.1:8080";
        QTest::newRow("custom proxy form") << "proxy.test:3128:alice:s3cret"
                                           << "(unreadable proxy text)";
    }

    void proxyLogLineHasNoCredentials()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, logged);
        AppHelper::ProxyRunState state;
        state.area = 1;
        state.deviceUsesProxy = true;

        KelvarinTest::LogCapture log;
        QCOMPARE(AppHelper::chooseProxyServer(1, state, proxy), proxy);
        const QStringList lines = log.linesWith(QStringLiteral("使用代理"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(QStringLiteral("s3cret")), qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(QStringLiteral("alice")), qPrintable(lines.first()));
    }

    void customProxy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("logged"); // the DEBUG line of a bad address, or empty
        QTest::addColumn<QString>("error");  // part of the reason handed back, or empty

        QTest::newRow("full") << "proxy.test:8080:alice:pw" << true << "proxy.test" << 8080 << "alice"
                              << "pw"
                              << ""
                              << "";
        QTest::newRow("no credentials") << "10.1.2.3:8080::" << true << "10.1.2.3" << 8080 << ""
                                        << ""
                                        << ""
                                        << "";
        QTest::newRow("ports 1 and 65535") << "h:1::" << true << "h" << 1 << ""
                                           << ""
                                           << ""
                                           << "";
        QTest::newRow("port 65535") << "h:65535:u:" << true << "h" << 65535 << "u"
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("empty") << "" << false << "" << 0 << ""
                               << ""
                               << ""
                               << "";
        QTest::newRow("no colon") << "proxy.test" << false << "" << 0 << ""
                                  << ""
                                  << ""
                                  << "host:port:user:password";
        QTest::newRow("host and port only") << "proxy.test:8080" << false << "" << 0 << ""
                                            << ""
                                            << ""
                                            << "host:port:user:password";
        QTest::newRow("password with a colon") << "proxy.test:8080:alice:pa:ss" << false << "" << 0 << ""
                                               << ""
                                               << ""
                                               << "\":\"";
        QTest::newRow("port 0") << "h:0::" << false << "" << 0 << ""
                                << ""
                                << "无效的地址格式：端口无效"
                                << "端口无效";
        QTest::newRow("port 65536") << "h:65536::" << false << "" << 0 << ""
                                    << ""
                                    << "无效的地址格式：端口无效"
                                    << "端口无效";
        QTest::newRow("port with letters") << "h:80a::" << false << "" << 0 << ""
                                           << ""
                                           << "无效的地址格式：端口无效"
                                           << "端口无效";
        QTest::newRow("port with sign") << "h:+80::" << false << "" << 0 << ""
                                        << ""
                                        << "无效的地址格式：端口无效"
                                        << "端口无效";
        QTest::newRow("empty host, bad port") << ":x::" << false << "" << 0 << ""
                                              << ""
                                              << "无效的地址格式：Host无效 端口无效"
                                              << "Host无效";
        QTest::newRow("host with a blank") << "proxy test:8080::" << false << "" << 0 << ""
                                           << ""
                                           << "无效的地址格式：Host无效 "
                                           << "Host无效";
        // Only host names and IPv4 addresses reach the proxy switches.
        QTest::newRow("host with a switch") << "h,--x=y:8080::" << false << "" << 0 << ""
                                            << ""
                                            << "无效的地址格式：Host无效 "
                                            << "Host无效";
        QTest::newRow("host with a slash") << "h/x:8080::" << false << "" << 0 << ""
                                           << ""
                                           << "无效的地址格式：Host无效 "
                                           << "Host无效";
        QTest::newRow("host with a label ending in -") << "a-.b:8080::" << false << "" << 0 << ""
                                                       << ""
                                                       << "无效的地址格式：Host无效 "
                                                       << "Host无效";
    }

    void customProxy()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, logged);
        QFETCH(QString, error);

        QVERIFY(Configurations::get()->setCustomProxyServer(text));
        ProxyCall call;
        QString reason = QStringLiteral("unset");
        KelvarinTest::LogCapture log;
        QCOMPARE(AppHelper::validateCustomProxy(recordInto(&call), &reason), valid);
        QCOMPARE(call.count, valid ? 1 : 0);
        if (valid) {
            QCOMPARE(call.host, host);
            QCOMPARE(call.port, port);
            QCOMPARE(call.user, user);
            QCOMPARE(call.password, password);
            QCOMPARE(log.linesWith(QStringLiteral("验证通过：%1:%2").arg(host).arg(port)).size(), 1);
            QCOMPARE(log.linesWith(QStringLiteral("start custom proxy server host : ")).size(), 1);
        }
        if (!logged.isEmpty())
            QCOMPARE(log.linesWith(logged).size(), 1);
        if (error.isEmpty())
            QVERIFY(reason.isEmpty());
        else
            QVERIFY2(reason.contains(error), qPrintable(reason));
        // The two parts that are not a proxy at all, and the empty text, stay silent.
        if (!valid && logged.isEmpty() && !error.contains(QLatin1Char('"')))
            QVERIFY(log.lines().isEmpty());
        // No line ever holds a password.
        for (const QString &line : log.lines())
            QVERIFY2(password.isEmpty() || !line.contains(password), qPrintable(line));
    }

    void customProxyColonInPasswordIsReported()
    {
        KelvarinTest::LogCapture log;
        ProxyCall call;
        QString reason;
        QVERIFY(!AppHelper::validateCustomProxy(QStringLiteral("proxy.test:8080:alice:pa:ss"),
                                                recordInto(&call), &reason));
        QCOMPARE(call.count, 0);
        QVERIFY(reason.contains(QStringLiteral("\":\"")));
        const QStringList lines = log.linesWith(QStringLiteral("refused"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("proxy.test")));
        QVERIFY(!lines.first().contains(QStringLiteral("pa:ss")));
        QVERIFY(!lines.first().contains(QStringLiteral("alice")));
    }

    void customProxyCheckWithoutCallback()
    {
        KelvarinTest::LogCapture log;
        QVERIFY(AppHelper::validateCustomProxy(QStringLiteral("proxy.test:8080::"), nullptr));
        QCOMPARE(log.linesWith(QStringLiteral("验证通过：proxy.test:8080")).size(), 1);
        QVERIFY(log.linesWith(QStringLiteral("start custom proxy server")).isEmpty());
    }
};

KELVARIN_TEST_MAIN(TestAppHelperNet)
#include "tst_app_apphelper_net.moc"
