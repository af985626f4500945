#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "ZipBuilder.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace KelvarinTest;

namespace {

const QByteArray checkPath = "/api/api-product/versionManagement/mainAppId";
// A generated package body, far beyond the bound the tests lower.
constexpr qint64 streamBytes = 4 * 1024 * 1024;

QString dataPath(const QString &relative)
{
    return AppHelper::GetAppDataPath() + relative;
}

QString md5Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray answer(const QJsonObject &datas, int code = 0)
{
    return QJsonDocument(QJsonObject{{"resp_code", code}, {"resp_msg", "ok"}, {"datas", datas}}).toJson();
}

// A connected device of the given model.
struct TestDevice
{
    explicit TestDevice(int model)
    {
        context.device = new DeviceHardwareInfo;
        context.device->model = model;
        RunEnv::currentDevice = &context;
    }
    ~TestDevice() { RunEnv::currentDevice = nullptr; }
    DeviceContext context;
};

} // namespace

class TestUpgradeHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void currentVersion_data();
    void currentVersion();

    void checks_data();
    void checks();
    void ignoredVersionIsStored();
    void failedCheckSaysSo();
    void noUpgradeAnswerFailsTheCheck_data();
    void noUpgradeAnswerFailsTheCheck();
    void editionCheck_data();
    void editionCheck();
    void checkWhileDownloading();

    void download();
    void downloadFailures_data();
    void downloadFailures();
    void fileName_data();
    void fileName();

    void configPackage_data();
    void configPackage();
    void programPackage_data();
    void programPackage();
    void failedUnpackRestoresDevice();
    void unsafeEntriesAreNotWritten();
    void backgroundDownloadAppliesPackage();
    void localUpgradePackage_data();
    void localUpgradePackage();
    void copyDirectoryFollowsNoLinks();
    void pagePackageCheck_data();
    void pagePackageCheck();
    void startLocalUpdate();

private:
    bool settle()
    {
        return QTest::qWaitFor([] { return HttpClient::requestsInFlight() == 0; }, 20000);
    }
    // Answers the "DesktopFull" check with body and the "DesktopUpgrade" check with upgradeBody.
    void answerChecks(const QByteArray &body, const QByteArray &upgradeBody = answer(QJsonObject(), 1));
    int requestsOfType(const QString &type) const;
    // Runs a check that reports the 1000-byte installer at /pkg/app-setup.exe.
    void announceInstaller(const QString &md5);

    FakeHttpServer m_server;
    QByteArray m_installer;
};

void TestUpgradeHelper::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("App"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.4"));
    QVERIFY(QDir().mkpath(dataPath(QStringLiteral("/config"))));
    QVERIFY(m_server.listenTls());
    m_server.trustCertificate();
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("https")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    Configurations::get()->addIgnoreVersion(QStringLiteral("2.1.0"));
    Configurations::get()->addIgnoreVersion(QStringLiteral("2.2.0"));
    m_installer = generatedBytes(0, 1000);
}

void TestUpgradeHelper::init()
{
    m_server.reset();
    QFile::remove(dataPath(QStringLiteral("/config/VERSION")));
    QFile::remove(UpgradeHelper::upgradePackageRecordPath());
    QDir(dataPath(QStringLiteral("/config/device"))).removeRecursively();
    QDir(dataPath(QStringLiteral("/config/device-bak"))).removeRecursively();
    QDir(dataPath(QStringLiteral("/Cache"))).removeRecursively();
}

void TestUpgradeHelper::cleanup()
{
    UpgradeHelper::instance()->stopDownload();
    RunEnv::currentDevice = nullptr;
    QVERIFY(settle());
}

void TestUpgradeHelper::answerChecks(const QByteArray &body, const QByteArray &upgradeBody)
{
    m_server.setHandler([body, upgradeBody, this](const FakeHttpRequest &request) {
        if (request.path == checkPath) {
            const QString type = request.queryItems().queryItemValue(QStringLiteral("packageType"));
            return FakeHttpReply::json(type == QLatin1String("DesktopFull") ? body : upgradeBody);
        }
        if (request.path == "/pkg/app-setup.exe")
            return FakeHttpReply::text(m_installer).withHeader("Content-Type", "application/octet-stream");
        if (request.path == "/pkg/stream.exe")
            return FakeHttpReply::generated(streamBytes);
        if (request.path == "/pkg/endless.exe")
            return FakeHttpReply::generated(streamBytes, false);
        return FakeHttpReply::text("missing", 404);
    });
}

int TestUpgradeHelper::requestsOfType(const QString &type) const
{
    int count = 0;
    for (const FakeHttpRequest &request : m_server.requests()) {
        if (request.path == checkPath &&
            request.queryItems().queryItemValue(QStringLiteral("packageType")) == type)
            ++count;
    }
    return count;
}

void TestUpgradeHelper::announceInstaller(const QString &md5)
{
    answerChecks(answer(QJsonObject{{"url", m_server.url(QStringLiteral("/pkg/app-setup.exe"))},
                                    {"version", "2.3.0"},
                                    {"title", "T"},
                                    {"md5", md5}}));
    QSignalSpy announced(UpgradeHelper::instance(), &UpgradeHelper::newVersion);
    UpgradeHelper::instance()->checkUpdate(true, false);
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, 15000);
    QVERIFY(settle());
    m_server.reset();
    answerChecks(QByteArray());
}

// ---- Version ----

void TestUpgradeHelper::currentVersion_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("newer file") << QByteArray("2.0.5") << "2.0.5";
    QTest::newRow("same version") << QByteArray("2.0.4") << "2.0.4";
    QTest::newRow("older file") << QByteArray("1.9.9") << "2.0.4";
    QTest::newRow("no version") << QByteArray("latest") << "2.0.4";
    QTest::newRow("trimmed") << QByteArray(" 2.1.0\n") << "2.1.0";
    QTest::newRow("missing") << QByteArray() << "2.0.4";
    // Only the parsed version is answered: the rest of the text never reaches file names.
    QTest::newRow("path after version") << QByteArray("9.9.9/../../x\nline2") << "9.9.9";
    QTest::newRow("suffix") << QByteArray("3.0.1-beta") << "3.0.1";
    QTest::newRow("second line") << QByteArray("2.2.0\nrm -rf") << "2.2.0";
    QTest::newRow("control bytes") << QByteArray("2.3\x01\x02") << "2.3";
}

void TestUpgradeHelper::currentVersion()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    const QString path = dataPath(QStringLiteral("/config/VERSION"));
    if (!file.isNull())
        QVERIFY(writeFile(path, file));
    QCOMPARE(UpgradeHelper::instance()->getCurrentVersion(), expected);
}

// ---- Checks ----

void TestUpgradeHelper::checks_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("honourIgnored");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("tipLevel");
    QTest::addColumn<bool>("packageCheck");

    const QString noNeed = QStringLiteral("当前版本已经是最新的，不需要更新");
    const QJsonObject v220{
        {"url", "https://127.0.0.1/pkg/a.exe"}, {"version", "2.2.0"}, {"title", "T"}, {"md5", "ab"}};
    QTest::newRow("silent, server code 3")
        << true << true << answer(QJsonObject{{"x", 1}}, 3) << false << false << QString() << 0 << true;
    QTest::newRow("not JSON") << false << false << QByteArray("<html>") << false << false << "检查更新失败"
                              << 2 << false;
    QTest::newRow("empty datas") << false << true << answer(QJsonObject()) << false << false << noNeed << 1
                                 << true;
    QTest::newRow("ignored version") << false << true << answer(v220) << false << false << QString() << 0
                                     << false;
    QTest::newRow("ignore list not honoured")
        << false << false << answer(v220) << true << false << QString() << 0 << false;
    QJsonObject mandatory = v220;
    mandatory.insert("version", "2.4.0");
    mandatory.insert("is_mandatory", true);
    mandatory.insert("remark", "<b>notes</b>");
    QTest::newRow("mandatory with notes")
        << true << true << answer(mandatory) << true << true << QString() << 0 << false;
    QJsonObject signedAddress = v220;
    signedAddress.insert("version", "2.3.0");
    signedAddress.insert("url", QString(QStringLiteral("https://127.0.0.1/pkg/a.exe?Expires=1&Signature=") +
                                        LogMarkers::token()));
    QTest::newRow("signed package address")
        << false << true << answer(signedAddress) << true << false << QString() << 0 << false;
}

void TestUpgradeHelper::checks()
{
    QFETCH(bool, silent);
    QFETCH(bool, honourIgnored);
    QFETCH(QByteArray, body);
    QFETCH(bool, announced);
    QFETCH(bool, mandatory);
    QFETCH(QString, tip);
    QFETCH(int, tipLevel);
    QFETCH(bool, packageCheck);

    answerChecks(body);
    QSignalSpy versions(UpgradeHelper::instance(), &UpgradeHelper::newVersion);
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    LogCapture log;
    UpgradeHelper::instance()->checkUpdate(silent, honourIgnored);
    QVERIFY(m_server.waitForRequests(packageCheck ? 2 : 1));
    QVERIFY(settle());
    if (body.contains("Signature="))
        QCOMPARE(log.linesWith(QStringLiteral("downloadUrl:")).size(), 1);
    QVERIFY2(LogMarkers::leaks(log).isEmpty(), qPrintable(LogMarkers::leaks(log).join('\n')));

    QCOMPARE(requestsOfType(QStringLiteral("DesktopFull")), 1);
    QCOMPARE(requestsOfType(QStringLiteral("DesktopUpgrade")), packageCheck ? 1 : 0);
    QCOMPARE(m_server.requests().first().queryItems().queryItemValue(QStringLiteral("appVersion")),
             QStringLiteral("2.0.4"));
    QCOMPARE(versions.count(), announced ? 1 : 0);
    if (announced) {
        QCOMPARE(versions.first().at(1).toBool(), mandatory);
        QCOMPARE(versions.first().at(2).toString(), QStringLiteral("T"));
        if (mandatory)
            QCOMPARE(versions.first().at(3).toString(), QStringLiteral("<b>notes</b>"));
    }
    QCOMPARE(tips.count(), tip.isEmpty() ? 0 : 1);
    if (!tip.isEmpty()) {
        QCOMPARE(tips.first().at(0).toInt(), tipLevel);
        QCOMPARE(tips.first().at(1).toString(), tip);
        QCOMPARE(tips.first().at(2).toInt(), 2000);
    }
}

void TestUpgradeHelper::noUpgradeAnswerFailsTheCheck_data()
{
    QTest::addColumn<FakeHttpReply>("reply");
    FakeHttpReply moved = FakeHttpReply::text("<html>moved</html>", 302);
    moved.withHeader("Location", m_server.url(QStringLiteral("/elsewhere")).toUtf8());
    QTest::newRow("redirect") << moved;
    QTest::newRow("portal page") << FakeHttpReply::text("<html>");
    QTest::newRow("JSON without resp_code") << FakeHttpReply::json(R"({"datas":{"version":"9.0.0"}})");
    QTest::newRow("resp_code not a number") << FakeHttpReply::json(R"({"resp_code":"ok","datas":{}})");
}

// An answer that is not the upgrade service's is a failed check, never "up to date".
void TestUpgradeHelper::noUpgradeAnswerFailsTheCheck()
{
    QFETCH(FakeHttpReply, reply);
    m_server.setHandler([reply](const FakeHttpRequest &request) {
        if (request.path == checkPath)
            return reply;
        return FakeHttpReply::json(answer(QJsonObject(), 1));
    });
    QSignalSpy versions(UpgradeHelper::instance(), &UpgradeHelper::newVersion);
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    UpgradeHelper::instance()->checkUpdate(false, false);
    QTRY_COMPARE_WITH_TIMEOUT(tips.count(), 1, 15000);
    QVERIFY(settle());
    QCOMPARE(tips.count(), 1);
    QCOMPARE(tips.first().at(0).toInt(), 2);
    QCOMPARE(tips.first().at(1).toString(), QStringLiteral("检查更新失败"));
    QCOMPARE(versions.count(), 0);
    QCOMPARE(m_server.requestCount(), 1);
}

// An ignored answer still replaces the stored package: the next download fetches it.
void TestUpgradeHelper::ignoredVersionIsStored()
{
    answerChecks(answer(QJsonObject{{"url", m_server.url(QStringLiteral("/pkg/app-setup.exe"))},
                                    {"version", "2.2.0"},
                                    {"md5", md5Of(m_installer)}}));
    QSignalSpy versions(UpgradeHelper::instance(), &UpgradeHelper::newVersion);
    UpgradeHelper::instance()->checkUpdate(true, true);
    QVERIFY(m_server.waitForRequests(1));
    QVERIFY(settle());
    QCOMPARE(versions.count(), 0);

    QSignalSpy complete(UpgradeHelper::instance(), &UpgradeHelper::downloadComplete);
    UpgradeHelper::instance()->startDownload();
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 15000);
    QVERIFY(complete.first().at(0).toString().endsWith(QStringLiteral("/App-win-2.2.0.exe")));
    QFile::remove(complete.first().at(0).toString());
}

void TestUpgradeHelper::failedCheckSaysSo()
{
    m_server.setHandler([](const FakeHttpRequest &) {
        FakeHttpReply reply;
        reply.drop = true;
        return reply;
    });
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    UpgradeHelper::instance()->checkUpdate(false, false);
    QTRY_COMPARE_WITH_TIMEOUT(tips.count(), 1, 15000);
    QCOMPARE(tips.first().at(0).toInt(), 2);
    QVERIFY(settle());

    // Silent checks fail silently.
    tips.clear();
    UpgradeHelper::instance()->checkUpdate(true, false);
    QVERIFY(m_server.waitForRequests(2));
    QVERIFY(settle());
    QCOMPARE(tips.count(), 0);
}

void TestUpgradeHelper::editionCheck_data()
{
    QTest::addColumn<QByteArray>("versionCode");
    QTest::addColumn<bool>("honourIgnored");
    QTest::addColumn<bool>("announced");
    QTest::newRow("newer") << QByteArray("2.3.0") << true << true;
    QTest::newRow("ignored") << QByteArray("2.2.0") << true << false;
    QTest::newRow("ignore list not honoured") << QByteArray("2.2.0") << false << true;
    QTest::newRow("none newer") << QByteArray("2.0.1") << true << false;
}

// The customer edition's check: the title is the version itself, the notes are empty.
void TestUpgradeHelper::editionCheck()
{
    QFETCH(QByteArray, versionCode);
    QFETCH(bool, honourIgnored);
    QFETCH(bool, announced);
    Configurations::get()->setDriverListServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    const QByteArray body =
        "{\"resp_code\":0,\"data\":[{\"Desc\":\"Shenvo_Talvex_Windows\",\"VersionCode\":\"" + versionCode +
        "\",\"DownloadURL\":\"https://127.0.0.1/e.exe\",\"HashCode\":\"h\"}]}";
    m_server.setHandler([body](const FakeHttpRequest &) { return FakeHttpReply::json(body); });
    QSignalSpy versions(UpgradeHelper::instance(), &UpgradeHelper::newVersion);
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    UpgradeHelper::instance()->checkEditionUpdate(false, honourIgnored);
    QVERIFY(m_server.waitForRequests(1));
    QVERIFY(settle());
    QCOMPARE(versions.count(), announced ? 1 : 0);
    if (announced) {
        QCOMPARE(versions.first().at(0).toString(), QString::fromLatin1(versionCode));
        QCOMPARE(versions.first().at(1).toBool(), false);
        QCOMPARE(versions.first().at(2).toString(), QString::fromLatin1(versionCode));
        QCOMPARE(versions.first().at(3).toString(), QString());
    }
    QCOMPARE(tips.count(), versionCode == "2.0.1" ? 1 : 0);
}

void TestUpgradeHelper::checkWhileDownloading()
{
    announceInstaller(md5Of(m_installer));
    m_server.setHandler([](const FakeHttpRequest &) { return FakeHttpReply::held(); });
    UpgradeHelper *helper = UpgradeHelper::instance();
    helper->startDownload();
    QVERIFY(m_server.waitForRequests(1));

    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    helper->checkUpdate(false, false);
    QCOMPARE(tips.count(), 1);
    QCOMPARE(tips.first().at(1).toString(), QStringLiteral("已有下载任务"));
    QCOMPARE(tips.first().at(2).toInt(), 2000);

    // A second download only logs.
    LogCapture log;
    helper->startDownload();
    QCOMPARE(log.linesWith(QStringLiteral("正在下载中")).size(), 1);
    QTest::qWait(200);
    QCOMPARE(m_server.requestCount(), 1);

    QSignalSpy stopped(helper, &UpgradeHelper::downloadStop);
    QSignalSpy complete(helper, &UpgradeHelper::downloadComplete);
    helper->stopDownload();
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().at(0).toString(), QStringLiteral("下载已终止"));
    helper->stopDownload();
    QCOMPARE(stopped.count(), 1);
    m_server.closeConnections();
    QVERIFY(settle());
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(complete.count(), 0);
    const QString file = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) +
                         QStringLiteral("/App-win-2.3.0.exe");
    QVERIFY(!QFileInfo::exists(file));
}

// ---- Downloads ----

void TestUpgradeHelper::download()
{
    announceInstaller(md5Of(m_installer));
    UpgradeHelper *helper = UpgradeHelper::instance();
    QSignalSpy progress(helper, &UpgradeHelper::downloadProgress);
    QSignalSpy complete(helper, &UpgradeHelper::downloadComplete);
    QSignalSpy stopped(helper, &UpgradeHelper::downloadStop);
    helper->startDownload();
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 15000);

    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) +
                             QStringLiteral("/App-win-2.3.0.exe");
    QCOMPARE(complete.first().at(0).toString(), expected);
    QCOMPARE(readAll(expected), m_installer);
    QVERIFY(!progress.isEmpty());
    double last = 0;
    for (const QList<QVariant> &report : progress) {
        QVERIFY(report.at(0).toDouble() > last);
        last = report.at(0).toDouble();
    }
    QCOMPARE(last, 1.0);
    QCOMPARE(stopped.count(), 0);
    QFile::remove(expected);
}

void TestUpgradeHelper::downloadFailures_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<int>("maxBytes"); // 0: the default bound
    // The announced installer with a digest it does not match: deleted, never handed on.
    QTest::newRow("digest mismatch") << md5Of("other") << "/pkg/app-setup.exe" << true << 0;
    QTest::newRow("server error") << md5Of(m_installer) << "/pkg/missing.exe" << true << 0;
    QTest::newRow("no digest") << QString() << "/pkg/app-setup.exe" << false << 0;
    QTest::newRow("not https") << md5Of(m_installer) << "http://127.0.0.1:1/pkg/app-setup.exe" << false << 0;
    // Beyond the bound, whatever the digest says of the whole.
    const QString streamDigest = md5Of(generatedBytes(0, streamBytes));
    QTest::newRow("beyond the bound, announced") << streamDigest << "/pkg/stream.exe" << true << 4096;
    QTest::newRow("beyond the bound, unannounced") << streamDigest << "/pkg/endless.exe" << true << 4096;
}

void TestUpgradeHelper::downloadFailures()
{
    QFETCH(QString, md5);
    QFETCH(QString, address);
    QFETCH(bool, requested);
    QFETCH(int, maxBytes);
    const QString url = address.startsWith(QLatin1Char('/')) ? m_server.url(address) : address;
    answerChecks(answer(QJsonObject{{"url", url}, {"version", "2.3.0"}, {"title", "T"}, {"md5", md5}}));
    QSignalSpy announced(UpgradeHelper::instance(), &UpgradeHelper::newVersion);
    UpgradeHelper::instance()->checkUpdate(true, false);
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, 15000);
    QVERIFY(settle());
    m_server.reset();
    answerChecks(QByteArray());

    UpgradeHelper *helper = UpgradeHelper::instance();
    QSignalSpy complete(helper, &UpgradeHelper::downloadComplete);
    QSignalSpy stopped(helper, &UpgradeHelper::downloadStop);
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    const int bound = Configurations::get()->appConfig.programPackageMaxBytes;
    const auto restore =
        qScopeGuard([bound] { Configurations::get()->appConfig.programPackageMaxBytes = bound; });
    if (maxBytes > 0)
        Configurations::get()->appConfig.programPackageMaxBytes = maxBytes;
    helper->startDownload();
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 15000);
    QVERIFY(settle());
    QCOMPARE(m_server.requestCount(), requested ? 1 : 0);
    QCOMPARE(complete.count(), 0);
    QCOMPARE(tips.count(), 1);
    QCOMPARE(tips.first().at(0).toInt(), 2);
    QCOMPARE(tips.first().at(1).toString(), stopped.first().at(0).toString());
    QVERIFY2(tips.first().at(1).toString().startsWith(QStringLiteral("下载失败")),
             qPrintable(tips.first().at(1).toString()));
    QCOMPARE(QDir(UpgradeHelper::downloadFolder()).entryList({QStringLiteral("App-win-2.3.0*")}, QDir::Files),
             QStringList());
    // The helper is idle again: a new download starts.
    if (requested) {
        helper->startDownload();
        QVERIFY(m_server.waitForRequests(2));
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 2, 15000);
    }
}

void TestUpgradeHelper::fileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "https://h/pkg/app-setup.exe"
                           << "2.1.0"
                           << "App-win-2.1.0.exe";
    QTest::newRow("query cut off") << "https://h/pkg/p.zip?sig=a.b/c&x=../y"
                                   << "2.1.0"
                                   << "App-win-2.1.0.zip";
    QTest::newRow("unsafe version") << "https://h/p.exe"
                                    << "../../2.1/0\\x"
                                    << "App-win-2.10x.exe";
    QTest::newRow("unsafe suffix") << "https://h/p.e/x:e"
                                   << "1"
                                   << "App-win-1.bin";
    QTest::newRow("no suffix") << "https://h/pkg/setup"
                               << "1.0"
                               << "App-win-1.0.bin";
}

void TestUpgradeHelper::fileName()
{
    QFETCH(QString, url);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    QCOMPARE(UpgradeHelper::downloadFileName(url, version), expected);
}

// ---- Packages ----

namespace {

const QByteArray configManifest = R"({"upgrade_type": "CONFIG", "upgrade_models": "12,34"})";

// A device-configuration package in the cache; its digest.
QString makeConfigPackage(const QString &path, const QList<ZipMember> &extra = {})
{
    QList<ZipMember> members{ZipMember::file("manifest.json", configManifest),
                             ZipMember::directory("config/"),
                             ZipMember::file("config/device/34/device.json", "new-34"),
                             ZipMember::file("config/device/common.json", "new-common")};
    members += extra;
    if (!writeZip(path, members))
        return QString();
    return md5Of(readAll(path));
}

} // namespace

void TestUpgradeHelper::configPackage_data()
{
    QTest::addColumn<int>("model"); // -1: no device
    QTest::addColumn<int>("reloads");
    QTest::newRow("listed model") << 34 << 1;
    QTest::newRow("no device") << -1 << 1;
    QTest::newRow("other model") << 56 << 0;
}

void TestUpgradeHelper::configPackage()
{
    QFETCH(int, model);
    QFETCH(int, reloads);
    std::unique_ptr<TestDevice> device(model < 0 ? nullptr : new TestDevice(model));
    QVERIFY(writeFile(dataPath("/config/device/common.json"), "old-common"));
    QVERIFY(writeFile(dataPath("/config/device/12/device.json"), "old-12"));
    const QString package = dataPath("/Cache/App-win-2.5.0.zip");
    QVERIFY(QDir().mkpath(dataPath("/Cache")));
    const QString digest = makeConfigPackage(package);
    QVERIFY(!digest.isEmpty());

    UpgradeHelper *helper = UpgradeHelper::instance();
    QSignalSpy reload(helper, &UpgradeHelper::reloadDeviceConfig);
    QSignalSpy packages(helper, &UpgradeHelper::newPackage);
    helper->applyConfigPackage(package, QStringLiteral("2.5.0"), digest, QStringLiteral("12,34"));

    QCOMPARE(readAll(dataPath("/config/device/34/device.json")), QByteArray("new-34"));
    QCOMPARE(readAll(dataPath("/config/device/common.json")), QByteArray("new-common"));
    QCOMPARE(readAll(dataPath("/config/device/12/device.json")), QByteArray("old-12"));
    QCOMPARE(readAll(dataPath("/config/device-bak/common.json")), QByteArray("old-common"));
    QCOMPARE(readAll(dataPath("/config/device-bak/12/device.json")), QByteArray("old-12"));
    QCOMPARE(readAll(dataPath("/config/VERSION")), QByteArray("2.5.0"));
    QCOMPARE(reload.count(), reloads);
    QCOMPARE(packages.count(), 0);
    QVERIFY(!QFileInfo::exists(UpgradeHelper::upgradePackageRecordPath()));

    // A digest in other letters is no match: nothing changes.
    QVERIFY(writeFile(dataPath("/config/device/common.json"), "old-common"));
    helper->applyConfigPackage(package, QStringLiteral("2.6.0"), digest.toUpper(), QStringLiteral("12,34"));
    QCOMPARE(readAll(dataPath("/config/device/common.json")), QByteArray("old-common"));
    QCOMPARE(readAll(dataPath("/config/VERSION")), QByteArray("2.5.0"));
    QCOMPARE(reload.count(), reloads);
}

void TestUpgradeHelper::programPackage_data()
{
    QTest::addColumn<QByteArray>("manifest"); // null: none
    QTest::addColumn<bool>("rightDigest");
    QTest::newRow("no manifest") << QByteArray() << true;
    QTest::newRow("program manifest") << QByteArray(R"({"upgrade_type": "app"})") << true;
    QTest::newRow("manifest not JSON") << QByteArray("{oops") << true;
    QTest::newRow("digest mismatch") << QByteArray() << false;
}

// A background package that is no device configuration is recorded for the updater; one that
// does not match its digest is deleted and nothing is recorded.
void TestUpgradeHelper::programPackage()
{
    QFETCH(QByteArray, manifest);
    QFETCH(bool, rightDigest);
    QTemporaryDir source;
    const QString zip = source.filePath(QStringLiteral("program.zip"));
    QList<ZipMember> members{ZipMember::file("App.exe", "binary")};
    if (!manifest.isNull())
        members.prepend(ZipMember::file("sub/MANIFEST.json", manifest));
    QVERIFY(writeZip(zip, members));
    const QByteArray bytes = readAll(zip);
    const QString digest = rightDigest ? md5Of(bytes) : md5Of("other");
    QCOMPARE(UpgradeHelper::extractManifest(zip), manifest);
    QCOMPARE(UpgradeHelper::parseManifest(manifest).valid, manifest.startsWith("{\""));
    m_server.setHandler([bytes, digest, this](const FakeHttpRequest &request) {
        if (request.path == checkPath) {
            const QString type = request.queryItems().queryItemValue(QStringLiteral("packageType"));
            if (type == QLatin1String("DesktopFull"))
                return FakeHttpReply::json(answer(QJsonObject(), 1));
            return FakeHttpReply::json(
                answer(QJsonObject{{"url", m_server.url(QStringLiteral("/pkg/program.zip"))},
                                   {"version", "3.0.0"},
                                   {"md5", digest}}));
        }
        return FakeHttpReply::text(bytes);
    });

    UpgradeHelper *helper = UpgradeHelper::instance();
    QSignalSpy packages(helper, &UpgradeHelper::newPackage);
    QSignalSpy reload(helper, &UpgradeHelper::reloadDeviceConfig);
    LogCapture log;
    helper->checkUpdate(true, true);
    const QString package = dataPath("/Cache/App-win-3.0.0.zip");
    if (!rightDigest) {
        QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("verification failed")).size(), 1, 20000);
        QVERIFY(!QFileInfo::exists(package));
        QCOMPARE(packages.count(), 0);
        QVERIFY(!QFileInfo::exists(UpgradeHelper::upgradePackageRecordPath()));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(packages.count(), 1, 20000);
    const QString recordPath = UpgradeHelper::upgradePackageRecordPath();
    const QJsonObject record = QJsonDocument::fromJson(readAll(recordPath)).object();
    QCOMPARE(record.value("version").toString(), QStringLiteral("3.0.0"));
    QCOMPARE(record.value("package_file").toString(), package);
    QCOMPARE(record.value("md5").toString(), digest);
    QCOMPARE(readAll(recordPath), QJsonDocument(record).toJson(QJsonDocument::Indented));
    QCOMPARE(reload.count(), 0);
    QVERIFY(UpgradeHelper::checkLocalUpgradePackage());
}

void TestUpgradeHelper::failedUnpackRestoresDevice()
{
    QVERIFY(writeFile(dataPath("/config/device/common.json"), "old-common"));
    QVERIFY(QDir().mkpath(dataPath("/config/device/blocked")));
    const QString package = dataPath("/Cache/App-win-2.5.0.zip");
    QVERIFY(QDir().mkpath(dataPath("/Cache")));
    // The last entry's target is a folder: it cannot be written.
    const QString digest = makeConfigPackage(package, {ZipMember::file("config/device/blocked", "x")});
    QVERIFY(!digest.isEmpty());

    QSignalSpy reload(UpgradeHelper::instance(), &UpgradeHelper::reloadDeviceConfig);
    UpgradeHelper::instance()->applyConfigPackage(package, QStringLiteral("2.5.0"), digest,
                                                  QStringLiteral("34"));
    QCOMPARE(reload.count(), 0);
    QCOMPARE(readAll(dataPath("/config/device/common.json")), QByteArray("old-common"));
    QVERIFY(!QFileInfo::exists(dataPath("/config/device/34/device.json")));
    QVERIFY(!QFileInfo::exists(dataPath("/config/VERSION")));
}

void TestUpgradeHelper::unsafeEntriesAreNotWritten()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString target = root.filePath(QStringLiteral("data/inner"));
    QVERIFY(QDir().mkpath(target));
    const QString zip = root.filePath(QStringLiteral("p.zip"));
    QVERIFY(
        writeZip(zip, {ZipMember::file("../escaped.txt", "x"), ZipMember::file("/tmp/abs-i39.txt", "x"),
                       ZipMember::link("config/link", "/etc/passwd"), ZipMember::file("a/b/c.txt", "deep")}));
    UpgradeHelper::extractZip(zip, target);
    QCOMPARE(readAll(target + QStringLiteral("/a/b/c.txt")), QByteArray("deep"));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("data/escaped.txt"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/abs-i39.txt")));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/tmp/abs-i39.txt")));
    QVERIFY(!QFileInfo(target + QStringLiteral("/config/link")).exists());

    // A manifest at an unsafe path is no manifest.
    QVERIFY(writeZip(zip, {ZipMember::file("../manifest.json", configManifest)}));
    QVERIFY(UpgradeHelper::extractManifest(zip).isNull());
}

// End to end: the announced package is downloaded over https, verified and applied 3000 ms later.
void TestUpgradeHelper::backgroundDownloadAppliesPackage()
{
    TestDevice device(34);
    QTemporaryDir source;
    const QString zip = source.filePath(QStringLiteral("config.zip"));
    const QString digest = makeConfigPackage(zip);
    const QByteArray bytes = readAll(zip);
    m_server.setHandler([bytes, digest, this](const FakeHttpRequest &request) {
        if (request.path == checkPath) {
            const QString type = request.queryItems().queryItemValue(QStringLiteral("packageType"));
            if (type == QLatin1String("DesktopFull"))
                return FakeHttpReply::json(answer(QJsonObject(), 1));
            return FakeHttpReply::json(
                answer(QJsonObject{{"url", m_server.url(QStringLiteral("/pkg/config.zip?token=1"))},
                                   {"version", "2.7.0"},
                                   {"md5", digest}}));
        }
        return FakeHttpReply::text(bytes);
    });
    QSignalSpy reload(UpgradeHelper::instance(), &UpgradeHelper::reloadDeviceConfig);
    QSignalSpy progress(UpgradeHelper::instance(), &UpgradeHelper::downloadProgress);
    UpgradeHelper::instance()->checkUpdate(true, true);
    QTRY_COMPARE_WITH_TIMEOUT(reload.count(), 1, 20000);
    QCOMPARE(readAll(dataPath("/config/VERSION")), QByteArray("2.7.0"));
    QCOMPARE(readAll(dataPath("/config/device/34/device.json")), QByteArray("new-34"));
    QVERIFY(QFileInfo::exists(dataPath("/Cache/App-win-2.7.0.zip")));
    QCOMPARE(progress.count(), 0);
}

void TestUpgradeHelper::localUpgradePackage_data()
{
    QTest::addColumn<QString>("packageFile");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<bool>("expected");
    const QString package = QStringLiteral("<package>");
    const QString right = md5Of("package-bytes");
    QTest::newRow("missing file") << "/nonexistent/pkg.zip" << right << false << false;
    QTest::newRow("empty md5") << package << QString() << false << false;
    QTest::newRow("mismatch") << package << md5Of("other") << false << false;
    QTest::newRow("match") << package << right << false << true;
    QTest::newRow("handed over before") << package << right << true << false;
}

void TestUpgradeHelper::localUpgradePackage()
{
    QFETCH(QString, packageFile);
    QFETCH(QString, md5);
    QFETCH(bool, handedOver);
    QFETCH(bool, expected);
    QVERIFY(!UpgradeHelper::checkLocalUpgradePackage());
    const QString package = dataPath("/Cache/pkg.zip");
    QVERIFY(writeFile(package, "package-bytes"));
    if (packageFile == QLatin1String("<package>"))
        packageFile = package;
    QJsonObject record{{"version", "3.0.0"}, {"package_file", packageFile}, {"md5", md5}};
    if (handedOver)
        record.insert("handed_over", true);
    QVERIFY(writeFile(UpgradeHelper::upgradePackageRecordPath(), QJsonDocument(record).toJson()));
    LogCapture log;
    QCOMPARE(UpgradeHelper::checkLocalUpgradePackage(), expected);
    if (packageFile.startsWith(QLatin1String("/nonexistent")))
        QCOMPARE(log.linesWith(QStringLiteral("does not exist.")).size(), 1);
    QVERIFY(QFileInfo::exists(UpgradeHelper::upgradePackageRecordPath()));
}

void TestUpgradeHelper::copyDirectoryFollowsNoLinks()
{
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(source + QStringLiteral("/a.txt"), "a"));
    QVERIFY(writeFile(source + QStringLiteral("/sub/b.txt"), "b"));
    QVERIFY(writeFile(root.filePath(QStringLiteral("outside/secret.txt")), "s"));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("outside")), source + QStringLiteral("/linkdir")));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("outside/secret.txt")),
                        source + QStringLiteral("/link.txt")));
    const QString destination = root.filePath(QStringLiteral("dst"));
    QVERIFY(writeFile(destination + QStringLiteral("/stale.txt"), "old"));

    QVERIFY(UpgradeHelper::copyDirectory(source, destination));
    QCOMPARE(readAll(destination + QStringLiteral("/a.txt")), QByteArray("a"));
    QCOMPARE(readAll(destination + QStringLiteral("/sub/b.txt")), QByteArray("b"));
    QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/stale.txt")));
    QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/linkdir")));
    QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/link.txt")));
    QVERIFY(!UpgradeHelper::copyDirectory(root.filePath(QStringLiteral("none")), destination));
}

void TestUpgradeHelper::pagePackageCheck_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("tabVersion");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("newer");
    const QJsonObject app{{"app-1", QJsonObject{{"url", "https://h/p.zip"}, {"version", "1.10.0"}}}};
    QTest::newRow("newer per part") << answer(app) << "1.2.0" << true << true;
    QTest::newRow("same version") << answer(app) << "1.10.0" << true << false;
    QTest::newRow("tab version no number") << answer(app) << "x" << true << false;
    QTest::newRow("other app") << answer(QJsonObject{{"app-2", app.value("app-1")}}) << "1.2.0" << false
                               << false;
    QTest::newRow("server error") << answer(app, 5) << "1.2.0" << false << false;
    const QJsonObject signedAddress{
        {"app-1", QJsonObject{{"url", QString(QStringLiteral("https://h/p.zip?Expires=1&Signature=") +
                                              LogMarkers::token())},
                              {"version", "1.10.0"}}}};
    QTest::newRow("signed package address") << answer(signedAddress) << "1.2.0" << true << true;
}

void TestUpgradeHelper::pagePackageCheck()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, tabVersion);
    QFETCH(bool, found);
    QFETCH(bool, newer);
    m_server.setHandler([body](const FakeHttpRequest &) { return FakeHttpReply::json(body); });
    LogCapture log;
    UpgradeHelper::instance()->checkH5Update(0x1234, 0xab, 34, QStringLiteral("app-1"), tabVersion);
    QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("[CheckH5Update]")).size(), 1, 15000);
    QVERIFY(settle());
    QCOMPARE(m_server.lastRequest().path, QByteArray("/api/api-product/versionManagement/getAppletPackages"));
    QCOMPARE(log.linesWith(QStringLiteral("downloadUrl:")).size(), found ? 1 : 0);
    QCOMPARE(log.linesWith(QStringLiteral("UpgradeHelper::downloadH5:")).size(), newer ? 1 : 0);
    QVERIFY2(LogMarkers::leaks(log).isEmpty(), qPrintable(LogMarkers::leaks(log).join('\n')));
}

// The updater is started by its full path with the two arguments, once per recorded package.
void TestUpgradeHelper::startLocalUpdate()
{
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("Revamo"));
    const QString argsFile = folder.filePath(QStringLiteral("args.txt"));
    QVERIFY(writeFile(script,
                      QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(argsFile).toUtf8()));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString package = dataPath("/Cache/pkg.zip");
    QVERIFY(writeFile(package, "package-bytes"));
    QVERIFY(writeFile(
        UpgradeHelper::upgradePackageRecordPath(),
        QJsonDocument(
            QJsonObject{{"version", "3.0.0"}, {"package_file", package}, {"md5", md5Of("package-bytes")}})
            .toJson()));
    QVERIFY(UpgradeHelper::checkLocalUpgradePackage());

    UpgradeHelper::setUpdaterPath(script);
    QVERIFY(UpgradeHelper::startLocalUpdate());
    UpgradeHelper::setUpdaterPath(QString());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(argsFile).size() > 0, 15000);
    QCOMPARE(QString::fromUtf8(readAll(argsFile)),
             QStringLiteral("do_local_update\n%1\n").arg(QCoreApplication::applicationFilePath()));
    QVERIFY(!UpgradeHelper::checkLocalUpgradePackage());

    UpgradeHelper::setUpdaterPath(folder.filePath(QStringLiteral("missing")));
    QVERIFY(!UpgradeHelper::startLocalUpdate());
    UpgradeHelper::setUpdaterPath(QString());
    QVERIFY(
        UpgradeHelper::updaterPath().startsWith(QCoreApplication::applicationDirPath() + QLatin1Char('/')));
}

KELVARIN_TEST_MAIN(TestUpgradeHelper)
#include "tst_app_upgradehelper.moc"
