#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/client/UpgradeClient.h"

#include <QNetworkReply>

#include <memory>

using namespace KelvarinTest;

namespace {

const QByteArray listPath = "/goods_drive/getDriveList";
const QString windowsKey = QStringLiteral("Shenvo_Tovix_Windows");
const QString mouseKey = QStringLiteral("Shenvo_Tovix_Orbeth_AI_Mouse");

QByteArray entry(const QByteArray &desc, const QByteArray &version,
                 const QByteArray &url = "https://dl.vendor.example/a.zip", const QByteArray &hash = "h-a")
{
    return "{\"Desc\":\"" + desc + "\",\"VersionCode\":\"" + version + "\",\"DownloadURL\":\"" + url +
           "\",\"HashCode\":\"" + hash + "\",\"Size\":1}";
}

QByteArray listReply(const QList<QByteArray> &entries)
{
    QByteArray joined;
    for (const QByteArray &e : entries)
        joined += (joined.isEmpty() ? "" : ",") + e;
    return "{\"resp_code\":0,\"data\":[" + joined + "]}";
}

// What the result callback received, call by call.
struct Calls
{
    int count = 0;
    int code = -100;
    QString message, version, downloadUrl, hashCode;
};

} // namespace

// The edition download-list check against a fake vendor service: the request, the choice of the
// newest matching safe entry and the single call of the result callback.
class TestUpgradeClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void driverList_data();
    void driverList();
    void emptyCallbackStillEvaluates();
    void listAddressFollowsSettings();

private:
    FakeHttpServer m_server;
    std::unique_ptr<DeviceContext> m_device;
};

void TestUpgradeClient::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setDriverListServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    Configurations::get()->appConfig.accessToken = QStringLiteral("user-access-token");
}

void TestUpgradeClient::init()
{
    m_server.reset();
}

void TestUpgradeClient::cleanup()
{
    RunEnv::currentDevice = nullptr;
    m_device.reset();
}

void TestUpgradeClient::driverList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("productKey");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("model"); // -1: no current device
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("warning"); // a WARN line containing it is expected

    const QString found = QStringLiteral("新版本");
    const QString none = QStringLiteral("无新版本");
    const QByteArray win = windowsKey.toLatin1();
    const QByteArray mouse = mouseKey.toLatin1();

    QTest::newRow("first of the newest equal versions")
        << 200
        << listReply({entry("pkg " + win, "6.1.3", "https://dl.vendor.example/a.zip", "h-a"),
                      entry("pkg " + win, "6.1.3", "https://dl.vendor.example/b.zip", "h-b"),
                      entry("pkg " + win, "6.0.9", "https://dl.vendor.example/c.zip", "h-c")})
        << windowsKey << "612" << -1 << 0 << found << "6.1.3"
        << "https://dl.vendor.example/a.zip"
        << "h-a" << QString();
    QTest::newRow("Desc without the key ignored though highest")
        << 200
        << listReply({entry("Other_Product", "9.9.9", "https://dl.vendor.example/x.zip", "h-x"),
                      entry(win, "6.1.3", "https://dl.vendor.example/a.zip", "h-a")})
        << windowsKey << "612" << -1 << 0 << found << "6.1.3"
        << "https://dl.vendor.example/a.zip"
        << "h-a" << QString();
    QTest::newRow("elements that are no objects skipped")
        << 200 << listReply({"42", "\"" + win + " 9.9.9\"", "[1]", "null", entry(win, "6.1.4")}) << windowsKey
        << "612" << -1 << 0 << found << "6.1.4"
        << "https://dl.vendor.example/a.zip"
        << "h-a" << QString();
    QTest::newRow("equal version is no update")
        << 200 << listReply({entry(win, "6.1.2")}) << windowsKey << "612" << -1 << 1 << none << QString()
        << QString() << QString() << QString();
    QTest::newRow("6.1.10 above 6.2.0")
        << 200
        << listReply({entry(win, "6.2.0", "https://dl.vendor.example/620.zip", "h620"),
                      entry(win, "6.1.10", "https://dl.vendor.example/6110.zip", "h6110")})
        << windowsKey << "612" << -1 << 0 << found << "6.1.10"
        << "https://dl.vendor.example/6110.zip"
        << "h6110" << QString();
    QTest::newRow("numeric VersionCode never chosen")
        << 200
        << QByteArray("{\"resp_code\":0,\"data\":[{\"Desc\":\"" + win +
                      "\",\"VersionCode\":700,"
                      "\"DownloadURL\":\"https://dl.vendor.example/a.zip\",\"HashCode\":\"h\"}]}")
        << windowsKey << "612" << -1 << 1 << none << QString() << QString() << QString() << QString();
    QTest::newRow("resp_code 500") << 200
                                   << QByteArray("{\"resp_code\":500,\"data\":[" + entry(win, "7.0.0") + "]}")
                                   << windowsKey << "612" << -1 << 1 << none << QString() << QString()
                                   << QString() << QString();
    QTest::newRow("resp_code as text counts as 0")
        << 200 << QByteArray("{\"resp_code\":\"500\",\"data\":[" + entry(win, "7.0.0") + "]}") << windowsKey
        << "612" << -1 << 0 << found << "7.0.0"
        << "https://dl.vendor.example/a.zip"
        << "h-a" << QString();
    QTest::newRow("data an object") << 200
                                    << QByteArray("{\"resp_code\":0,\"data\":" + entry(win, "7.0.0") + "}")
                                    << windowsKey << "612" << -1 << 1 << none << QString() << QString()
                                    << QString() << QString();
    QTest::newRow("reply not JSON") << 200 << QByteArray("<html>maintenance</html>") << windowsKey << "612"
                                    << -1 << 1 << none << QString() << QString() << QString() << QString();
    QTest::newRow("empty product key is in every Desc")
        << 200 << listReply({entry("anything", "6.1.3")}) << QString() << "612" << -1 << 0 << found << "6.1.3"
        << "https://dl.vendor.example/a.zip"
        << "h-a" << QString();

    QTest::newRow("model 12 between underscores") << 200 << listReply({entry(mouse + "_12_fw", "1.0.1")})
                                                  << mouseKey << "100" << 12 << 0 << found << "1.0.1"
                                                  << "https://dl.vendor.example/a.zip"
                                                  << "h-a" << QString();
    QTest::newRow("model 12 inside 112x") << 200 << listReply({entry(mouse + " 112x", "1.0.1")}) << mouseKey
                                          << "100" << 12 << 0 << found << "1.0.1"
                                          << "https://dl.vendor.example/a.zip"
                                          << "h-a" << QString();
    QTest::newRow("model 12 only at the very end")
        << 200 << listReply({entry(mouse + "_v12", "1.0.1")}) << mouseKey << "100" << 12 << 1 << none
        << QString() << QString() << QString() << QString();
    QTest::newRow("other model") << 200 << listReply({entry(mouse + "_13_", "1.0.1")}) << mouseKey << "100"
                                 << 12 << 1 << none << QString() << QString() << QString() << QString();
    QTest::newRow("no device: model -1")
        << 200 << listReply({entry(mouse + "_12_", "1.0.2"), entry(mouse + "_-1_", "1.0.1")}) << mouseKey
        << "100" << -1 << 0 << found << "1.0.1"
        << "https://dl.vendor.example/a.zip"
        << "h-a" << QString();
    QTest::newRow("model not checked for other keys") << 200 << listReply({entry(win + "_99_", "6.1.3")})
                                                      << windowsKey << "612" << 12 << 0 << found << "6.1.3"
                                                      << "https://dl.vendor.example/a.zip"
                                                      << "h-a" << QString();

    QTest::newRow("plain-http package not offered")
        << 200
        << listReply({entry(win, "6.1.5", "http://dl.vendor.example/plain.zip", "h-p"),
                      entry(win, "6.1.3", "https://dl.vendor.example/a.zip", "h-a")})
        << windowsKey << "612" << -1 << 0 << found << "6.1.3"
        << "https://dl.vendor.example/a.zip"
        << "h-a"
        << "6.1.5";
    QTest::newRow("package without checksum not offered")
        << 200
        << listReply({entry(win, "6.1.5", "https://dl.vendor.example/nosum.zip", ""),
                      entry(win, "6.1.3", "https://dl.vendor.example/a.zip", "h-a")})
        << windowsKey << "612" << -1 << 0 << found << "6.1.3"
        << "https://dl.vendor.example/a.zip"
        << "h-a"
        << "6.1.5";
    QTest::newRow("only unsafe packages")
        << 200
        << listReply(
               {entry(win, "6.1.5", "ftp://dl.vendor.example/a.zip", "h"), entry(win, "6.1.4", "", "h")})
        << windowsKey << "612" << -1 << 1 << none << QString() << QString() << QString() << "6.1.4";

    QTest::newRow("transport failure") << 503 << QByteArray("service down") << windowsKey << "612" << -1
                                       << int(QNetworkReply::ServiceUnavailableError) << "service down"
                                       << QString() << QString() << QString() << QString();
}

void TestUpgradeClient::driverList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, productKey);
    QFETCH(QString, current);
    QFETCH(int, model);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, version);
    QFETCH(QString, url);
    QFETCH(QString, hash);
    QFETCH(QString, warning);

    if (model >= 0) {
        m_device = std::make_unique<DeviceContext>();
        m_device->device = new DeviceHardwareInfo();
        m_device->device->model = model;
        RunEnv::currentDevice = m_device.get();
    }
    m_server.enqueue(listPath, FakeHttpReply::json(reply, status));
    LogCapture log(QsLogging::DebugLevel);

    auto calls = std::make_shared<Calls>();
    UpgradeClient::instance()->requestDriverList(
        productKey, current,
        [calls](int c, const QString &m, const QString &v, const QString &u, const QString &h) {
            ++calls->count;
            calls->code = c;
            calls->message = m;
            calls->version = v;
            calls->downloadUrl = u;
            calls->hashCode = h;
        });
    QCOMPARE(calls->count, 0); // the verdict comes through the event loop
    QTRY_COMPARE_WITH_TIMEOUT(calls->count, 1, 15000);
    QCoreApplication::processEvents();
    QCOMPARE(calls->count, 1);

    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, listPath);
    QCOMPARE(request.query, QByteArray("limit=10000"));
    QVERIFY(!request.hasHeader("Authorization"));

    QCOMPARE(calls->code, code);
    QCOMPARE(calls->message, message);
    QCOMPARE(calls->version, version);
    QCOMPARE(calls->downloadUrl, url);
    QCOMPARE(calls->hashCode, hash);
    const QStringList warnings = log.linesAt(QsLogging::WarnLevel, QStringLiteral("not offered"));
    if (warning.isEmpty())
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    else
        QVERIFY2(!log.linesAt(QsLogging::WarnLevel, warning).isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestUpgradeClient::emptyCallbackStillEvaluates()
{
    m_server.enqueue(listPath, FakeHttpReply::json(listReply({entry(windowsKey.toLatin1(), "6.1.3")})));
    LogCapture log(QsLogging::DebugLevel);
    UpgradeClient::instance()->requestDriverList(windowsKey, QStringLiteral("612"), {});
    QVERIFY(m_server.waitForRequests(1));
    QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("Find new upgrade packages")).isEmpty(), 15000);
}

void TestUpgradeClient::listAddressFollowsSettings()
{
    QCOMPARE(UpgradeClient::driverListUrl(),
             QStringLiteral("http://127.0.0.1:%1/goods_drive/getDriveList").arg(m_server.port()));
    const AppConfig defaults = Configurations::defaults();
    QCOMPARE(defaults.apiScheme, QStringLiteral("https"));
    QVERIFY(!defaults.driverListServer.isEmpty());
}

KELVARIN_TEST_MAIN(TestUpgradeClient)
#include "tst_app_upgrade_client.moc"
