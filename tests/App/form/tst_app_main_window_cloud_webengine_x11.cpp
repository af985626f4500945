#include "DeviceTestSupport.h"
#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "form/WebMainWindow.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/WebviewPool.h"
#include "logic/common/UsbOtaHelper.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "util/AppHelper.h"
#include "util/NetworkMonitor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QWebEngineView>

#include <memory>

using namespace KelvarinTest;

namespace {

const QByteArray PrivacyPath = "/api/api-product/generic/privacyStatus";
const QByteArray ReleasePath = "/api//api-product/customerProduct/productReleaseStatus";
const QByteArray ProjectSettingPath = "/api/api-product/projectSetting/jsonForDeskTop";
const QByteArray IpPath = "/api/api-product/ipBlack/getClientIpAddress";
constexpr int kWait = 15000;

// The window with its delayed steps run on demand; its quit sequence is only counted.
class TestWindow : public WebMainWindow
{
    Q_OBJECT
public:
    using IMainWindow::privacyWindow;

    TestWindow()
    {
        setTabScheduler([](int, std::function<void()> step) { step(); });
        setDelayedStepScheduler([this](const QString &name, int, std::function<void()> step) {
            delayed << qMakePair(name, std::move(step));
        });
    }
    bool runDelayed(const QString &name)
    {
        bool found = false;
        for (int i = delayed.size() - 1; i >= 0; --i) {
            if (delayed.at(i).first == name) {
                found = true;
                delayed.takeAt(i).second();
            }
        }
        return found;
    }
    QVector<QuitStep> quitSteps() override { return {}; }

    QList<QPair<QString, std::function<void()>>> delayed;
};

// A registered device of a catalogue product with one local tab.
DeviceContext *registeredDevice(const QString &key, int model, bool enablePrivate)
{
    auto product = std::make_shared<ProductInfo>();
    product->name = QStringLiteral("Pen ") + key;
    product->enablePrivate = enablePrivate;
    DeviceTab tab;
    tab.tabCode = tab.tabName = QStringLiteral("device");
    tab.tabId = QStringLiteral("device");
    tab.url = QStringLiteral("./a.html");
    product->tabs = {tab};
    auto ident = std::make_shared<DeviceIdentifier>();
    ident->vid = 0x46D;
    ident->pid = 0xC52B;
    ident->model = model;
    auto *context = new DeviceContext;
    context->setCatalogueMatch(product, ident);
    context->device = new DeviceHardwareInfo;
    context->device->key = key;
    context->device->model = model;
    context->device->serialNumber = QStringLiteral("SN-") + key;
    QMutexLocker lock(&RunEnv::registryMutex);
    RunEnv::devices.insert(key, context);
    return context;
}

// A device the mouse factory matches only by its generic product (model -1).
DeviceContext *genericDevice(const QString &key, const QString &uuid = QString())
{
    auto *context = new DeviceContext;
    context->device = new DeviceHardwareInfo;
    context->device->key = key;
    context->device->vendorId = uuid.isEmpty() ? 0x1234 : 0;
    context->device->productId = uuid.isEmpty() ? 0x5678 : 0;
    context->device->uuid = uuid;
    context->device->model = 67;
    context->device->serialNumber = QStringLiteral("SN-") + key;
    context->factory = mouseFactory();
    if (!context->factory->match(context))
        qFatal("the generic product does not match");
    QMutexLocker lock(&RunEnv::registryMutex);
    RunEnv::devices.insert(key, context);
    return context;
}

// The value of a script in the view's page, or an invalid variant after the time-out.
QVariant pageValue(QWebEngineView *view, const QString &script)
{
    auto value = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    view->page()->runJavaScript(script, [value, done](const QVariant &result) {
        *value = result;
        *done = true;
    });
    QTest::qWaitFor([&] { return *done; }, kWait);
    return *value;
}

int storedConsent(int model)
{
    return Configurations::get()->isConsentPrivate(model);
}

void forgetConsent(int model)
{
    QSettings settings(Configurations::filePath(), QSettings::IniFormat);
    settings.remove(QStringLiteral("/UserSetting/model-%1-isConsentPrivate").arg(model));
}

QString tabAddress(WebMainWindow &window, int index)
{
    return window.webTabWidget()->zTabBar()->tabData(index).toString();
}

int requestsTo(const FakeHttpServer &server, const QByteArray &path)
{
    int count = 0;
    for (const FakeHttpRequest &request : server.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

FakeHttpRequest lastRequestTo(const FakeHttpServer &server, const QByteArray &path)
{
    FakeHttpRequest found;
    for (const FakeHttpRequest &request : server.requests()) {
        if (request.path == path)
            found = request;
    }
    return found;
}

QByteArray releaseReply(const QByteArray &data)
{
    return R"({"rc":"0","msg":"ok","data":")" + data + R"("})";
}

// The cloud's product record for the generic device's model.
QByteArray projectSetting(const QString &md5, const QString &vid = QStringLiteral("1234"))
{
    const QJsonObject data{
        {"driverSetting", QJsonObject{{"device", "Cloud Mouse"}, {"displayName", "Cloud Mouse"}}},
        {"deviceTabs", QJsonArray{QJsonObject{{"tabCode", "device"}, {"url", "./a.html"}}}},
        {"identification",
         QJsonArray{QJsonObject{{"vid", vid}, {"pid", "5678"}, {"usagePage", "-1"}, {"model", 67}},
                    QJsonObject{{"uuid", "feed"}, {"model", 67}}}}};
    return QJsonDocument(QJsonObject{{"resp_code", "0"},
                                     {"resp_msg", "ok"},
                                     {"datas", QJsonObject{{"md5", md5}, {"data", data}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Privacy consent, the product cloud configuration of a generic device, the area timer and the
// network notice of the real main window, against a local server.
class TestMainWindowCloud : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserContext> m_browser;
    FakeHttpServer m_server;

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        const QString data = AppHelper::GetAppDataPath();
        const QString pages = data + QStringLiteral("/assets/html");
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/common")));
        for (const QString &name : {QStringLiteral("common/index.html"), QStringLiteral("a.html")}) {
            QFile page(pages + QLatin1Char('/') + name);
            QVERIFY(page.open(QIODevice::WriteOnly));
            // The page notes the firmware notice calls it receives.
            page.write(
                "<html><body><script>window.calls = [];"
                "function showFirmwareUpgrade(v) { window.calls.push(v); }</script>page</body></html>");
        }
        BrowserSettings settings;
        settings.dataFolder = data;
        BrowserConfig config = BrowserConfig::build(settings);
        m_browser = std::make_unique<BrowserContext>(config);
        m_browser->addLocalFolderResource(pages, localPagesUrl());
        // The cloud configuration is fetched over https only.
        QVERIFY(m_server.listenTls());
        m_server.trustCertificate();
        QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("https")));
        Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
        installRecordingLogic();
    }

    void init() { m_server.reset(); }

    void cleanup()
    {
        m_server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, kWait);
        RunEnv::currentDevice = nullptr;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            qDeleteAll(RunEnv::devices);
            RunEnv::devices.clear();
            RunEnv::deviceTags.clear();
            RunEnv::listeners.clear();
        }
        WebMainWindow::releaseWebViews();
        Configurations::get()->appConfig.enableDebugUI.clear();
    }

    void cleanupTestCase()
    {
        WebMainWindow::releaseWebViews();
        m_browser.reset();
    }

    // ---- Consent ----

    void consent_data()
    {
        QTest::addColumn<bool>("enablePrivate");
        QTest::addColumn<int>("stored");       // -1: none
        QTest::addColumn<QByteArray>("reply"); // empty: not asked; "drop": unreachable
        QTest::addColumn<int>("expectedStore");
        QTest::addColumn<QString>("shown"); // "ui", "privacy" or "none"

        QTest::newRow("needs none") << false << -1 << QByteArray() << -1 << "ui";
        QTest::newRow("stored 1") << true << 1 << QByteArray() << 1 << "ui";
        QTest::newRow("stored 0") << true << 0 << QByteArray() << 0 << "privacy";
        QTest::newRow("stored 2 asks again")
            << true << 2 << QByteArray(R"({"resp_code":"0","datas":"1"})") << 1 << "ui";
        QTest::newRow("text 1") << true << -1 << QByteArray(R"({"resp_code":"0","datas":"1"})") << 1 << "ui";
        QTest::newRow("text 0") << true << -1 << QByteArray(R"({"resp_code":"0","datas":"0"})") << 0
                                << "privacy";
        QTest::newRow("number 1") << true << -1 << QByteArray(R"({"resp_code":0,"datas":1})") << 1 << "ui";
        QTest::newRow("number 0") << true << -1 << QByteArray(R"({"resp_code":0,"datas":0})") << 0
                                  << "privacy";
        QTest::newRow("text 2") << true << -1 << QByteArray(R"({"resp_code":"0","datas":"2"})") << -1
                                << "privacy";
        QTest::newRow("datas missing") << true << -1 << QByteArray(R"({"resp_code":"0"})") << -1 << "none";
        QTest::newRow("error code") << true << -1 << QByteArray(R"({"resp_code":"1","datas":"1"})") << -1
                                    << "none";
        QTest::newRow("not JSON") << true << -1 << QByteArray("<html/>") << -1 << "none";
        QTest::newRow("unreachable") << true << -1 << QByteArray("drop") << -1 << "none";
    }
    void consent()
    {
        QFETCH(bool, enablePrivate);
        QFETCH(int, stored);
        QFETCH(QByteArray, reply);
        QFETCH(int, expectedStore);
        QFETCH(QString, shown);
        static int nextModel = 300;
        const int row = nextModel++; // one model per row
        forgetConsent(row);
        if (stored >= 0)
            Configurations::get()->setConsentPrivate(stored, row);
        const QString server = Configurations::get()->appConfig.appServer;
        if (reply == "drop") {
            // A port nothing listens on.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(closed.serverPort()));
        } else if (!reply.isEmpty()) {
            m_server.enqueue(PrivacyPath, FakeHttpReply::json(reply));
        }

        TestWindow window;
        LogCapture log;
        DeviceContext *device = registeredDevice(QStringLiteral("A"), row, enablePrivate);
        window.addDevice(device);
        if (!reply.isEmpty() && reply != "drop") {
            QTRY_COMPARE_WITH_TIMEOUT(requestsTo(m_server, PrivacyPath), 1, kWait);
            QCOMPARE(lastRequestTo(m_server, PrivacyPath).queryItems().queryItemValue(QStringLiteral("sn")),
                     QStringLiteral("SN-A"));
        }
        if (!reply.isEmpty()) {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return !log.linesWith(QStringLiteral("获取后台用户隐私协议状态返回内容:")).isEmpty() ||
                           !log.linesWith(QStringLiteral("获取后台用户隐私协议状态 - fail :")).isEmpty();
                },
                kWait));
        }
        Configurations::get()->setAppServer(server);
        QCOMPARE(requestsTo(m_server, PrivacyPath), reply.isEmpty() || reply == "drop" ? 0 : 1);
        QCOMPARE(storedConsent(row), expectedStore);
        QCOMPARE(RunEnv::currentDevice == device && device->functionImpl, shown == QLatin1String("ui"));
        QCOMPARE(!window.privacyWindow.isNull(), shown == QLatin1String("privacy"));
        forgetConsent(row);
    }

    void twoDevicesStoreTheirOwnModels()
    {
        forgetConsent(201);
        forgetConsent(202);
        m_server.setHandler([](const FakeHttpRequest &request) {
            if (request.path != PrivacyPath)
                return FakeHttpReply::text("missing", 404);
            FakeHttpReply reply = FakeHttpReply::json(
                request.queryItems().queryItemValue(QStringLiteral("sn")) == QLatin1String("SN-A")
                    ? R"({"resp_code":"0","datas":"1"})"
                    : R"({"resp_code":"0","datas":"0"})");
            reply.hold = true;
            return reply;
        });
        TestWindow window;
        window.addDevice(registeredDevice(QStringLiteral("A"), 201, true));
        window.addDevice(registeredDevice(QStringLiteral("B"), 202, true));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 2, kWait);
        // The second answer comes first.
        QVERIFY(m_server.releaseHeldAt(1));
        QTRY_COMPARE_WITH_TIMEOUT(storedConsent(202), 0, kWait);
        m_server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(storedConsent(201), 1, kWait);
        QCOMPARE(storedConsent(202), 0);
        QCOMPARE(Configurations::get()->appConfig.isConsentPrivate, 1);
        forgetConsent(201);
        forgetConsent(202);
    }

    void answerForARemovedDeviceIsDropped()
    {
        forgetConsent(203);
        FakeHttpReply held = FakeHttpReply::json(R"({"resp_code":"0","datas":"1"})");
        held.hold = true;
        m_server.enqueue(PrivacyPath, held);
        TestWindow window;
        DeviceContext *device = registeredDevice(QStringLiteral("A"), 203, true);
        window.addDevice(device);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 1, kWait);
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.remove(QStringLiteral("A"));
        }
        delete device;
        LogCapture log;
        m_server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("the answer is dropped")).isEmpty(), kWait);
        QCOMPARE(storedConsent(203), -1);
        QVERIFY(!RunEnv::currentDevice);
    }

    // ---- Generic device ----

    void genericDeviceTakesItsReleasedProduct()
    {
        loadMouseProduct("\"device\":\"Generic\",\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\","
                         "\"usagePage\":\"-1\",\"model\":-1},{\"uuid\":\"feed\",\"model\":-1}],"
                         "\"devTab\":[{\"tabName\":\"g\",\"tabId\":\"device\",\"url\":\"./a.html\"}]");
        const int genericCount = mouseFactory()->products().size();
        m_server.setDefaultReply(ReleasePath, FakeHttpReply::json(releaseReply("1")));

        // The first two records name other ids: the device stays generic and connects again.
        // The third names it.
        const QStringList vids{QStringLiteral("9999"), QStringLiteral("9999"), QStringLiteral("1234")};
        QString cloudFolder;
        for (int round = 0; round < vids.size(); ++round) {
            FakeHttpReply held =
                FakeHttpReply::json(projectSetting(QStringLiteral("m%1").arg(round), vids.at(round)));
            held.hold = true;
            m_server.enqueue(ProjectSettingPath, held);
            TestWindow window;
            LogCapture log;
            DeviceContext *device = genericDevice(QStringLiteral("G"));
            QVERIFY(device->deviceIdent()->model < 0);
            window.addDevice(device);
            QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 1, kWait);
            // The loading page is shown while the configuration downloads.
            QCOMPARE(tabAddress(window, 0), QStringLiteral("./common/index.html#/LoadingDevice"));
            QCOMPARE(window.webTabWidget()->tabText(0), QStringLiteral("下载配置"));
            QVERIFY(!device->functionImpl);
            const FakeHttpRequest release = lastRequestTo(m_server, ReleasePath);
            QCOMPARE(release.queryItems().queryItemValue(QStringLiteral("model")), QStringLiteral("67"));
            QCOMPARE(release.queryItems().queryItemValue(QStringLiteral("type")), QStringLiteral("0"));

            m_server.releaseHeld();
            QTRY_COMPARE_WITH_TIMEOUT(RunEnv::currentDevice, device, kWait);
            // Each download replaces the product the folder gave before.
            QCOMPARE(mouseFactory()->products().size(), genericCount + 1);
            QVERIFY(log.linesWith(QStringLiteral("加载后产品数量没有变化")).isEmpty());
            const ProductInfoPtr cloud = mouseFactory()->products().first();
            if (cloudFolder.isEmpty())
                cloudFolder = cloud->folder;
            QCOMPARE(cloud->folder, cloudFolder);
            QCOMPARE(cloud->md5, QStringLiteral("m%1").arg(round));
            const bool matches = round == vids.size() - 1;
            QCOMPARE(device->productInfo()->name,
                     matches ? QStringLiteral("Cloud Mouse") : QStringLiteral("Generic"));
            QCOMPARE(device->deviceIdent()->model, matches ? 67 : -1);
            window.removeDevice(device);
        }
        mouseFactory()->clearProducts();
    }

    void genericDeviceKeepsTheGenericProduct_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QByteArray>("reply"); // "drop": unreachable
        QTest::newRow("zero") << QString() << releaseReply("0");
        QTest::newRow("empty") << QString() << releaseReply("");
        QTest::newRow("word") << QString() << releaseReply("yes");
        QTest::newRow("bluetooth zero") << QStringLiteral("feed") << releaseReply("0");
        QTest::newRow("unreachable") << QString() << QByteArray("drop");
    }
    void genericDeviceKeepsTheGenericProduct()
    {
        QFETCH(QString, uuid);
        QFETCH(QByteArray, reply);
        loadMouseProduct("\"device\":\"Generic\",\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\","
                         "\"usagePage\":\"-1\",\"model\":-1},{\"uuid\":\"feed\",\"model\":-1}],"
                         "\"devTab\":[{\"tabName\":\"g\",\"tabId\":\"device\",\"url\":\"./a.html\"}]");
        if (reply == "drop") {
            FakeHttpReply dropped;
            dropped.drop = true;
            m_server.enqueue(ReleasePath, dropped);
        } else {
            m_server.enqueue(ReleasePath, FakeHttpReply::json(reply));
        }
        TestWindow window;
        LogCapture log;
        DeviceContext *device = genericDevice(QStringLiteral("G"), uuid);
        window.addDevice(device);
        QTRY_COMPARE_WITH_TIMEOUT(RunEnv::currentDevice, device, kWait);
        QCOMPARE(device->productInfo()->name, QStringLiteral("Generic"));
        QCOMPARE(requestsTo(m_server, ProjectSettingPath), 0);
        const QUrlQuery query = lastRequestTo(m_server, ReleasePath).queryItems();
        QCOMPARE(query.queryItemValue(QStringLiteral("model")), QStringLiteral("67"));
        if (uuid.isEmpty()) {
            QCOMPARE(query.queryItemValue(QStringLiteral("type")), QStringLiteral("0"));
            QVERIFY(query.hasQueryItem(QStringLiteral("vid")));
            QVERIFY(!query.hasQueryItem(QStringLiteral("uuid")));
        } else {
            QCOMPARE(query.queryItemValue(QStringLiteral("type")), QStringLiteral("1"));
            QCOMPARE(query.queryItemValue(QStringLiteral("uuid")), uuid);
            QVERIFY(!query.hasQueryItem(QStringLiteral("vid")));
        }
        if (reply == "drop") {
            QCOMPARE(log.linesAt(QsLogging::TraceLevel, QStringLiteral("checkProductReleaseStatus")).size(),
                     1);
            QCOMPARE(
                log.linesAt(QsLogging::InfoLevel, QStringLiteral("获取上线信息失败 - 使用通用产品 - 型号"))
                    .size(),
                1);
        } else {
            QCOMPARE(
                log.linesAt(QsLogging::InfoLevel, QStringLiteral("[云端配置] 产品没有上线 - 使用通用产品"))
                    .size(),
                1);
        }
        window.removeDevice(device);
        mouseFactory()->clearProducts();
    }

    void recheckRefreshesOnly_data()
    {
        QTest::addColumn<QString>("debugUi");
        QTest::addColumn<int>("tips");
        QTest::newRow("normal mode") << QString() << 0;
        QTest::newRow("debug mode") << QStringLiteral("devmode") << 1;
    }
    void recheckRefreshesOnly()
    {
        QFETCH(QString, debugUi);
        QFETCH(int, tips);
        Configurations::get()->appConfig.enableDebugUI = debugUi;
        m_server.setDefaultReply(ReleasePath, FakeHttpReply::json(releaseReply("1")));
        m_server.setDefaultReply(ProjectSettingPath,
                                 FakeHttpReply::json(projectSetting(QStringLiteral("m2"))));
        TestWindow window;
        DeviceContext *device = registeredDevice(QStringLiteral("A"), 7, false);
        window.addDevice(device);
        const ProductInfoPtr product = device->productInfo();
        QSignalSpy tipSpy(Toast::instance(), &Toast::tipRequested);
        QVERIFY(window.runDelayed(QStringLiteral("releaseCheck")));
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(m_server, ProjectSettingPath), 1, kWait);
        QCOMPARE(lastRequestTo(m_server, ReleasePath).queryItems().queryItemValue(QStringLiteral("model")),
                 QStringLiteral("7"));
        if (tips) {
            QTRY_COMPARE_WITH_TIMEOUT(tipSpy.size(), 1, kWait);
            QVERIFY(tipSpy.first().at(1).toString().startsWith(QStringLiteral("云端配置更新成功 - ")));
            QCOMPARE(tipSpy.first().at(2).toInt(), 5000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, kWait);
            QCoreApplication::processEvents();
            QCOMPARE(tipSpy.size(), 0);
        }
        QCOMPARE(device->productInfo(), product);
        QCOMPARE(RunEnv::currentDevice, device);
    }

    // ---- Area and network ----

    void areaOfLocation_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("area");
        QTest::newRow("mainland") << QStringLiteral("中国广东省深圳市") << 1;
        QTest::newRow("hong kong") << QStringLiteral("中国香港") << 2;
        QTest::newRow("other country") << QStringLiteral("德国黑森州法兰克福") << 2;
        QTest::newRow("empty") << QString() << 2;
    }
    void areaOfLocation()
    {
        QFETCH(QString, location);
        QFETCH(int, area);
        Configurations::get()->appConfig.refreshAreaLanguage = 60;
        Configurations::get()->appConfig.userArea = 0;
        TestWindow window;
        QTimer *timer = window.areaRefreshTimer();
        WebMainWindow::lastGetAreaVal = -1;
        RunEnv::area = 3 - area; // the other area: this tick is a change
        const auto tick = [&](const QString &text) {
            const int before = m_server.requestCount();
            m_server.enqueue(IpPath,
                             FakeHttpReply::json(
                                 QJsonDocument(QJsonObject{{"rc", "0"}, {"msg", text}, {"data", "10.1.2.3"}})
                                     .toJson(QJsonDocument::Compact)));
            window.checkUserArea();
            return m_server.waitForRequests(before + 1, kWait) &&
                   QTest::qWaitFor([&] { return RunEnv::location.load() == text && RunEnv::area == area; },
                                   kWait);
        };
        RunEnv::location = QStringLiteral("-");
        QVERIFY(tick(location));
        QCOMPARE(RunEnv::area, area);
        QCOMPARE(WebMainWindow::lastGetAreaVal, area);
        // The change re-ran the language check, which starts the stopped timer.
        QVERIFY(timer->isActive());
        timer->stop();
        RunEnv::location = QStringLiteral("-");
        QVERIFY(tick(location));
        QVERIFY(!timer->isActive());
        Configurations::get()->appConfig.refreshAreaLanguage = 0;
    }

    // A finished firmware update hides the device page's firmware notice.
    void finishedFirmwareUpdateReachesTheDevicePage()
    {
        TestWindow window;
        CefViewWidget *page = window.deviceView();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(page, "JSON.stringify(window.calls)"), QVariant("[]"), kWait);
        emit UsbOtaHelper::instance()->upgradeProgress(50);
        emit UsbOtaHelper::instance()->upgradeProgress(100);
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(page, "JSON.stringify(window.calls)"), QVariant("[0]"), kWait);
    }

    void networkNoticeOnlyLogs()
    {
        TestWindow window;
        LogCapture log;
        QVERIFY(QMetaObject::invokeMethod(NetworkMonitor::instance(), "onNetworkConfigurationChanged",
                                          Q_ARG(bool, true)));
        QVERIFY(QMetaObject::invokeMethod(NetworkMonitor::instance(), "onNetworkConfigurationChanged",
                                          Q_ARG(bool, false)));
        QTRY_COMPARE_WITH_TIMEOUT(log.linesAt(QsLogging::DebugLevel, QStringLiteral("网络已断开")).size(), 1,
                                  kWait);
        QCOMPARE(log.linesAt(QsLogging::DebugLevel, QStringLiteral("网络已连接")).size(), 1);
    }
};

KELVARIN_TEST_MAIN(TestMainWindowCloud)
#include "tst_app_main_window_cloud_webengine_x11.moc"
