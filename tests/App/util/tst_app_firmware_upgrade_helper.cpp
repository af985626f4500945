#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "orm/http/HttpClient.h"
#include "util/FirmwareUpgradeHelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <memory>

#include <thread>

using namespace KelvarinTest;

namespace {

const QByteArray ComparePath = "/api/api-product/firmwareManagement/compareVersion";

// Stands in for the main window: records what the helper invokes on it by name.
class RecordingMainWindow : public QObject
{
    Q_OBJECT
public:
    QList<bool> shown;

public slots:
    void showFirmwareUpgrade(bool show) { shown << show; }
};

QByteArray firmwareBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + 5) & 0xFF);
    return bytes;
}

QByteArray md5Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

QByteArray announcing(const QString &url, const QString &version, const QByteArray &md5)
{
    return QStringLiteral(
               R"({"resp_code":"0","resp_msg":"ok","datas":{"url":"%1","version":"%2","title":"Fixes","md5":"%3"}})")
        .arg(url, version, QString::fromLatin1(md5))
        .toUtf8();
}

QString downloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QStringList downloadedFiles()
{
    return QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden);
}

FakeHttpReply fileReply(const QByteArray &bytes)
{
    FakeHttpReply reply;
    reply.body = bytes;
    reply.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream"));
    return reply;
}

} // namespace

// The firmware check against the shared local server and the verified download over TLS.
class TestFirmwareUpgradeHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checkWaitsOneSecond();
    void checkFromAnotherThreadIsQueued();
    void checkAnswers_data();
    void checkAnswers();
    void fileNames_data();
    void fileNames();
    void downloads_data();
    void downloads();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void failedDownloadThenGoodOne();
    void downloadKeepsItsOffer();
    void stopRemovesThePartialFile();
    void fileMd5OfMissingFile();

private:
    // Runs a check whose answer is the body; true when the answer was handled.
    bool check(const QByteArray &body, bool force = false, int status = 200, LogCapture *log = nullptr);
    // Announces the firmware at the file server's path.
    bool announce(const QString &url, const QByteArray &md5,
                  const QString &version = QStringLiteral("1.0.5"));

    FakeHttpServer m_api;
    FakeHttpServer m_files;
    RecordingMainWindow m_window;
    FirmwareUpgradeHelper *m_helper = nullptr;
};

void TestFirmwareUpgradeHelper::initTestCase()
{
    QVERIFY(m_api.isListening());
    QVERIFY(m_files.listenTls());
    m_files.trustCertificate();
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_api.port()));
    m_helper = FirmwareUpgradeHelper::instance();
    m_helper->setMainWindow(&m_window);
}

void TestFirmwareUpgradeHelper::init()
{
    m_api.reset();
    m_files.reset();
    m_window.shown.clear();
    m_helper->setCheckDelay(0);
    RunEnv::foundFirmware = false;
    Configurations::get()->setIgnoreFirmwareUpgrade(false);
    QDir(downloadFolder()).removeRecursively();
}

void TestFirmwareUpgradeHelper::cleanup()
{
    m_helper->stopDownload();
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000);
}

bool TestFirmwareUpgradeHelper::check(const QByteArray &body, bool force, int status, LogCapture *capture)
{
    std::unique_ptr<LogCapture> own(capture ? nullptr : new LogCapture);
    LogCapture &log = capture ? *capture : *own;
    m_api.enqueue(ComparePath, FakeHttpReply::text(body, status));
    m_helper->checkFirmwareSync(12, 3, force);
    const bool handled = QTest::qWaitFor(
        [&] {
            return !log.linesWith(QStringLiteral("[CheckFirmware]")).isEmpty() ||
                   !log.linesWith(QStringLiteral("获取固件版本失败")).isEmpty();
        },
        15000);
    QCoreApplication::processEvents(); // the queued main-window call
    return handled;
}

bool TestFirmwareUpgradeHelper::announce(const QString &url, const QByteArray &md5, const QString &version)
{
    QSignalSpy announced(m_helper, &FirmwareUpgradeHelper::newVersion);
    return check(announcing(url, version, md5)) && announced.size() == 1;
}

void TestFirmwareUpgradeHelper::checkWaitsOneSecond()
{
    m_helper->setCheckDelay(FirmwareUpgradeHelper::DefaultCheckDelayMs);
    m_helper->checkFirmwareSync(12, 3, false);
    const QList<QTimer *> timers = m_helper->findChildren<QTimer *>(QStringLiteral("firmwareCheckTimer"));
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), 1000);
    QVERIFY(timers.first()->isSingleShot() && timers.first()->isActive());
    QCOMPARE(m_api.requestCount(), 0);
    m_api.enqueue(ComparePath, FakeHttpReply::json(R"({"resp_code":"0","datas":"latest"})"));
    QVERIFY(m_api.waitForRequests(1));
    QCOMPARE(m_api.lastRequest().target, ComparePath + "?model=12&firmwareVersion=3");
    QTRY_VERIFY(m_helper->findChildren<QTimer *>(QStringLiteral("firmwareCheckTimer")).isEmpty());
}

void TestFirmwareUpgradeHelper::checkFromAnotherThreadIsQueued()
{
    m_api.setDefaultReply(ComparePath, FakeHttpReply::json(R"({"resp_code":"0","datas":"latest"})"));
    std::thread worker([this] { m_helper->checkFirmwareSync(40, 7, false); });
    worker.join();
    QVERIFY(m_api.waitForRequests(1));
    QCOMPARE(m_api.lastRequest().target, ComparePath + "?model=40&firmwareVersion=7");
}

void TestFirmwareUpgradeHelper::checkAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ignore"); // IgnoreFirmwareUpgrade
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("stored");    // announced, stored, firmwareFound, shown
    QTest::addColumn<bool>("announced"); // newVersion
    QTest::addColumn<QString>("logLine");

    const QByteArray object =
        announcing(QStringLiteral("https://h/fw_105.bin"), QStringLiteral("1.0.5"), "ab");
    QTest::newRow("datas text") << QByteArray(R"({"resp_code":"0","resp_msg":"ok","datas":"已是最新"})")
                                << 200 << false << false << false << false
                                << QStringLiteral("[CheckFirmware] info: 已是最新");
    QTest::newRow("datas object") << object << 200 << false << false << true << true
                                  << QStringLiteral("[CheckFirmware] 下载新固件...");
    QTest::newRow("ignored, not forced")
        << object << 200 << true << false << true << false << QStringLiteral("downloadUrl:");
    QTest::newRow("ignored, forced") << object << 200 << true << true << true << true
                                     << QStringLiteral("downloadUrl:");
    QTest::newRow("signed address")
        << announcing(QStringLiteral("https://h/fw_105.bin?Expires=1&Signature=") + LogMarkers::token(),
                      QStringLiteral("1.0.5"), "ab")
        << 200 << true << true << true << true << QStringLiteral("downloadUrl:");
    QTest::newRow("resp_code missing")
        << QByteArray(R"({"datas":{"url":"https://h/a.bin","version":"2","title":"t","md5":""}})") << 200
        << false << false << true << true << QStringLiteral("Code: 0");
    QTest::newRow("resp_code number 0")
        << QByteArray(R"({"resp_code":0,"datas":{"url":"https://h/a.bin","version":"2","title":"t"}})") << 200
        << false << false << true << true << QStringLiteral("Code: 0");
    QTest::newRow("resp_code \"1\"")
        << QByteArray(R"({"resp_code":"1","resp_msg":"no","datas":{"url":"https://h/a.bin","version":"2"}})")
        << 200 << false << false << false << false << QStringLiteral("Code: 1");
    QTest::newRow("resp_code 500")
        << QByteArray(R"({"resp_code":500,"datas":{"url":"https://h/a.bin","version":"2"}})") << 200 << false
        << false << false << false << QStringLiteral("Code: 500");
    QTest::newRow("resp_code past the int range")
        << QByteArray(R"({"resp_code":508889000000,"datas":{"url":"https://h/a.bin","version":"2"}})") << 200
        << false << false << false << false << QStringLiteral("Code: (unreadable)");
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 200 << false << false << false << false
                              << QStringLiteral("[CheckFirmware] response is not a JSON object");
    QTest::newRow("request fails") << QByteArray("down") << 500 << false << false << false << false
                                   << QStringLiteral("获取固件版本失败 - ");
}

void TestFirmwareUpgradeHelper::checkAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, ignore);
    QFETCH(bool, force);
    QFETCH(bool, stored);
    QFETCH(bool, announced);
    QFETCH(QString, logLine);

    Configurations::get()->setIgnoreFirmwareUpgrade(ignore);
    const QString urlBefore = m_helper->downloadUrl();
    QSignalSpy versions(m_helper, &FirmwareUpgradeHelper::newVersion);
    LogCapture log;
    QVERIFY(check(body, force, status, &log));
    QVERIFY2(!log.linesWith(logLine).isEmpty(), qPrintable(log.lines().join('\n')));
    QVERIFY2(LogMarkers::leaks(log).isEmpty(), qPrintable(LogMarkers::leaks(log).join('\n')));

    QCOMPARE(RunEnv::foundFirmware.load(), stored);
    QCOMPARE(m_window.shown, stored ? QList<bool>{true} : QList<bool>());
    QCOMPARE(versions.size(), announced ? 1 : 0);
    if (announced) {
        QCOMPARE(versions.first().at(1).toString(),
                 body.contains("Fixes") ? QStringLiteral("Fixes") : QStringLiteral("t"));
        QCOMPARE(versions.first().at(2).toString(), QString());
    }
    if (!stored)
        QCOMPARE(m_helper->downloadUrl(), urlBefore);
    else
        QVERIFY(m_helper->downloadUrl().startsWith(QLatin1String("https://h/")));
}

void TestFirmwareUpgradeHelper::fileNames_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "1.0.5"
                           << "https://h/files/fw_105.bin"
                           << "12-firmware-1.0.5.bin";
    QTest::newRow("query not in the extension") << "1.0.5"
                                                << "https://h/fw.HEX?sig=a.b/c"
                                                << "12-firmware-1.0.5.HEX";
    QTest::newRow("no dot") << "2"
                            << "https://h/download"
                            << "12-firmware-2.bin";
    QTest::newRow("separators in the version") << "../../x"
                                               << "https://h/a.bin"
                                               << "12-firmware-_.._x.bin";
    QTest::newRow("backslash and colon") << "..\\c:\\w"
                                         << "https://h/a.bin"
                                         << "12-firmware-_c__w.bin";
    QTest::newRow("empty version") << ""
                                   << "https://h/a.bin"
                                   << "12-firmware-unknown.bin";
    QTest::newRow("extension not a name") << "1"
                                          << "https://h/a.b%2Fin"
                                          << "12-firmware-1.bin";
}

void TestFirmwareUpgradeHelper::fileNames()
{
    QFETCH(QString, version);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(FirmwareUpgradeHelper::firmwareFileName(12, version, url), name);
}

void TestFirmwareUpgradeHelper::downloads_data()
{
    QTest::addColumn<QByteArray>("md5");
    QTest::addColumn<bool>("passes");
    const QByteArray content = firmwareBytes(5000);
    QTest::newRow("md5 lower case") << md5Of(content) << true;
    QTest::newRow("md5 in capitals") << md5Of(content).toUpper() << true;
    QTest::newRow("md5 mismatch") << md5Of("other") << false;
}

void TestFirmwareUpgradeHelper::downloads()
{
    QFETCH(QByteArray, md5);
    QFETCH(bool, passes);
    const QByteArray content = firmwareBytes(5000);
    m_files.enqueue("/files/fw_105.bin", fileReply(content));
    QVERIFY(announce(m_files.url(QStringLiteral("/files/fw_105.bin")), md5));

    QSignalSpy complete(m_helper, &FirmwareUpgradeHelper::downloadComplete);
    QSignalSpy tips(m_helper, &FirmwareUpgradeHelper::messageTip);
    m_helper->downloadFirmware();
    QVERIFY(m_helper->isDownloading());
    m_helper->downloadFirmware(); // a second one while it runs changes nothing
    const QString path = downloadFolder() + QStringLiteral("/12-firmware-1.0.5.bin");
    QCOMPARE(m_helper->filePath(), path);
    QTRY_VERIFY_WITH_TIMEOUT(!m_helper->isDownloading(), 15000);
    QTRY_COMPARE(complete.size() + tips.size(), 1);
    QCOMPARE(m_files.requestCount(), 1);

    if (passes) {
        QCOMPARE(complete.first().at(0).toString(), path);
        QCOMPARE(complete.first().at(1).toInt(), content.size());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        const VerifiedFirmware verified = m_helper->verifiedFirmware();
        QVERIFY(verified.isValid());
        QCOMPARE(verified.path, path);
        QCOMPARE(verified.size, qint64(content.size()));
        QCOMPARE(verified.md5, md5Of(content));
        QCOMPARE(verified.model, 12);
    } else {
        QCOMPARE(tips.first().at(0).toInt(), -1);
        QCOMPARE(downloadedFiles(), QStringList());
        QVERIFY(!m_helper->verifiedFirmware().isValid());
    }
}

void TestFirmwareUpgradeHelper::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<QByteArray>("md5");
    QTest::newRow("http address") << false << md5Of("x");
    QTest::newRow("no md5") << true << QByteArray();
    QTest::newRow("md5 not hex") << true << QByteArray("not-a-digest-not-a-digest-000000");
}

void TestFirmwareUpgradeHelper::refusedBeforeAnyRequest()
{
    QFETCH(bool, https);
    QFETCH(QByteArray, md5);
    QString url = m_files.url(QStringLiteral("/files/fw.bin"));
    if (!https)
        url.replace(QLatin1String("https://"), QLatin1String("http://"));
    QVERIFY(announce(url, md5));
    QSignalSpy complete(m_helper, &FirmwareUpgradeHelper::downloadComplete);
    QSignalSpy tips(m_helper, &FirmwareUpgradeHelper::messageTip);
    m_helper->downloadFirmware();
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first().at(0).toInt(), -1);
    QVERIFY(!m_helper->isDownloading());
    QTest::qWait(0);
    QCOMPARE(m_files.requestCount(), 0);
    QCOMPARE(complete.size(), 0);
}

// A 404 is reported once with its code; the next download starts clean, so a later mismatch
// is reported too and a good one completes.
void TestFirmwareUpgradeHelper::failedDownloadThenGoodOne()
{
    const QByteArray content = firmwareBytes(3000);
    QVERIFY(announce(m_files.url(QStringLiteral("/files/fw_105.bin")), md5Of(content)));
    QSignalSpy complete(m_helper, &FirmwareUpgradeHelper::downloadComplete);
    QSignalSpy tips(m_helper, &FirmwareUpgradeHelper::messageTip);

    m_files.enqueue("/files/fw_105.bin", FakeHttpReply::text("missing", 404));
    m_helper->downloadFirmware();
    QTRY_VERIFY_WITH_TIMEOUT(!m_helper->isDownloading(), 15000);
    QCOMPARE(tips.size(), 1);
    QVERIFY(tips.first().at(0).toInt() > 0);
    QCOMPARE(complete.size(), 0);
    QCOMPARE(downloadedFiles(), QStringList());

    m_files.enqueue("/files/fw_105.bin", fileReply("tampered"));
    m_helper->downloadFirmware();
    QTRY_VERIFY_WITH_TIMEOUT(!m_helper->isDownloading(), 15000);
    QCOMPARE(tips.size(), 2);
    QCOMPARE(tips.last().at(0).toInt(), -1);

    m_files.enqueue("/files/fw_105.bin", fileReply(content));
    m_helper->downloadFirmware();
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
    QCOMPARE(tips.size(), 2);
    QCOMPARE(m_files.requestCount(), 3);
}

// A check answered for another device while a file downloads leaves the download its own offer.
void TestFirmwareUpgradeHelper::downloadKeepsItsOffer()
{
    const QByteArray content = firmwareBytes(5000);
    FakeHttpReply held = fileReply(content);
    held.hold = true;
    m_files.enqueue("/files/fw_105.bin", held);
    QSignalSpy announced(m_helper, &FirmwareUpgradeHelper::newVersion);
    m_api.enqueue(ComparePath,
                  FakeHttpReply::text(announcing(m_files.url(QStringLiteral("/files/fw_105.bin")),
                                                 QStringLiteral("1.0.5"), md5Of(content))));
    m_helper->checkFirmwareSync(12, 3, false, QStringLiteral("A"));
    QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 1, 15000);
    QCOMPARE(announced.first().at(3).toString(), QStringLiteral("A"));

    QSignalSpy complete(m_helper, &FirmwareUpgradeHelper::downloadComplete);
    QSignalSpy tips(m_helper, &FirmwareUpgradeHelper::messageTip);
    m_helper->downloadFirmware(QStringLiteral("A"));
    QVERIFY(m_files.waitForRequests(1));
    m_api.enqueue(ComparePath, FakeHttpReply::text(announcing(m_files.url(QStringLiteral("/files/b.bin")),
                                                              QStringLiteral("2.0.0"), md5Of("other"))));
    m_helper->checkFirmwareSync(40, 7, false, QStringLiteral("B"));
    QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 2, 15000);
    QCOMPARE(announced.last().at(3).toString(), QStringLiteral("B"));
    QCOMPARE(m_helper->offerFor(QStringLiteral("B")).model, 40);
    QVERIFY(m_helper->isDownloading());

    m_files.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
    const QString path = downloadFolder() + QStringLiteral("/12-firmware-1.0.5.bin");
    QCOMPARE(complete.first().at(0).toString(), path);
    QCOMPARE(tips.size(), 0);
    const VerifiedFirmware verified = m_helper->verifiedFirmware();
    QVERIFY(verified.isValid());
    QCOMPARE(verified.model, 12);
    QCOMPARE(verified.md5, md5Of(content));
    QCOMPARE(verified.deviceKey, QStringLiteral("A"));
    QVERIFY(QFile::exists(path));
    QCOMPARE(m_files.requestCount(), 1);
}

void TestFirmwareUpgradeHelper::stopRemovesThePartialFile()
{
    const QByteArray content = firmwareBytes(4000);
    QVERIFY(announce(m_files.url(QStringLiteral("/files/fw_105.bin")), md5Of(content)));
    // A body that stops half-way: its first bytes are written, then the server holds.
    FakeHttpReply partial = fileReply(content.left(2000));
    partial.headers << qMakePair(QByteArray("Content-Length"), QByteArray::number(content.size()));
    m_files.enqueue("/files/fw_105.bin", partial);
    QSignalSpy complete(m_helper, &FirmwareUpgradeHelper::downloadComplete);
    QSignalSpy tips(m_helper, &FirmwareUpgradeHelper::messageTip);
    LogCapture log;
    m_helper->downloadFirmware();
    QVERIFY(m_files.waitForRequests(1));
    QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("progress: ")).isEmpty(), 15000);
    QVERIFY(m_helper->isDownloading());

    m_helper->stopDownload();
    QVERIFY(!m_helper->isDownloading());
    QTRY_COMPARE_WITH_TIMEOUT(downloadedFiles(), QStringList(), 15000);
    m_files.closeConnections();
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000);
    QCOMPARE(complete.size(), 0);
    QCOMPARE(tips.size(), 0);
    m_helper->stopDownload(); // nothing running: nothing happens
}

void TestFirmwareUpgradeHelper::fileMd5OfMissingFile()
{
    QCOMPARE(FirmwareUpgradeHelper::fileMd5(QStringLiteral("/nonexistent/fw.bin")), QString());
    const QString path = QDir::temp().filePath(QStringLiteral("fw-md5-test.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    QCOMPARE(FirmwareUpgradeHelper::fileMd5(path), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    QFile::remove(path);
}

KELVARIN_TEST_MAIN(TestFirmwareUpgradeHelper)
#include "tst_app_firmware_upgrade_helper.moc"
