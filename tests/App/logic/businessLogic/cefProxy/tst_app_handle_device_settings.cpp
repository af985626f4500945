#include "HidMouseRig.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "TipSpy.h"
#include "config/Configurations.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceTexts.h"
#include "device/IDeviceListener.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/cefProxy/Handle_Device.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/LogStat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

#include <atomic>
#include <thread>
#include <vector>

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

// Keeps the scroll and scale commands it is handed.
class SwitchListener : public IDeviceListener
{
public:
    explicit SwitchListener(DeviceContext *context) : IDeviceListener(context) {}
    void startListen() override {}
    void stopListen() override {}
    void scale(bool on) override { calls << QStringLiteral("scale %1").arg(on); }
    void edge(bool on) override { calls << QStringLiteral("edge %1").arg(on); }
    void smooth(bool on) override { calls << QStringLiteral("smooth %1").arg(on); }
    QStringList calls;
};

} // namespace

// The device settings methods of the bridge.
class TestHandleDeviceSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeviceContext> m_device;
    std::unique_ptr<MouseSetting> m_setting;

    // A device of the given kind with a mouse settings record and no logic.
    void showDevice(int kind, bool shortClick = false)
    {
        auto product = std::make_shared<ProductInfo>();
        product->mKeyShortClick = shortClick;
        m_device = std::make_unique<DeviceContext>();
        m_device->setCatalogueMatch(product, std::make_shared<DeviceIdentifier>());
        m_device->deviceType = kind;
        m_setting = std::make_unique<MouseSetting>();
        m_device->setting = m_setting.get();
        makeCurrent(m_device.get());
    }

private slots:
    // Error lines become statistics events, as in the program.
    void initTestCase() { LogStat::instance(); }

    void cleanup()
    {
        makeCurrent(nullptr);
        m_device.reset();
        m_setting.reset();
    }

    void withoutDevice_data()
    {
        QTest::addColumn<QString>("method");
        for (const char *method :
             {"device/deviceSetting", "device/setDeviceSetting", "device/mouse/dpiConfig",
              "device/mouse/hardwareSetting", "device/mouse/setHardwareSetting", "device/mouse/setFunctions"})
            QTest::newRow(method) << QString::fromLatin1(method);
    }
    void withoutDevice()
    {
        QFETCH(QString, method);
        const RestfulResult result = call(method, {{QStringLiteral("dpi"), QStringLiteral("800")}});
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("当前无设备!"));
        QVERIFY(result.data.isEmpty());
    }

    // Items given -> the stored field; "report" is the answer's data text.
    void setDeviceSetting_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("report");
        QTest::newRow("speaker colour")
            << Items{{"double_subtitle_ui_speaker_fontColor", "12ab34"}}
            << "double_subtitle_ui_speaker_fontColor" << QVariant("#12ab34") << "";
        QTest::newRow("colour by containment") << Items{{"double_subtitle_ui_bakColor", "000000"}}
                                               << "double_subtitle_ui_bakColor" << QVariant("#000000") << "";
        QTest::newRow("base64 search engine")
            << Items{{"search_engine", QString::fromLatin1(QByteArray("https://s.test/?q=").toBase64())}}
            << "search_engine" << QVariant("https://s.test/?q=") << "";
        QTest::newRow("plain text decoded as base64")
            << Items{{"search_engine", "abcd"}} << "search_engine"
            << QVariant(QString::fromUtf8(QByteArray::fromBase64("abcd"))) << "";
        QTest::newRow("bad base64 keeps the field")
            << Items{{"search_engine", "not base64!"}} << "search_engine"
            << QVariant(MouseSetting().search_engine) << "Not Base64: search_engine";
        QTest::newRow("short function resets the index")
            << Items{{"mKeyShort_function", 3}} << "mKey_functionIndex" << QVariant(-1) << "";
        QTest::newRow("unknown field reported")
            << Items{{"no_such_field", 1}, {"getword_tranToLanguage", "de"}} << "getword_tranToLanguage"
            << QVariant("de") << "Field does not exist: no_such_field";
    }
    void setDeviceSetting()
    {
        QFETCH(Items, items);
        QFETCH(QString, field);
        QFETCH(QVariant, stored);
        QFETCH(QString, report);
        showDevice(1);
        m_setting->setValue(QStringLiteral("mKey_functionIndex"), 4);
        const RestfulResult result = call(QStringLiteral("device/setDeviceSetting"), items);
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("执行成功"));
        QCOMPARE(result.data, report);
        QCOMPARE(m_setting->read(field).toString(), stored.toString());
    }

    // The scale and scroll switches go to the device's listener at once.
    void listenerSwitches()
    {
        showDevice(1);
        auto *listener = new SwitchListener(m_device.get());
        m_device->listener = listener;
        QCOMPARE(
            call(QStringLiteral("device/setDeviceSetting"), {{QStringLiteral("m_enableScale"), "1"},
                                                             {QStringLiteral("m_enableEdgeScroll"), "false"},
                                                             {QStringLiteral("m_enableSmoothScroll"), "0"}})
                .code,
            0);
        QCOMPARE(listener->calls, QStringList({"scale 1", "edge 0", "smooth 0"}));
    }

    // The double subtitles of a running meeting assistant are hidden and shown again at once.
    void doubleSubtitles()
    {
        showDevice(1);
        SpeakerFuncImpl speaker(nullptr, nullptr);
        m_device->speakerFunc = &speaker;
        QCOMPARE(call(QStringLiteral("device/setDeviceSetting"),
                      {{QStringLiteral("double_subtitle_ui_disable"), "false"}})
                     .code,
                 0);
        QVERIFY(speaker.subtitleWidget()->isVisible());
        QCOMPARE(call(QStringLiteral("device/setDeviceSetting"),
                      {{QStringLiteral("double_subtitle_ui_disable"), "true"}})
                     .code,
                 0);
        QVERIFY(!speaker.subtitleWidget()->isVisible());
        QCOMPARE(m_setting->double_subtitle_ui_disable, true);
        m_device->speakerFunc = nullptr;
    }

    void setDeviceSettingWithoutItems()
    {
        showDevice(1);
        const RestfulResult result = call(QStringLiteral("device/setDeviceSetting"));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("请求没有参数"));
    }

    // The short-click product fills unset long and short functions from the stored list; a list
    // without a short part leaves the short function unset.
    void shortClickFunctions_data()
    {
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("longFunction");
        QTest::addColumn<int>("shortFunction");
        QTest::newRow("both parts") << "5,a,b;7,c" << 5 << 7;
        QTest::newRow("long part only") << "5,a" << 5 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }
    void shortClickFunctions()
    {
        QFETCH(QString, functions);
        QFETCH(int, longFunction);
        QFETCH(int, shortFunction);
        showDevice(1, true);
        m_setting->setText(QStringLiteral("mKey_functions"), functions);
        QCOMPARE(call(QStringLiteral("device/setDeviceSetting"), {{QStringLiteral("mKey_function"), 2}}).code,
                 0);
        QCOMPARE(m_setting->mKeyLong_function, longFunction);
        QCOMPARE(m_setting->mKeyShort_function, shortFunction);
        QCOMPARE(m_setting->mKey_function, 2);
    }

    void deviceSetting()
    {
        showDevice(1);
        const RestfulResult result = call(QStringLiteral("device/deviceSetting"));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        QCOMPARE(result.dataObject.value(QStringLiteral("getword_tranFromLanguage")).toString(),
                 QStringLiteral("auto"));
        QCOMPARE(result.dataObject.value(QStringLiteral("function_search_auto_set")), QJsonValue(true));
        m_setting->setText(QStringLiteral("getword_tranFromLanguage"), QStringLiteral("fr"));
        QCOMPARE(call(QStringLiteral("device/deviceSetting"))
                     .dataObject.value(QStringLiteral("getword_tranFromLanguage"))
                     .toString(),
                 QStringLiteral("fr"));
    }

    void defaultAudioInput()
    {
        Configurations::get()->setValue(QStringLiteral("/Setting/ProductMicName"), QStringLiteral("kel mic"));
        Configurations::get()->setValue(QStringLiteral("/Setting/ProModelMicName"), QStringLiteral("Pro In"));
        const QStringList inputs{"Kel Mic A", "Laptop", "KEL MIC B", "Other"};
        QCOMPARE(Handle_Device::defaultAudioInput(inputs, false), QStringLiteral("KEL MIC B"));
        QCOMPARE(Handle_Device::defaultAudioInput({"Laptop"}, false), QString());
        QCOMPARE(Handle_Device::defaultAudioInput(inputs, true), QStringLiteral("Pro In"));
    }

    void mouseMethodsOnAnotherKind_data()
    {
        QTest::addColumn<QString>("method");
        for (const char *method : {"device/mouse/dpiConfig", "device/mouse/hardwareSetting",
                                   "device/mouse/setHardwareSetting", "device/mouse/setFunctions"})
            QTest::newRow(method) << QString::fromLatin1(method);
    }
    void mouseMethodsOnAnotherKind()
    {
        QFETCH(QString, method);
        showDevice(2);
        const RestfulResult result =
            call(method, {{QStringLiteral("enableLight"), 1}, {QStringLiteral("functions"), "1;2"}});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        QVERIFY(result.data.isEmpty() && result.dataObject.isEmpty() && result.dataArray.isEmpty());
        QCOMPARE(m_setting->mKey_functions, MouseSetting().mKey_functions);
    }

    // The hardware switches reach the mouse as command frames.
    void hardwareSettingOnMouse()
    {
        HidMouseRig rig;
        QVERIFY(rig.connect(0));
        rig.context->deviceType = 1;
        makeCurrent(rig.context);
        const int before = rig.device->writes().size();
        RestfulResult result = call(QStringLiteral("device/mouse/setHardwareSetting"),
                                    {{QStringLiteral("enableLight"), QStringLiteral("1")}});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("设置成功"));
        QCOMPARE(result.dataObject.value(QStringLiteral("enableLight")).toInt(), 1);
        for (const char *member : {"battery", "blueTooth", "wired", "enableOpenUrl", "dpiIndex"})
            QCOMPARE(result.dataObject.value(QLatin1String(member)).toInt(), -1);
        QVERIFY(QTest::qWaitFor([&] { return rig.device->writes().size() > before; }, 30000));
        QCOMPARE(rig.device->writes().mid(before).first().toHex().left(8), QByteArray("0a032101"));

        result = call(QStringLiteral("device/mouse/setHardwareSetting"), {{QStringLiteral("other"), 1}});
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("请求中没有带有效参数"));
        result = call(QStringLiteral("device/mouse/setHardwareSetting"));
        QCOMPARE(result.message, QStringLiteral("请求没有参数"));

        result =
            call(QStringLiteral("device/mouse/setFunctions"), {{QStringLiteral("functions"), "3,a;4,b"}});
        QCOMPARE(result.code, 0);
        QCOMPARE(rig.context->setting->read(QStringLiteral("mKey_functions")).toString(),
                 QStringLiteral("3,a;4,b"));
        QVERIFY(result.data.contains(QStringLiteral("mKey_functions")));

        result = call(QStringLiteral("device/mouse/dpiConfig"));
        QCOMPARE(result.code, 0);
        result = call(QStringLiteral("device/mouse/hardwareSetting"));
        QCOMPARE(result.code, 0);
        QVERIFY(result.dataObject.contains(QStringLiteral("enableLight")));
        makeCurrent(nullptr);
    }

    // The M key reads the function list while the device page rewrites it on workers: every tip
    // names the action of one whole list (under the sanitizers: no freed text read).
    void mKeyWhileTheListIsRewritten()
    {
        HidMouseRig rig;
        QVERIFY(rig.connect(0));
        rig.context->deviceType = 1;
        // Settings without the store's save on each change: a replaced list goes at once.
        MouseSetting setting;
        setting.key = QStringLiteral("m-key-race");
        setting.mKey_functionIndex = 0;
        setting.mKey_functions = QStringLiteral("1");
        BaseSetting *stored = rig.context->setting;
        rig.context->setting = &setting;
        makeCurrent(rig.context);
        // Each list names one action, as often as its length.
        const auto listOf = [](int action, int length) {
            QStringList list;
            for (int i = 0; i < length; ++i)
                list << QString::number(action);
            return list.join(QLatin1Char(','));
        };
        QStringList expected;
        for (int action = 1; action <= 6; ++action)
            expected << QStringLiteral("M键切换至: %1 ").arg(TUI::actionName(1000, action));

        std::atomic_bool stop{false};
        std::atomic_int failed{0};
        std::vector<std::thread> pages;
        for (int page = 0; page < 2; ++page) {
            pages.emplace_back([&, page] {
                for (int k = 0; !stop; ++k) {
                    const QString list = listOf(1 + (page * 7 + k) % 6, 2000 + k % 8);
                    if (call(QStringLiteral("device/mouse/setFunctions"),
                             {{QStringLiteral("functions"), list}})
                            .code != 0)
                        ++failed;
                }
            });
        }
        TipSpy tips;
        for (int n = 0; n < 2000; ++n)
            rig.dispatcher->invokeFunction(KA_MKey, KelvarinFunctionFlags(KF_Start), QString());
        stop = true;
        for (std::thread &page : pages)
            page.join();
        makeCurrent(nullptr);
        rig.context->setting = stored;
        QCOMPARE(failed.load(), 0);
        const QStringList shown = tips.messages();
        QCOMPARE(shown.size(), 2000);
        for (const QString &tip : shown)
            QVERIFY2(expected.contains(tip), qPrintable(tip));
    }

    // A DPI set on a bridge worker before the mouse's first status report: the command follows
    // the report the refresh asks for; without one the answer is a failure.
    void dpiBeforeTheFirstStatusReport_data()
    {
        QTest::addColumn<bool>("reports");
        QTest::newRow("status given on the refresh") << true;
        QTest::newRow("no status report") << false;
    }
    void dpiBeforeTheFirstStatusReport()
    {
        QFETCH(bool, reports);
        HidMouseRig rig;
        rig.recogniseBeforeAnswer = true;
        QVERIFY(rig.connect(0));
        rig.context->deviceType = 1;
        makeCurrent(rig.context);
        if (reports)
            rig.device->replyTo(QByteArray::fromHex("0a04a0"), {HidMouseRig::keyReport(0)}, true);
        rig.device->clearWrites();

        RestfulResult result;
        std::atomic_bool answered{false};
        std::thread worker([&] {
            result = call(QStringLiteral("device/mouse/setHardwareSetting"), {{QStringLiteral("dpi"), 1600}});
            answered = true;
        });
        const bool done = QTest::qWaitFor([&answered] { return answered.load(); }, 30000);
        worker.join();
        makeCurrent(nullptr);
        QVERIFY(done);
        QStringList dpiCommands;
        for (const QByteArray &frame : rig.device->writes()) {
            if (frame.startsWith(QByteArray::fromHex("0a0322")))
                dpiCommands << QString::fromLatin1(frame.toHex());
        }
        QVERIFY(!rig.device->writes().isEmpty());
        QVERIFY(rig.device->writes().first().startsWith(QByteArray::fromHex("0a04a0")));
        if (reports) {
            QCOMPARE(result.code, 0);
            QCOMPARE(result.message, QStringLiteral("设置成功"));
            QCOMPARE(dpiCommands, QStringList{QStringLiteral("0a032204")});
            QCOMPARE(rig.context->device->currentStatus().dpi, 1600);
        } else {
            QCOMPARE(result.code, 1);
            QCOMPARE(result.message, QStringLiteral("设置失败"));
            QCOMPARE(dpiCommands, QStringList());
        }
    }
};

KELVARIN_TEST_MAIN(TestHandleDeviceSettings)
#include "tst_app_handle_device_settings.moc"
