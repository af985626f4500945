// The pod mouse logic: category gate, GPT dialog, recording keys, function cycle, DPI steps and
// category from the status payloads, DPI commands, dispatcher release; and the search pages the
// pointer, keyboard and pod mouse logics preload.
#include "RunEnv.h"
#include "TestMain.h"
#include "config/PodMouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceListener.h"
#include "device/keyboard/common/KeyboardDevice.h"
#include "device/mouse/podmouse/PodMouseDevice.h"
#include "device/pointer/common/PointerDevice.h"
#include "form/WebWindowMaker.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "util/AppHelper.h"

#include <QPointer>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the main window: records the calls the logic makes by name.
class MainWindowRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    QList<QPointer<QWidget>> windows;
public slots:
    void showGptDialog(QPointer<QWidget> window, QString url)
    {
        windows << window;
        calls << QStringLiteral("gpt %1 %2")
                     .arg(window ? QStringLiteral("window") : QStringLiteral("null"), url);
    }
    void setCurrentDpi(int step, int dpi) { calls << QStringLiteral("dpi %1 %2").arg(step).arg(dpi); }
};

class RecordingListener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListen() override {}
    void stopListen() override {}
    void write(const QByteArray &frame) override { writes << frame.toHex(); }
    QList<QByteArray> writes;
};

ProductInfoPtr searchProduct()
{
    auto product = std::make_shared<ProductInfo>();
    KeyAction search;
    search.key = QStringLiteral("searchClick");
    search.action = QStringLiteral("2");
    search.url = QStringLiteral("https://gpt.example/chat");
    search.mark = QStringLiteral("GPT");
    product->keyActions = {search};
    return product;
}

struct PodMouse
{
    PodMouse()
    {
        context.device = new DeviceHardwareInfo();
        context.setCatalogueMatch(searchProduct(), std::make_shared<const DeviceIdentifier>());
        logic = new PodMouseDevice(&context);
        context.logic = logic;
        setting.reset(static_cast<PodMouseSetting *>(logic->createSetting()));
        context.setting = setting.get();
        listener = new RecordingListener(&context);
        context.listener = listener;
    }
    void press(int key, int clicks = 1)
    {
        IDeviceLogic::DeviceKeyEvent event;
        event.key = key;
        event.clickCount = clicks;
        QVERIFY(!logic->resolveKey(event));
    }
    void status(int dpiCode, int category, int size = 32)
    {
        unsigned char payload[32] = {};
        payload[4] = static_cast<unsigned char>(dpiCode);
        payload[7] = static_cast<unsigned char>(category);
        logic->onStatusData(payload, size);
    }

    std::unique_ptr<PodMouseSetting> setting;
    DeviceContext context;
    PodMouseDevice *logic = nullptr;
    RecordingListener *listener = nullptr;
};

QStringList requests(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &call : spy) {
        list << QStringLiteral("%1,%2,%3")
                    .arg(int(call.at(0).value<KelvarinActionType>()))
                    .arg(int(call.at(1).value<KelvarinFunctionFlags>()), 0, 16)
                    .arg(call.at(2).toString());
    }
    return list;
}

QWidget *makeWindow(const QString &, const QString &, DeviceContext *)
{
    return new QWidget;
}

} // namespace

class PodMouseDeviceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void keys_data();
    void keys();
    void cycle_data();
    void cycle();
    void statusPayloads();
    void dpiCommands();
    void newSettings();
    void releaseDispatcher();
    void preloadedPages_data();
    void preloadedPages();

private:
    MainWindowRecorder m_window;
};

void PodMouseDeviceTest::initTestCase()
{
    DeviceEnums::registerMetaTypes();
    DeiveStatus::registerMetaTypes();
    AppHelper::getInstance()->setMainWindowObject(&m_window);
}

void PodMouseDeviceTest::cleanup()
{
    RunEnv::bleKeyPressed = false;
    WebWindowMaker::install(WebWindowMaker::Maker());
    m_window.calls.clear();
    m_window.windows.clear();
}

void PodMouseDeviceTest::keys_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("gptMode");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("reportFlag");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("windowCalls");

    QTest::newRow("category 1 drops 0x21")
        << 1 << false << false << false << QList<int>{0x21} << QStringList{} << QStringList{};
    QTest::newRow("category 1, 0x51 with the report flag cycles")
        << 1 << false << false << true << QList<int>{0x51} << QStringList{"-1,2,M Start", "4,1,M Start"}
        << QStringList{};
    QTest::newRow("0x51 without the report flag")
        << 5 << false << false << false << QList<int>{0x51} << QStringList{} << QStringList{};
    QTest::newRow("category 2, 0x41 without a recording")
        << 2 << false << false << false << QList<int>{0x41} << QStringList{} << QStringList{};
    QTest::newRow("category 2, 0x41 stops the recording")
        << 2 << false << true << false << QList<int>{0x41} << QStringList{"1,2,Stop Recording"}
        << QStringList{};
    QTest::newRow("0x42 twice while recording")
        << 5 << false << true << false << QList<int>{0x42, 0x42} << QStringList{} << QStringList{};
    QTest::newRow("0x42 without a recording") << 5 << false << false << false << QList<int>{0x42}
                                              << QStringList{"1,1,Start Recording"} << QStringList{};
    QTest::newRow("GPT mode, 0x21") << 5 << true << false << false << QList<int>{0x21, 0x22}
                                    << QStringList{"7,1,Start Typing", "7,2,Stop  Typing"}
                                    << QStringList{"gpt window https://gpt.example/chat"};
    QTest::newRow("0x21 without GPT mode") << 5 << false << false << false << QList<int>{0x21}
                                           << QStringList{"7,1,Start Typing"} << QStringList{};
    QTest::newRow("0x41 opens the GPT dialog")
        << 5 << false << false << false << QList<int>{0x41} << QStringList{}
        << QStringList{"gpt window https://gpt.example/chat"};
}

void PodMouseDeviceTest::keys()
{
    QFETCH(int, category);
    QFETCH(bool, gptMode);
    QFETCH(bool, recording);
    QFETCH(bool, reportFlag);
    QFETCH(QList<int>, keys);
    WebWindowMaker::install(makeWindow);
    PodMouse mouse;
    mouse.logic->preloadPage();
    mouse.setting->m_category = category;
    mouse.setting->m_gptMode = gptMode;
    if (recording) {
        mouse.context.currentAction = KA_Record;
        mouse.context.currentFlags = KF_Start | KF_RecordOption;
    }
    // As the Bluetooth LE listener sets it from byte 1 of the last report.
    const unsigned char report[2] = {0x0A, static_cast<unsigned char>(reportFlag ? 1 : 0)};
    RunEnv::bleKeyPressed = report[1] != 0;
    QSignalSpy spy(mouse.logic, &IDeviceLogic::invokeFunction);
    for (int key : keys)
        mouse.press(key);
    QTEST(requests(spy), "expected");
    QCoreApplication::processEvents();
    QTEST(m_window.calls, "windowCalls");
    if (gptMode)
        QCOMPARE(mouse.context.selectedAction.load()->key, QStringLiteral("searchClick"));
}

void PodMouseDeviceTest::cycle_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("4,2,-1") << "4,2,-1" << QStringList{"-1,2,M Start", "4,1,M Start", "4,2,M Start",
                                                       "2,1,M Start",  "2,2,M Start", "-1,1,M Start"};
    QTest::newRow("4 alone") << "4" << QStringList{"-1,2,M Start", "4,1,M Start", "4,2,M Start",
                                                   "4,1,M Start",  "4,2,M Start", "4,1,M Start"};
}

void PodMouseDeviceTest::cycle()
{
    QFETCH(QString, list);
    PodMouse mouse;
    mouse.setting->mKey_functions = list;
    RunEnv::bleKeyPressed = true;
    QSignalSpy spy(mouse.logic, &IDeviceLogic::invokeFunction);
    for (int i = 0; i < 3; ++i)
        mouse.press(0x51);
    QTEST(requests(spy), "expected");
}

// The first payload gives the DPI step and, once, the category; later payloads only the step.
void PodMouseDeviceTest::statusPayloads()
{
    PodMouse mouse;
    QSignalSpy notified(mouse.logic, &IDeviceLogic::notifyChange);
    QSignalSpy steps(mouse.logic, &MouseDevice::currentDpiChanged);
    mouse.status(53, 2, 7); // too short for the category
    QCOMPARE(mouse.setting->m_category, 5);
    mouse.status(53, 2);
    QCOMPARE(mouse.logic->currentDpi(), 1600);
    QCOMPARE(mouse.setting->m_hiddenMenu, QStringLiteral("[\"语音设置\"]"));
    QCOMPARE(mouse.setting->m_category, 2);
    mouse.status(53, 1);
    QCOMPARE(mouse.setting->m_category, 2);
    mouse.status(28, 1);
    QCOMPARE(mouse.logic->currentDpi(), 1200);
    mouse.status(200, 1); // above every code: step 0
    QCOMPARE(mouse.logic->currentDpi(), 800);
    QTRY_COMPARE(m_window.calls, QStringList({"dpi 2 1600", "dpi 1 1200", "dpi 0 800"}));
    // The same changes as the mouse logic's own signal, once each.
    QCOMPARE(steps.count(), 3);
    QCOMPARE(steps.at(0), (QList<QVariant>{2, 1600}));
    QCOMPARE(steps.at(2), (QList<QVariant>{0, 800}));
    QCOMPARE(notified.count(), 0);
    QCOMPARE(mouse.logic->dpiList(), QList<QString>({"800", "1200", "1600", "2000", "2400"}));
    mouse.logic->onStatusData(nullptr, 0);
}

void PodMouseDeviceTest::dpiCommands()
{
    PodMouse mouse;
    mouse.logic->setDpi(2000);
    mouse.logic->setDpi(1000);
    QCOMPARE(mouse.listener->writes, QList<QByteArray>{"0a032243"});
}

void PodMouseDeviceTest::newSettings()
{
    PodMouse mouse;
    QCOMPARE(mouse.setting->asr_typingOutputMode, 4);
    QCOMPARE(mouse.setting->mKey_functions, QStringLiteral("-1,4"));
    QCOMPARE(mouse.setting->m_category, 5);
}

// The requests leave the dispatcher once; a dispatcher that is gone is not touched.
void PodMouseDeviceTest::releaseDispatcher()
{
    PodMouse mouse;
    QVERIFY(!mouse.logic->releaseDispatcher());
    auto *dispatcher = new FunctionImpl(nullptr, &mouse.context);
    connect(mouse.logic, &IDeviceLogic::invokeFunction, dispatcher, &FunctionImpl::invokeFunction);
    QVERIFY(mouse.logic->releaseDispatcher());
    QVERIFY(!mouse.logic->releaseDispatcher());
    delete dispatcher;
    QVERIFY(!mouse.context.functionImpl);
    mouse.logic->releaseDevice();
}

void PodMouseDeviceTest::preloadedPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pointer") << "pointer";
    QTest::newRow("keyboard") << "keyboard";
    QTest::newRow("pod mouse") << "podmouse";
}

// One hidden window per device at 0.6 of the screen (offscreen: 800 x 600), reused by later
// calls, deleted with the device; the GPT dialog then gets a null window.
void PodMouseDeviceTest::preloadedPages()
{
    QFETCH(QString, kind);
    QList<QPointer<QWidget>> made;
    QStringList addresses;
    WebWindowMaker::install([&](const QString &address, const QString &mark, DeviceContext *) {
        auto *window = new QWidget;
        window->setWindowTitle(mark);
        made << window;
        addresses << address;
        return window;
    });
    auto context = std::make_unique<DeviceContext>();
    context->device = new DeviceHardwareInfo();
    const ProductInfoPtr product = searchProduct();
    context->setCatalogueMatch(product, nullptr);
    IDeviceLogic *logic = nullptr;
    if (kind == QLatin1String("pointer"))
        logic = new PointerDevice(context.get());
    else if (kind == QLatin1String("keyboard"))
        logic = new KeyboardDevice(context.get());
    else
        logic = new PodMouseDevice(context.get());
    context->logic = logic;
    logic->preloadPage();
    logic->preloadPage();
    QCOMPARE(made.size(), 1);
    QCOMPARE(addresses, QStringList{"https://gpt.example/chat"});
    QVERIFY(made.at(0));
    QCOMPARE(made.at(0)->size(), QSize(480, 360));
    QCOMPARE(made.at(0)->windowTitle(), QStringLiteral("GPT"));
    QVERIFY(!made.at(0)->isVisible());
    KeyAction *action = product->findKeyAction(QStringLiteral("searchClick"));
    // Kept by the logic under the action key; the shared product is not written.
    QCOMPARE(logic->preloadedWindow(action->key), made.at(0).data());
    QCOMPARE(action->spare, nullptr);

    if (auto *pod = qobject_cast<PodMouseDevice *>(logic)) {
        pod->openGptDialog(action);
        delete made.at(0).data(); // gone before the queued call runs
        QTRY_COMPARE(m_window.calls, QStringList{"gpt null https://gpt.example/chat"});
    }
    context.reset();
    QVERIFY(!made.at(0));
    QCOMPARE(action->spare, nullptr);
}

KELVARIN_TEST_MAIN(PodMouseDeviceTest)
#include "tst_app_podmouse_device.moc"
