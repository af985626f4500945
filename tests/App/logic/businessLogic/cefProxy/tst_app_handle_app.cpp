#include "DeviceTestSupport.h"
#include "FakeHttpServer.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "SmtpServer.h"
#include "SpeechCatalogue.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/PodMouseSetting.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/SmtpHelper.h"
#include "util/UpgradeHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QMap>
#include <QMessageBox>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

using namespace KelvarinTest;

namespace {

const QUrl pageOrigin(QStringLiteral("zarn-pages://qcefviewdoc/common/index.html"));

// The 28 methods in registration order, with their descriptions and threads.
struct Registration
{
    const char *name;
    const char *description;
    bool synchronous;
};
const Registration registrations[] = {
    {"apiList", "获取所有的Method和Query的清单", false},
    {"app/appInfo", "获取软件信息, 用于统计等功能", false},
    {"app/userArea", "获取用户区域设置", false},
    {"app/setUserArea", "设置用户区域", false},
    {"system/socket/connects", "获取所有的socket连接", false},
    {"app/langList", "获取语言列表", false},
    {"app/baiduOcrList", "获取百度ORC,微软 OCR列表", false},
    {"app/baiduOcrChanged", "获取百度ORC列表", false},
    {"app/searchEngineList", "搜索引擎列表", false},
    {"app/mkeySearchEngineList", "m键搜索引擎列表", false},
    {"app/proxyList", "代理服务器列表", false},
    {"app/getCustomProxyServer", "获取全局代理服务", false},
    {"app/setCustomProxyServer", "设置全局代理服务", true},
    {"app/outputMode", "输出模式", false},
    {"app/appSetting", "软件设置", false},
    {"app/setAppSetting", "设置软件设置", true},
    {"app/checkVersion", "网页版本更新提示", true},
    {"app/qrCode", "获取二维码", false},
    {"app/guideIsOpened", "向导页启动", false},
    {"app/openMouseSettings", "打开Windows鼠标设置", false},
    {"app/sendEmail", "发送邮件", false},
    {"app/lightSetting", "灯光设置", false},
    {"app/setLightSetting", "设置灯光", false},
    {"app/fingerSwingSetting", "获取单指滑动", false},
    {"app/setFingerSwingSetting", "设置单指滑动", false},
    {"app/subtitleSetting", "字幕设置", false},
    {"app/lightPenSetting", "灯光设置", false},
    {"app/marvekAiPages", "Marvekai页", false},
};

struct Answer
{
    bool success = false;
    QString response;
    int error = 0;
    QJsonObject json() const { return QJsonDocument::fromJson(response.toUtf8()).object(); }
    // The payload as the page reads it: objects and arrays arrive as their JSON text.
    QJsonValue data() const
    {
        const QJsonValue value = json().value(QStringLiteral("data"));
        const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
        return value;
    }
};

Answer ask(const QString &request, const QUrl &origin = pageOrigin)
{
    auto answer = std::make_shared<Answer>();
    auto count = std::make_shared<int>(0);
    CefProxy::instance()->dispatchQuery(origin, request,
                                        [answer, count](bool success, const QString &response, int error) {
                                            ++*count;
                                            answer->success = success;
                                            answer->response = response;
                                            answer->error = error;
                                        });
    const bool answered = QTest::qWaitFor([&] { return *count >= 1; }, 60000);
    Q_UNUSED(answered)
    return *answer;
}

QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toString();
}

QVariant iniValue(const QString &key)
{
    return QSettings(Configurations::filePath(), QSettings::IniFormat).value(key);
}

} // namespace

// The application methods of the bridge, asked as a local page asks them.
class TestHandleApp : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeviceContext> m_device;
    std::unique_ptr<PodMouseSetting> m_setting;
    ProbeDeviceListener *m_listener = nullptr;
    std::unique_ptr<MainWindowCalls> m_window;
    FakeHttpServer m_server;
    QTemporaryDir m_folder;
    SpeechCatalogue m_catalogue;
    QString m_ocrFrench;
    QString m_baiduChinese;

    // A pod mouse with serial S1 whose product has the given filters.
    void showPodMouse(const QVariantMap &product = {})
    {
        auto info = std::make_shared<ProductInfo>();
        info->folder = m_folder.path();
        info->outModeFilter = product.value(QStringLiteral("outModeFilter")).toString();
        info->searchEngineFilter = product.value(QStringLiteral("searchEngineFilter")).toString();
        info->serviceImage = product.value(QStringLiteral("serviceImage")).toString();
        info->useProxy = true;
        m_device = std::make_unique<DeviceContext>();
        m_device->setCatalogueMatch(info, std::make_shared<DeviceIdentifier>());
        m_device->deviceType = 1;
        m_device->device = new DeviceHardwareInfo;
        m_device->device->serialNumber =
            product.value(QStringLiteral("serial"), QStringLiteral("S1")).toString();
        m_setting = std::make_unique<PodMouseSetting>();
        m_device->setting = m_setting.get();
        m_listener = new ProbeDeviceListener(m_device.get());
        m_device->listener = m_listener;
        setCurrent(m_device.get());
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
        QVERIFY(QDir().mkpath(QFileInfo(Configurations::filePath()).absolutePath()));
        Configurations::get()->setApiScheme(QStringLiteral("http"));
        Configurations::get()->setAppServer(m_server.baseUrl().mid(7));
        BridgeOriginPolicy policy;
        policy.localPagesUrl = localPagesUrl();
        policy.pageRoots << QStringLiteral("/data/assets/html");
        CefProxy::instance()->setOriginPolicy(policy);
        m_window = std::make_unique<MainWindowCalls>();
        m_catalogue = installSpeechCatalogue();
        Engines::get()->addEngine(QStringLiteral("ocrtest"), QStringLiteral("ocrtest"), QStringLiteral("app"),
                                  QStringLiteral("key"), QStringLiteral("secret"), Engines::BAIDU_OCR,
                                  Engines::OCR);
        Engines::get()->addEngine(QStringLiteral("baidutrans"), QStringLiteral("baidutrans"),
                                  QStringLiteral("app"), QStringLiteral("key"), QStringLiteral("secret"),
                                  Engines::BAIDU_TRANS, Engines::TRANS);
        Languages::get()->addLanguageSetting(QStringLiteral("法语"), QStringLiteral("OCR"), 1,
                                             QStringLiteral("ocrtest,BAIDU_OCR"));
        Languages::get()->addLanguageSetting(QStringLiteral("中文繁体"), QStringLiteral("TRANS"), 1,
                                             QStringLiteral("baidutrans,BAIDU_TRANS"));
        for (const LanguageSetting *setting : Languages::get()->settingsOfCategory(Engines::OCR))
            m_ocrFrench = setting->param->languageAndAccent();
        for (const LanguageSetting *setting : Languages::get()->settingsOfCategory(Engines::TRANS)) {
            if (setting->param->engineType == Engines::BAIDU_TRANS)
                m_baiduChinese = setting->param->languageAndAccent();
        }
        QVERIFY(!m_ocrFrench.isEmpty());
        QVERIFY(!m_baiduChinese.isEmpty());
    }

    void cleanup()
    {
        QVERIFY(IDistributor::workerPool()->waitForDone(60000));
        setCurrent(nullptr);
        m_device.reset();
        m_setting.reset();
        m_listener = nullptr;
    }

    void registrations()
    {
        for (const Registration &expected : ::registrations) {
            const DistributorEntryPtr entry =
                IDistributor::instance()->find(DistributorKind::Query, QLatin1String(expected.name));
            QVERIFY2(entry, expected.name);
            QCOMPARE(entry->description, QString::fromUtf8(expected.description));
            QCOMPARE(entry->synchronous, expected.synchronous);
        }
    }

    // Every registration of the program, itself included, one "Query" line each.
    void apiListsEveryMethod()
    {
        const Answer answer = ask(QStringLiteral("apiList"));
        QCOMPARE(answer.json().value("message").toString(), QStringLiteral("清单成功获取"));
        const QString text = answer.json().value("data").toString();
        QVERIFY(text.endsWith(QLatin1Char('\n')));
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size() - 1, 123);
        for (int i = 0; i + 1 < lines.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(QStringLiteral("Query - ")), qPrintable(lines.at(i)));
        QVERIFY(text.contains(QStringLiteral("Query - apiList - 获取所有的Method和Query的清单\n")));
        QVERIFY(text.contains(QStringLiteral("Query - device/productInfo/v2 - 获取产品信息和各种配置\n")));
        QVERIFY(text.contains(QStringLiteral("Query - everything/openAiTabWeb - 超级搜索\n")));
        QVERIFY(text.contains(
            QStringLiteral("Query - keyboard/SetMkeyboardFunctions - 设置键盘 M1,M2,M3的功能设置\n")));
        QCOMPARE(text.count(QStringLiteral("Query - app/")), 26);
    }

    // A page of another origin reaches none of them.
    void outsideOriginRefused()
    {
        for (const Registration &method : ::registrations) {
            const Answer answer = ask(QLatin1String(method.name) + QStringLiteral("?userArea=1&lang=en"),
                                      QUrl(QStringLiteral("https://outside.example/page.html")));
            QVERIFY2(!answer.success, method.name);
            QCOMPARE(answer.error, 1);
            QCOMPARE(answer.response, QStringLiteral("Origin is not allowed"));
        }
        QCOMPARE(Configurations::get()->snapshot().userArea, 0);
    }

    // The option lists, the finger swing, the cursor light and the lists of engines, languages
    // and partner pages. Columns: the request, the device (none or a pod mouse with the product
    // fields), the answer's code, message and data (exact compact JSON or text; "~" compares
    // only a contained text), then the swing commands sent and settings fields afterwards.
    void methods_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QVariantMap>("product");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("swings");
        QTest::addColumn<QVariantMap>("fields");

        const QString swingList = "[{\"key\":\"无\",\"value\":0},{\"key\":\"横向滚动\",\"value\":1},{\"key\":"
                                  "\"多任务切换\",\"value\":2},"
                                  "{\"key\":\"前进\",\"value\":5},{\"key\":\"后退\",\"value\":6}]";
        const QString colours =
            "[{\"key\":\"红\",\"value\":\"FF0000\"},{\"key\":\"绿\",\"value\":\"00FF00\"},{\"key\":\"蓝\","
            "\"value\":\"0000FF\"},"
            "{\"key\":\"黑\",\"value\":\"000000\"},{\"key\":\"白\",\"value\":\"FFFFFF\"}]";
        const QString sizes =
            "[{\"key\":\"小\",\"value\":14},{\"key\":\"中\",\"value\":24},{\"key\":\"大\",\"value\":30}]";
        const QString radii =
            "[{\"key\":\"小\",\"value\":100},{\"key\":\"中\",\"value\":200},{\"key\":\"大\",\"value\":300}]";
        const QVariantMap none;
        const QVariantMap unchanged{{"m_fingerLeftSwing", 1},
                                    {"m_fingerRightSwing", 1},
                                    {"mKey_cursorColor", "#FF0000"},
                                    {"mKey_spotLightRadius", 100}};
        const QString noDevice = QStringLiteral("当前无设备!");
        const QString refused = QStringLiteral("请求参数错误");

        QTest::newRow("swing lists")
            << "app/fingerSwingSetting" << false << none << 0 << "操作成功"
            << QStringLiteral("{\"fingerLeftSwing\":%1,\"fingerRightSwing\":%1}").arg(swingList)
            << QStringList() << none;
        QTest::newRow("subtitle lists")
            << "app/subtitleSetting" << false << none << 0 << "操作成功"
            << QStringLiteral("{\"backgroundcolor\":%1,\"subtitleFontcolor\":%1,\"subtitleFontsize\":%2,"
                              "\"transFontcolor\":%1}")
                   .arg(colours, sizes)
            << QStringList() << none;
        const QString floating = QStringLiteral("{\"label\":\"浮窗模式(Win10和Win11)\",\"value\":\"2\"}");
        QTest::newRow("output modes, filter 2")
            << "app/outputMode" << true << QVariantMap{{"outModeFilter", "2"}} << 0 << "成功获取"
            << "[" + floating + "]" << QStringList() << unchanged;
        QTest::newRow("output modes, no filter")
            << "app/outputMode" << true << none << 0 << "成功获取"
            << "[{\"label\":\"兼容模式\",\"value\":\"0\"}," + floating +
                   ",{\"label\":\"动态模式(Win7和Win10)\",\"value\":\"1\"}]"
            << QStringList() << unchanged;
        QTest::newRow("output modes, no device")
            << "app/outputMode" << false << none << 1 << noDevice << "" << QStringList() << none;
        QTest::newRow("swing right 5")
            << "app/setFingerSwingSetting?right=5" << true << none << 0 << "操作成功"
            << "~\"m_fingerLeftSwing\":1,\"m_fingerRightSwing\":5" << QStringList{"right 5"}
            << QVariantMap{{"m_fingerLeftSwing", 1}, {"m_fingerRightSwing", 5}};
        QTest::newRow("swing both") << "app/setFingerSwingSetting?left=0&right=6" << true << none << 0
                                    << "操作成功"
                                    << "~\"mKey_cursorColor\":\"#FF0000\"" << QStringList{"left 0", "right 6"}
                                    << QVariantMap{{"m_fingerLeftSwing", 0}, {"m_fingerRightSwing", 6}};
        QTest::newRow("swing 3 refused") << "app/setFingerSwingSetting?left=2&right=3" << true << none << 1
                                         << refused << "" << QStringList() << unchanged;
        QTest::newRow("swing junk refused") << "app/setFingerSwingSetting?left=abc" << true << none << 1
                                            << refused << "" << QStringList() << unchanged;
        QTest::newRow("swing without items")
            << "app/setFingerSwingSetting" << true << none << 1 << "请求没有参数"
            << "" << QStringList() << unchanged;
        QTest::newRow("swing without device") << "app/setFingerSwingSetting?left=1" << false << none << 1
                                              << noDevice << "" << QStringList() << none;
        QTest::newRow("light lists")
            << "app/lightSetting" << false << none << 0 << "操作成功"
            << QStringLiteral("{\"cursorColor\":%1,\"spotRadius\":%2}").arg(colours, radii) << QStringList()
            << none;
        QTest::newRow("light pen lists")
            << "app/lightPenSetting" << false << none << 0 << "操作成功"
            << QStringLiteral("{\"cursorColor\":%1,\"cursorSize\":[{\"key\":\"小\",\"value\":25},{\"key\":"
                              "\"中\",\"value\":50},"
                              "{\"key\":\"大\",\"value\":100}],\"magnifierRatio\":[2,4],\"magnifierSize\":[{"
                              "\"key\":\"小\",\"value\":"
                              "\"300*200\"},{\"key\":\"中\",\"value\":\"400*266\"},{\"key\":\"大\",\"value\":"
                              "\"600*400\"}],\"spotRadius\":%2}")
                   .arg(colours, radii)
            << QStringList() << none;
        QTest::newRow("cursor colour")
            << "app/setLightSetting?cursorColor=00FF00" << true << none << 0 << "操作成功"
            << "~\"mKey_cursorColor\":\"#00FF00\"" << QStringList()
            << QVariantMap{{"mKey_cursorColor", "#00FF00"}, {"mKey_spotLightRadius", 100}};
        QTest::newRow("colour and radius")
            << "app/setLightSetting?cursorColor=0000ff&spotRadius=200" << true << none << 0 << "操作成功"
            << "~\"mKey_spotLightRadius\":200" << QStringList()
            << QVariantMap{{"mKey_cursorColor", "#0000ff"}, {"mKey_spotLightRadius", 200}};
        QTest::newRow("colour with #") << "app/setLightSetting?cursorColor=%2300FF00" << true << none << 1
                                       << refused << "" << QStringList() << unchanged;
        QTest::newRow("colour script") << "app/setLightSetting?cursorColor=red;x" << true << none << 1
                                       << refused << "" << QStringList() << unchanged;
        QTest::newRow("radius big") << "app/setLightSetting?cursorColor=00FF00&spotRadius=big" << true << none
                                    << 1 << refused << "" << QStringList() << unchanged;
        QTest::newRow("radius 0") << "app/setLightSetting?spotRadius=0" << true << none << 1 << refused << ""
                                  << QStringList() << unchanged;
        QTest::newRow("radius negative") << "app/setLightSetting?spotRadius=-100" << true << none << 1
                                         << refused << "" << QStringList() << unchanged;
        QTest::newRow("light other items")
            << "app/setLightSetting?x=1" << true << none << 0 << "操作成功"
            << "~\"mKey_cursorColor\":\"#FF0000\"" << QStringList() << unchanged;
        QTest::newRow("light without device") << "app/setLightSetting?spotRadius=200" << false << none << 1
                                              << noDevice << "" << QStringList() << none;
        QTest::newRow("engines baidu,bing")
            << "app/searchEngineList" << true << QVariantMap{{"searchEngineFilter", "baidu,bing"}} << 0
            << "成功获取"
            << "[{\"name\":\"百度\",\"url\":\"https://www.baidu.com/s?wd=\"},"
               "{\"name\":\"Bing\",\"url\":\"https://www.bing.com/search?q=\"}]"
            << QStringList() << unchanged;
        QTest::newRow("engines bing,baidu")
            << "app/searchEngineList" << true << QVariantMap{{"searchEngineFilter", "bing,baidu"}} << 0
            << "成功获取"
            << "[{\"name\":\"百度\",\"url\":\"https://www.baidu.com/s?wd=\"},"
               "{\"name\":\"Bing\",\"url\":\"https://www.bing.com/search?q=\"}]"
            << QStringList() << unchanged;
        QTest::newRow("engines twice")
            << "app/searchEngineList" << true << QVariantMap{{"searchEngineFilter", "bing,search?q"}} << 0
            << "成功获取"
            << "~\"url\":\"https://www.bing.com/search?q=\"},{\"name\":\"Bing\"" << QStringList()
            << unchanged;
        QTest::newRow("engines none match")
            << "app/searchEngineList" << true << QVariantMap{{"searchEngineFilter", "nothing"}} << 0
            << "成功获取"
            << "[]" << QStringList() << unchanged;
        QTest::newRow("m-key engines") << "app/mkeySearchEngineList" << false << none << 0 << "成功获取"
                                       << "[{\"name\":\"百度\",\"url\":\"www.baidu.com\"},{\"name\":\"谷歌\","
                                          "\"url\":\"www.google.com\"},"
                                          "{\"name\":\"雅虎\",\"url\":\"search.yahoo.com\"},{\"name\":"
                                          "\"Bing\",\"url\":\"www.bing.com\"},"
                                          "{\"name\":\"Yandex\",\"url\":\"yandex.com\"}]"
                                       << QStringList() << none;
        QTest::newRow("ocr changed") << "app/baiduOcrChanged?to=en" << false << none << 0 << "成功获取"
                                     << "" << QStringList() << none;
        QTest::newRow("ocr changed without to")
            << "app/baiduOcrChanged?from=en" << false << none << 1 << "参数传入错误, 请传入to"
            << "" << QStringList() << none;
        QTest::newRow("languages without type")
            << "app/langList?from=x" << false << none << 1 << "参数传入错误, 请传入type"
            << "" << QStringList() << none;
        QTest::newRow("languages of no type") << "app/langList?type=tts" << false << none << 0 << "成功获取"
                                              << "" << QStringList() << none;
        QTest::newRow("from without device") << "app/langList?type=asr&from=x" << false << none << 1
                                             << noDevice << "" << QStringList() << none;
        QTest::newRow("from unsupported")
            << "app/langList?type=asr&from=xx" << true << none << 1
            << "翻译语言不支持,设置会导致翻译无法生效!"
            << "" << QStringList() << QVariantMap{{"translation_fromLanguage", "auto"}};
        QTest::newRow("partner pages")
            << "app/marvekAiPages" << true << QVariantMap{{"serial", "S 1&x=y"}} << 0 << "操作成功"
            << "[{\"index\":0,\"key\":\"MarvekNote\",\"value\":\"https://sso.marvek.example/"
               "sso?ticket=S%201%26x%3Dy&"
               "redirect=%2Fnote\"},{\"index\":1,\"key\":\"通用写作\",\"value\":\"https://sso.marvek.example/"
               "sso?ticket="
               "S%201%26x%3Dy&redirect=%2Fwriting\"},{\"index\":2,\"key\":\"文件总结\",\"value\":\"https://"
               "sso.marvek."
               "example/"
               "sso?ticket=S%201%26x%3Dy&redirect=%2Fsummary\"},{\"index\":3,\"key\":\"公文系统\",\"value\":"
               "\"https://docs.marvek.example/index\"},{\"index\":4,\"key\":\"合同审查\",\"value\":\"https://"
               "contract."
               "marvek.example/monitor/web/#/login\"}]"
            << QStringList() << unchanged;
        QTest::newRow("partner pages without device")
            << "app/marvekAiPages" << false << none << 1 << noDevice << "" << QStringList() << none;
        QTest::newRow("socket connects")
            << "system/socket/connects" << false << none << 0 << "连接信息获取成功"
            << "" << QStringList() << none;
        QTest::newRow("proxy list without device")
            << "app/proxyList" << false << none << 0 << "无权限获取代理服务器列表"
            << "{\"data\":[],\"display\":false}" << QStringList() << none;
    }

    void methods()
    {
        QFETCH(QString, request);
        QFETCH(bool, device);
        QFETCH(QVariantMap, product);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, data);
        QFETCH(QStringList, swings);
        QFETCH(QVariantMap, fields);
        if (device)
            showPodMouse(product);
        const Answer answer = ask(request);
        QVERIFY2(answer.success, qPrintable(answer.response));
        const QJsonObject json = answer.json();
        QCOMPARE(json.value("request").toString(), request);
        QCOMPARE(json.value("code").toInt(-9), code);
        QCOMPARE(json.value("message").toString(), message);
        const QString got = compact(answer.data());
        if (data.startsWith(QLatin1Char('~')))
            QVERIFY2(got.contains(data.mid(1)), qPrintable(got));
        else if (data.isEmpty())
            QVERIFY2(!json.contains("data"), qPrintable(answer.response));
        else
            QCOMPARE(got, data);
        if (device)
            QCOMPARE(m_listener->swings, swings);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            QCOMPARE(m_setting->read(it.key()), it.value());
    }

    // The language lists: recognition, translation and OCR in that order; a source language
    // maps through the catalogue, or becomes "auto" for a Baidu target.
    void languages()
    {
        const QJsonArray all = ask(QStringLiteral("app/langList")).data().toArray();
        QStringList values;
        for (const QJsonValue &entry : all)
            values << entry.toObject().value("value").toString();
        const int asr = values.indexOf(m_catalogue.xfChinese);
        const int trans = values.indexOf(m_catalogue.translationEnglish, asr + 1);
        const int ocr = values.indexOf(m_ocrFrench);
        QVERIFY2(asr >= 0 && trans > asr && ocr > trans, qPrintable(values.join(QLatin1Char('|'))));
        QCOMPARE(values.size(), Languages::get()->settingsOfCategory(Engines::ASR).size() +
                                    Languages::get()->settingsOfCategory(Engines::TRANS).size() +
                                    Languages::get()->settingsOfCategory(Engines::OCR).size());

        const Answer upper = ask(QStringLiteral("app/langList?type=TRANS"));
        QCOMPARE(upper.json().value("request").toString(), QStringLiteral("app/langList?type=TRANS"));
        QCOMPARE(upper.data().toArray().size(), Languages::get()->settingsOfCategory(Engines::TRANS).size());
        QCOMPARE(ask(QStringLiteral("app/baiduOcrList")).data().toArray(),
                 (QJsonArray{QJsonObject{{"value", m_ocrFrench}, {"text", "法语"}}}));

        showPodMouse();
        // type trans with from: the list, nothing set.
        QCOMPARE(ask(QStringLiteral("app/langList?type=trans&from=") + m_catalogue.xfEnglish)
                     .data()
                     .toArray()
                     .size(),
                 Languages::get()->settingsOfCategory(Engines::TRANS).size());
        QCOMPARE(m_setting->read("translation_fromLanguage").toString(), QStringLiteral("auto"));
        // a target of Google's: the source maps to its translation entry.
        m_setting->setText("translation_toLanguage", m_catalogue.translationEnglish);
        const Answer mapped = ask(QStringLiteral("app/langList?type=asr&from=") + m_catalogue.xfEnglish);
        QCOMPARE(mapped.json().value("code").toInt(-9), 0);
        QCOMPARE(m_setting->read("translation_fromLanguage").toString(), m_catalogue.translationEnglish);
        // a target of Baidu's: "auto" whatever the source.
        m_setting->setText("translation_toLanguage", m_baiduChinese);
        QCOMPARE(ask(QStringLiteral("app/langList?type=asr&from=xx")).json().value("code").toInt(-9), 0);
        QCOMPARE(m_setting->read("translation_fromLanguage").toString(), QStringLiteral("auto"));
    }

    void optionArrays()
    {
        const QJsonArray plain =
            Handle_App::optionArray({"a", "b", "c"}, {3, QStringLiteral("#00FF00"), true}, false);
        QCOMPARE(plain, (QJsonArray{QJsonObject{{"key", "a"}, {"value", 3}},
                                    QJsonObject{{"key", "b"}, {"value", "00FF00"}},
                                    QJsonObject{{"key", "c"}, {"value", QJsonValue::Null}}}));
        QCOMPARE(Handle_App::optionArray({"a", "b"}, {3, QStringLiteral("##x")}, true),
                 (QJsonArray{QJsonObject{{"key", "a"}, {"value", 3}, {"index", 0}},
                             QJsonObject{{"key", "b"}, {"value", "#x"}, {"index", 1}}}));
        QJsonObject target{{"kept", 1}};
        Handle_App::addOptionArray(&target, QStringLiteral("list"), {"a"}, {7}, false);
        QCOMPARE(target,
                 (QJsonObject{{"kept", 1}, {"list", QJsonArray{QJsonObject{{"key", "a"}, {"value", 7}}}}}));
    }

    void partnerOrigins_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("origin");
        QTest::newRow("unset") << ""
                               << "https://sso.marvek.example";
        QTest::newRow("https with port") << "https://sso.partner.example:8443/"
                                         << "https://sso.partner.example:8443";
        QTest::newRow("http refused") << "http://sso.partner.example"
                                      << "https://sso.marvek.example";
        QTest::newRow("path refused") << "https://sso.partner.example/x"
                                      << "https://sso.marvek.example";
        QTest::newRow("user refused") << "https://u@sso.partner.example"
                                      << "https://sso.marvek.example";
    }
    void partnerOrigins()
    {
        QFETCH(QString, setting);
        QFETCH(QString, origin);
        Configurations::get()->setValue(QStringLiteral("/Setting/MarvekSsoOrigin"), setting);
        QCOMPARE(Handle_App::partnerOrigin(0), origin);
        QVERIFY(
            Handle_App::partnerPages(QStringLiteral("S1")).first().startsWith(origin + "/sso?ticket=S1&"));
        Configurations::get()->setValue(QStringLiteral("/Setting/MarvekSsoOrigin"), QString());
    }

    void userArea()
    {
        // No device: only "current".
        Configurations::get()->setUserArea(0);
        QCOMPARE(ask(QStringLiteral("app/userArea")).data().toObject(), (QJsonObject{{"current", 0}}));
        showPodMouse();
        RunEnv::area = 2;
        QCOMPARE(compact(ask(QStringLiteral("app/userArea")).data()),
                 QStringLiteral(
                     "{\"current\":0,\"display\":true,\"options\":[{\"label\":\"自动(海外)\",\"value\":0},"
                     "{\"label\":\"中国大陆\",\"value\":1},{\"label\":\"海外\",\"value\":2}]}"));
    }

    void setUserArea_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("stored");
        QTest::newRow("-3") << "-3" << 0;
        QTest::newRow("abc") << "abc" << 0;
        QTest::newRow("7") << "7" << 0;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("2") << "2" << 2;
    }
    void setUserArea()
    {
        QFETCH(QString, value);
        QFETCH(int, stored);
        Configurations::get()->setUserArea(1);
        const int before = m_window->calls().count(QStringLiteral("updateAreaLanguage()"));
        const Answer answer = ask(QStringLiteral("app/setUserArea?userArea=") + value);
        QCOMPARE(answer.json().value("message").toString(), QStringLiteral("设置用户区域"));
        QCOMPARE(answer.data().toObject(), (QJsonObject{{"userArea", stored}}));
        QCOMPARE(iniValue(QStringLiteral("/Debug/UserArea")).toInt(), stored);
        if (stored > 0) {
            // The area in force follows at once and the main window is told.
            QTRY_VERIFY(m_window->calls().count(QStringLiteral("updateAreaLanguage()")) > before);
            QCOMPARE(RunEnv::area, stored);
        }
        QCOMPARE(ask(QStringLiteral("app/setUserArea?x=1")).json().value("message").toString(),
                 QStringLiteral("没有userArea字段"));
    }

    void qrCode()
    {
        const QString inside = m_folder.filePath(QStringLiteral("service.png"));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(inside));
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("secret.png"));
        QVERIFY(image.save(outside));
        QVERIFY(QFile::link(outside, m_folder.filePath(QStringLiteral("link.png"))));

        QCOMPARE(ask(QStringLiteral("app/qrCode")).json().value("message").toString(),
                 QStringLiteral("执行失败"));
        for (const QString &path :
             {outside, m_folder.filePath(QStringLiteral("link.png")),
              m_folder.filePath(QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName() +
                                QStringLiteral("/secret.png")),
              m_folder.filePath(QStringLiteral("missing.png"))}) {
            showPodMouse({{"serviceImage", path}});
            const QJsonObject json = ask(QStringLiteral("app/qrCode")).json();
            QCOMPARE(json.value("code").toInt(), 1);
            QCOMPARE(json.value("message").toString(), QStringLiteral("执行失败"));
        }
        showPodMouse({{"serviceImage", inside}});
        const Answer answer = ask(QStringLiteral("app/qrCode"));
        QCOMPARE(answer.json().value("message").toString(), QStringLiteral("获取成功"));
        const QImage decoded = QImage::fromData(
            QByteArray::fromBase64(answer.data().toObject().value("qrCode").toString().toLatin1()), "PNG");
        QCOMPARE(decoded.size(), QSize(4, 4));
    }

    void appInfoAndSetting()
    {
        QJsonObject info = ask(QStringLiteral("app/appInfo")).data().toObject();
        QCOMPARE(info.value("pemor_stat_devicetype").toString(), QStringLiteral("other"));
        QCOMPARE(info.value("pemor_stat_apptype").toString(), QStringLiteral("kelvarin"));
        QCOMPARE(info.value("pemor_stat_version").toString(), UpgradeHelper::getCurrentVersion());
        QCOMPARE(info.size(), 8);
        showPodMouse();
        info = ask(QStringLiteral("app/appInfo")).data().toObject();
        QCOMPARE(info.value("pemor_stat_devicetype").toString(), QStringLiteral("mouse"));

        Configurations::get()->setEnableProxyAutoSet(true);
        const QJsonObject setting = ask(QStringLiteral("app/appSetting")).data().toObject();
        QCOMPARE(setting.value("proxyServer").toString(), QStringLiteral("auto"));
        QCOMPARE(setting.value("cachePath").toString(),
                 AppHelper::GetAppDataPath() + QStringLiteral("/Cache"));
        QVERIFY(setting.contains("firmwareVer"));
        QVERIFY(setting.value("langList")
                    .toArray()
                    .contains(QJsonObject{{"langName", "English"}, {"lang", "en"}}));
        Configurations::get()->setEnableProxyAutoSet(false);
    }

    // "app/checkVersion" hands the version to the main window; without one it calls nothing.
    void checkVersion()
    {
        QCOMPARE(ask(QStringLiteral("app/checkVersion")).json().value("message").toString(),
                 QStringLiteral("请求没有参数"));
        const Answer other = ask(QStringLiteral("app/checkVersion?x=1"));
        QCOMPARE(other.json().value("data").toString(), QStringLiteral("{}"));
        QCOMPARE(ask(QStringLiteral("app/checkVersion?version=2.1")).json().value("data").toString(),
                 QStringLiteral("{}"));
        QTRY_VERIFY(m_window->calls().contains(QStringLiteral("checkCustomVersion(2.1)")));
        QCOMPARE(m_window->calls().filter(QStringLiteral("checkCustomVersion")).size(), 1);
    }

    // The guide flag stays false however often; the mouse settings start on the GUI thread, once a call.
    void guideAndMouseSettings()
    {
        Configurations::get()->setFirstOpened(true);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject json = ask(QStringLiteral("app/guideIsOpened")).json();
            QCOMPARE(json.value("code").toInt(-9), 0);
            QCOMPARE(json.value("message").toString(), QStringLiteral("获取成功"));
            QVERIFY(!json.contains("data"));
            QCOMPARE(iniValue(QStringLiteral("/Setting/isFirstOpened")).toString(), QStringLiteral("false"));
        }
        ProgramRecorder programs;
        const QString tool = programs.addProgram(QStringLiteral("mouse-settings"));
        Configurations::get()->setValue(QStringLiteral("/Tools/MouseSettings"), tool);
        const QJsonObject json = ask(QStringLiteral("app/openMouseSettings")).json();
        QCOMPARE(json.value("message").toString(), QStringLiteral("获取成功"));
        QVERIFY(!json.contains("data"));
        QTRY_VERIFY_WITH_TIMEOUT(programs.hasRun(tool), 20000);
        Configurations::get()->setValue(QStringLiteral("/Tools/MouseSettings"), QString());
    }

    // The restart prompt: OK sets the clean-cache flag and restarts; closing it changes nothing.
    void restartPrompt_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("ok") << int(QMessageBox::Yes) << true;
        QTest::newRow("close button") << 65536 << false;
        QTest::newRow("escape") << 0 << false;
    }
    void restartPrompt()
    {
        QFETCH(int, answer);
        QFETCH(bool, restarted);
        Configurations::get()->setCleanCache(false);
        QStringList asked;
        const auto previous = QUIHelper::setMessageBoxHandler([&](const QString &text, int) {
            asked << text;
            return answer;
        });
        const int before = m_window->calls().count(QStringLiteral("restartApplication()"));
        const Answer reply = ask(QStringLiteral("app/setAppSetting?cleanCache"));
        QUIHelper::setMessageBoxHandler(previous);
        QCOMPARE(asked, QStringList{QStringLiteral("修改生效需要重启程序，是否重启?")});
        QCOMPARE(reply.json().value("code").toInt(-9), 0);
        QCOMPARE(reply.json().value("message").toString(), QStringLiteral("执行成功"));
        QVERIFY(!reply.json().contains("data"));
        QCOMPARE(iniValue(QStringLiteral("/Setting/bCleanCache")).toBool(), restarted);
        if (restarted)
            QTRY_VERIFY(m_window->calls().count(QStringLiteral("restartApplication()")) >= before + 1);
        QTest::qWait(50);
        QCOMPARE(m_window->calls().count(QStringLiteral("restartApplication()")),
                 before + (restarted ? 1 : 0));
    }

    void mailSubject_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("subject");
        QTest::newRow("phone") << "Tom"
                               << "123"
                               << "[Tom-123] [S1] 用户反馈 - QtKelvarin V9.9";
        QTest::newRow("no phone") << "Tom"
                                  << ""
                                  << "[Tom] [S1] 用户反馈 - QtKelvarin V9.9";
        QTest::newRow("one pass") << "%2"
                                  << "%3"
                                  << "[%2-%3] [S1] 用户反馈 - QtKelvarin V9.9";
    }
    void mailSubject()
    {
        QFETCH(QString, contact);
        QFETCH(QString, phone);
        QFETCH(QString, subject);
        QCOMPARE(Handle_App::feedbackSubject(contact, phone, QStringLiteral("S1"), QStringLiteral("9.9")),
                 subject);
    }

    void mailAttachments()
    {
        QTemporaryDir data;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("logs/sub"))));
        for (const char *name : {"logs/a.log", "crash.dmp", "notes.txt"}) {
            QFile file(data.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(Handle_App::feedbackAttachments(data.path()),
                 (QStringList{data.filePath(QStringLiteral("logs/a.log")),
                              data.filePath(QStringLiteral("crash.dmp"))}));
        QVERIFY(Handle_App::feedbackAttachments(data.filePath(QStringLiteral("none"))).isEmpty());
    }

    // The feedback mail through a real SMTP server: the subject, the attachments, the answer
    // and the tip, for success and failure.
    void sendEmail()
    {
        if (!SmtpServer::available())
            QSKIP("python3-aiosmtpd or openssl is not installed");
        SmtpServer server;
        SmtpServer::Options options;
        options.mode = SmtpServer::Ssl;
        options.user = "feedback@kelvarin.test";
        options.password = "secret";
        QVERIFY2(server.start(options), qPrintable(server.errorString()));
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(server.certificate());
        QSslConfiguration::setDefaultConfiguration(configuration);
        const auto writeAccount = [&](const QString &password) {
            QSettings account(SmtpHelper::accountFilePath(), QSettings::IniFormat);
            account.setValue(QStringLiteral("Mail/Host"), QStringLiteral("127.0.0.1"));
            account.setValue(QStringLiteral("Mail/Port"), server.port());
            account.setValue(QStringLiteral("Mail/Sender"), QStringLiteral("feedback@kelvarin.test"));
            account.setValue(QStringLiteral("Mail/Password"), password);
        };
        QVERIFY(QDir().mkpath(QFileInfo(SmtpHelper::accountFilePath()).absolutePath()));
        writeAccount(QStringLiteral("secret"));
        const QString data = AppHelper::GetAppDataPath();
        QVERIFY(QDir().mkpath(data + QStringLiteral("/logs")));
        for (const char *name : {"/logs/run.log", "/crash.dmp"}) {
            QFile file(data + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("content of ") + name);
        }
        showPodMouse();
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);

        const QString items = QStringLiteral("contact=Tom%0D%0A&phoneNum=123&content=it+hangs");
        QCOMPARE(ask(QStringLiteral("app/sendEmail?") + items).json().value("message").toString(),
                 QStringLiteral("请求参数错误"));
        QCOMPARE(ask(QStringLiteral("app/sendEmail")).json().value("message").toString(),
                 QStringLiteral("请求没有参数"));
        QCOMPARE(server.sessions().size(), 0);

        Answer answer = ask(QStringLiteral("app/sendEmail?withLog=false&") + items);
        QCOMPARE(answer.json().value("code").toInt(-9), 0);
        QCOMPARE(answer.json().value("message").toString(), QStringLiteral("成功发送"));
        QTRY_VERIFY(server.sessions().size() >= 1 && !server.sessions().last().data.isEmpty());
        QByteArray mail = server.sessions().last().data.last();
        QVERIFY(mail.contains("it hangs"));
        QVERIFY(!mail.contains("run.log"));
        const QString subject =
            QStringLiteral("[Tom-123] [S1] 用户反馈 - QtKelvarin V") + UpgradeHelper::getCurrentVersion();
        QVERIFY2(mail.contains(subject.toUtf8()) || mail.contains(subject.toUtf8().toBase64()),
                 mail.left(600).constData());
        QTRY_VERIFY(tips.size() >= 1);
        QCOMPARE(tips.last().at(0).toInt(), 0);
        QCOMPARE(tips.last().at(2).toInt(), 2000);

        answer = ask(QStringLiteral("app/sendEmail?withLog=1&") + items);
        QCOMPARE(answer.json().value("code").toInt(-9), 0);
        QTRY_VERIFY(server.sessions().size() >= 2 && !server.sessions().last().data.isEmpty());
        mail = server.sessions().last().data.last();
        const int log = mail.indexOf("run.log");
        const int dump = mail.indexOf("crash.dmp");
        QVERIFY2(log >= 0 && dump > log, mail.left(600).constData());

        writeAccount(QStringLiteral("wrong"));
        tips.clear();
        answer = ask(QStringLiteral("app/sendEmail?withLog=0&") + items);
        QCOMPARE(answer.json().value("code").toInt(-9), 1);
        QCOMPARE(answer.json().value("message").toString(), QStringLiteral("邮件服务器验证失败!"));
        QTRY_VERIFY(tips.size() >= 1);
        QCOMPARE(tips.last().at(0).toInt(), 2);
        QCOMPARE(tips.last().at(1).toString(), QStringLiteral("邮件服务器验证失败!"));
        QFile::remove(SmtpHelper::accountFilePath());
    }

    // The lists asked on workers while the GUI thread replaces the catalogue: every answer whole.
    void languageListsWhileTheCatalogueChanges_data()
    {
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("language change") << true;
        QTest::newRow("area change") << false;
    }

    void languageListsWhileTheCatalogueChanges()
    {
        QFETCH(bool, rebuild);
        const QString edition = QStringLiteral("changing");
        const QString path = Languages::languageSettingPath(edition);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"([{"language": "中文简体,XF普通话", "type": "ASR", "area": "xftest,XF_ASR"},
                      {"language": "英语", "type": "ASR", "area": "xftest,XF_ASR"},
                      {"language": "中文简体", "type": "ASR", "area": "googletest,GOOGLE_ASR"},
                      {"language": "英语", "type": "TRANS", "area": "transtest,GOOGLE_TRANS"},
                      {"language": "法语", "type": "OCR", "area": "ocrtest,BAIDU_OCR"}])");
        file.close();
        Languages::get()->reloadForEdition(edition, true);
        QCOMPARE(ask(QStringLiteral("app/langList")).data().toArray().size(), 5);

        const int queries = 400;
        auto sizes = std::make_shared<QVector<int>>();
        for (int i = 0; i < queries; ++i) {
            const QString request =
                i % 2 ? QStringLiteral("app/baiduOcrList") : QStringLiteral("app/langList");
            CefProxy::instance()->dispatchQuery(
                pageOrigin, request, [sizes, i](bool success, const QString &response, int) {
                    Answer answer{success, response, 0};
                    sizes->append(success ? answer.data().toArray().size() - (i % 2 ? 1 : 5) : -100);
                });
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (rebuild)
                    Languages::get()->rebuildTable();
                Languages::get()->reloadForEdition(edition, true);
                return sizes->size() >= queries;
            },
            120000));
        QCOMPARE(*sizes, QVector<int>(queries, 0));
    }

    // The product's fields asked on workers while the GUI thread reloads its changing settings
    // file 200 times: each answer is the whole answer of the old or of the new record.
    void productFieldsWhileTheSettingsFileReloads()
    {
        showPodMouse();
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_folder.filePath(QStringLiteral("a.png"))));
        QVERIFY(image.scaled(8, 8).save(m_folder.filePath(QStringLiteral("b.png"))));
        auto cloud = std::make_shared<ProductInfo>();
        cloud->folder = m_folder.path();
        cloud->md5 = QStringLiteral("m");
        cloud->configFile = m_folder.filePath(QStringLiteral("device.json"));
        m_device->setCatalogueMatch(cloud, std::make_shared<DeviceIdentifier>());
        const auto writeFile = [&](bool first) {
            QFile file(cloud->configFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray driver =
                first ? R"("outModeFilter":"1","searchEngineFilter":"baidu","useProxy":true)"
                      : R"("outModeFilter":"2,0","searchEngineFilter":"bing,baidu","useProxy":false)";
            file.write(R"({"md5":"m","driverSetting":{"device":"P",)" + driver +
                       R"(},"uiSetting":{"serviceImage":")" + QByteArray(first ? "a.png" : "b.png") +
                       R"("}})");
        };
        const auto reload = [] { IDeviceFactory::installReloadedProduct(RunEnv::currentProduct()); };
        const QStringList requests{QStringLiteral("app/outputMode"), QStringLiteral("app/searchEngineList"),
                                   QStringLiteral("app/qrCode"), QStringLiteral("app/userArea")};
        QMap<QString, QSet<QString>> expected;
        for (bool first : {true, false}) {
            writeFile(first);
            reload();
            for (const QString &request : requests) {
                const Answer answer = ask(request);
                QCOMPARE(answer.json().value("code").toInt(-1), 0);
                expected[request] << answer.response;
            }
        }
        for (const QString &request : requests)
            QCOMPARE(expected.value(request).size(), 2);

        const int queries = 400;
        auto answers = std::make_shared<QVector<QPair<QString, QString>>>();
        for (int i = 0; i < queries; ++i) {
            const QString request = requests.at(i % requests.size());
            CefProxy::instance()->dispatchQuery(pageOrigin, request,
                                                [answers, request](bool, const QString &response, int) {
                                                    answers->append({request, response});
                                                });
        }
        int reloads = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                writeFile(reloads % 2 == 0);
                reload();
                ++reloads;
                return reloads >= 200 && answers->size() >= queries;
            },
            120000));
        for (const auto &answer : qAsConst(*answers))
            QVERIFY2(expected.value(answer.first).contains(answer.second), qPrintable(answer.first));
    }
};

KELVARIN_TEST_MAIN(TestHandleApp)
#include "tst_app_handle_app.moc"
