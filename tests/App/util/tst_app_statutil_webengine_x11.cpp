#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "util/LogStat.h"
#include "util/StatUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>

#include <memory>

using namespace KelvarinTest;

namespace {

const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// A page whose sendStatEvent records its calls as [name, event].
const QByteArray statsPage = R"(<html><head><title>stats</title><script>
window.stats = [];
window.sendStatEvent = function (name, event) { window.stats.push([name, event]); };
</script></head><body></body></html>)";

const QString fixedTime = QStringLiteral("2026-03-01 10:00:00");
const QString awkward = QStringLiteral("it's \\ \"q\"\nnext\u2028end %2");

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        return QVariant();
    return result;
}

int statCount(CefViewWidget *view)
{
    return evaluate(view->page(), QStringLiteral("window.stats.length")).toInt();
}

QJsonArray stat(CefViewWidget *view, int index)
{
    return QJsonDocument::fromJson(
               evaluate(view->page(), QStringLiteral("JSON.stringify(window.stats[%1])").arg(index))
                   .toString()
                   .toUtf8())
        .array();
}

// The common fields as the device of the test fills them.
void setCommon(StatUtil::StatEvent &event)
{
    event.deviceSn = QStringLiteral("SN1");
    event.time = fixedTime;
    event.model = QStringLiteral("7");
    event.deviceType = QStringLiteral("mouse");
    event.appType = QStringLiteral("kelvarin");
    event.productCode = QStringLiteral("P1");
    event.productName = QStringLiteral("Pen One");
}

const QString common =
    QStringLiteral("pemor_data_devicesn:'SN1', pemor_data_time:'2026-03-01 10:00:00', pemor_data_userid:'', "
                   "pemor_stat_model:'7', pemor_stat_devicetype:'mouse', pemor_stat_apptype:'kelvarin', "
                   "pemor_stat_productcode:'P1', pemor_stat_productname:'Pen One'");

std::shared_ptr<StatUtil::StatEvent> makeEvent(const QString &kind)
{
    if (kind == QLatin1String("login")) {
        auto e = std::make_shared<StatUtil::LoginEvent>();
        e->loginType = QStringLiteral("device");
        e->os = QStringLiteral("Debian");
        e->osDataWidth = QStringLiteral("64");
        e->cpuArch = QStringLiteral("x86_64");
        e->version = QStringLiteral("1.2.3");
        e->location = QStringLiteral("Loc");
        e->ip = QStringLiteral("1.2.3.4");
        return e;
    }
    if (kind == QLatin1String("function")) {
        auto e = std::make_shared<StatUtil::FunctionEvent>();
        e->function = QStringLiteral("语音打字");
        e->start = fixedTime;
        e->end = QStringLiteral("2026-03-01 10:01:05");
        e->duration = 65;
        e->location = QStringLiteral("Loc");
        e->ip = QStringLiteral("1.2.3.4");
        return e;
    }
    if (kind == QLatin1String("usage")) {
        auto e = std::make_shared<StatUtil::UsageEvent>();
        e->interfaceType = QStringLiteral("ocr");
        e->usageType = QStringLiteral("baidu_ocr");
        e->usage = 1;
        e->unit = QStringLiteral("number");
        e->ip = QStringLiteral("1.2.3.4");
        e->location = QStringLiteral("Loc");
        e->function = QStringLiteral("OCR");
        return e;
    }
    auto e = std::make_shared<StatUtil::ErrorEvent>();
    e->version = QStringLiteral("1.2.3");
    e->os = QStringLiteral("Debian");
    e->errorCode = QStringLiteral("-1");
    e->errorMessage = kind == QLatin1String("awkward error") ? awkward : QStringLiteral("boom ");
    e->errorType = QStringLiteral("error");
    e->location = QStringLiteral("Loc");
    return e;
}

// Runs a job on a thread of its own and waits for it to end.
void onWorker(std::function<void()> job)
{
    std::unique_ptr<QThread> thread(QThread::create(std::move(job)));
    thread->start();
    QVERIFY(thread->wait(30000));
}

} // namespace

class TestStatUtil : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<BrowserContext> m_context;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<CefViewWidget> m_view;
    std::unique_ptr<DeviceContext> m_device;

    // A device as the common fields of setCommon come from.
    static std::unique_ptr<DeviceContext> newDevice()
    {
        auto device = std::make_unique<DeviceContext>();
        device->device = new DeviceHardwareInfo();
        device->device->serialNumber = QStringLiteral("SN1");
        device->device->model = 7;
        device->deviceType = 1;
        auto product = std::make_shared<ProductInfo>();
        product->name = QStringLiteral("P1");
        product->displayName = QStringLiteral("Pen One");
        device->setCatalogueMatch(product, nullptr);
        return device;
    }

    // The page's copy of event index, with its time checked and set to fixedTime, against the
    // text evaluated as a literal in the same page.
    void compareArrived(int index, const QString &name, const QString &text)
    {
        const QString script =
            QStringLiteral(
                "(function () { var e = window.stats[%1][1];"
                " var timeOk = /^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$/.test(e.pemor_data_time);"
                " e = Object.assign({}, e, {pemor_data_time: '%2'});"
                " return JSON.stringify([window.stats[%1][0], timeOk, e]); })()")
                .arg(index)
                .arg(fixedTime);
        const QString arrived = evaluate(m_view->page(), script).toString();
        const QString expected =
            evaluate(m_view->page(), QStringLiteral("JSON.stringify(['%1', true, %2])").arg(name, text))
                .toString();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(arrived, expected);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        BrowserSettings settings;
        settings.dataFolder = m_dir.path();
        BrowserConfig config = BrowserConfig::build(settings);
        m_context = std::make_unique<BrowserContext>(config);
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->isListening());
        m_server->setDefaultReply("/stats",
                                  FakeHttpReply::text(statsPage).withHeader("Content-Type", "text/html"));
        // The fake stands for the inner web server, whose pages the bridge serves.
        BridgeOriginPolicy policy;
        policy.webServerPort = m_server->port();
        CefProxy::instance()->setOriginPolicy(policy);
        m_view = std::make_unique<CefViewWidget>(m_server->url(QStringLiteral("/stats")));
        QVERIFY(QTest::qWaitFor([&] { return m_view->title() == QLatin1String("stats"); }, 60000));
        m_device = newDevice();
    }

    void init() { QCOMPARE(evaluate(m_view->page(), QStringLiteral("window.stats = []; 0")).toInt(), 0); }

    void cleanup()
    {
        RunEnv::currentDevice = nullptr;
        RunEnv::deviceWebView = nullptr;
        StatUtil::setObserver({});
    }

    void cleanupTestCase()
    {
        m_view.reset();
        m_device.reset();
        m_context.reset();
    }

    void eventTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("login")
            << "login"
            << "{ " + common +
                   ",pemor_event_name:'pemor_event_login', pemor_stat_logintype:'device', "
                   "pemor_stat_os:'Debian', pemor_stat_os_datawith:'64', "
                   "pemor_stat_cpuarch:'x86_64', pemor_stat_version:'1.2.3', "
                   "pemor_data_location:'Loc', pemor_data_ip:'1.2.3.4', pemor_data_remark:''}";
        QTest::newRow("function")
            << "function"
            << "{ " + common +
                   ",pemor_event_name:'pemor_event_function',pemor_stat_function:'语音打字', "
                   "pemor_data_start:'2026-03-01 10:00:00', pemor_data_end:'2026-03-01 "
                   "10:01:05', pemor_data_duration:65, pemor_data_context:'', "
                   "pemor_data_location:'Loc', pemor_data_ip:'1.2.3.4'}";
        QTest::newRow("usage")
            << "usage"
            << "{ " + common +
                   ", pemor_event_name:'pemor_event_usage',pemor_stat_interfacetype:'ocr', "
                   "pemor_stat_usagetype:'baidu_ocr', pemor_stat_option:'', pemor_data_usage:1, "
                   "pemor_data_unit:'number',pemor_data_ip:'1.2.3.4', pemor_data_location:'Loc', "
                   "pemor_stat_interface_appid:'', pemor_stat_function:'OCR'}";
        QTest::newRow("error")
            << "error"
            << "{ " + common +
                   ",pemor_event_name:'pemor_event_error',pemor_stat_version:'1.2.3', "
                   "pemor_stat_os:'Debian', pemor_stat_remark:'', pemor_stat_errorcode:'-1', "
                   "pemor_stat_errormessage:'boom ', pemor_stat_errortype:'error', "
                   "pemor_data_location:'Loc', pemor_data_ip:''}";
        QTest::newRow("awkward error") << "awkward error"
                                       << "{ " + common +
                                              ",pemor_event_name:'pemor_event_error',pemor_stat_version:'1.2."
                                              "3', pemor_stat_os:'Debian', "
                                              "pemor_stat_remark:'', pemor_stat_errorcode:'-1', "
                                              "pemor_stat_errormessage:'it\\'s \\\\ \\\"q\\\"\\n"
                                              "next\\u2028end %2', pemor_stat_errortype:'error', "
                                              "pemor_data_location:'Loc', pemor_data_ip:''}";
    }

    // The text of each kind, and the same event through the page: key order, values and the
    // unquoted numbers arrive as written.
    void eventTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        auto event = makeEvent(kind);
        setCommon(*event);
        QCOMPARE(event->toText(), text);

        LogCapture log;
        StatUtil::sendStatEvent(event.get(), m_device.get(), m_view.get());
        QTRY_COMPARE_WITH_TIMEOUT(statCount(m_view.get()), 1, 30000);
        compareArrived(0, event->eventName, text);
        QCOMPARE(log.linesWith(QStringLiteral("Run Script - \n        const { sendStatEvent } = window;\n"
                                              "        sendStatEvent('") +
                               event->eventName + QStringLiteral("', { "))
                     .size(),
                 1);
        if (kind == QLatin1String("awkward error"))
            QCOMPARE(stat(m_view.get(), 0).at(1).toObject().value("pemor_stat_errormessage").toString(),
                     awkward);
    }

    void deliveryScript()
    {
        StatUtil::UsageEvent event;
        QCOMPARE(
            StatUtil::deliveryScript(event),
            QStringLiteral(
                "\n        const { sendStatEvent } = window;\n        sendStatEvent('pemor_event_usage', ") +
                event.toText() + QStringLiteral(");\n    "));
    }

    void deviceFields_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("modelKnown");
        QTest::addColumn<bool>("withProduct");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("typeName");
        QTest::newRow("pointer") << 0 << true << true << "7"
                                 << "pointer";
        QTest::newRow("mouse without model") << 1 << false << true << "9999999"
                                             << "mouse";
        QTest::newRow("keyboard") << 2 << true << false << "7"
                                  << "other";
        QTest::newRow("no logic") << 3 << true << true << "7"
                                  << "other";
    }

    // Fields that sendStatEvent fills replace the caller's.
    void deviceFields()
    {
        QFETCH(int, type);
        QFETCH(bool, modelKnown);
        QFETCH(bool, withProduct);
        QFETCH(QString, model);
        QFETCH(QString, typeName);
        auto device = newDevice();
        device->deviceType = type;
        if (!modelKnown)
            device->device->model = DeviceHardwareInfo::UnknownModel;
        if (!withProduct)
            device->setCatalogueMatch(nullptr, nullptr);
        StatUtil::UsageEvent event;
        event.model = QStringLiteral("caller's");
        event.userId = QStringLiteral("caller's");
        StatUtil::sendStatEvent(&event, device.get(), m_view.get());
        QTRY_COMPARE_WITH_TIMEOUT(statCount(m_view.get()), 1, 30000);
        const QJsonObject arrived = stat(m_view.get(), 0).at(1).toObject();
        QCOMPARE(arrived.value("pemor_stat_model").toString(), model);
        QCOMPARE(arrived.value("pemor_stat_devicetype").toString(), typeName);
        QCOMPARE(arrived.value("pemor_data_userid").toString(), QString());
        QCOMPARE(arrived.value("pemor_data_devicesn").toString(), QStringLiteral("SN1"));
        QCOMPARE(arrived.value("pemor_stat_apptype").toString(), QStringLiteral("kelvarin"));
        QCOMPARE(arrived.value("pemor_stat_productname").toString(),
                 withProduct ? QStringLiteral("Pen One") : QString());
    }

    void functionEvents_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<int>("duration");
        const QDateTime start(QDate(2026, 3, 1), QTime(10, 0, 0));
        QTest::newRow("65 seconds") << start << start.addSecs(65) << "2026-03-01 10:00:00"
                                    << "2026-03-01 10:01:05" << 65;
        QTest::newRow("invalid start") << QDateTime() << start << ""
                                       << "2026-03-01 10:00:00" << 0;
        QTest::newRow("invalid end") << start << QDateTime() << "2026-03-01 10:00:00"
                                     << "" << 0;
        QTest::newRow("end before start") << start << start.addSecs(-3) << "2026-03-01 10:00:00"
                                          << "2026-03-01 09:59:57" << -3;
    }

    // Through the current device and page.
    void functionEvents()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, startText);
        QFETCH(QString, endText);
        QFETCH(int, duration);
        RunEnv::currentDevice = m_device.get();
        RunEnv::deviceWebView = m_view.get();
        StatUtil::sendFunctionEvent(16, start, end, nullptr, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(statCount(m_view.get()), 1, 30000);
        const QJsonObject arrived = stat(m_view.get(), 0).at(1).toObject();
        QCOMPARE(arrived.value("pemor_stat_function").toString(), QStringLiteral("语音搜索"));
        QCOMPARE(arrived.value("pemor_data_start").toString(), startText);
        QCOMPARE(arrived.value("pemor_data_end").toString(), endText);
        QCOMPARE(arrived.value("pemor_data_duration").toInt(-99), duration);
    }

    void functionNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        const char *const names[] = {"录音",         "录音",     "光标",     "放大镜",     "聚光灯",
                                     "M键",          "音量",     "语音打字", "翻译打字",   "截屏翻译",
                                     "划词翻译",     "回车",     "回退",     "鼠标灵敏度", "返回桌面",
                                     "自定义快捷键", "语音搜索", "一键百度", "切换窗口",   "一键打开网页",
                                     "多通道切换",   "AI页面",   "会议助手"};
        for (int type = 0; type <= 22; ++type)
            QTest::addRow("%d", type) << type << QString::fromUtf8(names[type]);
        for (int type : {23, 30, 35, 37, 38, -1})
            QTest::addRow("%d", type) << type << "其他";
        QTest::newRow("36") << 36 << "打开超级搜索";
    }
    void functionNames()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QCOMPARE(StatUtil::functionName(type), name);
    }

    void usageEventWithOption()
    {
        StatUtil::sendUsageEventWithOption(
            QStringLiteral("tts"), QStringLiteral("xf"), 3, QStringLiteral("number"), QStringLiteral("app"),
            QStringLiteral("F"), QStringLiteral("opt"), m_device.get(), m_view.get());
        StatUtil::sendUsageEvent(QStringLiteral("ocr"), QStringLiteral("azure_ocr"), 1,
                                 QStringLiteral("number"), QString(), QStringLiteral("OCR"), m_device.get(),
                                 m_view.get());
        QTRY_COMPARE_WITH_TIMEOUT(statCount(m_view.get()), 2, 30000);
        const QJsonObject first = stat(m_view.get(), 0).at(1).toObject();
        QCOMPARE(first.value("pemor_stat_option").toString(), QStringLiteral("opt"));
        QCOMPARE(first.value("pemor_stat_interface_appid").toString(), QStringLiteral("app"));
        QCOMPARE(first.value("pemor_data_usage").toInt(), 3);
        const QJsonObject second = stat(m_view.get(), 1).at(1).toObject();
        QCOMPARE(second.value("pemor_stat_option").toString(), QString());
        QCOMPARE(second.value("pemor_stat_usagetype").toString(), QStringLiteral("azure_ocr"));
    }

    void missingWidgetOrDevice_data()
    {
        QTest::addColumn<bool>("widgetGiven");
        QTest::addColumn<bool>("deviceCurrent");
        QTest::addColumn<QString>("line");
        QTest::newRow("no widget, no device")
            << false << false << "Failed to send stat event - Widget is nullptr";
        QTest::newRow("no widget, device")
            << false << true << "Failed to send stat event - Widget is nullptr";
        QTest::newRow("widget, no device")
            << true << false << "Failed to send stat event - device is nullptr";
    }
    void missingWidgetOrDevice()
    {
        QFETCH(bool, widgetGiven);
        QFETCH(bool, deviceCurrent);
        QFETCH(QString, line);
        RunEnv::currentDevice = deviceCurrent ? m_device.get() : nullptr;
        LogCapture log;
        StatUtil::sendFunctionEvent(7, QDateTime(), QDateTime(), nullptr,
                                    widgetGiven ? m_view.get() : nullptr);
        QCOMPARE(log.linesAt(QsLogging::DebugLevel, line).size(), 1);
        QVERIFY(log.linesWith(QStringLiteral("Run Script")).isEmpty());
        QCOMPARE(statCount(m_view.get()), 0);
    }

    // A page the bridge does not serve gets no event.
    void outsidePagesGetNothing()
    {
        FakeHttpServer outside;
        outside.setDefaultReply("/stats",
                                FakeHttpReply::text(statsPage).withHeader("Content-Type", "text/html"));
        CefViewWidget view(outside.url(QStringLiteral("/stats")));
        QVERIFY(QTest::qWaitFor([&] { return view.title() == QLatin1String("stats"); }, 60000));
        QCOMPARE(evaluate(view.page(), QStringLiteral("window.stats = []; 0")).toInt(), 0);
        RunEnv::currentDevice = m_device.get();
        LogCapture log;
        StatUtil::sendFunctionEvent(7, QDateTime(), QDateTime(), nullptr, &view);
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("Stat event not sent")).size(), 1);
        // The program's page still gets it.
        StatUtil::sendFunctionEvent(7, QDateTime(), QDateTime(), nullptr, m_view.get());
        QTRY_COMPARE_WITH_TIMEOUT(statCount(m_view.get()), 1, 30000);
        QCOMPARE(statCount(&view), 0);
    }

    // From a worker the event is delivered on the GUI thread; what went away meanwhile is not
    // used.
    void fromWorker()
    {
        auto device = newDevice();
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.insert(QStringLiteral("k1"), device.get());
        }
        onWorker(
            [&] { StatUtil::sendFunctionEvent(7, QDateTime(), QDateTime(), device.get(), m_view.get()); });
        QTRY_COMPARE_WITH_TIMEOUT(statCount(m_view.get()), 1, 30000);

        // The device is removed (and deleted) before the GUI thread gets to the event.
        LogCapture log;
        onWorker(
            [&] { StatUtil::sendFunctionEvent(7, QDateTime(), QDateTime(), device.get(), m_view.get()); });
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.remove(QStringLiteral("k1"));
        }
        device.reset();
        QTRY_COMPARE_WITH_TIMEOUT(log.linesAt(QsLogging::DebugLevel,
                                              QStringLiteral("Failed to send stat event - device is nullptr"))
                                      .size(),
                                  1, 30000);

        // The view is deleted before the GUI thread gets to the event.
        auto device2 = newDevice();
        RunEnv::currentDevice = device2.get();
        auto view = std::make_unique<CefViewWidget>(m_server->url(QStringLiteral("/stats")));
        onWorker([&] { StatUtil::sendFunctionEvent(7, QDateTime(), QDateTime(), nullptr, view.get()); });
        view.reset();
        QTRY_COMPARE_WITH_TIMEOUT(log.linesAt(QsLogging::DebugLevel,
                                              QStringLiteral("Failed to send stat event - Widget is nullptr"))
                                      .size(),
                                  1, 30000);
        QCOMPARE(statCount(m_view.get()), 1);
    }

    void errorStatements_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("errorLines");
        QTest::newRow("warn") << int(QsLogging::WarnLevel) << 1;
        QTest::newRow("off") << int(QsLogging::OffLevel) << 0;
    }

    // An error statement of any thread becomes one error event in the current page, with its
    // message masked; the logger's level decides only the line.
    void errorStatements()
    {
        QFETCH(int, level);
        QFETCH(int, errorLines);
        LogStat::instance();
        RunEnv::currentDevice = m_device.get();
        RunEnv::deviceWebView = m_view.get();
        RunEnv::location = QStringLiteral("Here");
        LogCapture log(static_cast<QsLogging::Level>(level));
        QLOG_ERROR() << "disk full token=abc" << 3;
        onWorker([] { QLOG_ERROR() << "from a worker"; });
        QTRY_COMPARE_WITH_TIMEOUT(statCount(m_view.get()), 2, 30000);
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel).size(), 2 * errorLines);
        const QJsonObject first = stat(m_view.get(), 0).at(1).toObject();
        QCOMPARE(stat(m_view.get(), 0).at(0).toString(), QStringLiteral("pemor_event_error"));
        QCOMPARE(first.value("pemor_stat_errormessage").toString(), QStringLiteral("disk full token=*** 3 "));
        QCOMPARE(first.value("pemor_stat_errortype").toString(), QStringLiteral("error"));
        QCOMPARE(first.value("pemor_stat_errorcode").toString(), QStringLiteral("-1"));
        QCOMPARE(first.value("pemor_data_location").toString(), QStringLiteral("Here"));
        QCOMPARE(first.value("pemor_data_ip").toString(), QString());
        QCOMPARE(stat(m_view.get(), 1).at(1).toObject().value("pemor_stat_errormessage").toString(),
                 QStringLiteral("from a worker "));
        RunEnv::location = QString();
    }

    // An error raised while an event is being sent sends no event of its own.
    void errorWhileSending()
    {
        LogStat::instance();
        RunEnv::currentDevice = m_device.get();
        RunEnv::deviceWebView = m_view.get();
        int seen = 0;
        StatUtil::setObserver([&](const StatUtil::StatEvent &) {
            ++seen;
            QLOG_ERROR() << "while sending";
        });
        StatUtil::sendFunctionEvent(7, QDateTime(), QDateTime(), nullptr, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(statCount(m_view.get()), 1, 30000);
        StatUtil::setObserver({});
        QCOMPARE(seen, 1);
        QCOMPARE(stat(m_view.get(), 0).at(0).toString(), QStringLiteral("pemor_event_function"));
    }
};

KELVARIN_TEST_MAIN(TestStatUtil)
#include "tst_app_statutil_webengine_x11.moc"
