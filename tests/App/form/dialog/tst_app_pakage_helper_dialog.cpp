#include "CommandLine.h"
#include "FakeHttpServer.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "SingleInstance.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "form/dialog/PakageHelperDialog.h"
#include "logic/client/LanguageClient.h"
#include "qui/LanguageWorker.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMutexLocker>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>

using namespace KelvarinTest;

Q_DECLARE_METATYPE(CommandLine)

namespace {

const QByteArray appListPath = "/api/api-product/applicationLanguage/mainAppIdLanguages";
const QByteArray appPackPath = "/api/api-product/internationalization/mainAppIdJson";
const QByteArray h5ListPath = "/api/api-product/applicationLanguage/getLanguages";
const QByteArray h5PackPath = "/api/api-product/internationalization/internationalizationJson";
const QByteArray tenantPath = "/api/api-product/customerProduct/productsByTenantName";
const QByteArray productIdPath = "/api/api-product/projectSetting/jsonByProductId";

QString dataPath(const QString &relative)
{
    return AppHelper::GetAppDataPath() + relative;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray envelope(const QJsonValue &datas)
{
    return QJsonDocument(QJsonObject{{"resp_code", "0"}, {"resp_msg", "ok"}, {"datas", datas}})
        .toJson(QJsonDocument::Compact);
}

// The packaged product the command lines name: vid 046d, pid 00ba, usage page ff03, model 22.
QByteArray productJson(const QString &tabUrl)
{
    return QJsonDocument(
               QJsonObject{{"device", "M1"},
                           {"identification",
                            QJsonArray{QJsonObject{
                                {"vid", "046d"}, {"pid", "00ba"}, {"usagePage", "ff03"}, {"model", 22}}}},
                           {"devTab", QJsonArray{QJsonObject{{"tabId", "device"}, {"url", tabUrl}}}}})
        .toJson(QJsonDocument::Compact);
}

// A catalogue reply for one product of the tenant.
QByteArray catalogueReply(const QString &id)
{
    const QJsonObject data{{"driverSetting", QJsonObject{{"device", "dev"}}},
                           {"deviceTabs", QJsonArray{}},
                           {"identification", QJsonArray{QJsonObject{{"vid", "0x1234"}}}}};
    return envelope(QJsonObject{{"md5", QString(QStringLiteral("md5-") + id)}, {"data", data}});
}

bool isPackageRequest(const FakeHttpRequest &request)
{
    const QString query = request.queryItems().queryItemValue(QStringLiteral("isPackage"));
    return query == QLatin1String("true") ||
           QJsonDocument::fromJson(request.body).object().value("isPackage").toBool();
}

CommandLine commandLine(const QString &vid, const QString &mode,
                        const QString &usagePage = QStringLiteral("0"))
{
    return CommandLine::parse({"kelvarin", "-vid", vid, "-pid", "00ba", "-model", "22", "-usagePage",
                               usagePage, "-mode", mode, "-tenantName", "tenant"});
}

} // namespace

// The package helper: the windowless pull through the program's package mode, and its window.
class TestPakageHelperDialog : public QObject
{
    Q_OBJECT

    FakeHttpServer m_server;
    QMap<QByteArray, FakeHttpReply> m_overrides;
    QStringList m_boxes;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        Configurations::get()->appConfig.apiScheme = QStringLiteral("http");
        Configurations::get()->appConfig.appServer = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
        QUIHelper::setMessageBoxHandler([this](const QString &text, int) {
            m_boxes << text;
            return 0;
        });
        m_server.setHandler([this](const FakeHttpRequest &request) {
            if (m_overrides.contains(request.path))
                return m_overrides.value(request.path);
            if (request.path == appListPath)
                return FakeHttpReply::json(envelope(QJsonArray{
                    QJsonObject{{"languageCode", "en"}, {"languageName", "English"}, {"md5", "m-en"}}}));
            if (request.path == h5ListPath)
                return FakeHttpReply::json(envelope(QJsonArray{
                    QJsonObject{{"languageCode", "en"}, {"languageName", "English"}, {"md5", "h-en"}}}));
            if (request.path == appPackPath || request.path == h5PackPath)
                return FakeHttpReply::json(envelope(QJsonObject{{"g", QJsonObject{{"hello", "Hello"}}}}));
            if (request.path == tenantPath)
                return FakeHttpReply::json(envelope(QJsonArray{QJsonObject{{"id", "p1"}, {"name", "A1"}}}));
            if (request.path == productIdPath)
                return FakeHttpReply::json(catalogueReply(request.queryItems().queryItemValue("productId")));
            return FakeHttpReply::text("unknown", 404);
        });
    }

    void init()
    {
        m_server.reset();
        initTestCase();
        m_overrides.clear();
        m_boxes.clear();
        QDir(dataPath("/config")).removeRecursively();
        QDir(dataPath("/assets")).removeRecursively();
        QVERIFY(
            writeBytes(dataPath("/config/device/mouse/M1/device.json"), productJson("./mouse/index.html")));
        QVERIFY(writeBytes(dataPath("/assets/html/device/lang/local.js"), "var __LOCAL__ ={}"));
        QVERIFY(QDir().mkpath(dataPath("/assets/html/mouse/lang")));
    }

    void cleanup()
    {
        QVERIFY(LanguageWorker::stop(10000));
        for (IDeviceFactory *factory : IDeviceFactory::factoryList())
            factory->clearProducts();
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = nullptr;
    }

    void windowlessPull_data()
    {
        QTest::addColumn<CommandLine>("line");
        QTest::addColumn<QByteArray>("failingPath");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("vid without 0x") << commandLine("046d", "noui") << QByteArray() << 0;
        QTest::newRow("vid with 0x, NOUI, any usage page")
            << commandLine("0x046d", "NOUI", "ff00") << QByteArray() << 0;
        QTest::newRow("a pack fails") << commandLine("046d", "noui") << h5PackPath << 1;
        QTest::newRow("a catalogue fails") << commandLine("046d", "noui") << productIdPath << 1;
        QTest::newRow("the tenant list is unanswered at the end")
            << commandLine("046d", "noui") << tenantPath << 1;
    }

    void windowlessPull()
    {
        QFETCH(CommandLine, line);
        QFETCH(QByteArray, failingPath);
        QFETCH(int, exitCode);
        if (failingPath == tenantPath)
            m_overrides.insert(failingPath, FakeHttpReply::held());
        else if (!failingPath.isEmpty())
            m_overrides.insert(failingPath, FakeHttpReply::text("down", 500));
        LogCapture log;
        PakageHelper helper;
        QCOMPARE(PackageMode::run(line, &helper, 8000), exitCode);
        if (failingPath == tenantPath) {
            // The late answer is handled before the next case starts.
            m_server.releaseHeld();
            QTRY_VERIFY(!log.linesWith(QStringLiteral("requestCloudConfig failed")).isEmpty());
        }
        QVERIFY(LanguageWorker::stop(10000));
        QVERIFY(m_boxes.isEmpty());

        QSet<QByteArray> paths;
        const QList<FakeHttpRequest> requests = m_server.requests();
        for (const FakeHttpRequest &request : requests) {
            paths << request.path;
            if (request.path == appPackPath || request.path == h5PackPath)
                QVERIFY2(isPackageRequest(request), request.path.constData());
            if (request.path == h5ListPath)
                QCOMPARE(QJsonDocument::fromJson(request.body).object().value("vid").toString(),
                         LanguageClient::paddedHexId(0x046d));
        }
        QCOMPARE(paths.contains(appPackPath), true);
        QCOMPARE(paths.contains(h5PackPath), true);
        if (exitCode == 0) {
            QCOMPARE(QJsonDocument::fromJson(readBytes(QUIHelper::languagePackPath("en")))
                         .object()
                         .value("hello")
                         .toString(),
                     QStringLiteral("Hello"));
            QVERIFY(readBytes(dataPath("/assets/html/device/lang/local.js")).contains("Hello"));
            QVERIFY(QFileInfo(dataPath("/config/device/cloud/mouse/A1.dev/device.json")).isFile());
        }
    }

    // A pull succeeds only when every pack is stored; the language worker has ended when it
    // returns.
    void packsMustBeStored_data()
    {
        QTest::addColumn<QByteArray>("refusedPath");
        QTest::addColumn<bool>("unwritable");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("all stored") << QByteArray() << false << 0;
        QTest::newRow("application pack refused") << appPackPath << false << 1;
        QTest::newRow("device-page pack refused") << h5PackPath << false << 1;
        QTest::newRow("device-page pack unwritable") << QByteArray() << true << 1;
    }

    void packsMustBeStored()
    {
        QFETCH(QByteArray, refusedPath);
        QFETCH(bool, unwritable);
        QFETCH(int, exitCode);
        if (!refusedPath.isEmpty())
            m_overrides.insert(refusedPath, FakeHttpReply::json(R"({"resp_code":"500"})"));
        if (unwritable) {
            // A folder where the file should be: unwritable even for root.
            QVERIFY(QFile::remove(dataPath("/assets/html/device/lang/local.js")));
            QVERIFY(QDir().mkpath(dataPath("/assets/html/device/lang/local.js")));
        }
        PakageHelper helper;
        QCOMPARE(PackageMode::run(commandLine("046d", "noui"), &helper, 8000), exitCode);
        QCOMPARE(LanguageWorker::instance(), nullptr);
        const QByteArray localJs = readBytes(dataPath("/assets/html/device/lang/local.js"));
        if (exitCode == 0)
            QVERIFY(localJs.contains("Hello"));
        else if (refusedPath == h5PackPath)
            QCOMPARE(localJs, QByteArray("var __LOCAL__ ={}"));
    }

    // The pull never runs beside the program: a running instance stops it before anything is
    // asked for, and a start during the pull finds an instance running.
    void pullHoldsTheInstance()
    {
        const QString cloud = dataPath("/config/device/cloud/mouse/A0.dev/device.json");
        QVERIFY(writeBytes(cloud, "{\"kept\":1}"));
        {
            SingleInstanceGuard running(QCoreApplication::applicationName());
            QCOMPARE(running.check(true), SingleInstanceGuard::Outcome::FirstInstance);
            LogCapture log;
            PakageHelper helper;
            QCOMPARE(PackageMode::run(commandLine("046d", "noui"), &helper, 8000), 1);
            QCOMPARE(m_server.requestCount(), 0);
            QVERIFY(!log.linesAt(QsLogging::ErrorLevel, QStringLiteral("The program is running")).isEmpty());
            QCOMPARE(
                QDir(dataPath("/config/device/cloud/mouse")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                QStringList{"A0.dev"});
            QCOMPARE(readBytes(cloud), QByteArray("{\"kept\":1}"));
        }

        SingleInstanceGuard::Outcome duringPull = SingleInstanceGuard::Outcome::FirstInstance;
        QTimer::singleShot(0, [&duringPull] {
            SingleInstanceGuard starting(QCoreApplication::applicationName());
            duringPull = starting.check(true);
        });
        PakageHelper helper;
        QCOMPARE(PackageMode::run(commandLine("046d", "noui"), &helper, 8000), 0);
        QCOMPARE(duringPull, SingleInstanceGuard::Outcome::AlreadyRunning);
    }

    void unknownDeviceSendsNothing()
    {
        LogCapture log;
        PakageHelper helper;
        QCOMPARE(PackageMode::run(commandLine("046e", "noui"), &helper, 8000), 1);
        QCOMPARE(m_boxes, QStringList{"没有找到对应的设备，请检查设置"});
        QVERIFY(
            !log.linesAt(QsLogging::ErrorLevel, QStringLiteral("没有找到对应的设备，请检查设置")).isEmpty());
        QCOMPARE(m_server.requestCount(), 0);
    }

    void dialogShowsTheDeviceAsTyped_data()
    {
        QTest::addColumn<QString>("vid");
        QTest::addColumn<QString>("product");
        QTest::newRow("known") << "0x046D"
                               << "Name: M1";
        QTest::newRow("unknown") << "%1"
                                 << "!!! 没有找到对应的设备, 请检查设置";
    }

    void dialogShowsTheDeviceAsTyped()
    {
        QFETCH(QString, vid);
        QFETCH(QString, product);
        PakageHelper helper;
        CommandLine line = CommandLine::parse(
            {"kelvarin", "-vid", vid, "-pid", "00ba", "-model", "22", "-usagePage", "0xff03", "-mode", "ui"});
        std::unique_ptr<QWidget> dialog(helper.createDialog(line));
        QCOMPARE(dialog->findChild<QLabel *>("lbDeviceInfo")->text(),
                 QStringLiteral("VID: %1, PID: 00ba, Model: 22, usagePage: 0xff03").arg(vid));
        QVERIFY2(dialog->findChild<QLabel *>("lbProductInfo")->text().contains(product),
                 qPrintable(dialog->findChild<QLabel *>("lbProductInfo")->text()));
        QCOMPARE(m_server.requestCount(), 0);
    }

    void cleanRemovesListsAndPacks()
    {
        const QString folder = dataPath("/config/language/");
        QVERIFY(writeBytes(folder + "app_languages.json", "[]"));
        QVERIFY(writeBytes(folder + "h5_languages.json.bak", "[]"));
        QVERIFY(writeBytes(folder + "en.json", "{\"k\":\"v\"}"));
        QVERIFY(writeBytes(folder + "list.json", "[1]"));
        QVERIFY(writeBytes(folder + "notes.txt", "text"));
        QVERIFY(QDir().mkpath(folder + "sub"));
        QVERIFY(writeBytes(QUIHelper::languagePackPath("fr"), "{\"k\":\"v\"}"));
        QVERIFY(writeBytes(QUIHelper::languagePackPath("main"), "{\"k\":\"v\"}"));
        PakageHelperDialog dialog;
        dialog.findChild<QPushButton *>("btnCleanResource")->click();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"list.json", "notes.txt", "packs", "sub"}));
        QCOMPARE(QDir(QUIHelper::languagePackFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void openFoldersFollowTheDeviceTab_data()
    {
        QTest::addColumn<QString>("tabUrl");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("location");
        QTest::newRow("./ address") << "./mouse/index.html" << true << "/assets/html/mouse/lang";
        QTest::newRow("outside address, no product folder")
            << "https://example.invalid/x" << true << "/assets/html/device/lang/local.js";
        QTest::newRow("no current device")
            << "./mouse/index.html" << false << "/assets/html/device/lang/local.js";
    }

    void openFoldersFollowTheDeviceTab()
    {
        QFETCH(QString, tabUrl);
        QFETCH(bool, current);
        QFETCH(QString, location);
        QVERIFY(writeBytes(dataPath("/config/device/mouse/M1/device.json"), productJson(tabUrl)));
        if (current) {
            PakageHelperDialog probe;
            probe.findConfiguredDevice("046d", "00ba", "22", "ff03", QString());
        }
        UrlRecorder urls;
        PakageHelperDialog dialog;
        dialog.findChild<QPushButton *>("btnCheckFolder")->click();
        QCOMPARE(urls.urls, (QList<QUrl>{QUrl::fromLocalFile(dataPath("/config/language")),
                                         QUrl::fromLocalFile(dataPath(location)),
                                         QUrl::fromLocalFile(dataPath("/assets/html/common/lang"))}));
    }

    // Without a command-line device and without a current one, pulling again skips the device
    // pages with a warning; the rest is asked for.
    void pullAgainWithoutDevice()
    {
        LogCapture log;
        PakageHelperDialog dialog;
        dialog.findChild<QPushButton *>("btnRetrieveResource")->click();
        // The application list and its one pack, stored (no request is left in flight).
        QTRY_VERIFY(QFileInfo(dataPath("/config/language/app_languages.json")).isFile());
        QCOMPARE(m_server.requestCount(), 2);
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("device pages' languages")).size(), 1);
        for (const FakeHttpRequest &request : m_server.requests())
            QVERIFY(request.path != h5ListPath && request.path != tenantPath);
    }

    // The view holds the log's tail: growth is added, rotation starts over, an unchanged size
    // reads nothing.
    void logViewFollowsTheLog()
    {
        const QString path = dataPath("/logs/log.txt");
        QByteArray lines;
        for (int i = 0; i < 1200; ++i)
            lines += "line " + QByteArray::number(i) + "\n";
        QVERIFY(writeBytes(path, lines));
        PakageHelperDialog dialog;
        auto *model = qobject_cast<QStringListModel *>(dialog.findChild<QListView *>("listView")->model());
        const auto check = [&dialog] { QVERIFY(QMetaObject::invokeMethod(&dialog, "checkLogFile")); };
        check();
        QCOMPARE(model->rowCount(), PakageHelperDialog::logLines);
        QCOMPARE(model->stringList().first(), QStringLiteral("line 200"));

        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("line 1200\n");
        file.close();
        check();
        QCOMPARE(model->stringList().last(), QStringLiteral("line 1200"));
        QCOMPARE(model->rowCount(), PakageHelperDialog::logLines);

        // Same size, other content: nothing is read.
        QByteArray same = readBytes(path);
        same.replace("line 1200", "LINE 1200");
        QVERIFY(writeBytes(path, same));
        check();
        QCOMPARE(model->stringList().last(), QStringLiteral("line 1200"));

        QVERIFY(writeBytes(path, "rotated\n"));
        check();
        QCOMPARE(model->stringList(), QStringList{"rotated"});
    }
};

KELVARIN_TEST_MAIN(TestPakageHelperDialog)
#include "tst_app_pakage_helper_dialog.moc"
