#include "FakeHttpServer.h"
#include "LangHelper.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "ZipBuilder.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "orm/http/HttpClient.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

using namespace KelvarinTest;

namespace {

const QByteArray projectSettingPath = "/api/api-product/projectSetting/jsonForDeskTop";
const QByteArray productIdPath = "/api/api-product/projectSetting/jsonByProductId";
const QByteArray tenantPath = "/api/api-product/customerProduct/productsByTenantName";
const QByteArray serverListPath = "/api/api-product/clientSetting/serveList";
const QByteArray tabListPath = "/api/api-product/tabManagement/tabList";
const QByteArray enginesPath = "/api/api-product/aiSetting/engines";
const QByteArray languageSettingPath = "/api/api-product/languageSetting/jsonForDeskTop";
const QByteArray engineLanguagesPath = "/api/api-product/engineLanguage/jsonAndMd5";

QByteArray envelope(const QJsonValue &datas, const QString &code = QStringLiteral("0"),
                    const QString &message = QStringLiteral("ok"))
{
    return QJsonDocument(QJsonObject{{"resp_code", code}, {"resp_msg", message}, {"datas", datas}})
        .toJson(QJsonDocument::Compact);
}

QString dataPath(const QString &relative)
{
    return AppHelper::GetAppDataPath() + relative;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readBytes(path)).object();
}

// Every entry below the folder as "relative path=content" (folders end in "/"), sorted.
QStringList tree(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (QFileInfo(path).isDir())
            entries << relative + QLatin1Char('/');
        else
            entries << relative + QLatin1Char('=') + QString::fromUtf8(readBytes(path));
    }
    entries.sort();
    return entries;
}

// A catalogue's data with the given driver settings.
QJsonObject catalogueData(const QJsonObject &driverSetting)
{
    return QJsonObject{{"driverSetting", driverSetting},
                       {"deviceTabs", QJsonArray{QJsonObject{{"tabCode", "search"}}}},
                       {"userSetting", QJsonObject{{"u", 1}}},
                       {"uiSetting", QJsonObject{{"s", 1}}},
                       {"uiPages", QJsonObject{{"p", 1}}},
                       {"others", QJsonObject{{"o", 1}}},
                       {"identification", QJsonArray{QJsonObject{{"vid", "0x1234"}}}}};
}

QByteArray projectSetting(const QString &md5, const QJsonObject &driverSetting)
{
    return envelope(QJsonObject{{"md5", md5}, {"data", catalogueData(driverSetting)}});
}

struct Outcome
{
    int calls = 0;
    int code = -1;
    QString message;
    QString folder;
};

CloudConfigHelper::DeviceJsonCallback recorder(const std::shared_ptr<Outcome> &outcome)
{
    return [outcome](int code, const QString &message, const QString &folder) {
        ++outcome->calls;
        outcome->code = code;
        outcome->message = message;
        outcome->folder = folder;
    };
}

// A connected device with a loaded catalogue.
struct TestDevice
{
    explicit TestDevice(const QString &md5, int type = 1, bool useProxy = false,
                        const QString &edition = QString())
    {
        auto product = std::make_shared<ProductInfo>();
        product->md5 = md5;
        product->useProxy = useProxy;
        product->edition = edition;
        context.setCatalogueMatch(product, nullptr);
        context.deviceType = type;
        context.deviceToken = QStringLiteral("device-token-1");
        RunEnv::currentDevice = &context;
    }
    ~TestDevice() { RunEnv::currentDevice = nullptr; }
    DeviceContext context;
};

// The factory that loads the catalogues of kind, with every factory's catalogue loaded afresh
// from the data folder (as at a start of the program).
IDeviceFactory *loadedFactory(const QString &kind)
{
    IDeviceFactory *found = nullptr;
    for (IDeviceFactory *factory : IDeviceFactory::factoryList()) {
        factory->clearProducts();
        factory->init();
        if (factory->kind() == kind)
            found = factory;
    }
    return found;
}

// The product the factory loaded from folder; null when none.
ProductInfoPtr productFrom(const IDeviceFactory *factory, const QString &folder)
{
    for (const ProductInfoPtr &product : factory->products()) {
        if (QDir::cleanPath(product->folder) == QDir::cleanPath(folder))
            return product;
    }
    return nullptr;
}

// Qt debug messages of the helper (its "saved to file" lines).
QStringList &debugMessages()
{
    static QStringList messages;
    return messages;
}

QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    debugMessages() << text;
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

// The configuration service's resources as the helper fetches and keeps them, against the fake
// service over https.
class TestCloudConfigHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deviceJsonCallbacks_data();
    void deviceJsonCallbacks();
    void deviceJsonRequests();
    void catalogueDocument();
    void catalogueFolders_data();
    void catalogueFolders();
    void catalogueOfTheAskingDevice();
    void imagesPackage();
    void imagesPackageFailures_data();
    void imagesPackageFailures();
    void imagesPackageAskedForAgainAfterAFailure();
    void unwritableCatalogue();
    void tenantProducts();
    void tenantProductsKeepOldSetOnFailure_data();
    void tenantProductsKeepOldSetOnFailure();
    void imagesPackageThatCannotStartIsAnswered();
    void singleFileDownload();
    void signedDownloadsAreLoggedMasked_data();
    void signedDownloadsAreLoggedMasked();
    void singleFileRefusals_data();
    void singleFileRefusals();
    void renameFileReplaces();
    void extractSkipsExactSuffixes_data();
    void extractSkipsExactSuffixes();
    void readJsonFile();
    void proxyList_data();
    void proxyList();
    void tabNameKey_data();
    void tabNameKey();
    void recommendations_data();
    void recommendations();
    void engineList();
    void engineListCacheRules();
    void languageSetting();
    void languageSettingUnwritable();
    void languageSettingWithoutAList_data();
    void languageSettingWithoutAList();
    void engineLanguages_data();
    void engineLanguages();
    void repliesStayOutOfTheLog_data();
    void repliesStayOutOfTheLog();

private:
    // Waits until the helper's requests have all been handled.
    bool settle();
    FakeHttpServer m_server;
};

void TestCloudConfigHelper::initTestCase()
{
    QVERIFY(m_server.listenTls());
    m_server.trustCertificate();
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("https")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    previousHandler = qInstallMessageHandler(recordMessage);
}

void TestCloudConfigHelper::init()
{
    m_server.reset();
    debugMessages().clear();
    QDir(dataPath("/Cache")).removeRecursively();
    QDir(dataPath("/config/device")).removeRecursively();
    for (const char *file : {"/config/engines.json", "/config/md5.json", "/config/languages.json",
                             "/config/recommendations.json"})
        QFile::remove(dataPath(QLatin1String(file)));
    QDir(dataPath("/config/language")).removeRecursively();
    Configurations::get()->appConfig.imagePackageMaxBytes = 64 * 1024 * 1024;
}

void TestCloudConfigHelper::cleanup()
{
    RunEnv::currentDevice = nullptr;
    QVERIFY(settle());
}

bool TestCloudConfigHelper::settle()
{
    return QTest::qWaitFor([] { return HttpClient::requestsInFlight() == 0; }, 20000);
}

// ---- Device catalogues ----

void TestCloudConfigHelper::deviceJsonCallbacks_data()
{
    QTest::addColumn<FakeHttpReply>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("written");

    const QJsonObject driver{{"device", "M7"}};
    FakeHttpReply dropped;
    dropped.drop = true;
    QTest::newRow("transfer failure") << dropped << 1 << "拉取设备请求失败" << false;
    QTest::newRow("resp_code not 0") << FakeHttpReply::json(envelope(QJsonObject{{"md5", "new"}}, "1", "bad"))
                                     << 1 << "获取Json失败" << false;
    QTest::newRow("not JSON") << FakeHttpReply::text("<html>") << 1 << "获取Json失败" << false;
    QTest::newRow("empty datas") << FakeHttpReply::json(envelope(QJsonObject())) << 1 << "datas is empty"
                                 << false;
    QTest::newRow("datas an array") << FakeHttpReply::json(envelope(QJsonArray{1})) << 1 << "datas is empty"
                                    << false;
    QTest::newRow("unchanged MD5") << FakeHttpReply::json(projectSetting("loaded-md5", driver)) << 0
                                   << "已经是最新的,无需更新" << false;
    QTest::newRow("empty data") << FakeHttpReply::json(
                                       envelope(QJsonObject{{"md5", "new"}, {"data", QJsonObject()}}))
                                << 1 << "[云端配置] - json中data为空" << false;
    QTest::newRow("empty driverSetting") << FakeHttpReply::json(projectSetting("new", QJsonObject())) << 1
                                         << "获取Json失败, driverSetting为空" << false;
    QTest::newRow("written") << FakeHttpReply::json(projectSetting("new", driver)) << 0 << "更新完成" << true;
}

void TestCloudConfigHelper::deviceJsonCallbacks()
{
    QFETCH(FakeHttpReply, reply);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, written);

    TestDevice device(QStringLiteral("loaded-md5"));
    const QString folder = dataPath("/Cache/device/mouse/7.M7");
    QVERIFY(writeBytes(folder + "/device.json", "old catalogue"));
    QVERIFY(writeBytes(folder + "/x.png", "old image"));
    const QStringList before = tree(dataPath("/Cache"));

    m_server.enqueue(projectSettingPath, reply);
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::requestDeviceJson(0x1234, 0x5678, 7, QString(), recorder(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QCOMPARE(outcome->code, code);
    QCOMPARE(outcome->message, message);
    QVERIFY(settle());
    QCOMPARE(outcome->calls, 1);
    if (!written) {
        QVERIFY(outcome->folder.isEmpty());
        QCOMPARE(tree(dataPath("/Cache")), before);
        return;
    }
    QCOMPARE(outcome->folder, folder);
    const QJsonObject document = readObject(folder + "/device.json");
    QCOMPARE(document.value("md5").toString(), QString("new"));
    QCOMPARE(document.value("driverSetting").toObject().value("device").toString(), QString("M7"));
    QCOMPARE(readBytes(folder + "/x.png"), QByteArray("old image"));
}

void TestCloudConfigHelper::deviceJsonRequests()
{
    // Both device forms of the request, and no MD5 on either side counting as unchanged.
    TestDevice device{QString()};
    m_server.setDefaultReply(
        projectSettingPath,
        FakeHttpReply::json(envelope(QJsonObject{{"data", catalogueData({{"device", "d"}})}})));
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::requestDeviceJson(0x1234, 0xab, 7, QString(), recorder(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QCOMPARE(outcome->message, QString("已经是最新的,无需更新"));
    QCOMPARE(m_server.lastRequest().query, QByteArray("vid=0x1234&pid=0x00ab&uuid=&type=0&model=7"));

    CloudConfigHelper::requestDeviceJson(0, 0, 9, QStringLiteral("6e400001-b5a3"), recorder(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 2, 20000);
    QCOMPARE(m_server.lastRequest().query, QByteArray("vid=0&pid=0&uuid=6e400001-b5a3&type=1&model=9"));
    QVERIFY(!QFileInfo::exists(dataPath("/Cache/device")) ||
            tree(dataPath("/Cache/device")).filter(".json").isEmpty());
}

void TestCloudConfigHelper::catalogueDocument()
{
    // Members missing from data become {} or [], keyboardFunction only when present, and array
    // elements that are not objects become {}; package mode writes even an unchanged MD5.
    TestDevice device(QStringLiteral("same"));
    const QJsonObject sparse{{"driverSetting", QJsonObject{{"device", "k"}}},
                             {"deviceTabs", QJsonArray{1, QJsonObject{{"tabCode", "a"}}, "x"}}};
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::respondDeviceJsonSuccess(envelope(QJsonObject{{"md5", "same"}, {"data", sparse}}),
                                                QJsonObject{{"model", "P1"}}, true, recorder(outcome));
    QCOMPARE(outcome->code, 0);
    QJsonObject document = readObject(outcome->folder + "/device.json");
    const QJsonObject expected{
        {"md5", "same"},
        {"driverSetting", QJsonObject{{"device", "k"}}},
        {"deviceTabs", QJsonArray{QJsonObject(), QJsonObject{{"tabCode", "a"}}, QJsonObject()}},
        {"userSetting", QJsonObject()},
        {"uiSetting", QJsonObject()},
        {"uiPages", QJsonObject()},
        {"others", QJsonObject()},
        {"identification", QJsonArray()}};
    QCOMPARE(document, expected);

    QJsonObject withKeys = sparse;
    withKeys.insert("keyboardFunction", QJsonArray{QJsonObject{{"key", "F1"}}, 5});
    CloudConfigHelper::respondDeviceJsonSuccess(envelope(QJsonObject{{"md5", "same"}, {"data", withKeys}}),
                                                QJsonObject{{"model", "P1"}}, true, recorder(outcome));
    document = readObject(outcome->folder + "/device.json");
    QCOMPARE(document.value("keyboardFunction").toArray(),
             (QJsonArray{QJsonObject{{"key", "F1"}}, QJsonObject()}));
}

void TestCloudConfigHelper::catalogueFolders_data()
{
    QTest::addColumn<QJsonObject>("product");
    QTest::addColumn<QString>("deviceText");
    QTest::addColumn<int>("deviceType"); // -1: no current device
    QTest::addColumn<bool>("isPackage");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("factory"); // the kind of the device's factory; empty: none

    const QJsonObject full{{"model", "M1"}, {"name", "N"}, {"code", "C"}};
    QTest::newRow("model wins over name and code")
        << full << "dev" << 1 << false << "/Cache/device/mouse/M1.dev" << QString();
    QTest::newRow("name and code") << QJsonObject{{"name", "N"}, {"code", "C"}} << "dev" << 1 << false
                                   << "/Cache/device/mouse/NC.dev" << QString();
    QTest::newRow("empty model falls back") << QJsonObject{{"model", ""}, {"name", "N"}} << "dev" << 1
                                            << false << "/Cache/device/mouse/N.dev" << QString();
    QTest::newRow("none of them") << QJsonObject() << "dev" << 1 << false << "/Cache/device/mouse/.dev"
                                  << QString();
    QTest::newRow("keyboard") << QJsonObject{{"name", "7"}} << "kb" << 2 << false
                              << "/Cache/device/keyboard/7.kb" << QString();
    QTest::newRow("no current device")
        << QJsonObject{{"name", "7"}} << "d" << -1 << false << "/Cache/device/mouse/7.d" << QString();
    QTest::newRow("package mode") << full << "dev" << 1 << true << "/config/device/cloud/mouse/M1.dev"
                                  << QString();
    QTest::newRow("package mode, keyboard")
        << full << "dev" << 2 << true << "/config/device/cloud/keyboard/M1.dev" << QString();
    QTest::newRow("separators in server texts") << QJsonObject{{"model", "a/b\\c"}} << "../x" << 1 << false
                                                << "/Cache/device/mouse/a_b_c..._x" << QString();
    QTest::newRow("dot names") << QJsonObject{{"name", ".."}, {"code", "."}} << ".." << 1 << false
                               << "/Cache/device/mouse/___.__" << QString();
    QTest::newRow("pointer") << QJsonObject{{"name", "7"}} << "p" << 0 << false << "/Cache/device/pointer/7.p"
                             << "pointer";
    QTest::newRow("pod mouse") << QJsonObject{{"name", "7"}} << "pm" << 1 << false
                               << "/Cache/device/podmouse/7.pm"
                               << "podmouse";
    QTest::newRow("mouse") << QJsonObject{{"name", "7"}} << "m" << 1 << false << "/Cache/device/mouse/7.m"
                           << "mouse";
    QTest::newRow("nothing at all") << QJsonObject() << "" << 1 << false << "/Cache/device/mouse/_"
                                    << QString();
}

void TestCloudConfigHelper::catalogueFolders()
{
    QFETCH(QJsonObject, product);
    QFETCH(QString, deviceText);
    QFETCH(int, deviceType);
    QFETCH(bool, isPackage);
    QFETCH(QString, folder);
    QFETCH(QString, factory);

    std::unique_ptr<TestDevice> device;
    if (deviceType >= 0)
        device = std::make_unique<TestDevice>(QStringLiteral("old"), deviceType);
    if (!factory.isEmpty()) {
        device->context.factory = loadedFactory(factory);
        QVERIFY(device->context.factory);
    }
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::respondDeviceJsonSuccess(projectSetting("new", {{"device", deviceText}}), product,
                                                isPackage, recorder(outcome));
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(outcome->code, 0);
    QCOMPARE(outcome->folder, dataPath(folder));
    QVERIFY(QFileInfo(dataPath(folder) + "/device.json").isFile());
    // The catalogue folder lies directly in its type folder.
    QCOMPARE(QFileInfo(outcome->folder).absolutePath(), QFileInfo(dataPath(folder)).absolutePath());
    if (factory.isEmpty())
        return;
    // The next start's factory of that kind loads it.
    IDeviceFactory *loading = loadedFactory(factory);
    QVERIFY(productFrom(loading, outcome->folder));
    loading->clearProducts();
}

void TestCloudConfigHelper::catalogueOfTheAskingDevice()
{
    // Another device becomes current while the reply is on its way: the catalogue is compared
    // with and filed under the device that asked.
    TestDevice asking(QStringLiteral("asking-md5"), 0);
    asking.context.factory = loadedFactory(QStringLiteral("pointer"));
    QVERIFY(asking.context.factory);
    TestDevice other(QStringLiteral("new"), 1);
    RunEnv::currentDevice = &asking.context;
    FakeHttpReply held = FakeHttpReply::json(projectSetting("new", {{"device", "P7"}}));
    held.hold = true;
    m_server.enqueue(projectSettingPath, held);
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::requestDeviceJson(1, 2, 7, QString(), recorder(outcome));
    QVERIFY(m_server.waitForRequests(1));
    RunEnv::currentDevice = &other.context;
    m_server.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QCOMPARE(outcome->code, 0);
    QCOMPARE(outcome->message, QString("更新完成"));
    QCOMPARE(outcome->folder, dataPath("/Cache/device/pointer/7.P7"));
    QVERIFY(!QFileInfo::exists(dataPath("/Cache/device/mouse")));
    asking.context.factory->clearProducts();
}

void TestCloudConfigHelper::imagesPackage()
{
    // End to end: the catalogue names an https images package; its files land flat beside
    // device.json, which the package's own device.json does not replace.
    const QByteArray zip =
        makeZip({ZipMember::directory("a/"), ZipMember::file("a/x.png", "x"), ZipMember::file("b.png", "b"),
                 ZipMember::file("device.json", "{\"evil\":1}"), ZipMember::file("README", "no suffix"),
                 ZipMember::file("empty.png", ""), ZipMember::file("../up.png", "up"),
                 ZipMember::link("link.png", "/etc/passwd")});
    QVERIFY(!zip.isEmpty());
    m_server.enqueue("/images/pkg.zip", FakeHttpReply::text(zip));
    m_server.enqueue(projectSettingPath,
                     FakeHttpReply::json(projectSetting(
                         "new", {{"device", "M7"}, {"deviceImages", m_server.url("/images/pkg.zip")}})));
    TestDevice device(QStringLiteral("old"));
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::requestDeviceJson(1, 2, 7, QString(), recorder(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QCOMPARE(outcome->code, 0);
    QCOMPARE(outcome->message, QString("更新完成"));
    const QString folder = dataPath("/Cache/device/mouse/7.M7");
    QCOMPARE(outcome->folder, folder);
    QStringList files = tree(folder);
    QCOMPARE(files.filter(".png"), (QStringList{"b.png=b", "empty.png=", "up.png=up", "x.png=x"}));
    QVERIFY(files.contains(QStringLiteral("README=no suffix"))); // only ".json" is passed over
    QCOMPARE(files.size(), 6);                                   // and device.json
    QCOMPARE(readObject(folder + "/device.json").value("md5").toString(), QString("new"));
    QVERIFY(!QFileInfo::exists(folder + "/temp.zip"));
}

void TestCloudConfigHelper::imagesPackageFailures_data()
{
    QTest::addColumn<QString>("path"); // empty: an http address
    QTest::addColumn<FakeHttpReply>("reply");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("messageStart");

    QTest::newRow("not https") << QString() << FakeHttpReply() << 0 << "下载失败";
    QTest::newRow("404") << "/images/missing.zip" << FakeHttpReply::text("no", 404) << 0 << "下载失败";
    QTest::newRow("larger than the cap, announced")
        << "/images/big.zip" << FakeHttpReply::generated(5000) << 1000 << "下载失败";
    QTest::newRow("larger than the cap, unannounced")
        << "/images/big.zip" << FakeHttpReply::generated(5000, false) << 1000 << "下载失败";
    QTest::newRow("not a zip") << "/images/garbage.zip" << FakeHttpReply::text("not a zip at all") << 0
                               << "解压失败";
}

void TestCloudConfigHelper::imagesPackageFailures()
{
    QFETCH(QString, path);
    QFETCH(FakeHttpReply, reply);
    QFETCH(int, maxBytes);
    QFETCH(QString, messageStart);

    if (maxBytes > 0)
        Configurations::get()->appConfig.imagePackageMaxBytes = maxBytes;
    const QString folder = dataPath("/Cache/device/mouse/7.M7");
    QVERIFY(writeBytes(folder + "/x.png", "old image"));
    QString url = QStringLiteral("http://127.0.0.1:%1/images/plain.zip").arg(m_server.port());
    if (!path.isEmpty()) {
        m_server.enqueue(path.toUtf8(), reply);
        url = m_server.url(path);
    }
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::downloadImagePackage(url, folder, recorder(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QCOMPARE(outcome->code, 1);
    QVERIFY2(outcome->message.startsWith(messageStart), qPrintable(outcome->message));
    QVERIFY(outcome->folder.isEmpty());
    QCOMPARE(tree(folder), QStringList{"x.png=old image"});
    QCOMPARE(m_server.requestCount(), path.isEmpty() ? 0 : 1);

    // The same package named by a new catalogue: the catalogue is not cached without it.
    if (!path.isEmpty())
        m_server.enqueue(path.toUtf8(), reply);
    TestDevice device(QStringLiteral("old"));
    CloudConfigHelper::respondDeviceJsonSuccess(
        projectSetting("new", {{"device", "M7"}, {"deviceImages", url}}), QJsonObject{{"name", "7"}}, false,
        recorder(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 2, 20000);
    QCOMPARE(outcome->code, 1);
    QVERIFY2(outcome->message.startsWith(messageStart), qPrintable(outcome->message));
    QVERIFY(settle());
    QCOMPARE(tree(folder), QStringList{"x.png=old image"});
}

void TestCloudConfigHelper::imagesPackageAskedForAgainAfterAFailure()
{
    // The images package arrives cut off once; the next start loads the catalogues and asks again.
    const QString folder = dataPath("/Cache/device/mouse/7.M7");
    const QByteArray zip = makeZip({ZipMember::file("device.png", "picture")});
    QVERIFY(!zip.isEmpty());
    m_server.enqueue("/images/pkg.zip", FakeHttpReply::text(zip.left(zip.size() / 2)));
    m_server.enqueue("/images/pkg.zip", FakeHttpReply::text(zip));
    m_server.setDefaultReply(
        projectSettingPath,
        FakeHttpReply::json(
            projectSetting("new", {{"device", "M7"}, {"deviceImages", m_server.url("/images/pkg.zip")}})));
    TestDevice device(QStringLiteral("old"));
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::requestDeviceJson(1, 2, 7, QString(), recorder(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QCOMPARE(outcome->code, 1);
    QVERIFY(settle());

    IDeviceFactory *mouse = loadedFactory(QStringLiteral("mouse"));
    QVERIFY(mouse);
    if (const ProductInfoPtr cached = productFrom(mouse, folder))
        device.context.setCatalogueMatch(cached, nullptr);
    CloudConfigHelper::requestDeviceJson(1, 2, 7, QString(), recorder(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 2, 20000);
    QCOMPARE(outcome->code, 0);
    QCOMPARE(outcome->message, QString("更新完成"));
    QVERIFY(settle());
    int packageRequests = 0;
    for (const FakeHttpRequest &request : m_server.requests())
        packageRequests += request.path == "/images/pkg.zip" ? 1 : 0;
    QCOMPARE(packageRequests, 2);
    QCOMPARE(readBytes(folder + "/device.png"), QByteArray("picture"));
    QCOMPARE(readObject(folder + "/device.json").value("md5").toString(), QString("new"));
    mouse->clearProducts();
}

void TestCloudConfigHelper::unwritableCatalogue()
{
    // device.json cannot be written: code 1 with the reason, and no package is fetched.
    const QString folder = dataPath("/Cache/device/mouse/7.M7");
    QVERIFY(QDir().mkpath(folder + "/device.json"));
    TestDevice device(QStringLiteral("old"));
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::respondDeviceJsonSuccess(
        projectSetting("new", {{"device", "M7"}, {"deviceImages", m_server.url("/images/pkg.zip")}}),
        QJsonObject{{"name", "7"}}, false, recorder(outcome));
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(outcome->code, 1);
    QCOMPARE(outcome->message, QString("[云端配置] save device.json fail."));
    QVERIFY(settle());
    QCOMPARE(m_server.requestCount(), 0);
}

void TestCloudConfigHelper::tenantProducts()
{
    const QString mouseRoot = dataPath("/config/device/cloud/mouse");
    QVERIFY(writeBytes(mouseRoot + "/Old.x/device.json", "old"));
    QVERIFY(writeBytes(dataPath("/config/device/cloud/keyboard/K.k/device.json"), "keyboard"));

    const QJsonArray products{QJsonObject{{"id", "p1"}, {"model", "A1"}},
                              QJsonObject{{"id", 42}, {"model", "Skipped"}},
                              QJsonObject{{"id", "p2"}, {"name", "B"}, {"code", "2"}}};
    m_server.setHandler([products](const FakeHttpRequest &request) {
        if (request.path == tenantPath)
            return FakeHttpReply::json(envelope(products));
        const QString id = request.queryItems().queryItemValue("productId");
        return FakeHttpReply::json(projectSetting("md5-" + id, {{"device", "dev"}}));
    });
    CloudConfigHelper::requestCloudConfig(QStringLiteral("tenant one"));
    QVERIFY(m_server.waitForRequests(3));
    QVERIFY(settle());
    QCOMPARE(m_server.requests().at(0).path, tenantPath);
    QCOMPARE(m_server.requests().at(0).queryItems().queryItemValue("tenantName"), QString("tenant one"));
    QStringList ids;
    for (int i = 1; i < m_server.requestCount(); ++i) {
        QCOMPARE(m_server.requests().at(i).path, productIdPath);
        ids << m_server.requests().at(i).queryItems().queryItemValue("productId");
    }
    ids.sort();
    QCOMPARE(ids, (QStringList{"p1", "p2"}));
    QCOMPARE(QDir(mouseRoot).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"A1.dev", "B2.dev"}));
    QCOMPARE(readObject(mouseRoot + "/A1.dev/device.json").value("md5").toString(), QString("md5-p1"));
    QCOMPARE(readBytes(dataPath("/config/device/cloud/keyboard/K.k/device.json")), QByteArray("keyboard"));
    QCOMPARE(
        QDir(dataPath("/config/device/cloud")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{"keyboard", "mouse"}));
}

void TestCloudConfigHelper::tenantProductsKeepOldSetOnFailure_data()
{
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<FakeHttpReply>("reply");

    FakeHttpReply dropped;
    dropped.drop = true;
    QTest::newRow("empty tenant") << QString() << FakeHttpReply();
    QTest::newRow("offline") << "t" << dropped;
    QTest::newRow("empty reply") << "t" << FakeHttpReply::json("{}");
    QTest::newRow("resp_code not 0") << "t" << FakeHttpReply::json(envelope(QJsonArray{}, "5", "no tenant"));
    QTest::newRow("no datas") << "t" << FakeHttpReply::json("{\"resp_code\":\"0\",\"resp_msg\":\"\"}");
    QTest::newRow("empty product list") << "t" << FakeHttpReply::json(envelope(QJsonArray{}));
}

void TestCloudConfigHelper::tenantProductsKeepOldSetOnFailure()
{
    QFETCH(QString, tenant);
    QFETCH(FakeHttpReply, reply);

    const QString mouseRoot = dataPath("/config/device/cloud/mouse");
    QVERIFY(writeBytes(mouseRoot + "/Old.x/device.json", "old"));
    // Qt sends a request again once when its connection is dropped.
    m_server.setDefaultReply(tenantPath, reply);
    CloudConfigHelper::requestCloudConfig(tenant);
    if (!tenant.isEmpty())
        QVERIFY(m_server.waitForRequests(1));
    QVERIFY(settle());
    QCOMPARE(m_server.requestCount() > 0, !tenant.isEmpty());
    QCOMPARE(tree(mouseRoot), (QStringList{"Old.x/", "Old.x/device.json=old"}));
}

void TestCloudConfigHelper::singleFileDownload()
{
    const QString target = dataPath("/Cache/single/image.png");
    QVERIFY(writeBytes(target, "old"));
    m_server.enqueue("/files/missing.png", FakeHttpReply::text("gone", 404));
    CloudConfigHelper::downloadImage(m_server.url("/files/missing.png"), target);
    QVERIFY(m_server.waitForRequests(1));
    QVERIFY(settle());
    QCOMPARE(tree(dataPath("/Cache/single")), QStringList{"image.png=old"});

    m_server.enqueue("/files/image.png", FakeHttpReply::text("new image"));
    CloudConfigHelper::downloadImage(m_server.url("/files/image.png"), target);
    QVERIFY(m_server.waitForRequests(2));
    QVERIFY(settle());
    QCOMPARE(tree(dataPath("/Cache/single")), QStringList{"image.png=new image"});
}

// Signed download addresses reach the log with their signature masked, at every level.
void TestCloudConfigHelper::signedDownloadsAreLoggedMasked_data()
{
    QTest::addColumn<bool>("package");
    QTest::newRow("images package") << true;
    QTest::newRow("single file") << false;
}

void TestCloudConfigHelper::signedDownloadsAreLoggedMasked()
{
    QFETCH(bool, package);
    const QString signedQuery =
        QStringLiteral("?OSSAccessKeyId=k1&Expires=1&Signature=") + LogMarkers::token();
    LogCapture log;
    if (package) {
        m_server.enqueue("/images/pkg.zip", FakeHttpReply::text(makeZip({ZipMember::file("b.png", "b")})));
        m_server.enqueue(projectSettingPath,
                         FakeHttpReply::json(projectSetting(
                             "signed", {{"device", "M7"},
                                        {"deviceImages", m_server.url("/images/pkg.zip" + signedQuery)}})));
        TestDevice device(QStringLiteral("old"));
        auto outcome = std::make_shared<Outcome>();
        CloudConfigHelper::requestDeviceJson(1, 2, 7, QString(), recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
        QCOMPARE(outcome->code, 0);
    } else {
        const QString target = dataPath("/Cache/single/image.png");
        QVERIFY(writeBytes(target, "old"));
        m_server.enqueue("/files/image.png", FakeHttpReply::text("new image"));
        CloudConfigHelper::downloadImage(m_server.url("/files/image.png" + signedQuery), target);
        QVERIFY(m_server.waitForRequests(1));
        QVERIFY(settle());
    }
    QCOMPARE(m_server.lastRequest().queryItems().queryItemValue("Signature"), LogMarkers::token());
    if (!package)
        QCOMPARE(tree(dataPath("/Cache/single")), QStringList{"image.png=new image"});
    QVERIFY(!log.linesWith(package ? QStringLiteral("zipUrl:") : QStringLiteral("downloadImage. url:"))
                 .isEmpty());
    QVERIFY2(LogMarkers::leaks(log).isEmpty(), qPrintable(LogMarkers::leaks(log).join('\n')));
}

void TestCloudConfigHelper::imagesPackageThatCannotStartIsAnswered()
{
    // The package's folder cannot hold the download: the failure is answered, once.
    QVERIFY(writeBytes(dataPath("/Cache/device/mouse/blocker"), "a file"));
    const QString folder = dataPath("/Cache/device/mouse/blocker/7.M7");
    auto outcome = std::make_shared<Outcome>();
    CloudConfigHelper::downloadImagePackage(m_server.url("/images/pkg.zip"), folder, recorder(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QCOMPARE(outcome->code, 1);
    QVERIFY2(outcome->message.startsWith(QStringLiteral("下载失败")), qPrintable(outcome->message));
    QVERIFY(settle());
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestCloudConfigHelper::singleFileRefusals_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<FakeHttpReply>("reply");
    QTest::addColumn<int>("requests");
    QTest::newRow("not https") << false << FakeHttpReply::text("new image") << 0;
    QTest::newRow("larger than the cap, announced") << true << FakeHttpReply::generated(5000) << 1;
    QTest::newRow("larger than the cap, unannounced") << true << FakeHttpReply::generated(5000, false) << 1;
}

// An image is fetched over https only and within the images package's cap; the old one stays.
void TestCloudConfigHelper::singleFileRefusals()
{
    QFETCH(bool, https);
    QFETCH(FakeHttpReply, reply);
    QFETCH(int, requests);
    Configurations::get()->appConfig.imagePackageMaxBytes = 1000;
    const QString target = dataPath("/Cache/single/image.png");
    QVERIFY(writeBytes(target, "old"));
    FakeHttpServer plain;
    FakeHttpServer &server = https ? m_server : plain;
    server.enqueue("/files/image.png", reply);
    CloudConfigHelper::downloadImage(server.url("/files/image.png"), target);
    if (requests > 0)
        QVERIFY(server.waitForRequests(requests));
    QVERIFY(settle());
    QCOMPARE(server.requestCount(), requests);
    QCOMPARE(tree(dataPath("/Cache/single")), QStringList{"image.png=old"});
}

void TestCloudConfigHelper::renameFileReplaces()
{
    const QString from = dataPath("/Cache/rename/new.tmp");
    const QString to = dataPath("/Cache/rename/file.txt");
    QVERIFY(writeBytes(from, "new"));
    QVERIFY(writeBytes(to, "old"));
    QVERIFY(CloudConfigHelper::renameFile(from, to));
    QCOMPARE(tree(dataPath("/Cache/rename")), QStringList{"file.txt=new"});
    // A missing source leaves the target alone.
    QVERIFY(!CloudConfigHelper::renameFile(from, to));
    QCOMPARE(readBytes(to), QByteArray("new"));
}

// The skipped suffixes are matched whole: ".json" does not pass over "js", "so", "on" or a name
// without a suffix.
void TestCloudConfigHelper::extractSkipsExactSuffixes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kept");
    QTest::newRow("json") << "device.json" << false;
    QTest::newRow("json upper case") << "DEVICE.JSON" << false;
    QTest::newRow("js") << "app.js" << true;
    QTest::newRow("so") << "lib.so" << true;
    QTest::newRow("on") << "icon.on" << true;
    QTest::newRow("no suffix") << "README" << true;
    QTest::newRow("json inside a name") << "json.png" << true;
    QTest::newRow("longer suffix") << "a.jsonl" << true;
    QTest::newRow("trailing dot") << "a." << true;
    QTest::newRow("png") << "a.png" << true;
}

void TestCloudConfigHelper::extractSkipsExactSuffixes()
{
    QFETCH(QString, name);
    QFETCH(bool, kept);
    const QString zip = dataPath("/Cache/suffix/p.zip");
    const QString folder = dataPath("/Cache/suffix/out");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeZip(zip, {ZipMember::file(name, "x"), ZipMember::file(QStringLiteral("k.png"), "k")}));
    QVERIFY(CloudConfigHelper::extractZip(zip, folder, QStringLiteral(".json")));
    QCOMPARE(QFileInfo::exists(folder + QLatin1Char('/') + name), kept);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/k.png")));
    QVERIFY(QDir(dataPath("/Cache/suffix")).removeRecursively());
}

void TestCloudConfigHelper::readJsonFile()
{
    LogCapture log;
    const QString path = dataPath("/Cache/read/file.json");
    QCOMPARE(CloudConfigHelper::readJsonFile(path, false), QString());
    QVERIFY(log.lines().filter("file.json").isEmpty());

    QVERIFY(writeBytes(path, "{not json"));
    QCOMPARE(CloudConfigHelper::readJsonFile(path, false), QString());
    QCOMPARE(log.linesWith("Failed to parse JSON document:").size(), 1);

    QVERIFY(writeBytes(path, "{\"a\":[1,2]}"));
    const QString indented = CloudConfigHelper::readJsonFile(path, false);
    QCOMPARE(indented, QString::fromUtf8(QJsonDocument(QJsonObject{{"a", QJsonArray{1, 2}}}).toJson()));

    QVERIFY(writeBytes(path, AppHelper::encryptText("{\"md5\":\"m\"}").toUtf8()));
    QCOMPARE(
        QJsonDocument::fromJson(CloudConfigHelper::readJsonFile(path, true).toUtf8()).object().value("md5"),
        QJsonValue("m"));
    QCOMPARE(CloudConfigHelper::readJsonFile(path, false), QString());
}

// ---- Proxy list ----

void TestCloudConfigHelper::proxyList_data()
{
    QTest::addColumn<int>("device"); // -1 none, 0 without useProxy, 1 with it
    QTest::addColumn<FakeHttpReply>("reply");
    QTest::addColumn<QString>("storedList");
    QTest::addColumn<QString>("storedServer");
    QTest::addColumn<int>("callbackCode"); // -1: no call back
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("iniWritten");
    QTest::addColumn<bool>("speedTest");

    const QString def = CloudConfigHelper::defaultProxyAddress();
    const QByteArray two = envelope(QJsonArray{QJsonObject{{"ip", "10.0.0.1:80"}, {"address", "East"}},
                                               QJsonObject{{"ip", "10.0.0.2:80"}}});
    FakeHttpReply dropped;
    dropped.drop = true;

    QTest::newRow("no device") << -1 << FakeHttpReply::json(two) << "a"
                               << "" << -1 << "a"
                               << ""
                               << "" << false << false;
    QTest::newRow("no useProxy") << 0 << FakeHttpReply::json(two) << "a"
                                 << "" << -1 << "a"
                                 << ""
                                 << "" << false << false;
    QTest::newRow("resp_code not 0") << 1 << FakeHttpReply::json(envelope(QJsonArray{}, "9")) << "a"
                                     << "" << -1 << "a"
                                     << ""
                                     << "" << false << false;
    QTest::newRow("empty datas") << 1 << FakeHttpReply::json(envelope(QJsonArray{})) << "a"
                                 << "" << -1 << "a"
                                 << ""
                                 << "" << false << false;
    QTest::newRow("new list") << 1 << FakeHttpReply::json(two) << "a"
                              << "" << 1 << "10.0.0.1:80;10.0.0.2:80"
                              << "East;"
                              << "10.0.0.1:80" << true << true;
    QTest::newRow("equal list is not rewritten") << 1 << FakeHttpReply::json(two) << "10.0.0.1:80;10.0.0.2:80"
                                                 << "set:1" << 1 << "10.0.0.1:80;10.0.0.2:80"
                                                 << ""
                                                 << "set:1" << false << true;
    QTest::newRow("unreachable") << 1 << dropped << "a"
                                 << "" << 0 << def << "default" << def << true << false;
    QTest::newRow("unreachable, default stored") << 1 << dropped << def << "set:2" << 0 << def << ""
                                                 << "set:2" << false << false;
}

void TestCloudConfigHelper::proxyList()
{
    QFETCH(int, device);
    QFETCH(FakeHttpReply, reply);
    QFETCH(QString, storedList);
    QFETCH(QString, storedServer);
    QFETCH(int, callbackCode);
    QFETCH(QString, list);
    QFETCH(QString, names);
    QFETCH(QString, server);
    QFETCH(bool, iniWritten);
    QFETCH(bool, speedTest);

    Configurations *config = Configurations::get();
    config->setProxyList(storedList);
    config->setProxyNameList(QString());
    config->setProxyServer(storedServer);
    {
        // A marker only a rewrite of the list replaces.
        QSettings ini(Configurations::filePath(), QSettings::IniFormat);
        ini.setValue("/Setting/ProxyNameList", "marker");
    }
    std::unique_ptr<TestDevice> current;
    if (device >= 0)
        current = std::make_unique<TestDevice>(QString(), 1, device == 1);
    m_server.setDefaultReply(serverListPath, reply);

    LogCapture log;
    auto calls = std::make_shared<QList<QPair<int, QString>>>();
    CloudConfigHelper::requestProxyList(
        [calls](int code, const QString &message) { calls->append(qMakePair(code, message)); });
    if (device == 1)
        QVERIFY(m_server.waitForRequests(1));
    QVERIFY(settle());
    QCOMPARE(m_server.requestCount() > 0, device == 1);
    if (callbackCode < 0) {
        QVERIFY(calls->isEmpty());
    } else {
        QCOMPARE(calls->size(), 1);
        QCOMPARE(calls->first().first, callbackCode);
        QCOMPARE(calls->first().second,
                 callbackCode == 1 ? QString("获取代理列表成功") : QString("获取代理列表失败, 使用默认列表"));
    }
    const AppConfig now = config->snapshot();
    QCOMPARE(now.proxyList, list);
    QCOMPARE(now.proxyServer, server);
    QSettings ini(Configurations::filePath(), QSettings::IniFormat);
    QCOMPARE(ini.value("/Setting/ProxyNameList").toString(), iniWritten ? names : QString("marker"));
    QCOMPARE(ini.value("/Setting/ProxyServer").toString(), storedServer);
    QCOMPARE(log.linesWith("start proxy server speed test").size(), speedTest ? 1 : 0);
}

// ---- Recommended tabs ----

void TestCloudConfigHelper::tabNameKey_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::newRow("word and suffix") << "search_H5"
                                     << "search";
    QTest::newRow("suffix alone") << "_H5"
                                  << "_H5";
    QTest::newRow("lower-case suffix") << "search_h5"
                                       << "search_h5";
    QTest::newRow("suffix inside") << "a_H5b"
                                   << "a_H5b";
    QTest::newRow("one character and suffix") << "a_H5"
                                              << "a";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCloudConfigHelper::tabNameKey()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    QCOMPARE(CloudConfigHelper::tabNameKey(code), key);
}

void TestCloudConfigHelper::recommendations_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<FakeHttpReply>("reply");
    QTest::addColumn<bool>("calledBack");
    QTest::addColumn<QStringList>("kept");

    const QJsonArray tabs{QJsonObject{{"tabCode", "search_H5"}, {"tabName", "S"}},
                          QJsonObject{{"tabCode", "chat_H5"}}, QJsonObject{{"tabCode", "search"}},
                          QJsonObject{{"tabCode", "_H5"}}, QJsonObject{{"tabCode", "search_h5"}}};
    FakeHttpReply dropped;
    dropped.drop = true;
    QTest::newRow("zh keeps every tab") << "zh" << FakeHttpReply::json(envelope(tabs)) << true
                                        << QStringList{"search_H5", "chat_H5", "search", "_H5", "search_h5"};
    QTest::newRow("en keeps known names")
        << "en" << FakeHttpReply::json(envelope(tabs)) << true << QStringList{"search_H5", "search", "_H5"};
    QTest::newRow("failed reply keeps the cache")
        << "zh" << FakeHttpReply::json(envelope(QJsonValue(), "1")) << false << QStringList();
    QTest::newRow("unparsable reply keeps the cache")
        << "zh" << FakeHttpReply::text("oops") << false << QStringList();
    QTest::newRow("transfer failure keeps the cache") << "zh" << dropped << false << QStringList();
}

void TestCloudConfigHelper::recommendations()
{
    QFETCH(QString, language);
    QFETCH(FakeHttpReply, reply);
    QFETCH(bool, calledBack);
    QFETCH(QStringList, kept);

    QTemporaryDir langDir;
    QVERIFY(writeBytes(langDir.filePath("en.json"), R"({"search":"Search","_H5":"H5"})"));
    LangHelper::loadLangJson(langDir.path() + "/", QStringLiteral("en"));
    Configurations::get()->appConfig.language = language;
    const QString cache = dataPath("/config/recommendations.json");
    QVERIFY(writeBytes(cache, "{\"datas\":[{\"tabCode\":\"cached\"}]}"));
    TestDevice device{QString()};

    m_server.enqueue(tabListPath, reply);
    auto results = std::make_shared<QList<QJsonObject>>();
    CloudConfigHelper::requestRecommandations(QString(),
                                              [results](QJsonObject tabs) { results->append(tabs); });
    QVERIFY(m_server.waitForRequests(1));
    QVERIFY(settle());
    const QUrlQuery query = m_server.lastRequest().queryItems();
    QCOMPARE(query.queryItemValue("deviceToken"), QString("device-token-1"));
    QCOMPARE(query.queryItemValue("type"), QString("tab"));
    QCOMPARE(query.queryItemValue("onlyMd5"), QString("false"));
    if (!calledBack) {
        QVERIFY(results->isEmpty());
        QCOMPARE(readBytes(cache), QByteArray("{\"datas\":[{\"tabCode\":\"cached\"}]}"));
        return;
    }
    QCOMPARE(results->size(), 1);
    QStringList codes;
    for (const QJsonValue &tab : results->first().value("datas").toArray())
        codes << tab.toObject().value("tabCode").toString();
    QCOMPARE(codes, kept);
    QCOMPARE(readObject(cache), results->first());
    QCOMPARE(QJsonDocument::fromJson(CloudConfigHelper::readJsonFile(cache, false).toUtf8()).object(),
             results->first());
}

// ---- Engine list, language settings, engine languages ----

void TestCloudConfigHelper::engineList()
{
    // A reply through requestEngineList, read back through the engine catalogue.
    const QJsonArray engines{QJsonObject{{"name", "Dictation"},
                                         {"appId", "app1"},
                                         {"hostUrl", "https://a.example/x,https://b.example/y"},
                                         {"wssUrl", ""},
                                         {"appKey", "key-1"},
                                         {"apiSecret", "secret-1"},
                                         {"engines", "XF_ASR"},
                                         {"category", "ASR"}}};
    const QByteArray body = envelope(engines);
    m_server.setDefaultReply(enginesPath, FakeHttpReply::json(body));
    // Written for the user alone, whatever the umask.
    const mode_t umaskBefore = ::umask(022);
    CloudConfigHelper::requestEngineList(0x1234, 0x10, 7, QString());
    QVERIFY(m_server.waitForRequests(1));
    const bool settled = settle();
    ::umask(umaskBefore);
    QVERIFY(settled);
    QCOMPARE(m_server.lastRequest().query, QByteArray("vid=0x1234&pid=0x0010&uuid=&type=0&model=7"));
    struct stat written = {};
    QCOMPARE(::stat(QFile::encodeName(dataPath("/config/engines.json")).constData(), &written), 0);
    QCOMPARE(written.st_mode & 07777, mode_t(0600));

    const QByteArray stored = readBytes(dataPath("/config/engines.json"));
    QVERIFY(!stored.contains("secret-1") && !stored.contains("key-1") && !stored.contains("Dictation"));
    const QJsonObject document = QJsonDocument::fromJson(AppHelper::decryptText(stored).toUtf8()).object();
    QCOMPARE(document.value("md5").toString(), CloudConfigHelper::md5Text(body));
    QVERIFY(document.value("datas").toArray().at(0).toObject().value("appSecret").toString() != "secret-1");

    Engines catalogue;
    EngineConfig *engine = catalogue.getEngine(Engines::ASR, QStringLiteral("app1,XF_ASR"));
    QVERIFY(engine);
    QCOMPARE(engine->appKey, QString("key-1"));
    QCOMPARE(engine->appSecret, QString("secret-1"));
    QCOMPARE(engine->desc, QString("Dictation"));
    QCOMPARE(engine->url, (QVector<QString>{"https://a.example/x", "https://b.example/y", ""}));

    // The same reply again is not written.
    LogCapture log;
    debugMessages().clear();
    CloudConfigHelper::requestEngineList(0, 0, 7, QStringLiteral("uuid-1"));
    QVERIFY(m_server.waitForRequests(2));
    QVERIFY(settle());
    QCOMPARE(m_server.lastRequest().queryItems().queryItemValue("uuid"), QString("uuid-1"));
    QCOMPARE(log.linesWith("engine list need not update").size(), 1);
    QVERIFY(debugMessages().filter("saved to file").isEmpty());
    QCOMPARE(readBytes(dataPath("/config/engines.json")), stored);
}

void TestCloudConfigHelper::engineListCacheRules()
{
    const QString file = dataPath("/config/engines.json");
    const QByteArray list = envelope(QJsonArray{QJsonObject{{"appId", "z"}, {"engines", "AIUI"}}});
    const QByteArray empty = envelope(QJsonArray{});
    auto send = [this](const QByteArray &body) {
        const int before = m_server.requestCount();
        m_server.enqueue(enginesPath, FakeHttpReply::json(body));
        CloudConfigHelper::requestEngineList(1, 2, 3, QString());
        return m_server.waitForRequests(before + 1) && settle();
    };

    // An empty list never replaces the cache, nor makes one.
    QVERIFY(send(empty));
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(writeBytes(file, "cache that does not decrypt"));
    QVERIFY(send(empty));
    QCOMPARE(readBytes(file), QByteArray("cache that does not decrypt"));
    // An undecryptable cache counts as changed and is rewritten.
    QVERIFY(send(list));
    const QJsonObject document =
        QJsonDocument::fromJson(AppHelper::decryptText(readBytes(file)).toUtf8()).object();
    QCOMPARE(document.value("md5").toString(), CloudConfigHelper::md5Text(list));
    QVERIFY(send(envelope(QJsonValue(), "1", "denied")));
    QCOMPARE(QJsonDocument::fromJson(AppHelper::decryptText(readBytes(file)).toUtf8()).object(), document);
}

void TestCloudConfigHelper::languageSetting()
{
    QVERIFY(writeBytes(dataPath("/config/md5.json"), "{\"Other\":\"keep\"}"));
    const QJsonArray settings{QJsonObject{{"language", "zh"}, {"type", "ASR"}, {"area1", "cn"}, {"extra", 1}},
                              QJsonObject{{"language", "en"}}};
    const QByteArray body = envelope(settings);
    m_server.setDefaultReply(languageSettingPath, FakeHttpReply::json(body));

    {
        TestDevice device(QString(), 1, false, QStringLiteral("../../pro"));
        CloudConfigHelper::requestLanguageSetting(0, 0, 5, QStringLiteral("u-1"));
        QVERIFY(m_server.waitForRequests(1));
        QVERIFY(settle());
    }
    QCOMPARE(m_server.lastRequest().queryItems().queryItemValue("type"), QString("1"));
    QCOMPARE(QDir(dataPath("/config/language")).entryList(QDir::Files | QDir::Hidden),
             QStringList{".._.._pro.json"});
    const QJsonArray written =
        QJsonDocument::fromJson(readBytes(dataPath("/config/language/.._.._pro.json"))).array();
    QCOMPARE(written,
             (QJsonArray{QJsonObject{{"language", "zh"}, {"type", "ASR"}, {"area1", "cn"}, {"area2", ""}},
                         QJsonObject{{"language", "en"}, {"type", ""}, {"area1", ""}, {"area2", ""}}}));
    QCOMPARE(readObject(dataPath("/config/md5.json")),
             (QJsonObject{{"Other", "keep"}, {"LanguageSetting", CloudConfigHelper::md5Text(body)}}));

    // Unchanged: logged, nothing written (the configured edition's file is not made).
    LogCapture log;
    CloudConfigHelper::requestLanguageSetting(1, 2, 5, QString());
    QVERIFY(m_server.waitForRequests(2));
    QVERIFY(settle());
    QCOMPARE(log.linesWith("Language Setting need not update").size(), 1);
    QVERIFY(!QFileInfo::exists(dataPath("/config/language/main.json")));
}

void TestCloudConfigHelper::languageSettingUnwritable()
{
    // The MD5 is recorded only once the language file is written.
    QVERIFY(QDir().mkpath(dataPath("/config/language/main.json")));
    m_server.setDefaultReply(languageSettingPath,
                             FakeHttpReply::json(envelope(QJsonArray{QJsonObject{{"language", "x"}}})));
    CloudConfigHelper::requestLanguageSetting(1, 2, 5, QString());
    QVERIFY(m_server.waitForRequests(1));
    QVERIFY(settle());
    QVERIFY(!QFileInfo::exists(dataPath("/config/md5.json")));
    QVERIFY(!debugMessages().filter("requestLanguageSetting - Error opening file for writing.").isEmpty());

    QVERIFY(QDir(dataPath("/config/language/main.json")).removeRecursively());
    CloudConfigHelper::requestLanguageSetting(1, 2, 5, QString());
    QVERIFY(m_server.waitForRequests(2));
    QVERIFY(settle());
    QVERIFY(QFileInfo(dataPath("/config/language/main.json")).isFile());
    QVERIFY(!readObject(dataPath("/config/md5.json")).value("LanguageSetting").toString().isEmpty());
}

void TestCloudConfigHelper::languageSettingWithoutAList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("datas an object") << envelope(QJsonObject{{"language", "fr"}});
    QTest::newRow("datas null") << envelope(QJsonValue(QJsonValue::Null));
    QTest::newRow("datas absent")
        << QJsonDocument(QJsonObject{{"resp_code", "0"}, {"resp_msg", "ok"}}).toJson(QJsonDocument::Compact);
    QTest::newRow("datas empty") << envelope(QJsonArray());
}

void TestCloudConfigHelper::languageSettingWithoutAList()
{
    // A success without a list changes neither the language file nor its MD5.
    QFETCH(QByteArray, body);
    const QString file = dataPath("/config/language/main.json");
    const QByteArray languages = QJsonDocument(QJsonArray{QJsonObject{{"language", "zh"}, {"type", "ASR"}},
                                                          QJsonObject{{"language", "en"}, {"type", "ASR"}}})
                                     .toJson();
    QVERIFY(writeBytes(file, languages));
    const QByteArray md5Record("{\"LanguageSetting\":\"m0\"}");
    QVERIFY(writeBytes(dataPath("/config/md5.json"), md5Record));
    m_server.enqueue(languageSettingPath, FakeHttpReply::json(body));
    CloudConfigHelper::requestLanguageSetting(1, 2, 5, QString());
    QVERIFY(m_server.waitForRequests(1));
    QVERIFY(settle());
    QCOMPARE(readBytes(file), languages);
    QCOMPARE(readBytes(dataPath("/config/md5.json")), md5Record);

    // A list that follows is applied.
    const QByteArray list = envelope(QJsonArray{QJsonObject{{"language", "fr"}}});
    m_server.enqueue(languageSettingPath, FakeHttpReply::json(list));
    CloudConfigHelper::requestLanguageSetting(1, 2, 5, QString());
    QVERIFY(m_server.waitForRequests(2));
    QVERIFY(settle());
    QCOMPARE(QJsonDocument::fromJson(readBytes(file)).array(),
             (QJsonArray{QJsonObject{{"language", "fr"}, {"type", ""}, {"area1", ""}, {"area2", ""}}}));
    QCOMPARE(readObject(dataPath("/config/md5.json")).value("LanguageSetting").toString(),
             CloudConfigHelper::md5Text(list));
}

void TestCloudConfigHelper::engineLanguages_data()
{
    QTest::addColumn<QByteArray>("cache"); // empty: no cache file
    QTest::addColumn<QString>("serverMd5");
    QTest::addColumn<bool>("fullFetch");
    QTest::addColumn<bool>("emptyList"); // the full reply's datas is {}

    QTest::newRow("no cache") << QByteArray() << "m1" << true << false;
    QTest::newRow("no cache, no MD5 either") << QByteArray() << "" << true << false;
    QTest::newRow("equal MD5") << QByteArray("{\"md5\":\"m1\",\"list\":[]}") << "m1" << false << false;
    QTest::newRow("different MD5") << QByteArray("{\"md5\":\"m0\"}") << "m1" << true << false;
    QTest::newRow("empty list keeps the cache")
        << QByteArray("{\"md5\":\"m0\",\"languages\":[\"zh\"]}") << "m1" << true << true;
}

void TestCloudConfigHelper::engineLanguages()
{
    QFETCH(QByteArray, cache);
    QFETCH(QString, serverMd5);
    QFETCH(bool, fullFetch);
    QFETCH(bool, emptyList);

    const QString file = dataPath("/config/languages.json");
    if (!cache.isEmpty())
        QVERIFY(writeBytes(file, cache));
    const QJsonObject full{{"md5", serverMd5}, {"languages", QJsonArray{"zh", "en"}}};
    m_server.setHandler([full, emptyList](const FakeHttpRequest &request) {
        if (request.queryItems().queryItemValue("md5Only") == "true")
            return FakeHttpReply::json(envelope(QJsonObject{{"md5", full.value("md5")}}));
        return FakeHttpReply::json(envelope(emptyList ? QJsonObject() : full));
    });
    LogCapture log;
    CloudConfigHelper::requestEngineLanguages();
    QVERIFY(m_server.waitForRequests(1));
    if (fullFetch)
        QVERIFY(m_server.waitForRequests(2));
    QVERIFY(settle());
    QCOMPARE(m_server.requestCount(), fullFetch ? 2 : 1);
    QCOMPARE(m_server.requests().first().path, engineLanguagesPath);
    if (fullFetch) {
        QCOMPARE(m_server.lastRequest().queryItems().queryItemValue("md5Only"), QString("false"));
        if (emptyList)
            QCOMPARE(readBytes(file), cache);
        else
            QCOMPARE(readObject(file), full);
    } else {
        QCOMPARE(log.linesWith("engine language list need not update").size(), 1);
        QCOMPARE(readBytes(file), cache);
    }
}

// Each resource's reply, or its refusal's message, carries secrets: they reach neither the log
// (at TRACE) nor Qt's debug output.
void TestCloudConfigHelper::repliesStayOutOfTheLog_data()
{
    QTest::addColumn<QString>("resource");
    for (const char *resource :
         {"device json", "language setting", "engine languages", "recommendations", "proxy list",
          "device json refused", "recommendations refused", "proxy list refused", "engine languages refused"})
        QTest::newRow(resource) << QString::fromLatin1(resource);
}

void TestCloudConfigHelper::repliesStayOutOfTheLog()
{
    QFETCH(QString, resource);
    const QJsonObject secret{{"token", LogMarkers::token()}, {"note", LogMarkers::secretsText()}};
    // A refusal whose message carries the secrets.
    const QByteArray refusal = envelope(QJsonArray{}, QStringLiteral("9"), LogMarkers::secretsText());
    const bool refused = resource.endsWith(QLatin1String(" refused"));
    TestDevice device(QStringLiteral("loaded-md5"), 1, resource.startsWith(QLatin1String("proxy list")));
    LogCapture log(QsLogging::TraceLevel);
    if (resource.startsWith(QLatin1String("proxy list"))) {
        QJsonObject proxy = secret;
        proxy.insert("ip", "10.0.0.1:80");
        proxy.insert("password", LogMarkers::secret());
        m_server.setDefaultReply(serverListPath,
                                 FakeHttpReply::json(refused ? refusal : envelope(QJsonArray{proxy})));
        CloudConfigHelper::requestProxyList([](int, const QString &) {});
        QVERIFY(m_server.waitForRequests(1));
    } else if (resource == QLatin1String("device json refused")) {
        m_server.enqueue(projectSettingPath, FakeHttpReply::json(refusal));
        auto outcome = std::make_shared<Outcome>();
        CloudConfigHelper::requestDeviceJson(0x1234, 0x5678, 7, QString(), recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    } else if (resource == QLatin1String("recommendations refused")) {
        m_server.enqueue(tabListPath, FakeHttpReply::json(refusal));
        CloudConfigHelper::requestRecommandations(QString(), [](QJsonObject) {});
        QVERIFY(m_server.waitForRequests(1));
    } else if (resource == QLatin1String("engine languages refused")) {
        m_server.setDefaultReply(engineLanguagesPath, FakeHttpReply::json(refusal));
        CloudConfigHelper::requestEngineLanguages();
        QVERIFY(m_server.waitForRequests(1));
    } else if (resource == QLatin1String("device json")) {
        QJsonObject driver = secret;
        driver.insert("device", "M7");
        m_server.enqueue(projectSettingPath, FakeHttpReply::json(projectSetting("new", driver)));
        auto outcome = std::make_shared<Outcome>();
        CloudConfigHelper::requestDeviceJson(0x1234, 0x5678, 7, QString(), recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
        QCOMPARE(outcome->code, 0);
    } else if (resource == QLatin1String("language setting")) {
        QJsonObject setting = secret;
        setting.insert("language", "zh");
        m_server.setDefaultReply(languageSettingPath, FakeHttpReply::json(envelope(QJsonArray{setting})));
        CloudConfigHelper::requestLanguageSetting(0, 0, 5, QString());
        QVERIFY(m_server.waitForRequests(1));
    } else if (resource == QLatin1String("engine languages")) {
        QJsonObject full = secret;
        full.insert("md5", "m-1");
        full.insert("languages", QJsonArray{"zh"});
        m_server.setDefaultReply(engineLanguagesPath, FakeHttpReply::json(envelope(full)));
        CloudConfigHelper::requestEngineLanguages();
        QVERIFY(m_server.waitForRequests(2));
    } else {
        QJsonObject tab = secret;
        tab.insert("tabCode", "t1");
        m_server.enqueue(tabListPath, FakeHttpReply::json(envelope(QJsonArray{tab})));
        CloudConfigHelper::requestRecommandations(QString(), [](QJsonObject) {});
        QVERIFY(m_server.waitForRequests(1));
    }
    QVERIFY(settle());
    QVERIFY(!log.lines().isEmpty());
    if (refused)
        QVERIFY2(!log.linesAt(QsLogging::ErrorLevel, QStringLiteral("failed")).isEmpty(),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    const QStringList leaked = LogMarkers::leaks(log.lines() + debugMessages());
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
}

KELVARIN_TEST_MAIN(TestCloudConfigHelper)
#include "tst_app_cloudconfighelper.moc"
