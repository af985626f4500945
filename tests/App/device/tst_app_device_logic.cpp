#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "qui/ZTabBar.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QStyleOptionTab>

#include <memory>

namespace {

// Records what the base hands to the key resolvers.
class RecordingLogic : public IDeviceLogic
{
public:
    using IDeviceLogic::IDeviceLogic;

    bool resolveKey(const DeviceKeyEvent &event) override
    {
        keys << event.key;
        counts << event.clickCount;
        return resolveAnswer;
    }
    bool resolveSdkKey(const DeviceKeyEvent &event) override
    {
        sdkKeys << event.key;
        return true;
    }
    void onStatusData(const unsigned char *, int size) override { statusSizes << size; }

    QList<int> keys;
    QList<int> counts;
    QList<int> sdkKeys;
    QList<int> statusSizes;
    bool resolveAnswer = false;
};

// A context with a HID device, mouse settings and a product.
struct Fixture
{
    Fixture()
    {
        context.device = new DeviceHardwareInfo();
        context.device->vendorId = 0x1234;
        context.device->productId = 0x5678;
        context.device->product = QStringLiteral("AI Mouse");
        context.device->manufacturer = QStringLiteral("Maker");
        context.setting = &setting;
        product = std::make_shared<ProductInfo>();
        product->displayName = QStringLiteral("Mouse X");
        context.setCatalogueMatch(product, std::make_shared<DeviceIdentifier>());
        logic = new RecordingLogic(&context);
        context.logic = logic;
    }
    ~Fixture() { context.setting = nullptr; }

    MouseSetting setting;
    DeviceContext context;
    ProductInfoPtr product;
    RecordingLogic *logic = nullptr;
};

QByteArray payload(int key)
{
    QByteArray bytes(IDeviceLogic::PayloadSize, '\0');
    bytes[0] = 0x0A;
    bytes[1] = 0x01;
    bytes[IDeviceLogic::KeyIndex] = static_cast<char>(key);
    return bytes;
}

void feed(IDeviceLogic *logic, const QByteArray &bytes)
{
    logic->handleData(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
}

} // namespace

class TestDeviceLogic : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DeviceEnums::registerMetaTypes(); }

    void keyTiming()
    {
        Fixture f;
        qint64 now = 1700000000000;
        f.logic->setClock([&now] { return now; });
        const IDeviceLogic::DeviceKeyEvent first = f.logic->makeKeyEvent(0x21);
        QCOMPARE(first.clickCount, 1);
        now += 300;
        const IDeviceLogic::DeviceKeyEvent second = f.logic->makeKeyEvent(0x21);
        QCOMPARE(second.clickCount, 2);
        QCOMPARE(second.clickInterval, 300);
        QCOMPARE(f.logic->keyState(0)->lastPressTime, now);
        const IDeviceLogic::DeviceKeyEvent third = f.logic->makeKeyEvent(0x22);
        QCOMPARE(third.clickCount, 1);
        QCOMPARE(third.clickInterval, second.clickInterval);
        QCOMPARE(third.key, 0x22);
        QCOMPARE(third.pressStatus, 0);
        QCOMPARE(third.source, 0);
    }

    void keyTexts()
    {
        IDeviceLogic::DeviceKeyEvent event;
        event.key = 0x1a;
        event.clickCount = 2;
        event.clickInterval = 120;
        event.pressStatus = IDeviceLogic::Press_Off;
        QCOMPARE(IDeviceLogic::keyEventJson(event),
                 QStringLiteral(
                     "{\"code\":\"0x1a\",\"key\":26,\"message\":\"鼠标消息\",\"type\":\"mouseEvent\"}"));
        QCOMPARE(IDeviceLogic::keyEventText(event),
                 QStringLiteral("key : 0x1a , clickCount : 2 , clickIntervel : 120 KeyPressStatus : 2 "));
        event.key = 5;
        QVERIFY(IDeviceLogic::keyEventText(event).startsWith(QStringLiteral("key : 0x05 ,")));
    }

    void handleDataRoutesKeys()
    {
        Fixture f;
        feed(f.logic, payload(0));
        QCOMPARE(f.logic->keys, QList<int>());
        QCOMPARE(f.logic->statusSizes, QList<int>{32});

        feed(f.logic, payload(7));
        feed(f.logic, payload(7));
        QCOMPARE(f.logic->keys, (QList<int>{7, 7}));
        QCOMPARE(f.logic->counts, (QList<int>{1, 2}));

        // A resolver that handled the key restarts the count.
        f.logic->resolveAnswer = true;
        feed(f.logic, payload(7));
        QCOMPARE(f.logic->keyState(0)->clickCount, 0);
        feed(f.logic, payload(7));
        QCOMPARE(f.logic->counts.last(), 1);

        // Too short for the key code: nothing is read.
        feed(f.logic, payload(7).left(IDeviceLogic::KeyIndex));
        QCOMPARE(f.logic->keys.size(), 4);
    }

    void outsideClientMode()
    {
        Fixture f;
        QCOMPARE(f.logic->setMode(1), 1);
        QSignalSpy keys(f.logic, &IDeviceLogic::dataKey);
        feed(f.logic, payload(0));
        feed(f.logic, payload(0x30));
        QCOMPARE(keys.count(), 1);
        QCOMPARE(keys.at(0).at(0).toString(),
                 QStringLiteral(
                     "{\"code\":\"0x30\",\"key\":48,\"message\":\"鼠标消息\",\"type\":\"mouseEvent\"}"));
        QCOMPARE(f.logic->sdkKeys, QList<int>{0x30});
        QCOMPARE(f.logic->keys, QList<int>());
        QCOMPARE(f.logic->statusSizes, QList<int>());
    }

    void lateModelNumber()
    {
        Fixture f;
        f.context.device->model = 0;
        QSignalSpy changes(f.logic, &IDeviceLogic::notifyChange);
        QByteArray bytes = payload(0);
        bytes[7] = 0x35;
        bytes[9] = 0x40;
        feed(f.logic, bytes);
        QCOMPARE(f.context.device->model, 67);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).value<NotifyType>(), NT_ProductModel);
        QCOMPARE(changes.at(0).at(1).toInt(), 0);
        QCOMPARE(changes.at(0).at(2).toInt(), 67);
        feed(f.logic, bytes);
        QCOMPARE(changes.count(), 1);
    }

    void stopRequestsOfFlowsEndedByAudio_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("emitted");
        const QString closeFlow = QStringLiteral("closeflow_by_emptydata");
        QTest::newRow("typing stop dropped") << closeFlow << int(KA_Typing) << int(KF_Stop) << false;
        QTest::newRow("translation stop dropped") << closeFlow << int(KA_TranslationTyping) << 0x12 << false;
        QTest::newRow("search stop dropped") << closeFlow << int(KA_VoiceSearch) << int(KF_Stop) << false;
        QTest::newRow("typing start sent") << closeFlow << int(KA_Typing) << int(KF_Start) << true;
        QTest::newRow("chat stop sent") << closeFlow << int(KA_Chat) << int(KF_Stop) << true;
        QTest::newRow("switch off") << QString() << int(KA_Typing) << int(KF_Stop) << true;
    }

    void stopRequestsOfFlowsEndedByAudio()
    {
        QFETCH(QString, enabled);
        QFETCH(int, type);
        QFETCH(int, flags);
        QFETCH(bool, emitted);
        Fixture f;
        f.product->enableFunctions = enabled;
        QSignalSpy requests(f.logic, &IDeviceLogic::invokeFunction);
        f.logic->emitInvokeFunction(static_cast<KelvarinActionType>(type), KelvarinFunctionFlags(flags),
                                    QStringLiteral("Stop Typing"));
        QCOMPARE(requests.count(), emitted ? 1 : 0);
        if (emitted) {
            QCOMPARE(requests.at(0).at(0).value<KelvarinActionType>(), static_cast<KelvarinActionType>(type));
            QCOMPARE(requests.at(0).at(1).value<KelvarinFunctionFlags>(), KelvarinFunctionFlags(flags));
            QCOMPARE(requests.at(0).at(2).toString(), QStringLiteral("Stop Typing"));
        }
    }

    void mKeyFunction_data()
    {
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("expected");
        QTest::newRow("index 1") << QStringLiteral("7,8,16;11") << 1 << 3 << 8;
        QTest::newRow("model 52") << QStringLiteral("7,8,16;11") << 1 << 52 << 11;
        QTest::newRow("model 56") << QStringLiteral("7,8,16;11") << 0 << 56 << 11;
        QTest::newRow("negative index") << QStringLiteral("7,8,16;11") << -1 << 52 << 5;
        QTest::newRow("index past the list") << QStringLiteral("7,8") << 2 << 3 << 5;
        QTest::newRow("empty list") << QString() << 0 << 3 << 5;
        QTest::newRow("not a number") << QStringLiteral("x,8") << 0 << 3 << 0;
    }

    void mKeyFunction()
    {
        QFETCH(QString, functions);
        QFETCH(int, index);
        QFETCH(int, model);
        QFETCH(int, expected);
        Fixture f;
        f.setting.mKey_functions = functions;
        f.setting.mKey_functionIndex = index;
        f.setting.mKey_function = 5;
        f.context.device->model = model;
        QCOMPARE(f.logic->mKeyFunction(), expected);
    }

    void mKeyPressFunction()
    {
        Fixture f;
        f.setting.mKey_functions = QStringLiteral("7,8,16;11");
        f.setting.mKey_functionIndex = -1;
        f.setting.mKey_function = 5;
        f.setting.mKeyLong_function = -1;
        f.setting.mKeyShort_function = -1;
        QCOMPARE(f.logic->mKeyFunction(), 5);
        QCOMPARE(f.logic->mKeyPressFunction(false), 7);
        QCOMPARE(f.setting.mKeyLong_function, 7);
        QCOMPARE(f.setting.mKeyShort_function, 11);
        QCOMPARE(f.logic->mKeyPressFunction(true), 11);

        // With an index the lists decide: the long list at the index, the short list's first.
        f.setting.mKey_functionIndex = 2;
        QCOMPARE(f.logic->mKeyPressFunction(false), 16);
        QCOMPARE(f.logic->mKeyPressFunction(true), 11);
        f.setting.mKey_functionIndex = 3;
        QCOMPARE(f.logic->mKeyPressFunction(false), 7);

        // The product's own AI lists take the keys over.
        f.product->uiPages = QJsonObject{{QStringLiteral("ai_long_functions"), QJsonArray{21}},
                                         {QStringLiteral("ai_long_function"), 21}};
        QCOMPARE(f.logic->mKeyPressFunction(false), int(KA_AirMouse));
        QCOMPARE(f.setting.mKeyLong_function, -1);
        QCOMPARE(f.logic->mKeyPressFunction(true), 11);
        f.product->uiPages.insert(QStringLiteral("ai_short_functions"), QJsonArray{22});
        f.product->uiPages.insert(QStringLiteral("ai_short_function"), 22);
        QCOMPARE(f.logic->mKeyPressFunction(true), int(KA_AirMouse));
        QCOMPARE(f.setting.mKeyShort_function, -1);
        // An empty list does not.
        f.product->uiPages.insert(QStringLiteral("ai_short_functions"), QJsonArray());
        QCOMPARE(f.logic->mKeyPressFunction(true), 11);
    }

    void keyPairFunctions()
    {
        Fixture f;
        QCOMPARE(f.logic->trKeyFunction(false), 8);
        QCOMPARE(f.logic->trKeyFunction(true), 9);
        QCOMPARE(f.logic->aiKeyFunction(false), 23);
        QCOMPARE(f.logic->aiKeyFunction(true), 21);
        QCOMPARE(f.logic->voiceKeyFunction(true), 7);

        BaseSetting plain;
        f.context.setting = &plain;
        QCOMPARE(f.logic->trKeyFunction(true), -1);
    }

    void pickInputDevice_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("product");
        QTest::addColumn<int>("index");
        const QStringList inputs{QStringLiteral("Built-in Microphone"), QStringLiteral("AI Mouse Audio"),
                                 QStringLiteral("USB Headset")};
        QTest::newRow("setting first") << QStringLiteral("headset") << QStringLiteral("AI Mouse") << 2;
        QTest::newRow("product text") << QString() << QStringLiteral("ai mouse") << 1;
        QTest::newRow("setting matches nothing")
            << QStringLiteral("Studio") << QStringLiteral("AI Mouse") << 1;
        QTest::newRow("default") << QString() << QString() << -1;
        QTest::newRow("nothing matches") << QStringLiteral("Studio") << QStringLiteral("Pen") << -1;
    }

    void pickInputDevice()
    {
        QFETCH(QString, setting);
        QFETCH(QString, product);
        QFETCH(int, index);
        const QStringList inputs{QStringLiteral("Built-in Microphone"), QStringLiteral("AI Mouse Audio"),
                                 QStringLiteral("USB Headset")};
        QCOMPARE(IDeviceLogic::pickInputDevice(inputs, setting, product), index);
    }

    void drawDeviceTab_data()
    {
        QTest::addColumn<int>("battery");
        QTest::addColumn<QString>("icon");
        QTest::newRow("19") << 19 << QStringLiteral("battery20.png");
        QTest::newRow("49") << 49 << QStringLiteral("battery40.png");
        QTest::newRow("50") << 50 << QStringLiteral("battery60.png");
        QTest::newRow("85") << 85 << QStringLiteral("battery80.png");
        QTest::newRow("90") << 90 << QStringLiteral("battery100.png");
        QTest::newRow("none") << -1 << QString();
    }

    void drawDeviceTab()
    {
        QFETCH(int, battery);
        QFETCH(QString, icon);
        Fixture f;
        DeiveStatus oldStatus = f.context.device->currentStatus();
        DeiveStatus newStatus = oldStatus;
        newStatus.battery = battery;
        f.context.device->updateStatus(oldStatus, newStatus);

        ZTabBar bar;
        bar.addTab(QStringLiteral("AI Mouse"));
        QStyleOptionTab option;
        option.initFrom(&bar);
        option.rect = QRect(0, 0, 200, 40);
        option.text = QStringLiteral("AI Mouse");
        QImage image(240, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QVERIFY(!f.logic->drawDeviceTab(QStyle::CE_PushButton, &option, &painter, &bar));
        QWidget plain;
        QVERIFY(!f.logic->drawDeviceTab(QStyle::CE_TabBarTab, &option, &painter, &plain));
        QVERIFY(f.logic->drawDeviceTab(QStyle::CE_TabBarTab, &option, &painter, &bar));
        painter.end();

        // Link icon at the right end of the tab, the battery icon one small size further.
        const int textWidth = QFontMetrics(bar.font()).horizontalAdvance(option.text);
        const int linkLeft = 200 - 20 - (200 - textWidth) / 4;
        const QImage usb(QStringLiteral(":/resource/image/status/1.5x/usb.png"));
        QVERIFY(!usb.isNull());
        QCOMPARE(image.pixel(linkLeft + 11, 20 - usb.height() / 2 + 10), usb.pixel(11, 10));
        QCOMPARE(IDeviceLogic::batteryIconPath(battery).section(QLatin1Char('/'), -1), icon);
        const QPoint probe(linkLeft + 20 + 4, 20 - 9 + 8);
        if (icon.isEmpty()) {
            QCOMPARE(qAlpha(image.pixel(probe)), 0);
        } else {
            const QImage expected(QStringLiteral(":/resource/image/status/2x/") + icon);
            QCOMPARE(image.pixel(probe), expected.pixel(4, 8));
        }
    }
};

KELVARIN_TEST_MAIN(TestDeviceLogic)
#include "tst_app_device_logic.moc"
