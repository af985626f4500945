#include "DeviceTestSupport.h"
#include "FakeHttpServer.h"
#include "FakeMainWindow.h"
#include "LaunchRecorders.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/cefProxy/Handle_Operation.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/AppHelper.h"
#include "util/NetworkMonitor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

using namespace KelvarinTest;

namespace {

using Items = QMap<QString, QVariant>;

RestfulResult call(const QString &method, const Items &items = {})
{
    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, method);
    if (!entry)
        return RestfulResult(QStringLiteral("missing ") + method);
    return IDistributor::run(*entry, items);
}

void makeCurrent(DeviceContext *context)
{
    QMutexLocker lock(&RunEnv::registryMutex);
    RunEnv::currentDevice = context;
}

DeviceTab tab(const QString &url)
{
    DeviceTab made;
    made.url = url;
    made.tabName = url;
    return made;
}

QStringList urlsOf(const QString &data)
{
    QStringList urls;
    for (const QJsonValue &value : QJsonDocument::fromJson(data.toUtf8()).array())
        urls << value.toObject().value(QStringLiteral("url")).toString();
    return urls;
}

const QDateTime testNow(QDate(2026, 1, 5), QTime(12, 0, 0), Qt::UTC);
constexpr int noDate = 99999;

FakeHttpReply serverReply(int offset, const QByteArray &body)
{
    FakeHttpReply reply = FakeHttpReply::json(body);
    if (offset != noDate)
        reply.withHeader("Date", testNow.addSecs(offset).toString(Qt::RFC2822Date).toLatin1());
    return reply;
}

} // namespace

// The operation methods of the bridge and the one-key detection.
class TestHandleOperation : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeviceContext> m_device;
    std::unique_ptr<MouseSetting> m_setting;
    FakeHttpServer m_app;
    FakeHttpServer m_transfer;

    void showMouse(const QVector<DeviceTab> &tabs, int model = 7)
    {
        auto product = std::make_shared<ProductInfo>();
        product->tabs = tabs;
        auto ident = std::make_shared<DeviceIdentifier>();
        ident->isRawdata = true; // no microphone checks
        m_device = std::make_unique<DeviceContext>();
        m_device->setCatalogueMatch(product, ident);
        m_device->device = new DeviceHardwareInfo;
        m_device->device->model = model;
        m_setting = std::make_unique<MouseSetting>();
        m_device->setting = m_setting.get();
        makeCurrent(m_device.get());
    }

private slots:
    void initTestCase()
    {
        Configurations *c = Configurations::get();
        c->setApiScheme(QStringLiteral("http"));
        c->setValue(QStringLiteral("/Setting/AppServer"), QStringLiteral("127.0.0.1:%1").arg(m_app.port()));
        c->setValue(QStringLiteral("/Setting/TransferServer"),
                    QStringLiteral("127.0.0.1:%1").arg(m_transfer.port()));
        c->load();
        QVERIFY(AppHelper::getApiBaseUrl().startsWith(m_app.baseUrl()));
        Handle_Operation::setClock([] { return testNow; });
        NetworkMonitor::setHostLookup([](const QString &) { return true; });
    }

    void cleanup()
    {
        makeCurrent(nullptr);
        m_device.reset();
        m_setting.reset();
        Handle_Operation::setDialogs({});
    }

    // The 21 methods and their threads (true: the GUI thread).
    void registrations()
    {
        const QList<QPair<const char *, bool>> methods{
            {"openDialog", true},      {"oneKeyOpenFile", true}, {"openPath", true},
            {"recordPath", true},      {"setRecordPath", true},  {"openRecordPath", true},
            {"oneKeyDetect", true},    {"shortcutKey", true},    {"btnSearchDevice", true},
            {"upgradeFirmware", true}, {"findFirmware", false},  {"checkStatusList", false},
            {"checkUpdate", true},     {"aiPageList", false},    {"setAiPageList", false},
            {"openTamix", false},      {"openSettings", true},   {"setNeedRecord", true},
            {"getNeedRecord", true},   {"refreshPage", true},    {"openQuenlo", false}};
        for (const auto &method : methods) {
            const QString name = QStringLiteral("operation/") + QLatin1String(method.first);
            const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, name);
            QVERIFY2(entry, qPrintable(name));
            QCOMPARE(entry->synchronous, method.second);
        }
        for (const char *name : {"keyboard/GetMkeyboardFunctions", "keyboard/SetMkeyboardFunctions"})
            QVERIFY(
                !IDistributor::instance()->find(DistributorKind::Query, QLatin1String(name))->synchronous);
    }

    void aiPageList_data()
    {
        QTest::addColumn<QStringList>("catalogue");
        QTest::addColumn<QString>("stored"); // mTab_info
        QTest::addColumn<QStringList>("listed");
        const QStringList catalogue{"home", "a", "b", "c"};
        QTest::newRow("nothing stored") << catalogue << "" << QStringList{"a", "b", "c"};
        QTest::newRow("other model") << catalogue << R"({"tabModel":8,"tabArr":[{"url":"c"},{"url":"a"}]})"
                                     << QStringList{"a", "b", "c"};
        QTest::newRow("stored order, new tab first")
            << catalogue << R"({"tabModel":7,"tabArr":[{"url":"c"},{"url":"a"}]})"
            << QStringList{"b", "c", "a"};
        QTest::newRow("empty stored array")
            << catalogue << R"({"tabModel":7,"tabArr":[]})" << QStringList{"a", "b", "c"};
        QTest::newRow("one tab") << QStringList{"home"} << "" << QStringList{};
    }
    void aiPageList()
    {
        QFETCH(QStringList, catalogue);
        QFETCH(QString, stored);
        QFETCH(QStringList, listed);
        QVector<DeviceTab> tabs;
        for (const QString &url : catalogue)
            tabs << tab(url);
        showMouse(tabs);
        m_setting->setText(QStringLiteral("mTab_info"), stored);
        const RestfulResult result = call(QStringLiteral("operation/aiPageList"));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功"));
        QCOMPARE(urlsOf(result.data), listed);
        if (listed.isEmpty())
            QCOMPARE(result.data, QStringLiteral("[]"));
    }

    // A bad list keeps the stored order; a good one replaces it and rebuilds the tabs.
    void setAiPageList()
    {
        MainWindowCalls window;
        showMouse({tab("home"), tab("a"), tab("b")});
        const QString stored = R"({"tabModel":7,"tabArr":[{"url":"b"}]})";
        m_setting->setText(QStringLiteral("mTab_info"), stored);
        for (const QString &bad :
             {QStringLiteral("not base64!"), QString::fromLatin1(QByteArray("{}").toBase64())}) {
            const RestfulResult result = call(QStringLiteral("operation/setAiPageList"), {{"list", bad}});
            QCOMPARE(result.code, 1);
            QCOMPARE(result.message, QStringLiteral("请求参数错误"));
            QCOMPARE(m_setting->mTab_info, stored);
        }
        // Every tab of a list is loaded into a page view: one address no view may show refuses it.
        for (const QByteArray &bad :
             {QByteArray("[{\"url\":\"b\"},{\"url\":\"javascript:alert(1)//http./b.html\"}]"),
              QByteArray("[{\"url\":\"file:///etc/passwd\"}]"),
              QByteArray("[{\"url\":\"../../../etc/passwd\"}]")}) {
            const RestfulResult result =
                call(QStringLiteral("operation/setAiPageList"), {{"list", bad.toBase64()}});
            QCOMPARE(result.code, 1);
            QCOMPARE(m_setting->mTab_info, stored);
        }
        QCOMPARE(call(QStringLiteral("operation/setAiPageList")).message, QStringLiteral("请求没有参数"));
        QCOMPARE(call(QStringLiteral("operation/setAiPageList"), {{"other", 1}}).code, 0);

        const QByteArray list = R"([{"url":"b"},{"url":"a"}])";
        RestfulResult result = call(QStringLiteral("operation/setAiPageList"), {{"list", list.toBase64()}});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        QTRY_COMPARE(window.calls(), QStringList{"reloadWebTab()"});
        QCOMPARE(urlsOf(call(QStringLiteral("operation/aiPageList")).data), QStringList({"b", "a"}));
    }

    // Devices leave through the main window; the answer comes at once.
    void btnSearchDevice()
    {
        FakeMainWindow window;
        AppHelper::getInstance()->setMainWindowObject(&window);
        DeviceContext first;
        DeviceContext second;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.insert(QStringLiteral("k1"), &first);
            RunEnv::devices.insert(QStringLiteral("k2"), &second);
        }
        const RestfulResult result = call(QStringLiteral("operation/btnSearchDevice"));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("设置成功"));
        QCOMPARE(window.removed, QList<DeviceContext *>({&first, &second}));
        clearRegistries();
        AppHelper::getInstance()->setMainWindowObject(nullptr);
        QTest::qWait(0); // the queued scans run
    }

    void dialogs()
    {
        QStringList opened;
        Handle_Operation::Dialogs dialogs;
        dialogs.openFile = [&opened](const QString &caption) {
            opened << QStringLiteral("file ") + caption;
            return QStringLiteral("/tmp/chosen.txt");
        };
        dialogs.chooseFolder = [&opened](const QString &caption) {
            opened << QStringLiteral("folder ") + caption;
            return QString();
        };
        dialogs.shortcut = [&opened](bool, const QString *name, const QString *value, QString &shortcut) {
            opened << QStringLiteral("shortcut %1 %2").arg(name ? *name : "-", value ? *value : "-");
            shortcut = QStringLiteral("Ctrl+K");
            return value != nullptr;
        };
        Handle_Operation::setDialogs(dialogs);

        RestfulResult result = call(QStringLiteral("operation/openDialog"), {{"type", "FOLDER"}});
        QCOMPARE(result.data, QStringLiteral("{\"path\":\"\"}"));
        result = call(QStringLiteral("operation/openDialog"), {{"type", "other"}});
        QCOMPARE(result.data, QStringLiteral("{\"path\":\"\"}"));
        result = call(QStringLiteral("operation/openDialog"));
        QCOMPARE(result.message, QStringLiteral("参数传入错误, 请传入type"));
        QCOMPARE(opened, QStringList{"folder 选择目录"});

        showMouse({tab("home")});
        result = call(QStringLiteral("operation/oneKeyOpenFile"));
        QCOMPARE(result.code, 0);
        QCOMPARE(m_setting->fileLocation, QStringLiteral("/tmp/chosen.txt"));
        QCOMPARE(call(QStringLiteral("operation/setRecordPath")).message, QStringLiteral("操作取消!"));

        result = call(QStringLiteral("operation/shortcutKey"), {{"settingValue", "Alt+A"}});
        QCOMPARE(result.message, QStringLiteral("设置成功"));
        QCOMPARE(result.data, QStringLiteral("{\"shortcutKey\":\"Ctrl+K\"}"));
        result = call(QStringLiteral("operation/shortcutKey"));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("取消设置"));
        QCOMPARE(opened.mid(3), QStringList({"shortcut  Alt+A", "shortcut - -"}));
    }

    // The path itself, or its folder, goes to the desktop's handler; no script runs.
    void openPath_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("opened");
        QTest::newRow("default opens the file") << Items{{"path", "/tmp/a b/rec.wav"}} << "/tmp/a b/rec.wav";
        QTest::newRow("False opens the folder")
            << Items{{"path", "/tmp/a b/rec.wav"}, {"isOpenFile", "False"}} << "/tmp/a b";
        QTest::newRow("1 opens the file")
            << Items{{"path", "/tmp/x;rm -rf y"}, {"isOpenFile", "1"}} << "/tmp/x;rm -rf y";
    }
    void openPath()
    {
        QFETCH(Items, items);
        QFETCH(QString, opened);
        UrlRecorder desktop;
        const RestfulResult result = call(QStringLiteral("operation/openPath"), items);
        QCOMPARE(result.code, 0);
        QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(opened)});
        QCOMPARE(call(QStringLiteral("operation/openPath"), {{"isOpenFile", "1"}}).message,
                 QStringLiteral("参数传入错误, 请传入path"));
    }

    void switchesAndWindowCalls()
    {
        MainWindowCalls window;
        QCOMPARE(call(QStringLiteral("operation/setNeedRecord")).message, QStringLiteral("请求没有参数"));
        for (const auto &row :
             {std::make_pair("0", false), std::make_pair("yes", true), std::make_pair("FALSE", false)}) {
            QCOMPARE(call(QStringLiteral("operation/setNeedRecord"), {{"enable", row.first}}).code, 0);
            QCOMPARE(call(QStringLiteral("operation/getNeedRecord")).data,
                     QStringLiteral("{\"NeedRecord\":%1}").arg(row.second ? "true" : "false"));
        }
        QCOMPARE(call(QStringLiteral("operation/refreshPage")).data, QStringLiteral("{}"));
        QCOMPARE(call(QStringLiteral("operation/openSettings")).code, 0);
        QCOMPARE(call(QStringLiteral("operation/openQuenlo")).message, QStringLiteral("操作取消!"));
        const QString host = QStringLiteral("notes.quenlo.example");
        showMouse(
            {tab("home"), tab("https://" + host + "/a"), tab("x"), tab("https://NOTES.quenlo.example/b")});
        const RestfulResult result = call(QStringLiteral("operation/openQuenlo"));
        QCOMPARE(result.code, 0);
        QVERIFY(!result.toJsonString(true).contains(QStringLiteral("\"data\"")));
        QTRY_COMPARE(window.calls(),
                     QStringList({"refreshPage()", "onOpenSetting()", "changeToTheAiView(3,)"}));
        // Velcor is absent: the start is reported in the log, the answer is the same.
        QCOMPARE(call(QStringLiteral("operation/openTamix")).data, QStringLiteral("{}"));
        QCOMPARE(call(QStringLiteral("operation/findFirmware")).data,
                 QStringLiteral("{\"foundFirmware\":%1}").arg(RunEnv::foundFirmware ? "true" : "false"));
    }

    // Without a device the detection checks the default input and never crashes.
    void oneKeyDetectWithoutDevice()
    {
        NetworkMonitor::setHostLookup([](const QString &) { return false; });
        const RestfulResult result = call(QStringLiteral("operation/oneKeyDetect"));
        NetworkMonitor::setHostLookup([](const QString &) { return true; });
        QCOMPARE(result.code, 0);
        QVERIFY2(result.message == QStringLiteral("麦克风错误") ||
                     result.message == QStringLiteral("网络错误"),
                 qPrintable(result.message));
    }

    // The server checks: (Date offset, body) of each server -> result and status.
    void serverChecks_data()
    {
        QTest::addColumn<int>("appOffset");
        QTest::addColumn<QByteArray>("appBody");
        QTest::addColumn<int>("transferOffset");
        QTest::addColumn<QByteArray>("transferBody");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<int>("status");
        const QByteArray ip = R"({"rc":"0","data":"203.0.113.9"})";
        const QByteArray beat = R"({"resp_code":"0","resp_msg":"ok"})";
        QTest::newRow("120 s behind") << -120 << ip << 120 << beat << true << 10;
        QTest::newRow("121 s ahead") << 121 << ip << 0 << beat << false << 3;
        QTest::newRow("transfer 121 s") << 0 << ip << -121 << beat << false << 3;
        QTest::newRow("data no address")
            << 0 << QByteArray(R"({"rc":"0","data":"nohost"})") << 0 << beat << false << 2;
        QTest::newRow("numeric rc") << 0 << QByteArray(R"({"rc":0,"data":"203.0.113.9"})") << 0 << beat
                                    << false << 2;
        QTest::newRow("app without Date") << noDate << ip << 0 << beat << false << 2;
        QTest::newRow("transfer without Date") << 0 << ip << noDate << beat << false << -1;
        QTest::newRow("transfer refuses")
            << 0 << ip << 0 << QByteArray(R"({"resp_code":"1"})") << false << 10;
    }
    void serverChecks()
    {
        QFETCH(int, appOffset);
        QFETCH(QByteArray, appBody);
        QFETCH(int, transferOffset);
        QFETCH(QByteArray, transferBody);
        QFETCH(bool, passed);
        QFETCH(int, status);
        m_app.setDefaultReply("/api/api-product/ipBlack/getClientIpAddress", serverReply(appOffset, appBody));
        m_transfer.setDefaultReply("/translate/heartbeatDetection",
                                   serverReply(transferOffset, transferBody));
        int group = 0;
        int got = -5;
        QCOMPARE(Handle_Operation::instance()->checkNetwrok(&group, &got, nullptr), passed);
        QCOMPARE(got, status);
        if (!passed)
            QCOMPARE(group, 2);
    }

    void statusList()
    {
        const QByteArray ip = R"({"rc":"0","data":"203.0.113.9"})";
        const QByteArray beat = R"({"resp_code":"0"})";
        m_app.setDefaultReply("/api/api-product/ipBlack/getClientIpAddress", serverReply(0, ip));
        m_transfer.setDefaultReply("/translate/heartbeatDetection", serverReply(0, beat));
        const auto items = [] {
            QStringList texts;
            const RestfulResult result = call(QStringLiteral("operation/checkStatusList"));
            for (const QJsonValue &line : QJsonDocument::fromJson(result.data.toUtf8()).array())
                texts << line.toObject().value(QStringLiteral("item")).toString();
            return texts;
        };
        QStringList lines = items();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.last(), QStringLiteral("未找到设备"));

        showMouse({tab("home")});
        lines = items();
        QCOMPARE(lines.filter(QStringLiteral("服务器时间验证成功")).size(), 1);
        QCOMPARE(lines.last(), QStringLiteral("连接成功"));

        Configurations::get()->setValue(QStringLiteral("/Setting/NoNetworkModel"), true);
        Configurations::get()->load();
        lines = items();
        Configurations::get()->setValue(QStringLiteral("/Setting/NoNetworkModel"), false);
        Configurations::get()->load();
        QCOMPARE(lines.filter(QStringLiteral("接入网络")).size(), 0);
        QCOMPARE(lines.last(), QStringLiteral("连接成功"));
    }
};

KELVARIN_TEST_MAIN(TestHandleOperation)
#include "tst_app_handle_operation.moc"
