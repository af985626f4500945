#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "LangHelper.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XServer.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/WebMainWindow.h"
#include "form/webview/WebviewPool.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "util/AppHelper.h"
#include "util/SocketHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

using namespace KelvarinTest;

namespace {

// The window with its tab-loading steps run on demand instead of timed.
class TestWindow : public WebMainWindow
{
    Q_OBJECT
public:
    TestWindow()
    {
        setTabScheduler([this](int, std::function<void()> step) { steps << std::move(step); });
    }
    void runSteps()
    {
        while (!steps.isEmpty())
            steps.takeFirst()();
    }
    QList<std::function<void()>> steps;
};

DeviceTab tab(const QString &code, const QString &url, const QString &tabId = QStringLiteral("x"))
{
    DeviceTab t;
    t.tabName = code;
    t.tabCode = code;
    t.tabId = tabId;
    t.url = url;
    return t;
}

QStringList tabData(WebMainWindow &window)
{
    QStringList list;
    ZTabBar *bar = window.webTabWidget()->zTabBar();
    for (int i = 0; i < bar->count(); ++i)
        list << bar->tabData(i).toString();
    return list;
}

// A registered device of one product; the window deletes it when its pages go.
DeviceContext *registeredDevice(const QString &key, const QString &displayName, QVector<DeviceTab> tabs)
{
    auto product = std::make_shared<ProductInfo>();
    product->name = QStringLiteral("Pen ") + key;
    product->displayName = displayName;
    product->tabs = std::move(tabs);
    auto ident = std::make_shared<DeviceIdentifier>();
    ident->vid = 0x46D;
    ident->pid = 0xC52B;
    ident->model = 7;
    auto *context = new DeviceContext;
    context->setCatalogueMatch(product, ident);
    context->device = new DeviceHardwareInfo;
    context->device->key = key;
    QMutexLocker lock(&RunEnv::registryMutex);
    RunEnv::devices.insert(key, context);
    RunEnv::deviceTags.insert(key, {});
    return context;
}

bool registered(const QString &key)
{
    QMutexLocker lock(&RunEnv::registryMutex);
    return RunEnv::devices.contains(key) || RunEnv::deviceTags.contains(key) ||
           RunEnv::listeners.contains(key);
}

} // namespace

// A device's pages: built when it connects, taken down when it leaves.
class TestDevicePages : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserContext> m_browser;

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        const QString data = AppHelper::GetAppDataPath();
        const QString pages = data + QStringLiteral("/assets/html");
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/common")));
        for (const QString &name :
             {QStringLiteral("common/index.html"), QStringLiteral("a.html"), QStringLiteral("b.html")}) {
            QFile page(pages + QLatin1Char('/') + name);
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("<html><body>page</body></html>");
        }
        BrowserSettings settings;
        settings.dataFolder = data;
        BrowserConfig config = BrowserConfig::build(settings);
        config.remoteDebuggingPort = 0;
        m_browser = std::make_unique<BrowserContext>(config);
        m_browser->addLocalFolderResource(pages, localPagesUrl());
    }

    void cleanup()
    {
        RunEnv::currentDevice = nullptr;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            qDeleteAll(RunEnv::devices);
            RunEnv::devices.clear();
            RunEnv::deviceTags.clear();
            RunEnv::listeners.clear();
        }
        WebMainWindow::releaseWebViews();
        WebviewPool::instance()->setMaxSize(0);
    }

    void cleanupTestCase()
    {
        WebMainWindow::releaseWebViews();
        m_browser.reset();
    }

    void colourRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("title");
        QTest::newRow("hex") << "1A2B3C"
                             << "#1A2B3C"
                             << "#1A2B3C";
        QTest::newRow("hash") << "#1A2B3C"
                              << "#1A2B3C"
                              << "##1A2B3C";
        QTest::newRow("gradient") << "QLinearGradient(x1:0)"
                                  << "QLinearGradient(x1:0)"
                                  << "#QLinearGradient(x1:0)";
        QTest::newRow("empty") << ""
                               << ""
                               << "#F8811F";
    }
    void colourRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, tab);
        QFETCH(QString, title);
        QCOMPARE(WebMainWindow::tabColour(text), tab);
        QCOMPARE(WebMainWindow::titleColour(text), title);
    }

    void deviceName_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own") << "Pen Pro"
                             << "Pen Pro";
        QTest::newRow("empty") << ""
                               << "Pen";
        QTest::newRow("inside mouse settings") << "鼠标"
                                               << "Pen";
        QTest::newRow("settings") << "设置"
                                  << "Pen";
    }
    void deviceName()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, expected);
        ProductInfo product;
        product.name = QStringLiteral("Pen");
        product.displayName = displayName;
        QCOMPARE(WebMainWindow::deviceName(product), expected);
    }

    void connectingBuildsPagesAndUnpluggingTakesThemDown()
    {
        TestWindow window;
        QSignalSpy socket(SocketHelper::instance(), &SocketHelper::dataMessage);
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        DeviceContext *device = registeredDevice(
            QStringLiteral("A"), QStringLiteral("Pen A"),
            {tab(QStringLiteral("device"), QStringLiteral("./a.html"), QStringLiteral("device")),
             tab(QStringLiteral("more"), QStringLiteral("./b.html"))});
        window.addDevice(device);
        window.runSteps();

        QCOMPARE(socket.size(), 1);
        const QJsonObject event = QJsonDocument::fromJson(socket.at(0).at(0).toByteArray()).object();
        QCOMPARE(event.value(QStringLiteral("code")).toString(), QStringLiteral("device"));
        QCOMPARE(event.value(QStringLiteral("type")).toString(), QStringLiteral("deviceConnected"));
        QCOMPARE(event.value(QStringLiteral("message")).toString(), QStringLiteral("Pen A 连接成功"));
        QCOMPARE(RunEnv::currentDevice, device);
        QVERIFY(device->functionImpl);
        QCOMPARE(tabData(window), (QStringList{QStringLiteral("./a.html"), QStringLiteral("./b.html")}));
        QVERIFY(RunEnv::deviceWebView);
        ZTabBar *bar = window.webTabWidget()->zTabBar();
        QCOMPARE(bar->tabBarTypes().size(), bar->count());
        QCOMPARE(bar->tabContexts().size(), bar->count());

        // Unplugged: every tab goes, the placeholder alone stays, the context is deleted.
        tips.clear();
        window.removeDevice(device);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./common/index.html#/noDevice")});
        QCOMPARE(bar->tabBarTypes().size(), 1);
        QCOMPARE(bar->tabContexts(), QVector<DeviceContext *>{nullptr});
        QVERIFY(!registered(QStringLiteral("A")));
        QVERIFY(!RunEnv::currentDevice);
        QVERIFY(!RunEnv::deviceWebView);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("设备拔出或无法连接! "));
        QCOMPARE(tips.at(0).at(2).toInt(), 2000);
    }

    void secondDeviceReplacesTheShownOne()
    {
        TestWindow window;
        DeviceContext *a = registeredDevice(QStringLiteral("A"), QStringLiteral("Pen A"),
                                            {tab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        DeviceContext *b = registeredDevice(QStringLiteral("B"), QStringLiteral("Pen B"),
                                            {tab(QStringLiteral("b"), QStringLiteral("./b.html"))});
        window.addDevice(a);
        window.runSteps();
        window.addDevice(b);
        window.runSteps();
        QVERIFY(!registered(QStringLiteral("A")));
        QCOMPARE(RunEnv::currentDevice, b);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./b.html")});
        QCOMPARE(window.webTabWidget()->zTabBar()->tabContexts(), QVector<DeviceContext *>{b});
    }

    void deviceWithoutTabsKeepsThePlaceholder()
    {
        TestWindow window;
        LogCapture log;
        DeviceContext *device = registeredDevice(QStringLiteral("A"), QString(), {});
        window.addDevice(device);
        window.runSteps();
        QCOMPARE(log.linesAt(QsLogging::FatalLevel, QStringLiteral("设备没有设置Tab Url")).size(), 1);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./common/index.html#/noDevice")});
        QVERIFY(!device->functionImpl);
        QCOMPARE(RunEnv::currentDevice, device);
    }

    void outputModeFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("first entry") << "1,2" << 3 << 1;
        QTest::newRow("zero present") << "2,0" << 3 << 0;
        QTest::newRow("substring kept") << "10,2" << 1 << 1;
        QTest::newRow("empty filter") << "" << 5 << 5;
        QTest::newRow("not a number") << "x,2" << 3 << 0;
    }
    void outputModeFilter()
    {
        QFETCH(QString, filter);
        QFETCH(int, mode);
        QFETCH(int, expected);
        QCOMPARE(WebMainWindow::filteredOutputMode(filter, mode), expected);
    }

    void tabsAreNamedAndRecommendationsSaved()
    {
        QTemporaryDir lang;
        QFile table(lang.filePath(QStringLiteral("zh.json")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write(R"({"pen":"笔","chat":"对话","Pen A":"笔 A","rec":"推荐"})");
        table.close();
        QFile none(lang.filePath(QStringLiteral("en.json")));
        QVERIFY(none.open(QIODevice::WriteOnly));
        none.write("{}");
        none.close();
        LangHelper::loadLangJson(lang.path() + QLatin1Char('/'), QStringLiteral("zh"));

        TestWindow window;
        DeviceContext *device = registeredDevice(
            QStringLiteral("A"), QStringLiteral("Pen A"),
            {tab(QStringLiteral("pen"), QStringLiteral("./a.html"), QStringLiteral("device")),
             tab(QStringLiteral("chat_H5"), QStringLiteral("./b.html")),
             tab(QStringLiteral("_H5"), QStringLiteral("./common/index.html"))});
        device->productInfo()->rawDisplayName = QStringLiteral("Pen A");
        device->productInfo()->outModeFilter = QStringLiteral("1,2");
        MouseSetting setting;
        setting.asr_typingOutputMode = 3;
        device->setting = &setting;
        device->device->model = 7;
        window.addDevice(device);
        window.runSteps();
        ZTabBar *bar = window.webTabWidget()->zTabBar();
        QCOMPARE(bar->tabText(1), QStringLiteral("对话"));
        QCOMPARE(bar->tabText(2), QStringLiteral("_H5"));
        QCOMPARE(setting.asr_typingOutputMode, 1);

        const auto answer = [](const QList<QStringList> &items) {
            QJsonArray datas;
            for (const QStringList &item : items)
                datas.append(QJsonObject{{QStringLiteral("tabCode"), item.at(0)},
                                         {QStringLiteral("tabName"), item.at(1)},
                                         {QStringLiteral("tabUrl"), item.at(2)}});
            return QJsonObject{{QStringLiteral("datas"), datas}};
        };
        // One repeating a catalogue address adds nothing and saves nothing.
        window.addRecommendTabs(
            answer({{QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("./b.html")}}));
        QCOMPARE(bar->count(), 3);
        QVERIFY(setting.mTab_info.isEmpty());
        // An answer for a device that is not shown is dropped; a non-web address is refused.
        DeviceContext other;
        window.addRecommendTabs(
            answer({{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("http://127.0.0.1:1/a")}}),
            &other);
        window.addRecommendTabs(
            answer({{QStringLiteral("f"), QStringLiteral("F"), QStringLiteral("file:///etc/passwd")}}));
        QCOMPARE(bar->count(), 3);

        window.addRecommendTabs(
            answer({{QStringLiteral("rec_H5"), QStringLiteral("A"), QStringLiteral("http://127.0.0.1:1/a")},
                    {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("http://127.0.0.1:1/b")}}));
        QCOMPARE(tabData(window).mid(3), (QStringList{QStringLiteral("http://127.0.0.1:1/b"),
                                                      QStringLiteral("http://127.0.0.1:1/a")}));
        QCOMPARE(bar->tabText(4), QStringLiteral("推荐"));
        QCOMPARE(bar->tabContexts().size(), bar->count());
        QCOMPARE(bar->tabBarTypes().size(), bar->count());
        const QJsonObject saved = QJsonDocument::fromJson(setting.mTab_info.toUtf8()).object();
        QCOMPARE(saved.value(QStringLiteral("tabModel")).toInt(), 7);
        const QJsonArray arr = saved.value(QStringLiteral("tabArr")).toArray();
        QCOMPARE(arr.size(), 2);
        QCOMPARE(arr.at(0).toObject().value(QStringLiteral("tabName")).toString(), QStringLiteral("A"));
        QCOMPARE(arr.at(1).toObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("http://127.0.0.1:1/b"));

        window.removeDevice(device);
        LangHelper::loadLangJson(lang.path() + QLatin1Char('/'), QStringLiteral("en"));
    }

    void fakeHidDeviceConnectsAndLeaves()
    {
        DeviceContext::registerMetaTypes();
        installRecordingLogic();
        loadMouseProduct("\"device\":\"Probe\",\"displayName\":\"Probe Mouse\",\"deviceCreateMode\":1,"
                         "\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\","
                         "\"model\":67}],\"devTab\":[{\"tabName\":\"probe\",\"tabId\":\"device\","
                         "\"url\":\"./a.html\"}]");
        FakeHidScope hid;
        FakeHidInterface info;
        info.vendorId = 0x1234;
        info.productId = 0x5678;
        info.manufacturer = QStringLiteral("Maker");
        info.product = QStringLiteral("AI Mouse");
        info.usagePage = 0xff00;
        FakeHidDevice &mouse = hid.add(info);
        TestWindow window;
        QSignalSpy socket(SocketHelper::instance(), &SocketHelper::dataMessage);
        HidMonitor::instance()->setMainWindow(&window);
        HidMonitor::instance()->scan();
        QTRY_VERIFY_WITH_TIMEOUT(RunEnv::currentDevice, 10000);
        window.runSteps();
        DeviceContext *context = RunEnv::currentDevice;
        QVERIFY(context->functionImpl);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./a.html")});
        QVERIFY(socket.size() >= 1);
        QVERIFY(socket.last().at(0).toByteArray().contains("Probe Mouse"));

        mouse.unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!RunEnv::currentDevice, 10000);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./common/index.html#/noDevice")});
        QVERIFY(RunEnv::devicesCopy().isEmpty());
        HidMonitor::instance()->setMainWindow(nullptr);
    }

    void customProxyMenuItemOnce()
    {
        TestWindow window;
        auto *button = window.findChild<QToolButton *>(QStringLiteral("btnMenu"));
        QVERIFY(button);
        QMenu menu;
        button->setMenu(&menu);
        for (const QString &key : {QStringLiteral("A"), QStringLiteral("B")}) {
            DeviceContext *device = registeredDevice(key, QStringLiteral("Pen"),
                                                     {tab(QStringLiteral("a"), QStringLiteral("./a.html"))});
            device->productInfo()->customizeProxy = true;
            window.addDevice(device);
            window.runSteps();
        }
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().at(0)->data().toString(), QStringLiteral("dzdl"));
        QCOMPARE(menu.actions().at(0)->text(), QStringLiteral("定制代理"));
        button->setMenu(nullptr);
    }

    void privacyConsentBuildsThePages()
    {
        Configurations::get()->appConfig.apiScheme = QStringLiteral("http");
        Configurations::get()->appConfig.appServer = QStringLiteral("127.0.0.1:9");
        TestWindow window;
        AppHelper::getInstance()->setMainWindow(&window);
        const DistributorEntryPtr entry = IDistributor::instance()->find(
            DistributorKind::Query, QStringLiteral("device/setPrivateEnableStatus"));
        QVERIFY(entry);
        QCOMPARE(IDistributor::run(*entry, {}).code, 0); // no device reported yet

        DeviceContext *device = registeredDevice(QStringLiteral("A"), QStringLiteral("Pen"),
                                                 {tab(QStringLiteral("a"), QStringLiteral("./a.html"))});
        window.addDevice(device);
        window.runSteps();
        QCOMPARE(IDistributor::run(*entry, {}).code, 1);
        const RestfulResult result =
            IDistributor::run(*entry, {{QStringLiteral("privateStatus"), QStringLiteral("true")}});
        window.runSteps();
        QCOMPARE(result.code, 0);
        QCOMPARE(result.data, QStringLiteral("{}"));
        QCOMPARE(RunEnv::currentDevice, device);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./a.html")});
        AppHelper::getInstance()->setMainWindow(nullptr);
    }

    void changeViewUrl()
    {
        TestWindow window;
        const int count = window.webTabWidget()->count();
        QCOMPARE(window.changeViewUrl(-1, QStringLiteral("./a.html"), QString()), -1);
        QCOMPARE(window.changeViewUrl(count, QStringLiteral("./a.html"), QString()), -1);
        QCOMPARE(window.changeViewUrl(0, QString(), QString()), 1);
        QCOMPARE(window.changeViewUrl(0, QStringLiteral("./a.html"), QStringLiteral("A")), 0);
        QCOMPARE(tabData(window), QStringList{QStringLiteral("./a.html")});
        QCOMPARE(window.webTabWidget()->tabText(0), QStringLiteral("A"));
    }
};

int main(int argc, char *argv[])
{
    XServer server(QStringLiteral("Xvfb"),
                   {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1040x24")});
    if (!server.isRunning()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qunsetenv("QT_QPA_PLATFORM");
    KelvarinTest::isolateUserFolders();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    TestDevicePages test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_device_pages_webengine_x11.moc"
