#include "DeviceTestSupport.h"
#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <memory>

using namespace KelvarinTest;

namespace {

const QByteArray ipPath = "/api/api-product/ipBlack/getClientIpAddress";

QJsonObject engineItem(const char *appId, const char *type, const char *category)
{
    return QJsonObject{{QStringLiteral("appId"), QString::fromLatin1(appId)},
                       {QStringLiteral("type"), QString::fromLatin1(type)},
                       {QStringLiteral("category"), QString::fromLatin1(category)},
                       {QStringLiteral("desc"), QString::fromLatin1(appId)}};
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One element of a language-setting file for the simplified-Chinese ASR row, with the members given.
QByteArray fileWith(const QByteArray &members)
{
    return R"([{"type":"ASR","language":"中文简体,XF普通话")" +
           (members.isEmpty() ? QByteArray() : "," + members) + "}]";
}

// The ASR entries as "engine@area".
QStringList asrEntries(const Languages &languages)
{
    QStringList entries;
    for (const LanguageSetting *setting : languages.settingsOfCategory(Engines::ASR))
        entries << QStringLiteral("%1@%2").arg(setting->engine->desc).arg(setting->area);
    return entries;
}

// A current device whose product follows the area or not.
std::unique_ptr<DeviceContext> deviceWithProxyFlag(bool useProxy)
{
    std::unique_ptr<DeviceContext> context(newLoginContext(QStringLiteral("SN-1")));
    auto product = std::make_shared<ProductInfo>();
    product->useProxy = useProxy;
    context->setCatalogueMatch(product, context->deviceIdent());
    return context;
}

} // namespace

// The edition's language-setting file and the user's area, against a local API server.
class TestLanguageEdition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void settingFile_data();
    void settingFile();
    void area_data();
    void area();
    void initializeAndReload();
    void initializeLoadsConfiguredEditionThenAsksForArea();
    void areaRequestFromWorkerThreadRunsOnGuiThread_data();
    void areaRequestFromWorkerThreadRunsOnGuiThread();

private:
    FakeHttpServer m_server;
};

void TestLanguageEdition::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    const QJsonArray datas = {engineItem("xf", "XF_ASR", "ASR"), engineItem("aiui", "AIUI", "ASR")};
    writeBytes(AppHelper::GetAppDataPath() + QStringLiteral("/config/engines_plaintext.json"),
               QJsonDocument(QJsonObject{{QStringLiteral("datas"), datas}}).toJson());
    QCOMPARE(Engines::get()->engines().size(), 2);
}

void TestLanguageEdition::init()
{
    m_server.reset();
    RunEnv::edition.clear();
    RunEnv::area = 0;
    RunEnv::currentDevice = nullptr;
    RunEnv::location = QString();
    RunEnv::ip = QString();
    Configurations::get()->setUserArea(0);
    Configurations::get()->appConfig.edition = QStringLiteral("main");
}

void TestLanguageEdition::cleanup()
{
    RunEnv::currentDevice = nullptr;
    LogStat::instance()->setSink(nullptr);
}

void TestLanguageEdition::settingFile_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<int>("device");         // 0 none, 1 product without useProxy, 2 with it
    QTest::addColumn<int>("area");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("warning"); // a WARN line holding this text, or empty for none
    QTest::addColumn<bool>("loaded");     // initialized set and initialize_finished emitted

    const QByteArray both = fileWith(R"("area1":"xf,XF_ASR","area2":"aiui,AIUI")");
    const QByteArray anyArea = fileWith(R"("area":"aiui,AIUI")");
    const QStringList mainland{QStringLiteral("xf@1")};

    QTest::newRow("no device, area 2") << "ed" << both << 0 << 2 << mainland << "" << true;
    QTest::newRow("no useProxy, area 2") << "ed" << both << 1 << 2 << mainland << "" << true;
    QTest::newRow("useProxy, area 2") << "ed" << both << 2 << 2 << QStringList{"aiui@2"} << "" << true;
    QTest::newRow("useProxy, area 1") << "ed" << both << 2 << 1 << mainland << "" << true;
    QTest::newRow("useProxy, area 0 counts as 1") << "ed" << both << 2 << 0 << mainland << "" << true;
    QTest::newRow("area alone, area 1") << "ed" << anyArea << 2 << 1 << QStringList{"aiui@1"} << "" << true;
    QTest::newRow("area alone, area 2") << "ed" << anyArea << 2 << 2 << QStringList{"aiui@2"} << "" << true;
    QTest::newRow("area alone, no device")
        << "ed" << anyArea << 0 << 2 << QStringList{"aiui@1"} << "" << true;
    QTest::newRow("useProxy, area 3 skips all") << "ed" << both << 2 << 3 << QStringList() << "" << true;
    QTest::newRow("empty area1, no fall-back")
        << "ed" << fileWith(R"("area1":"","area":"aiui,AIUI")") << 0 << 1 << QStringList() << "" << true;
    QTest::newRow("area1 not a text")
        << "ed" << fileWith(R"("area1":7,"area":"aiui,AIUI")") << 2 << 1 << QStringList() << "" << true;
    QTest::newRow("no setting key") << "ed" << fileWith("") << 0 << 1 << QStringList() << "" << true;
    QTest::newRow("missing file") << "ed" << QByteArray() << 0 << 1 << QStringList()
                                  << "Language Setting File deosn't exist:" << false;
    QTest::newRow("not an array") << "ed" << QByteArray(R"({"type":"ASR"})") << 0 << 1 << QStringList()
                                  << "Language Setting File is invalid: " << true;
    QTest::newRow("no JSON") << "ed" << QByteArray("[{") << 0 << 1 << QStringList()
                             << "Language Setting File is invalid: " << true;
    QTest::newRow("edition leaving the folder") << "../../config/user" << both << 0 << 1 << QStringList()
                                                << "the edition is not a usable file name" << false;
    QTest::newRow("edition with a separator")
        << "a/b" << both << 0 << 1 << QStringList() << "the edition is not a usable file name" << false;
}

void TestLanguageEdition::settingFile()
{
    QFETCH(QString, edition);
    QFETCH(QByteArray, content);
    QFETCH(int, device);
    QFETCH(int, area);
    QFETCH(QStringList, entries);
    QFETCH(QString, warning);
    QFETCH(bool, loaded);

    const QString path = Languages::languageSettingPath(QStringLiteral("ed"));
    QFile::remove(path);
    if (!content.isNull())
        writeBytes(path, content);
    // What an unsafe edition would name, were it taken as a path.
    writeBytes(Languages::languageSettingPath(QStringLiteral("a/b")), content);

    std::unique_ptr<DeviceContext> context;
    if (device > 0) {
        context = deviceWithProxyFlag(device == 2);
        RunEnv::currentDevice = context.get();
    }
    RunEnv::area = area;
    RunEnv::edition = edition;

    Languages languages;
    QSignalSpy finished(&languages, &Languages::initialize_finished);
    LogCapture log;
    languages.loadLanguageSetting();

    QCOMPARE(asrEntries(languages), entries);
    QCOMPARE(languages.initialized, loaded);
    QCOMPARE(finished.count(), loaded ? 1 : 0);
    if (warning.isEmpty())
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("Language Setting File")), QStringList());
    else
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, warning).size(), 1);
}

void TestLanguageEdition::area_data()
{
    QTest::addColumn<int>("configured"); // "/Debug/UserArea"
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("earlier");
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("failed");

    auto located = [](const char *location) -> QByteArray {
        return QByteArray(R"({"rc":"0","msg":")") + location + R"(","data":"10.1.2.3"})";
    };
    QTest::newRow("empty text") << 0 << located("") << 0 << 1 << "" << false;
    QTest::newRow("no 中国") << 0 << located("美国加利福尼亚州") << 0 << 2 << "美国加利福尼亚州" << false;
    QTest::newRow("中国 with 香港") << 0 << located("中国香港") << 0 << 2 << "中国香港" << false;
    QTest::newRow("中国 with 澳门") << 0 << located("中国澳门") << 1 << 2 << "中国澳门" << false;
    QTest::newRow("中国 with 台湾") << 0 << located("中国台湾省") << 0 << 2 << "中国台湾省" << false;
    QTest::newRow("中国, a province")
        << 0 << located("中国广东省深圳市") << 2 << 1 << "中国广东省深圳市" << false;
    QTest::newRow("refused lookup after 2")
        << 0 << QByteArray(R"({"rc":"1","msg":"blocked","data":""})") << 2 << 1 << "" << true;
    QTest::newRow("server error after 2") << 0 << QByteArray("500") << 2 << 1 << "" << true;
    QTest::newRow("configured 2") << 2 << QByteArray() << 0 << 2 << "" << false;
}

void TestLanguageEdition::area()
{
    QFETCH(int, configured);
    QFETCH(QByteArray, reply);
    QFETCH(int, earlier);
    QFETCH(int, area);
    QFETCH(QString, location);
    QFETCH(bool, failed);

    Configurations::get()->setUserArea(configured);
    RunEnv::area = earlier;
    if (!reply.isNull())
        m_server.enqueue(ipPath,
                         reply == "500" ? FakeHttpReply::text("down", 500) : FakeHttpReply::json(reply));
    QStringList events;
    LogStat::instance()->setSink([&events](const QString &text, QsLogging::Level) { events << text; });
    LogCapture log;

    Languages languages;
    int called = 0;
    languages.requestUserArea([&called] { ++called; });
    QTRY_COMPARE_WITH_TIMEOUT(called, 1, 15000);

    QCOMPARE(RunEnv::area, area);
    QCOMPARE(m_server.requestCount(), reply.isNull() ? 0 : 1);
    if (!reply.isNull()) {
        QCOMPARE(m_server.lastRequest().method, QByteArray("GET"));
        QVERIFY(!m_server.lastRequest().hasHeader("Authorization"));
    }
    const QStringList errors =
        log.linesAt(QsLogging::ErrorLevel, QStringLiteral("Failed to get IP address: "));
    QCOMPARE(errors.size(), failed ? 1 : 0);
    QCOMPARE(events.filter(QStringLiteral("Failed to get IP address: ")).size(), failed ? 1 : 0);
    if (!failed && !reply.isNull()) {
        QCOMPARE(RunEnv::location.load(), location);
        QCOMPARE(RunEnv::ip.load(), QStringLiteral("10.1.2.3"));
    }
}

void TestLanguageEdition::initializeAndReload()
{
    writeBytes(Languages::languageSettingPath(QStringLiteral("main")), fileWith(R"("area":"xf,XF_ASR")"));
    writeBytes(Languages::languageSettingPath(QStringLiteral("MAIN")), fileWith(R"("area":"aiui,AIUI")"));
    Configurations::get()->setUserArea(1);
    RunEnv::edition = QStringLiteral("MAIN");

    Languages languages;
    languages.reloadForEdition(QStringLiteral("MAIN"), true);
    QCOMPARE(asrEntries(languages), QStringList{QStringLiteral("aiui@1")});
    QSignalSpy finished(&languages, &Languages::initialize_finished);

    // Ignoring case, the configured "main" is loaded already: nothing happens.
    languages.initialize(QString());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(RunEnv::edition, QStringLiteral("MAIN"));
    QVERIFY(languages.initialized);
    QCOMPARE(asrEntries(languages), QStringList{QStringLiteral("aiui@1")});

    // The reload compares exactly.
    languages.reloadForEdition(QStringLiteral("main"), false);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(RunEnv::edition, QStringLiteral("main"));
    QCOMPARE(asrEntries(languages), QStringList{QStringLiteral("xf@1")});
    languages.reloadForEdition(QStringLiteral("main"), false);
    QCOMPARE(finished.count(), 1);
    languages.reloadForEdition(QStringLiteral("main"), true);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(asrEntries(languages), QStringList{QStringLiteral("xf@1")});
    QCOMPARE(m_server.requestCount(), 0);
}

void TestLanguageEdition::initializeLoadsConfiguredEditionThenAsksForArea()
{
    writeBytes(Languages::languageSettingPath(QStringLiteral("pro")), fileWith(R"("area":"xf,XF_ASR")"));
    Configurations::get()->appConfig.edition = QStringLiteral("pro");
    m_server.enqueue(ipPath, FakeHttpReply::json(R"({"rc":"0","msg":"德国","data":"10.7.7.7"})"));

    Languages languages;
    QSignalSpy finished(&languages, &Languages::initialize_finished);
    languages.initialize(QString());
    QCOMPARE(RunEnv::edition, QStringLiteral("pro"));
    QCOMPARE(finished.count(), 1);
    QVERIFY(languages.initialized);
    // The first load happens before the area is known: area 1.
    QCOMPARE(asrEntries(languages), QStringList{QStringLiteral("xf@1")});
    QTRY_COMPARE_WITH_TIMEOUT(RunEnv::area, 2, 15000);
    QCOMPARE(RunEnv::location.load(), QStringLiteral("德国"));
    QCOMPARE(m_server.requestCount(), 1);
    // The answer does not reload the file.
    QCOMPARE(finished.count(), 1);

    // Without a configured edition "main" is taken.
    RunEnv::edition.clear();
    Configurations::get()->appConfig.edition.clear();
    Configurations::get()->setUserArea(2);
    languages.initialize(QString());
    QCOMPARE(RunEnv::edition, QStringLiteral("main"));
}

void TestLanguageEdition::areaRequestFromWorkerThreadRunsOnGuiThread_data()
{
    QTest::addColumn<int>("configured");
    QTest::newRow("configured area") << 2;
    QTest::newRow("looked up") << 0;
}

// The bridge's area method runs on a worker thread: the request and its callback run on the GUI thread.
void TestLanguageEdition::areaRequestFromWorkerThreadRunsOnGuiThread()
{
    QFETCH(int, configured);
    Configurations::get()->setUserArea(configured);
    m_server.enqueue(ipPath, FakeHttpReply::json(R"({"rc":"0","msg":"中国香港","data":"10.1.1.1"})"));

    Languages languages;
    QThread *calledOn = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&languages, &calledOn] {
        languages.requestUserArea([&calledOn] { calledOn = QThread::currentThread(); });
    }));
    worker->start();
    QVERIFY(worker->wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(calledOn != nullptr, 15000);
    QCOMPARE(calledOn, QThread::currentThread());
    QCOMPARE(RunEnv::area, 2);
    QCOMPARE(m_server.requestCount(), configured > 0 ? 0 : 1);
}

KELVARIN_TEST_MAIN(TestLanguageEdition)
#include "tst_app_language_edition.moc"
