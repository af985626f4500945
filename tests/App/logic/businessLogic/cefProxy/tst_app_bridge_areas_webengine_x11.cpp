#include "FileSearchTree.h"
#include "GameMouseRig.h"
#include "MainWindowRig.h"
#include "RecordingSystemProxy.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "config/Configurations.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/WebviewPool.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "orm/data/LocalVoLists.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "util/AppHelper.h"
#include "util/EverythingHelper.h"
#include "util/ProxyServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

using namespace KelvarinTest;

namespace {

const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

const QByteArray askingPage = R"(<html><head><title>loaded</title><script>
window.answers = {};
window.ask = function (key, request) {
  CallBridge.cefQuery({ request: request,
    onSuccess: function (response) { answers[key] = { success: true, response: response }; },
    onFailure: function (code, message) { answers[key] = { success: false, error: code, response: message }; } });
};
</script></head><body><textarea id="aiInput"></textarea></body></html>)";

const QByteArray kGameMouse =
    "\"device\":\"Game Mouse\",\"identification\":[{\"vid\":\"046d\",\"pid\":\"00ba\",\"usagePage\":\"-1\","
    "\"model\":100}]";

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    const bool answered = QTest::qWaitFor([&] { return done; }, 30000);
    Q_UNUSED(answered)
    return result;
}

QString jsString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

QString percent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The payload of an answer as JSON: the pages get objects and arrays as text.
QJsonValue dataOf(const QJsonObject &answer)
{
    const QJsonValue data = answer.value(QStringLiteral("data"));
    if (!data.isString())
        return data;
    const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8());
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return data;
}

} // namespace

// The gaming-mouse, voice-search, file-search, proxy-server, device-settings, keyboard and
// operation methods as the main window's
// own pages call them.
class TestBridgeAreasWebEngine : public QObject
{
    Q_OBJECT

    LocalPagesBrowser m_browser;
    std::unique_ptr<WebMainWindow> m_window;
    DeviceContext *m_device = nullptr;
    MouseSetting m_setting;
    RecordingSystemProxy m_systemProxy;
    FileSearchTree m_files;
    int m_key = 0;

    QWebEnginePage *page() const { return m_window->webviewAt(1)->page(); }

    // The answer {request, code, message, data} of a query from the first device tab's page.
    QJsonObject query(const QString &request)
    {
        const int key = ++m_key;
        evaluate(page(), QStringLiteral("ask(%1, %2); true").arg(key).arg(jsString(request)));
        QJsonObject answer;
        const QString script = QStringLiteral("JSON.stringify(window.answers[%1] || null)").arg(key);
        const bool answered = QTest::qWaitFor(
            [&] {
                answer = QJsonDocument::fromJson(evaluate(page(), script).toString().toUtf8()).object();
                return !answer.isEmpty();
            },
            60000);
        Q_UNUSED(answered)
        return QJsonDocument::fromJson(answer.value(QStringLiteral("response")).toString().toUtf8()).object();
    }

    void setCurrent(DeviceContext *context)
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = context;
    }

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        Toast::setSuppressed(true);
        ISystemProxy::install(&m_systemProxy);
        DeviceEnums::registerMetaTypes();
        installRecordingLogic();
        QVERIFY(loadMouseProduct(kGameMouse));
        QVERIFY(m_files.build(homeDir()));
        LocalVoLists::getInstance()->load();
        const QString data = AppHelper::GetAppDataPath();
        QVERIFY(QDir().mkpath(data + QStringLiteral("/config")));

        QVERIFY(
            m_browser.start(askingPage, {QStringLiteral("common/index.html"), QStringLiteral("ask.html")}));
        const QString pages = m_browser.pagesFolder();
        BridgeOriginPolicy policy;
        policy.localPagesUrl = localPagesUrl();
        policy.pageRoots << pages;
        CefProxy::instance()->setOriginPolicy(policy);

        m_device = new DeviceContext;
        m_device->setCatalogueMatch(std::make_shared<ProductInfo>(), std::make_shared<DeviceIdentifier>());
        m_device->setting = &m_setting;
        setCurrent(m_device);
        m_window = std::make_unique<WebMainWindow>();
        for (const char *name : {"Alpha", "Beta"}) {
            DeviceTab tab;
            tab.tabName = tab.tabCode = QLatin1String(name);
            tab.tabId = QStringLiteral("x");
            tab.url = QStringLiteral("ask.html?") + QLatin1String(name);
            QVERIFY(m_window->addWebTab(m_device, m_window->webTabWidget()->count(), tab, 0));
        }
        m_window->webTabWidget()->setCurrentIndex(1);
        m_window->webTabWidget()->zTabBar()->setCurrentIndex(1);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(QTest::qWaitFor([&] { return m_window->webviewAt(1)->title() == QLatin1String("loaded"); },
                                60000));
    }

    void cleanup() { QVERIFY(IDistributor::workerPool()->waitForDone(30000)); }

    void cleanupTestCase()
    {
        ProxyServer::getInstance()->stop();
        setCurrent(nullptr);
        m_window.reset();
        WebMainWindow::releaseWebViews();
        delete m_device;
        m_browser.stop();
        ISystemProxy::install(nullptr);
    }

    void gamingMouse();
    void voiceSearch();
    void everything();
    void openAiTabWeb();
    void proxyServer();
    void settingsKeyboardOperation();
};

void TestBridgeAreasWebEngine::gamingMouse()
{
    GameMouseRig rig;
    QVERIFY(rig.startAndRecognise());
    MouseSetting setting;
    rig.context->setting = &setting;
    setCurrent(rig.context);
    rig.device.clearWrites();

    QJsonObject answer = query(QStringLiteral("device/setRptRateIx?rpt=250"));
    QCOMPARE(answer.value("code").toInt(), 0);
    QVERIFY(rig.device.waitForWrites(1));
    QCOMPARE(rig.device.writes().first().toHex(),
             gameConfigOf(gameStateReport([](QByteArray &b) { b[6] = 0x22; })).toHex());

    answer = query(QStringLiteral("device/setKeyBoard?key4=") + percent(QStringLiteral("粘贴")));
    QCOMPARE(answer.value("code").toInt(), 0);
    QCOMPARE(setting.custom_key, QStringLiteral("[0,0,0,8,0,0]"));
    // Reading methods answer from the mouse's last state report.
    QVERIFY(rig.feed({gameStateReport([](QByteArray &b) { b[6] = 0x22; })}));
    answer = query(QStringLiteral("device/rptRateIx"));
    QCOMPARE(dataOf(answer).toObject().value("rpt").toInt(), 250);
    QCOMPARE(dataOf(query(QStringLiteral("device/gameModeEn"))).toObject(),
             QJsonObject({{"gameModeEn", false}}));

    answer = query(QStringLiteral("device/setKeyBoard?key7=x"));
    QCOMPARE(answer.value("code").toInt(), 1);
    QCOMPARE(answer.value("message").toString(), QStringLiteral("请求中没有带有效参数"));
    answer = query(QStringLiteral("device/setSleepEn"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("请求没有参数"));
    QCOMPARE(rig.device.writes().size(), 2);

    setCurrent(m_device);
    answer = query(QStringLiteral("device/battery"));
    QCOMPARE(answer.value("code").toInt(), 1);
    QCOMPARE(answer.value("message").toString(), QStringLiteral("当前无设备!"));
    rig.context->setting = nullptr;
}

void TestBridgeAreasWebEngine::voiceSearch()
{
    const QString add = QStringLiteral("voiceSearch/addKeyWord?keywordType=1&keywordTypeDesc=d&keyword=") +
                        percent(QStringLiteral(" 记事本 ")) + QStringLiteral("&content=") +
                        percent(QStringLiteral("/tmp/a b"));
    QJsonObject answer = query(add);
    QCOMPARE(answer.value("code").toInt(), 0);
    const QJsonObject stored = dataOf(answer).toArray().at(0).toObject();
    QCOMPARE(stored.value("keyword").toString(), QStringLiteral("记事本"));
    QCOMPARE(stored.value("content").toString(), QStringLiteral("/tmp/a b"));
    QCOMPARE(stored.value("keywordTypeDesc").toString(), QStringLiteral("文件夹"));
    answer =
        query(QStringLiteral("voiceSearch/addKeyWord?keywordType=0&keywordTypeDesc=d&content=c&keyword=") +
              percent(QStringLiteral("记事本")));
    QCOMPARE(answer.value("code").toInt(), 1);
    QCOMPARE(answer.value("message").toString(), QStringLiteral("指令词重复, 请换一个指令词"));
    answer = query(QStringLiteral("voiceSearch/getKeyWords?pageSize=1&pageNo=1"));
    QCOMPARE(dataOf(answer).toObject().value("totalNum").toInt(), 1);
    answer = query(QStringLiteral("voiceSearch/editKeyWord?keyword=x"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("请求中没有带有效参数"));

    const QString iconPath =
        QString::fromLatin1(m_files.icon.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    answer =
        query(QStringLiteral("voiceSearch/checkedIconBox?checked=true&name=WordPad&iconPath=") + iconPath);
    QCOMPARE(answer.value("message").toString(), QStringLiteral("成功操作"));
    QCOMPARE(dataOf(answer).toArray().at(0).toObject().value("iconPath").toString(), m_files.icon);
    answer = query(QStringLiteral("voiceSearch/installedAppList"));
    const QJsonArray programs = dataOf(answer).toArray();
    QCOMPARE(programs.size(), 23);
    for (const QJsonValue &program : programs)
        QCOMPARE(program.toObject().value("checked").toBool(),
                 program.toObject().value("name").toString() == QLatin1String("WordPad"));
    answer = query(QStringLiteral("voiceSearch/checkedIconBox?name=x"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("请求参数错误"));
}

void TestBridgeAreasWebEngine::everything()
{
    EverythingHelper *helper = EverythingHelper::instance();
    QVERIFY2(helper, "the Findly plug-in did not load");
    QVERIFY(helper->checkAndStartProcess(EverythingHelper::ServiceProcessName,
                                         QStringLiteral("plugins/Everything32/Everything.exe")));
    QTRY_VERIFY_WITH_TIMEOUT(!helper->search(0, QStringLiteral("notes"), 2, 10).isEmpty(), 60000);

    QJsonObject answer =
        query(QStringLiteral("everything/search?keyword=page_&type=2&pageIndex=1&pageRecordsCnt=20"));
    QCOMPARE(answer.value("code").toInt(), 0);
    QCOMPARE(answer.value("message").toString(), QStringLiteral("超级搜索执行成功"));
    const QJsonObject found = dataOf(answer).toObject();
    QCOMPARE(found.value("searchDataCount").toInt(), 5);
    QCOMPARE(found.value("searchDataType").toString(), QStringLiteral("2"));
    QCOMPARE(found.value("searchDataArray").toArray().at(0).toObject().value("fileName").toString(),
             QStringLiteral("page_20.txt"));

    answer = query(QStringLiteral("everything/search?keyword=notes"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("没有keyword字段 或者 type字段"));
    answer = query(QStringLiteral("everything/search?keyword=&type=2"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("keyword字段 或者 type字段 参数错误"));
}

void TestBridgeAreasWebEngine::openAiTabWeb()
{
    ZTabBar *bar = m_window->webTabWidget()->zTabBar();
    const int beta = 2;
    QCOMPARE(bar->tabText(beta), QStringLiteral("Beta"));
    QCOMPARE(m_window->webTabWidget()->currentIndex(), 1);

    QJsonObject answer = query(QStringLiteral("everything/openAiTabWeb?tabName=Nope"));
    QCOMPARE(answer.value("code").toInt(), 0);
    QCOMPARE(m_window->webTabWidget()->currentIndex(), 1);

    m_window->showMinimized();
    answer = query(QStringLiteral("everything/openAiTabWeb?tabName=Beta"));
    QCOMPARE(answer.value("code").toInt(), 0);
    QCOMPARE(answer.value("message").toString(), QStringLiteral("打开tab栏item项成功"));
    QVERIFY(!answer.contains("data"));
    QCOMPARE(m_window->webTabWidget()->currentIndex(), beta);
    QCOMPARE(bar->currentIndex(), beta);
    QVERIFY(!(m_window->windowState() & Qt::WindowMinimized));

    answer = query(QStringLiteral("everything/openAiTabWeb"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("没有tabName字段"));
    setCurrent(nullptr);
    answer = query(QStringLiteral("everything/openAiTabWeb?tabName=Alpha"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("context为空,当前未接入设备"));
    QCOMPARE(m_window->webTabWidget()->currentIndex(), beta);
    setCurrent(m_device);
}

void TestBridgeAreasWebEngine::proxyServer()
{
    QJsonObject answer = query(QStringLiteral("proxyServer/addBlockedDomain?domain=") +
                               percent(QStringLiteral("HTTPS://Ads.Example.com/path?q=1")));
    QCOMPARE(answer.value("code").toInt(), 0);
    QCOMPARE(dataOf(answer).toArray().at(0).toObject().value("domain").toString(),
             QStringLiteral("ads.example.com"));
    answer = query(QStringLiteral("proxyServer/addBlockedDomain?domain=http%3A%2F%2Fads.example.com%2Fx"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("域名已添加"));
    answer = query(QStringLiteral("proxyServer/getBlockedDomains?pageSize=1&pageNo=1"));
    QCOMPARE(dataOf(answer).toObject().value("totalNum").toInt(), 1);
    const QString id = QString::number(
        dataOf(answer).toObject().value("array").toArray().at(0).toObject().value("id").toDouble(), 'f', 0);
    answer = query(QStringLiteral("proxyServer/deleteBlockedDomain?id=") + id);
    QCOMPARE(dataOf(answer).toArray(), QJsonArray());
    answer = query(QStringLiteral("proxyServer/deleteBlockedDomain"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("请求没有参数"));

    answer = query(QStringLiteral("proxyServer/startProxyServer"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("打开代理成功"));
    QVERIFY(ProxyServer::getInstance()->isRunning());
    QCOMPARE(dataOf(query(QStringLiteral("proxyServer/getUseLocalProxy"))).toObject(),
             QJsonObject({{"bUseLocalProxy", true}}));
    answer = query(QStringLiteral("proxyServer/stopProxyServer"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("关闭代理成功"));
    QVERIFY(!ProxyServer::getInstance()->isRunning());
    QCOMPARE(m_systemProxy.calls, (QStringList{"enable 127.0.0.1:8080", "restore"}));
}

KELVARIN_TEST_MAIN(TestBridgeAreasWebEngine)
#include "tst_app_bridge_areas_webengine_x11.moc"

void TestBridgeAreasWebEngine::settingsKeyboardOperation()
{
    setCurrent(m_device);
    QJsonObject answer = query(QStringLiteral("device/setDeviceSetting?getword_tranToLanguage=de&nothing=1"));
    QCOMPARE(answer.value("code").toInt(), 0);
    QCOMPARE(answer.value("data").toString(), QStringLiteral("Field does not exist: nothing"));
    QCOMPARE(m_setting.getword_tranToLanguage, QStringLiteral("de"));
    answer = query(QStringLiteral("device/setDeviceSetting"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("请求没有参数"));
    answer = query(QStringLiteral("device/deviceSetting"));
    QCOMPARE(dataOf(answer).toObject().value("getword_tranToLanguage").toString(), QStringLiteral("de"));

    answer = query(QStringLiteral("keyboard/GetMkeyboardFunctions"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("当前设备不是键盘"));
    answer = query(QStringLiteral("keyboard/SetMkeyboardFunctions"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("请求没有参数"));

    const QString stored = m_setting.mTab_info;
    answer = query(QStringLiteral("operation/setAiPageList?list=") + percent(QStringLiteral("no base64")));
    QCOMPARE(answer.value("code").toInt(), 1);
    QCOMPARE(answer.value("message").toString(), QStringLiteral("请求参数错误"));
    QCOMPARE(m_setting.mTab_info, stored);
    answer = query(QStringLiteral("operation/openDialog"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("参数传入错误, 请传入type"));
    answer = query(QStringLiteral("operation/getNeedRecord"));
    QCOMPARE(answer.value("message").toString(), QStringLiteral("成功发送"));
}
