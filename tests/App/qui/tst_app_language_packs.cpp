#include "FakeHttpServer.h"
#include "LangHelper.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "qui/LanguageWorker.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <memory>

using namespace KelvarinTest;

Q_DECLARE_METATYPE(DeviceTab)

namespace {

const QByteArray appListPath = "/api/api-product/applicationLanguage/mainAppIdLanguages";
const QByteArray appPackPath = "/api/api-product/internationalization/mainAppIdJson";
const QByteArray h5ListPath = "/api/api-product/applicationLanguage/getLanguages";
const QByteArray h5PackPath = "/api/api-product/internationalization/internationalizationJson";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray listReply(const QJsonArray &records, const QJsonValue &code = QStringLiteral("0"))
{
    return QJsonDocument(QJsonObject{{"resp_code", code}, {"resp_msg", "ok"}, {"datas", records}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject record(const QString &code, const QString &md5, const QString &name = QString())
{
    return QJsonObject{
        {"languageCode", code}, {"languageName", name.isEmpty() ? code.toUpper() : name}, {"md5", md5}};
}

// A pack reply of two groups; the second group's "k" wins.
QByteArray packReply(const QString &code)
{
    const QJsonObject datas{{"a", QJsonObject{{"k", QString(QStringLiteral("a-") + code)}, {"only", code}}},
                            {"b", QJsonObject{{"k", code}}}};
    return QJsonDocument(QJsonObject{{"resp_code", "0"}, {"resp_msg", "ok"}, {"datas", datas}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject packTexts(const QString &code)
{
    return QJsonObject{{"k", code}, {"only", code}};
}

DeviceTab tab(const QString &tabId, const QString &url)
{
    DeviceTab t;
    t.tabId = tabId;
    t.tabCode = tabId;
    t.url = url;
    return t;
}

// The codes of the pack requests that arrived, in order (query or JSON body).
QStringList packCodes(const FakeHttpServer &server, const QByteArray &path)
{
    QStringList codes;
    for (const FakeHttpRequest &request : server.requests()) {
        if (request.path != path)
            continue;
        codes << (request.method == "GET"
                      ? request.queryItems().queryItemValue(QStringLiteral("languageCode"))
                      : QJsonDocument::fromJson(request.body).object().value("languageCode").toString());
    }
    return codes;
}

} // namespace

// Language lists and packs: their files, the local.js merge, the requests by digest and the
// worker that stores web-page packs.
class TestLanguagePacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listFilesWithoutOrBrokenList();
    void listFileForms();
    void appPackFile();
    void localJs_data();
    void localJs();
    void appRequestsByDigest_data();
    void appRequestsByDigest();
    void failedListReply();
    void unsafeCodeIsRefused();
    void packageModeAndDeviceForms_data();
    void packageModeAndDeviceForms();
    void currentLanguageReloads();
    void workerStoresInOrder();
    void packWithoutDeviceWaits();
    void failedPackDropsOnlyItself();
    void tabChoice_data();
    void tabChoice();
    void noTargetStillRecords();
    void packCodeNamesNoOtherFile_data();
    void packCodeNamesNoOtherFile();
    void oldPlacePacksMove();

private:
    QString html() const { return AppHelper::GetAppDataPath() + QStringLiteral("/assets/html"); }
    void setDevice(const QVector<DeviceTab> &tabs, const QString &productName = QStringLiteral("Pen"));
    // Returns once every worker run asked for so far has ended.
    static void settleWorker();
    // Runs the application check and returns once its list reply was handled.
    bool runAppCheck(LogCapture &log);

    FakeHttpServer m_server;
    DeviceContext *m_device = nullptr;
    QMap<QByteArray, QByteArray> m_lists; // list path -> reply
};

void TestLanguagePacks::initTestCase()
{
    QVERIFY(m_server.isListening());
    Configurations::get()->appConfig.apiScheme = QStringLiteral("http");
    Configurations::get()->appConfig.appServer = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    m_server.setHandler([this](const FakeHttpRequest &request) {
        if (request.path == appPackPath)
            return FakeHttpReply::json(packReply(request.queryItems().queryItemValue("languageCode")));
        if (request.path == h5PackPath)
            return FakeHttpReply::json(
                packReply(QJsonDocument::fromJson(request.body).object().value("languageCode").toString()));
        return FakeHttpReply::json(m_lists.value(request.path, listReply({})));
    });
}

void TestLanguagePacks::init()
{
    QDir(QUIHelper::languageFolder()).removeRecursively();
    QDir(html()).removeRecursively();
    QVERIFY(QDir().mkpath(html()));
    m_server.reset();
    initTestCase();
    m_lists.clear();
    Configurations::get()->appConfig.language = QStringLiteral("zh");
}

void TestLanguagePacks::cleanup()
{
    QVERIFY(LanguageWorker::stop(10000));
    QUIHelper::setPackageMode(false);
    LogStat::instance()->setSink(nullptr);
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = nullptr;
    }
    delete m_device;
    m_device = nullptr;
}

void TestLanguagePacks::setDevice(const QVector<DeviceTab> &tabs, const QString &productName)
{
    auto product = std::make_shared<ProductInfo>();
    product->name = productName;
    product->tabs = tabs;
    auto *device = new DeviceContext;
    device->setCatalogueMatch(product, std::make_shared<DeviceIdentifier>());
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = device;
    }
    delete m_device;
    m_device = device;
}

void TestLanguagePacks::settleWorker()
{
    if (LanguageWorker *worker = LanguageWorker::instance())
        QMetaObject::invokeMethod(
            worker, [] {}, Qt::BlockingQueuedConnection);
}

bool TestLanguagePacks::runAppCheck(LogCapture &log)
{
    QUIHelper::requestAppLanguages();
    // The reply handler runs in one event: once its first line is seen, every pack is asked for.
    return QTest::qWaitFor(
        [&log] {
            return !log.linesWith(QStringLiteral("requestAppLanguageList success:")).isEmpty() ||
                   !log.linesWith(QStringLiteral("requestAppLanguageList failed:")).isEmpty() ||
                   !log.linesWith(QStringLiteral("requestAppLanguageList error:")).isEmpty();
        },
        15000);
}

void TestLanguagePacks::listFilesWithoutOrBrokenList()
{
    const QString defaults = QString::fromUtf8(
        R"([{"languageCode": "zh","languageName": "中文","md5": ""},{"languageCode": "en","languageName": "English","md5": ""}])");
    {
        LogCapture log;
        QCOMPARE(QUIHelper::appLanguagesJson(), defaults);
        QCOMPARE(QUIHelper::appLanguageCodes(), QString());
        QCOMPARE(QUIHelper::appLanguageListJson(), defaults);
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
    }

    QVERIFY(writeBytes(QUIHelper::languageListPath(QUIHelper::LanguageList::App), "{}"));
    LogCapture log;
    QCOMPARE(QUIHelper::appLanguageCodes(), QString());
    QCOMPARE(log.linesAt(QsLogging::InfoLevel, "Failed to parse JSON document, or Json is not array").size(),
             1);
    QCOMPARE(QUIHelper::appLanguagesJson(), QStringLiteral("{\n}\n"));
}

void TestLanguagePacks::listFileForms()
{
    const QString path = QUIHelper::languageListPath(QUIHelper::LanguageList::App);
    QVERIFY(
        QUIHelper::recordLanguagePack(QUIHelper::LanguageList::App, "fr", QStringLiteral("Français"), "m1"));
    QCOMPARE(readAll(path), QByteArray(R"([{"languageCode": "fr","languageName": "Français","md5": "m1"}])"));
    QCOMPARE(QUIHelper::appLanguageCodes(), QStringLiteral("fr"));

    QVERIFY(QUIHelper::recordLanguagePack(QUIHelper::LanguageList::App, "de", "Deutsch", "m2"));
    // A renamed language keeps its name; only the digest changes.
    QVERIFY(QUIHelper::recordLanguagePack(QUIHelper::LanguageList::App, "fr", "French", "m3"));
    const QByteArray indented = "[\r\n"
                                "    {\r\n"
                                "        \"languageCode\": \"fr\",\r\n"
                                "        \"languageName\": \"Français\",\r\n"
                                "        \"md5\": \"m3\"\r\n"
                                "    },\r\n"
                                "    {\r\n"
                                "        \"languageCode\": \"de\",\r\n"
                                "        \"languageName\": \"Deutsch\",\r\n"
                                "        \"md5\": \"m2\"\r\n"
                                "    }\r\n"
                                "]\r\n";
    QCOMPARE(readAll(path), indented);
    QCOMPARE(QUIHelper::appLanguageCodes(), QStringLiteral("fr,de"));
}

void TestLanguagePacks::appPackFile()
{
    const QString path = QUIHelper::languageFolder() + "/fr.json";
    QVERIFY(QDir().mkpath(QUIHelper::languageFolder()));
    QVERIFY(!QUIHelper::writeAppLanguageFile("fr", QJsonObject(), path));
    QVERIFY(!QFile::exists(path));
    QVERIFY(QUIHelper::writeAppLanguageFile("fr", QJsonObject{{"b", "2"}, {"a", "é"}}, path));
    QCOMPARE(readAll(path), QByteArray("{\r\n    \"a\": \"é\",\r\n    \"b\": \"2\"\r\n}\r\n"));
    // A file that cannot be written keeps its content.
    QVERIFY(QDir().mkpath(path + ".d"));
    QVERIFY(!QUIHelper::writeAppLanguageFile("fr", QJsonObject{{"a", "x"}}, path + ".d"));
}

void TestLanguagePacks::localJs_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("before"); // null: no file
    QTest::addColumn<QJsonObject>("texts");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QList<QByteArray>>("after");

    const QJsonObject en{{"k", "en"}};
    const QByteArray enOnly =
        "var __LOCAL__ =\r\n{\r\n    \"en\": {\r\n        \"k\": \"en\"\r\n    }\r\n}\r\n\r\n";
    const QByteArray zh = "var __LOCAL__ =\n{\"zh\":{\"k\":\"zh\"}}\n";
    const QByteArray both = "var __LOCAL__ =\r\n{\r\n    \"en\": {\r\n        \"k\": \"en\"\r\n    },\r\n"
                            "    \"zh\": {\r\n        \"k\": \"zh\"\r\n    }\r\n}\r\n\r\n";
    // Its temporary file's name would be too long, so it can be read but not replaced.
    const QString unwritable(250, QLatin1Char('u'));

    QTest::newRow("three paths, the first without the marker")
        << QStringList{"a.js", "b.js", "c.js"}
        << QList<QByteArray>{"var other = {};", zh, "var __LOCAL__ ={}"} << en << true
        << QList<QByteArray>{enOnly, both, enOnly};
    QTest::newRow("en replaced, zh kept")
        << QStringList{"a.js"}
        << QList<QByteArray>{"var __LOCAL__ =\n{\"en\":{\"old\":\"x\"},\"zh\":{\"k\":\"zh\"}}\n"} << en
        << true << QList<QByteArray>{both};
    QTest::newRow("broken JSON is replaced")
        << QStringList{"a.js"} << QList<QByteArray>{"var __LOCAL__ = {\"zh\":"} << en << true
        << QList<QByteArray>{enOnly};
    QTest::newRow("missing file is created")
        << QStringList{"a.js"} << QList<QByteArray>{QByteArray()} << en << true << QList<QByteArray>{enOnly};
    QTest::newRow("unwritable keeps its content, the next is written")
        << QStringList{unwritable, "b.js"} << QList<QByteArray>{zh, zh} << en << false
        << QList<QByteArray>{zh, both};
    QTest::newRow("empty texts touch nothing")
        << QStringList{"a.js", "b.js"} << QList<QByteArray>{zh, QByteArray()} << QJsonObject() << false
        << QList<QByteArray>{zh, QByteArray()};
    QTest::newRow("no paths") << QStringList() << QList<QByteArray>() << en << true << QList<QByteArray>();
}

void TestLanguagePacks::localJs()
{
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, before);
    QFETCH(QJsonObject, texts);
    QFETCH(bool, result);
    QFETCH(QList<QByteArray>, after);
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        paths << dir.filePath(names.at(i));
        if (!before.at(i).isNull())
            QVERIFY(writeBytes(paths.last(), before.at(i)));
    }
    QCOMPARE(LanguageWorker::writeLocalJs("en", texts, paths), result);
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(QFile::exists(paths.at(i)), !after.at(i).isNull());
        QCOMPARE(readAll(paths.at(i)), after.at(i));
    }
}

void TestLanguagePacks::appRequestsByDigest_data()
{
    QTest::addColumn<QByteArray>("local"); // null: no list file
    QTest::addColumn<QJsonArray>("server");
    QTest::addColumn<QStringList>("fetched");

    QTest::newRow("no list file: every non-empty digest")
        << QByteArray() << QJsonArray{record("zh", "a"), record("en", ""), record("fr", "b")}
        << QStringList{"zh", "fr"};
    QTest::newRow("equal digest, digest in another case")
        << QByteArray(R"([{"languageCode":"fr","md5":"abc"},{"languageCode":"de","md5":"abc"}])")
        << QJsonArray{record("fr", "abc"), record("de", "ABC")} << QStringList{"de"};
    QTest::newRow("empty datas") << QByteArray() << QJsonArray() << QStringList();
}

void TestLanguagePacks::appRequestsByDigest()
{
    QFETCH(QByteArray, local);
    QFETCH(QJsonArray, server);
    QFETCH(QStringList, fetched);
    if (!local.isNull())
        QVERIFY(writeBytes(QUIHelper::languageListPath(QUIHelper::LanguageList::App), local));
    m_lists.insert(appListPath, listReply(server));

    LogCapture log;
    QVERIFY(runAppCheck(log));
    QCOMPARE(log.linesWith(QStringLiteral("LanguageClient::requestAppLanguage:")).size(), fetched.size());
    QVERIFY(m_server.waitForRequests(1 + fetched.size()));
    QCOMPARE(packCodes(m_server, appPackPath), fetched);
    QCOMPARE(QUIHelper::appLanguageList(), server);
    if (server.isEmpty()) {
        QCOMPARE(QUIHelper::appLanguageListJson(), QUIHelper::appLanguagesJson());
        return;
    }
    QCOMPARE(QUIHelper::appLanguageListJson(),
             QString::fromUtf8(QJsonDocument(server).toJson(QJsonDocument::Compact)));
    for (const QString &code : fetched) {
        const QString pack = QUIHelper::languagePackPath(code);
        QTRY_COMPARE_WITH_TIMEOUT(QJsonDocument::fromJson(readAll(pack)).object(), packTexts(code), 15000);
    }
    // Once recorded, every fetched pack's digest is the server's.
    const auto recorded = [&] {
        const QJsonArray list =
            QJsonDocument::fromJson(readAll(QUIHelper::languageListPath(QUIHelper::LanguageList::App)))
                .array();
        for (const QJsonValue &offered : server) {
            if (!fetched.contains(offered["languageCode"].toString()))
                continue;
            bool found = false;
            for (const QJsonValue &stored : list)
                found = found || (stored["languageCode"] == offered["languageCode"] &&
                                  stored["md5"] == offered["md5"]);
            if (!found)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(recorded(), 15000);
}

void TestLanguagePacks::failedListReply()
{
    // A number 0 is no success.
    m_lists.insert(appListPath, listReply({record("fr", "a")}, 0));
    QStringList events;
    LogStat::instance()->setSink([&events](const QString &text, QsLogging::Level) { events << text; });
    LogCapture log;
    QVERIFY(runAppCheck(log));
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, "requestAppLanguageList failed:").size(), 1);
    QCOMPARE(events.filter("requestAppLanguageList failed:").size(), 1);
    QVERIFY(log.linesWith("LanguageClient::requestAppLanguage:").isEmpty());
    QVERIFY(QUIHelper::appLanguageList().isEmpty());

    // A transport failure.
    m_server.reset();
    m_server.setHandler([](const FakeHttpRequest &) { return FakeHttpReply::text("gone", 500); });
    log.clear();
    QVERIFY(runAppCheck(log));
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, "requestAppLanguageList error:").size(), 1);
}

void TestLanguagePacks::unsafeCodeIsRefused()
{
    m_lists.insert(appListPath, listReply({record("../en", "a"), record("fr", "b")}));
    LogCapture log;
    QVERIFY(runAppCheck(log));
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, "Language code refused").size(), 1);
    QVERIFY(m_server.waitForRequests(2));
    QCOMPARE(packCodes(m_server, appPackPath), QStringList{"fr"});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QUIHelper::languagePackPath("fr")), 15000);
    QVERIFY(!QFile::exists(AppHelper::GetAppDataPath() + "/config/en.json"));
}

void TestLanguagePacks::packageModeAndDeviceForms_data()
{
    QTest::addColumn<bool>("packageMode");
    QTest::addColumn<QString>("uuid");
    QTest::newRow("usb ids") << false << QString();
    QTest::newRow("uuid, package mode") << true << QStringLiteral("6e400001-b5a3");
}

void TestLanguagePacks::packageModeAndDeviceForms()
{
    QFETCH(bool, packageMode);
    QFETCH(QString, uuid);
    QUIHelper::setPackageMode(packageMode);
    setDevice({tab("device", "./pen/index.html")});
    QVERIFY(writeBytes(html() + "/common/lang/local.js", "var __LOCAL__ ={}"));
    QVERIFY(writeBytes(QUIHelper::languageListPath(QUIHelper::LanguageList::H5),
                       R"([{"languageCode":"fr","md5":"same"}])"));
    m_lists.insert(appListPath, listReply({record("fr", "a")}));
    m_lists.insert(h5ListPath, listReply({record("fr", "same"), record("it", "b")}));

    QUIHelper::requestAppLanguages();
    QUIHelper::requestH5Languages(0x46d, 0xc52b, 7, uuid);
    QVERIFY(m_server.waitForRequests(4));
    QTRY_VERIFY_WITH_TIMEOUT(readAll(html() + "/common/lang/local.js").contains("\"it\""), 15000);

    for (const FakeHttpRequest &request : m_server.requests()) {
        if (request.path == appPackPath) {
            QCOMPARE(request.queryItems().queryItemValue("isPackage"),
                     QString(packageMode ? "true" : "false"));
            continue;
        }
        if (request.path != h5ListPath && request.path != h5PackPath)
            continue;
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // A device with a UUID is asked for by it even though its ids are known.
        QCOMPARE(body.contains("uuid"), !uuid.isEmpty());
        QCOMPARE(body.contains("vid"), uuid.isEmpty());
        if (request.path == h5PackPath) {
            QCOMPARE(body.value("isPackage").toBool(), packageMode);
            QCOMPARE(body.value("languageCode").toString(), QStringLiteral("it"));
        }
    }
    QCOMPARE(packCodes(m_server, h5PackPath), QStringList{"it"});
    settleWorker();
    QCOMPARE(
        QJsonDocument::fromJson(readAll(QUIHelper::languageListPath(QUIHelper::LanguageList::H5))).array(),
        (QJsonArray{QJsonObject{{"languageCode", "fr"}, {"md5", "same"}}, record("it", "b")}));
}

void TestLanguagePacks::currentLanguageReloads()
{
    Configurations::get()->appConfig.language = QStringLiteral("fr");
    const QString before = LangHelper::getUIString("only", "default");
    QVERIFY(before != QLatin1String("fr"));
    // Another language is stored without touching the UI texts.
    m_lists.insert(appListPath, listReply({record("de", "a")}));
    {
        LogCapture log;
        QVERIFY(runAppCheck(log));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QUIHelper::languagePackPath("de")), 15000);
        QCOMPARE(LangHelper::getUIString("only", "default"), before);
    }
    // The current one takes effect in the event that stores it.
    m_lists.insert(appListPath, listReply({record("de", "a"), record("fr", "b")}));
    LogCapture log;
    QVERIFY(runAppCheck(log));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QUIHelper::languagePackPath("fr")), 15000);
    QCOMPARE(LangHelper::getUIString("only", "default"), QStringLiteral("fr"));
    QCOMPARE(LangHelper::getUIString("k", "default"), QStringLiteral("fr"));
}

void TestLanguagePacks::workerStoresInOrder()
{
    setDevice({tab("device", "./pen/index.html")});
    QVERIFY(writeBytes(html() + "/common/lang/local.js", "var __LOCAL__ ={}"));
    QVERIFY(writeBytes(html() + "/pen/lang/local.js", "var __LOCAL__ ={}"));
    const QStringList codes{"c", "a", "b", "a"};
    for (int i = 0; i < codes.size(); ++i)
        LanguageWorker::submit(codes.at(i), codes.at(i).toUpper(), QString::number(i),
                               packReply(codes.at(i)));
    settleWorker();
    QJsonArray list =
        QJsonDocument::fromJson(readAll(QUIHelper::languageListPath(QUIHelper::LanguageList::H5))).array();
    QCOMPARE(list, (QJsonArray{record("c", "0"), record("a", "3"), record("b", "2")}));
    for (const QString &file :
         {QStringLiteral("/common/lang/local.js"), QStringLiteral("/pen/lang/local.js")}) {
        QJsonObject stored;
        QVERIFY(LanguageWorker::parseLocalJs(readAll(html() + file), &stored));
        QCOMPARE(stored, (QJsonObject{{"a", packTexts("a")}, {"b", packTexts("b")}, {"c", packTexts("c")}}));
    }
}

void TestLanguagePacks::packWithoutDeviceWaits()
{
    QVERIFY(writeBytes(html() + "/common/lang/local.js", "var __LOCAL__ ={}"));
    LanguageWorker::submit("a", "A", "1", packReply("a"));
    settleWorker();
    QVERIFY(!QFile::exists(QUIHelper::languageListPath(QUIHelper::LanguageList::H5)));

    setDevice({tab("device", "./pen/index.html")});
    LanguageWorker::submit("b", "B", "2", packReply("b"));
    settleWorker();
    QCOMPARE(
        QJsonDocument::fromJson(readAll(QUIHelper::languageListPath(QUIHelper::LanguageList::H5))).array(),
        (QJsonArray{record("a", "1"), record("b", "2")}));
}

void TestLanguagePacks::failedPackDropsOnlyItself()
{
    setDevice({tab("device", "./pen/index.html")});
    QVERIFY(writeBytes(html() + "/common/lang/local.js", "var __LOCAL__ ={}"));
    LogCapture log;
    LanguageWorker::submit("a", "A", "1", packReply("a"));
    LanguageWorker::submit("x", "X", "2", R"({"resp_code":0,"resp_msg":"no such pack"})");
    LanguageWorker::submit("y", "Y", "3", "not json");
    LanguageWorker::submit("b", "B", "4", packReply("b"));
    settleWorker();
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, "requestLanguage failed:").size(), 2);
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, "requestLanguage failed: \"no such pack\"").size(), 1);
    QCOMPARE(
        QJsonDocument::fromJson(readAll(QUIHelper::languageListPath(QUIHelper::LanguageList::H5))).array(),
        (QJsonArray{record("a", "1"), record("b", "4")}));
}

void TestLanguagePacks::tabChoice_data()
{
    QTest::addColumn<QVector<DeviceTab>>("tabs");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QStringList>("targets"); // below the page root
    QTest::addColumn<QString>("refused");     // an error line's text, or empty

    const QStringList fixed{"/common/lang/local.js", "/device/lang/local.js"};
    QTest::newRow("device tab in any case")
        << QVector<DeviceTab>{tab("x", "./a/index.html"), tab("DeViCe", "./b/index.html#/r")} << "Pen"
        << (fixed + QStringList{"/b/lang/local.js"}) << QString();
    QTest::newRow("empty tabId") << QVector<DeviceTab>{tab("x", "./a/i.html"), tab("", "./b")} << "Pen"
                                 << (fixed + QStringList{"/b/lang/local.js"}) << QString();
    QTest::newRow("else the first tab") << QVector<DeviceTab>{tab("x", "./a/i.html"), tab("y", "./b/i.html")}
                                        << "Pen" << (fixed + QStringList{"/a/lang/local.js"}) << QString();
    QTest::newRow("device folder not twice")
        << QVector<DeviceTab>{tab("device", "./device/index.html")} << "Pen" << fixed << QString();
    QTest::newRow("outside address: the product's folder")
        << QVector<DeviceTab>{tab("device", "http://127.0.0.1/x")} << "Pen"
        << (fixed + QStringList{"/Pen/lang/local.js"}) << QString();
    QTest::newRow("tab folder outside the root")
        << QVector<DeviceTab>{tab("device", "./../x/index.html")} << "Pen" << fixed << "page folder refused";
    QTest::newRow("product name outside the root") << QVector<DeviceTab>{tab("device", "http://127.0.0.1/x")}
                                                   << ".." << fixed << "product folder refused";
}

void TestLanguagePacks::tabChoice()
{
    QFETCH(QVector<DeviceTab>, tabs);
    QFETCH(QString, product);
    QFETCH(QString, refused);
    QFETCH(QStringList, targets);
    for (const QString &folder : {"common", "device", "a", "b", "Pen", "../x"})
        QVERIFY(writeBytes(html() + '/' + folder + "/lang/local.js", "var __LOCAL__ ={}"));
    QStringList expected;
    for (const QString &target : targets)
        expected << html() + target;
    LogCapture log;
    QCOMPARE(LanguageWorker::targetFiles(html(), tabs, product), expected);
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, "LanguageWorker:").size(), refused.isEmpty() ? 0 : 1);
    if (!refused.isEmpty())
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, refused).size(), 1);

    // Through the worker, the texts reach those files.
    setDevice(tabs, product);
    LanguageWorker::submit("fr", "FR", "1", packReply("fr"));
    settleWorker();
    for (const QString &target : targets)
        QVERIFY2(readAll(html() + target).contains("\"fr\""), qPrintable(target));
    QVERIFY(!readAll(html() + "/../x/lang/local.js").contains("\"fr\""));
    QDir(html() + "/../x").removeRecursively();
}

void TestLanguagePacks::noTargetStillRecords()
{
    setDevice({tab("device", "./pen/index.html")});
    LanguageWorker::submit("fr", "FR", "1", packReply("fr"));
    settleWorker();
    QCOMPARE(
        QJsonDocument::fromJson(readAll(QUIHelper::languageListPath(QUIHelper::LanguageList::H5))).array(),
        QJsonArray{record("fr", "1")});
    // The device folder is made ready for later packs.
    QVERIFY(QFileInfo(html() + "/device/lang").isDir());

    // A device without tabs drops the pack.
    setDevice({});
    LanguageWorker::submit("de", "DE", "1", packReply("de"));
    settleWorker();
    QCOMPARE(
        QJsonDocument::fromJson(readAll(QUIHelper::languageListPath(QUIHelper::LanguageList::H5))).array(),
        QJsonArray{record("fr", "1")});
}

void TestLanguagePacks::packCodeNamesNoOtherFile_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("list"); // the file is the application list, which records the packs
    QTest::newRow("an edition's settings") << "main" << false;
    QTest::newRow("the web-page list") << "h5_languages" << false;
    QTest::newRow("the application list") << "app_languages" << true;
}

// A pack's code never names another file of the language folder.
void TestLanguagePacks::packCodeNamesNoOtherFile()
{
    QFETCH(QString, code);
    QFETCH(bool, list);
    const QString other = QUIHelper::languageFolder() + '/' + code + ".json";
    const QByteArray bytes = list ? QByteArray(R"([{"languageCode":"zh","md5":"z"}])")
                                  : QByteArray(R"([{"language":"zh","type":"ASR"}])");
    QVERIFY(writeBytes(other, bytes));
    Configurations::get()->appConfig.language = QStringLiteral("en");
    m_lists.insert(appListPath, listReply({record(code, "a"), record("en", "b")}));
    LogCapture log;
    QVERIFY(runAppCheck(log));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QUIHelper::languagePackPath("en")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QUIHelper::languagePackPath(code)), 15000);
    QCOMPARE(LangHelper::getUIString("only", "default"), QStringLiteral("en"));
    QUIHelper::loadAppLanguage("en");
    QCOMPARE(LangHelper::getUIString("only", "default"), QStringLiteral("en"));
    if (!list) {
        QCOMPARE(readAll(other), bytes);
        return;
    }
    // The list keeps its record and gains those of both packs (in the order they arrive).
    const auto recorded = [&] {
        const QJsonArray records = QJsonDocument::fromJson(readAll(other)).array();
        return records.size() == 3 && records.first() == QJsonObject{{"languageCode", "zh"}, {"md5", "z"}} &&
               records.contains(record(code, "a")) && records.contains(record("en", "b"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(recorded(), 15000);
}

// A pack an earlier version stored in the language folder is moved and still loads; a recorded
// code whose file there is no pack loses its record, the file is untouched.
void TestLanguagePacks::oldPlacePacksMove()
{
    const QString folder = QUIHelper::languageFolder();
    const QByteArray pack = QJsonDocument(QJsonObject{{"only", "old place"}}).toJson();
    const QByteArray edition = R"([{"language":"zh","type":"ASR"}])";
    QVERIFY(writeBytes(folder + "/en.json", pack));
    QVERIFY(writeBytes(folder + "/main.json", edition));
    QVERIFY(writeBytes(QUIHelper::languageListPath(QUIHelper::LanguageList::App),
                       QJsonDocument(QJsonArray{record("en", "m1"), record("main", "m2")}).toJson()));
    QUIHelper::loadAppLanguage("en");
    QCOMPARE(LangHelper::getUIString("only", "default"), QStringLiteral("old place"));
    QCOMPARE(readAll(QUIHelper::languagePackPath("en")), pack);
    QVERIFY(!QFile::exists(folder + "/en.json"));
    QCOMPARE(readAll(folder + "/main.json"), edition);
    QVERIFY(!QFile::exists(QUIHelper::languagePackPath("main")));
    QCOMPARE(
        QJsonDocument::fromJson(readAll(QUIHelper::languageListPath(QUIHelper::LanguageList::App))).array(),
        QJsonArray{record("en", "m1")});
}

KELVARIN_TEST_MAIN(TestLanguagePacks)
#include "tst_app_language_packs.moc"
