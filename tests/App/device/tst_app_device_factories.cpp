#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "WinRtBleDevice.h"
#include "config/BaseSetting.h"
#include "config/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "logic/common/HidHelper.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <hidapi/hidapi.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>

using namespace KelvarinTest;

namespace {

class ProbeLogic : public IDeviceLogic
{
public:
    using IDeviceLogic::IDeviceLogic;
};

class ProbeListener : public IDeviceListener
{
public:
    ProbeListener(DeviceContext *context, IDeviceFactory::ListenerKind kind)
        : IDeviceListener(context), kind(kind)
    {}
    void startListen() override {}
    void stopListen() override {}
    IDeviceFactory::ListenerKind kind;
};

// A product folder with its device.json below the data folder.
void writeProduct(const QString &relativeFolder, const QByteArray &json)
{
    const QString folder = AppHelper::GetAppDataPath() + QLatin1Char('/') + relativeFolder;
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/device.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

QByteArray product(const char *name, const char *identification, const char *extra = "")
{
    return QByteArray("{\"device\":\"") + name + "\",\"identification\":[" + identification + "]" + extra +
           "}";
}

// A HID device record with the ids, usage page and model.
DeviceHardwareInfo *hidDevice(int vid, int pid, int usagePage, int model, const QString &name = QString())
{
    auto *device = new DeviceHardwareInfo();
    device->vendorId = vid;
    device->productId = pid;
    device->usagePage = usagePage;
    device->model = model;
    device->product = name;
    device->manufacturer = QStringLiteral("Maker");
    device->key = DeviceHardwareInfo::hidKey(device->manufacturer, name, pid, vid);
    return device;
}

QStringList names(const QVector<ProductInfoPtr> &products)
{
    QStringList list;
    for (const ProductInfoPtr &p : products)
        list << p->name;
    return list;
}

} // namespace

// The five factories: their list, the catalogue folder walk, recognition, listener choice,
// device creation, and products that outlive a catalogue reload.
class TestDeviceFactories : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listOrderAndNames();
    void dorvanFactoryHasNoCatalogue();
    void folderWalkOrder();
    void brokenFilesAreSkipped_data();
    void brokenFilesAreSkipped();
    void matchHid_data();
    void matchHid();
    void matchExamples_data();
    void matchExamples();
    void catchAllRewritesModel();
    void matchBluetoothRecordsTag();
    void prependedProductWins();
    void listenerKinds();
    void createDeviceForEachKind_data();
    void createDeviceForEachKind();
    void createDeviceWithoutLogic();
    void mouseConnectionKinds_data();
    void mouseConnectionKinds();
    void reloadKeepsMatchedProductsAlive();
    void bluetoothLookups();
    void describeAndReloadSettingsFile();

private:
    IDeviceFactory *mouse() const { return factoryNamed(QStringLiteral("Mouse Factory")); }
    QList<QPair<QString, int>> m_events;
};

void TestDeviceFactories::initTestCase()
{
    LogStat::instance()->setSink([this](const QString &text, QsLogging::Level level) {
        m_events.append({text, level});
    });
    for (IDeviceFactory *factory : IDeviceFactory::factoryList())
        factory->setLogicMaker([](DeviceContext *) { return new ProbeLogic(); });
}

void TestDeviceFactories::init()
{
    m_events.clear();
}

void TestDeviceFactories::cleanup()
{
    QDir(AppHelper::GetAppDataPath() + QStringLiteral("/Cache")).removeRecursively();
    QDir(AppHelper::GetAppDataPath() + QStringLiteral("/config/device")).removeRecursively();
    for (IDeviceFactory *factory : IDeviceFactory::factoryList())
        factory->clearProducts();
    QMutexLocker locker(&RunEnv::registryMutex);
    RunEnv::deviceTags.clear();
}

void TestDeviceFactories::listOrderAndNames()
{
    QStringList list;
    for (IDeviceFactory *factory : IDeviceFactory::factoryList())
        list << factory->displayName();
    QCOMPARE(list, (QStringList{"D Pointer Factory", "Pointer Factory", "Mouse Factory", "Pod Mouse Factory",
                                "Keyboard Factory"}));
}

void TestDeviceFactories::dorvanFactoryHasNoCatalogue()
{
    writeProduct(QStringLiteral("config/device/pointer/P1"), product("P1", "{\"ignore\":true}"));
    IDeviceFactory::initAll();
    IDeviceFactory *dorvan = factoryNamed(QStringLiteral("D Pointer Factory"));
    QVERIFY(dorvan->products().isEmpty());
    QCOMPARE(factoryNamed(QStringLiteral("Pointer Factory"))->products().size(), 1);
    QCOMPARE(dorvan->describe(), QStringLiteral("## 工厂 : D Pointer Factory\n"));

    DeviceContext context;
    context.device = hidDevice(0x46d, 0xba, 0, 1);
    QVERIFY(!dorvan->match(&context));
    hid_device_info entry{};
    QVERIFY(!dorvan->matchHid(&entry));
}

void TestDeviceFactories::folderWalkOrder()
{
    const char *any = "{\"ignore\":true}";
    writeProduct(QStringLiteral("Cache/device/mouse/b"), product("cache b", any));
    writeProduct(QStringLiteral("Cache/device/mouse/A"), product("cache A", any));
    writeProduct(QStringLiteral("Cache/device/mouse/common"), product("cache common", any));
    writeProduct(QStringLiteral("config/device/cloud/mouse/x"), product("cloud x", any));
    writeProduct(QStringLiteral("config/device/cloud/mouse/common"), product("cloud common", any));
    writeProduct(QStringLiteral("config/device/mouse/y"), product("config y", any));
    writeProduct(QStringLiteral("config/device/mouse/COMMON"), product("config COMMON", any));
    writeProduct(QStringLiteral("config/device/keyboard/k"), product("keyboard k", any));
    QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config/device/mouse/empty")));
    QFile stray(AppHelper::GetAppDataPath() + QStringLiteral("/config/device/mouse/device.json"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.write("[]");
    stray.close();

    mouse()->init();
    QCOMPARE(mouse()->kind(), QStringLiteral("mouse"));
    // The capitalised COMMON folder is the common product on a case-insensitive file system;
    // here it is another folder the walk skips.
    QCOMPARE(names(mouse()->products()),
             (QStringList{"cache A", "cache b", "cloud x", "config y", "cache common"}));
    QVERIFY(m_events.isEmpty());
}

void TestDeviceFactories::brokenFilesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("array") << QByteArray("[{\"device\":\"x\"}]");
    QTest::newRow("truncated") << QByteArray("{\"device\":\"x\",\"identification\":[");
    QTest::newRow("number") << QByteArray("42");
    QTest::newRow("text") << QByteArray("\"device\"");
    QTest::newRow("empty") << QByteArray("");
}

void TestDeviceFactories::brokenFilesAreSkipped()
{
    QFETCH(QByteArray, content);
    writeProduct(QStringLiteral("config/device/mouse/a"), product("good a", "{\"ignore\":true}"));
    writeProduct(QStringLiteral("config/device/mouse/b"), content);
    writeProduct(QStringLiteral("config/device/mouse/c"), product("good c", "{\"ignore\":true}"));
    writeProduct(QStringLiteral("config/device/keyboard/k"), product("keyboard k", "{\"ignore\":true}"));

    LogCapture log;
    IDeviceFactory::initAll();
    QCOMPARE(names(mouse()->products()), (QStringList{"good a", "good c"}));
    QCOMPARE(names(factoryNamed(QStringLiteral("Keyboard Factory"))->products()), QStringList{"keyboard k"});
    const QString expected = QStringLiteral("Failed to load device config:") + AppHelper::GetAppDataPath() +
                             QStringLiteral("/config/device/mouse/b/device.json");
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, expected).size(), 1);
    bool reported = false;
    for (const auto &event : m_events)
        reported =
            reported || (event.first == expected + QLatin1Char(' ') && event.second == QsLogging::ErrorLevel);
    QVERIFY(reported);
}

void TestDeviceFactories::matchHid_data()
{
    QTest::addColumn<QByteArray>("identification");
    QTest::addColumn<int>("usagePage");
    QTest::addColumn<bool>("accepted");

    const QByteArray ids = "{\"vid\":\"046d\",\"pid\":\"00ba\",\"usagePage\":\"0\"}";
    QTest::newRow("usage page 0 needs 0") << ids << 0 << true;
    QTest::newRow("usage page 0 refuses ff00") << ids << 0xff00 << false;
    QTest::newRow("usage page -1 accepts any")
        << QByteArray("{\"vid\":\"046d\",\"pid\":\"00ba\",\"usagePage\":\"\"}") << 0xff00 << true;
    QTest::newRow("other ids") << QByteArray("{\"vid\":\"046d\",\"pid\":\"00bb\",\"usagePage\":\"\"}") << 0
                               << false;
    QTest::newRow("ignore accepts anything") << QByteArray("{\"vid\":\"1\",\"ignore\":true}") << 5 << true;
    QTest::newRow("bluetooth entries skipped")
        << QByteArray("{\"uuid\":\"{fff0}\",\"vid\":\"046d\",\"pid\":\"00ba\"}") << 0 << false;
}

void TestDeviceFactories::matchHid()
{
    QFETCH(QByteArray, identification);
    QFETCH(int, usagePage);
    QFETCH(bool, accepted);
    writeProduct(QStringLiteral("config/device/mouse/m"), product("m", identification.constData()));
    mouse()->init();

    FakeHidScope hid;
    FakeHidInterface info;
    info.vendorId = 0x046d;
    info.productId = 0x00ba;
    info.usagePage = static_cast<unsigned short>(usagePage);
    hid.add(info);
    const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
    QCOMPARE(mouse()->matchHid(*list.begin()), accepted);
}

void TestDeviceFactories::matchExamples_data()
{
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<int>("usagePage");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("matched"); // product name, empty: no match

    const char *mode1 = ",\"deviceCreateMode\":1";
    QTest::newRow("usage page 0 accepts any")
        << product("P", "{\"vid\":\"046d\",\"pid\":\"ba\",\"usagePage\":\"0\",\"model\":22}") << 0xff00 << 22
        << ""
        << "P";
    QTest::newRow("usage page must equal when positive")
        << product("P", "{\"vid\":\"046d\",\"pid\":\"ba\",\"usagePage\":\"ff00\",\"model\":22}") << 0xff01
        << 22 << ""
        << "";
    QTest::newRow("unknown model, generic entry")
        << product("P", "{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":-1}") << 0 << 9999999 << ""
        << "";
    QTest::newRow("unknown model, create mode 1")
        << product("P", "{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":-1}", mode1) << 0 << 9999999 << ""
        << "P";
    QTest::newRow("known model, generic entry")
        << product("P", "{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":-1}") << 0 << 40 << ""
        << "P";
    QTest::newRow("entry without model is model 99999999")
        << product("P", "{\"vid\":\"046d\",\"pid\":\"ba\"}") << 0 << 40 << ""
        << "";
    QTest::newRow("catalogue name holds the device name")
        << product("P", "{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":-1,\"name\":\"AI Mouse Pro\"}") << 0 << 40
        << "ai mouse"
        << "P";
    QTest::newRow("device name longer than the catalogue name")
        << product("P", "{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":-1,\"name\":\"AI\"}") << 0 << 40
        << "AI Mouse"
        << "";
    QTest::newRow("first of two entries") << product("P", "{\"vid\":\"046d\",\"pid\":\"bb\",\"model\":-1},{"
                                                          "\"vid\":\"046d\",\"pid\":\"ba\",\"model\":40}")
                                          << 0 << 40 << ""
                                          << "P";
}

void TestDeviceFactories::matchExamples()
{
    QFETCH(QByteArray, catalogue);
    QFETCH(int, usagePage);
    QFETCH(int, model);
    QFETCH(QString, deviceName);
    QFETCH(QString, matched);
    writeProduct(QStringLiteral("config/device/mouse/m"), catalogue);
    mouse()->init();

    DeviceContext context;
    context.device = hidDevice(0x046d, 0xba, usagePage, model, deviceName);
    QCOMPARE(mouse()->match(&context), !matched.isEmpty());
    const DeviceContext::CatalogueMatch found = context.catalogueMatch();
    if (matched.isEmpty()) {
        QVERIFY(!found.product);
        QVERIFY(!found.ident);
    } else {
        QCOMPARE(found.product->name, matched);
        QVERIFY(found.ident);
        QCOMPARE(context.product(), context.productInfo());
    }
    QCOMPARE(int(context.device->model), model);
}

void TestDeviceFactories::catchAllRewritesModel()
{
    writeProduct(QStringLiteral("config/device/mouse/a"),
                 product("Generic", "{\"vid\":\"1\",\"pid\":\"2\",\"ignore\":true},"
                                    "{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":22}"));
    mouse()->init();
    DeviceContext context;
    context.device = hidDevice(0x046d, 0xba, 0, 22);
    {
        QMutexLocker locker(&RunEnv::registryMutex);
        RunEnv::deviceTags.insert(context.device->key, {});
    }
    QVERIFY(mouse()->match(&context));
    QCOMPARE(context.deviceIdent()->vid, 1); // the catch-all came first
    QCOMPARE(int(context.device->model), 99999999);
    QVERIFY(RunEnv::deviceTagsCopy().value(context.device->key).isEmpty()); // no notice for a catch-all
}

void TestDeviceFactories::matchBluetoothRecordsTag()
{
    writeProduct(QStringLiteral("config/device/mouse/ble"),
                 product("BLE Mouse", "{\"uuid\":\"{0000FFF0-0000}\",\"name\":\"AI Mouse\",\"model\":-1}"));
    mouse()->init();

    WinRtBleDevice ble;
    ble.id = QStringLiteral("BluetoothLE#x-aa:bb");
    ble.name = QStringLiteral("AI Mouse");
    DeviceContext context;
    context.device = new DeviceHardwareInfo(ble);
    context.device->key = QStringLiteral("bluetooth-AI Mouse-aabb");
    context.device->model = 40;
    {
        QMutexLocker locker(&RunEnv::registryMutex);
        RunEnv::deviceTags.insert(context.device->key, {});
    }
    context.device->uuid = QStringLiteral("{00001800-0000}");
    QVERIFY(!mouse()->match(&context));
    context.device->uuid = QStringLiteral("{0000fff0-0000}");
    QVERIFY(mouse()->match(&context));
    QVERIFY(context.deviceIdent()->isBluetooth());
    const QList<DeviceTag> tags = RunEnv::deviceTagsCopy().value(context.device->key);
    QCOMPARE(tags.size(), 1);
    QCOMPARE(tags.first().text, QStringLiteral("model没有匹配，最终使用通用产品 : BLE Mouse, model : 40"));
    QCOMPARE(tags.first().status, 1);
    QCOMPARE(tags.first().step, 3);
}

void TestDeviceFactories::prependedProductWins()
{
    const char *entry = "{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":-1}";
    writeProduct(QStringLiteral("Cache/device/mouse/z"), product("cache z", entry));
    writeProduct(QStringLiteral("config/device/mouse/a"), product("config a", entry));
    mouse()->init();
    DeviceContext context;
    context.device = hidDevice(0x046d, 0xba, 0, 40);
    QVERIFY(mouse()->match(&context));
    QCOMPARE(context.productInfo()->name, QStringLiteral("cache z")); // cache before configuration

    writeProduct(QStringLiteral("config/device/cloud/mouse/new"), product("cloud new", entry));
    mouse()->loadDeviceConfig(AppHelper::GetAppDataPath() + QStringLiteral("/config/device/cloud/mouse/new"),
                              true);
    QCOMPARE(mouse()->products().size(), 3);
    QVERIFY(mouse()->match(&context));
    QCOMPARE(context.productInfo()->name, QStringLiteral("cloud new"));
}

void TestDeviceFactories::listenerKinds()
{
    IDeviceFactory *factory = mouse();
    DeviceContext context;
    context.device = hidDevice(0, 0xba, 0, 1);
    {
        LogCapture log;
        QVERIFY(!factory->createListener(&context)); // no Bluetooth LE listener installed yet
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("Bluetooth LE")).size(), 1);
    }
    for (auto kind : {IDeviceFactory::ListenerKind::BlueTooth, IDeviceFactory::ListenerKind::GameDevice,
                      IDeviceFactory::ListenerKind::Hid})
        IDeviceFactory::setListenerMaker(kind,
                                         [kind](DeviceContext *c) { return new ProbeListener(c, kind); });

    const auto kindFor = [&](int vid, bool game) {
        context.device->vendorId = vid;
        context.device->setGameDevice(game);
        std::unique_ptr<IDeviceListener> listener(factory->createListener(&context));
        auto *probe = dynamic_cast<ProbeListener *>(listener.get());
        return probe && probe->context() == &context ? probe->kind : IDeviceFactory::ListenerKind(-1);
    };
    QCOMPARE(kindFor(0, true), IDeviceFactory::ListenerKind::BlueTooth); // no ids beats the game flag
    QCOMPARE(kindFor(0x46d, true), IDeviceFactory::ListenerKind::GameDevice);
    QCOMPARE(kindFor(0x46d, false), IDeviceFactory::ListenerKind::Hid);
    for (auto kind : {IDeviceFactory::ListenerKind::BlueTooth, IDeviceFactory::ListenerKind::GameDevice,
                      IDeviceFactory::ListenerKind::Hid})
        IDeviceFactory::setListenerMaker(kind, nullptr);
}

void TestDeviceFactories::createDeviceForEachKind_data()
{
    QTest::addColumn<QString>("factory");
    QTest::addColumn<bool>("bluetooth");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("blueTooth");
    QTest::addColumn<int>("usb");
    QTest::addColumn<bool>("audio");

    QTest::newRow("dorvan") << "D Pointer Factory" << false << 3 << -1 << 1 << true;
    QTest::newRow("pointer usb") << "Pointer Factory" << false << 0 << -1 << 1 << true;
    QTest::newRow("pointer bluetooth") << "Pointer Factory" << true << 0 << 1 << -1 << true;
    QTest::newRow("pod mouse bluetooth") << "Pod Mouse Factory" << true << 1 << 1 << -1 << true;
    QTest::newRow("pod mouse usb") << "Pod Mouse Factory" << false << 1 << -1 << 1 << true;
    QTest::newRow("keyboard bluetooth") << "Keyboard Factory" << true << 2 << 1 << -1 << false;
    QTest::newRow("keyboard usb") << "Keyboard Factory" << false << 2 << -1 << 1 << false;
}

void TestDeviceFactories::createDeviceForEachKind()
{
    QFETCH(QString, factory);
    QFETCH(bool, bluetooth);
    QFETCH(int, deviceType);
    QFETCH(int, blueTooth);
    QFETCH(int, usb);
    QFETCH(bool, audio);

    int audioMade = 0;
    IDeviceFactory::setAudioDeviceMaker([&audioMade](DeviceContext *) {
        ++audioMade;
        return nullptr;
    });
    DeviceContext context;
    context.device = hidDevice(0x46d, 0xba, 0, 1, QStringLiteral("Kind ") + factory);
    DeviceIdentifier ident;
    if (bluetooth)
        ident.uuid = QStringLiteral("{fff0}");
    context.setCatalogueMatch(std::make_shared<ProductInfo>(),
                              std::make_shared<const DeviceIdentifier>(ident));

    IDeviceFactory *made = factoryNamed(factory);
    made->createDevice(&context);
    QCOMPARE(context.factory, made);
    QCOMPARE(context.deviceType, deviceType);
    QVERIFY(dynamic_cast<ProbeLogic *>(context.logic));
    QVERIFY(context.setting);
    QCOMPARE(context.setting, DeviceConfigHelper::getInstance()->settings().value(context.device->key));
    // The generic pointer, the mice and the keyboard record the link; the brand pointer does not.
    const DeiveStatus status = context.device->currentStatus();
    QCOMPARE(status.blueTooth, factory == QLatin1String("D Pointer Factory") ? -1 : blueTooth);
    QCOMPARE(status.usb, factory == QLatin1String("D Pointer Factory") ? 1 : usb);
    QCOMPARE(audioMade, audio ? 1 : 0);
    IDeviceFactory::setAudioDeviceMaker(nullptr);
}

void TestDeviceFactories::createDeviceWithoutLogic()
{
    IDeviceFactory *keyboard = factoryNamed(QStringLiteral("Keyboard Factory"));
    keyboard->setLogicMaker(nullptr);
    DeviceContext context;
    context.device = hidDevice(0x46d, 0xba, 0, 1, QStringLiteral("No logic"));
    LogCapture log;
    keyboard->createDevice(&context);
    QCOMPARE(
        log.linesAt(QsLogging::ErrorLevel, QStringLiteral("No device logic from Keyboard Factory")).size(),
        1);
    QVERIFY(!context.logic);
    QVERIFY(!context.factory);
    QCOMPARE(context.deviceType, 3);
    QVERIFY(!context.setting);
    keyboard->setLogicMaker([](DeviceContext *) { return new ProbeLogic(); });
}

void TestDeviceFactories::mouseConnectionKinds_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("blueTooth");
    QTest::addColumn<int>("usb");
    QTest::addColumn<int>("wired");
    QTest::addColumn<bool>("audio");

    QTest::newRow("bluetooth") << "{fff0}"
                               << "Brixa AI Mouse" << 1 << -1 << -1 << true;
    QTest::newRow("wired by name") << ""
                                   << "Brixa AI Mouse" << -1 << -1 << 1 << false;
    QTest::newRow("wired by part of a name") << ""
                                             << "pEmor" << -1 << -1 << 1 << false;
    QTest::newRow("AI Mouse is not wired") << ""
                                           << "AI Mouse" << -1 << 1 << -1 << true;
    QTest::newRow("name rule is case-sensitive") << ""
                                                 << "brixa ai mouse" << -1 << 1 << -1 << true;
    QTest::newRow("an identifier without a name is not wired") << ""
                                                               << "" << -1 << 1 << -1 << true;
}

void TestDeviceFactories::mouseConnectionKinds()
{
    QFETCH(QString, uuid);
    QFETCH(QString, name);
    QFETCH(int, blueTooth);
    QFETCH(int, usb);
    QFETCH(int, wired);
    QFETCH(bool, audio);

    int audioMade = 0;
    IDeviceFactory::setAudioDeviceMaker([&audioMade](DeviceContext *) {
        ++audioMade;
        return nullptr;
    });
    DeviceContext context;
    context.device = hidDevice(0x46d, 0xba, 0, 1, QStringLiteral("Mouse ") + name);
    DeviceIdentifier ident;
    ident.uuid = uuid;
    ident.name = name;
    context.setCatalogueMatch(std::make_shared<ProductInfo>(),
                              std::make_shared<const DeviceIdentifier>(ident));
    mouse()->createDevice(&context);
    QCOMPARE(context.deviceType, 1);
    const DeiveStatus status = context.device->currentStatus();
    QCOMPARE(status.blueTooth, blueTooth);
    QCOMPARE(status.usb, usb);
    QCOMPARE(status.wired, wired);
    QCOMPARE(audioMade, audio ? 1 : 0);
    IDeviceFactory::setAudioDeviceMaker(nullptr);
}

void TestDeviceFactories::reloadKeepsMatchedProductsAlive()
{
    writeProduct(QStringLiteral("config/device/mouse/a"),
                 product("Before", "{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":-1}"));
    IDeviceFactory::initAll();
    DeviceContext context;
    context.device = hidDevice(0x046d, 0xba, 0, 40);
    QVERIFY(mouse()->match(&context));

    writeProduct(QStringLiteral("config/device/mouse/a"),
                 product("After", "{\"vid\":\"046d\",\"pid\":\"ba\",\"model\":-1}"));
    IDeviceFactory::reloadAll();
    // The context still reads the record it was matched with (freed memory under ASan otherwise).
    QCOMPARE(context.productInfo()->name, QStringLiteral("Before"));
    QCOMPARE(context.deviceIdent()->model, -1);
    QCOMPARE(names(mouse()->products()), QStringList{"After"});
    QVERIFY(mouse()->match(&context));
    QCOMPARE(context.productInfo()->name, QStringLiteral("After"));
}

void TestDeviceFactories::bluetoothLookups()
{
    writeProduct(QStringLiteral("config/device/keyboard/k"),
                 product("K", "{\"vid\":\"1\"},{\"uuid\":\"{ABCD}\",\"name\":\"Key\"}"));
    IDeviceFactory::initAll();
    QVERIFY(IDeviceFactory::isKnownDevice(QStringLiteral("key"), QStringLiteral("{abcd},{1800}")));
    QVERIFY(!IDeviceFactory::isKnownDevice(QStringLiteral("key"), QStringLiteral("{1800}")));
    QVERIFY(!IDeviceFactory::isKnownDevice(QStringLiteral("Keyboard"), QStringLiteral("{abcd}")));

    WinRtBleDevice ble;
    ble.name = QStringLiteral("My KEY board");
    IDeviceFactory *keyboard = factoryNamed(QStringLiteral("Keyboard Factory"));
    QCOMPARE(keyboard->serviceUuidFor(ble), QStringLiteral("{ABCD}"));
    ble.name = QStringLiteral("Ke");
    QVERIFY(keyboard->serviceUuidFor(ble).isEmpty());
}

void TestDeviceFactories::describeAndReloadSettingsFile()
{
    writeProduct(QStringLiteral("config/device/mouse/plain"),
                 product("Plain", "{\"vid\":\"046d\",\"pid\":\"ba\"}"));
    writeProduct(QStringLiteral("config/device/mouse/zcloud"),
                 "{\"md5\":\"m\",\"driverSetting\":{\"device\":\"Cloud\",\"displayName\":\"Shown\"},"
                 "\"identification\":[{\"uuid\":\"{fff0}\",\"model\":3}]}");
    mouse()->init();
    const QVector<ProductInfoPtr> products = mouse()->products();
    QCOMPARE(products.size(), 2);
    const QString text = mouse()->describe();
    QVERIFY(text.startsWith(QStringLiteral("## 工厂 : Mouse Factory\n### 产品 1\n```\n")));
    QVERIFY(text.contains(QStringLiteral("\n### 产品 2\n```\nBrand: \nName: Cloud\n")));
    QVERIFY(text.contains(QStringLiteral("<li> BlueTooth : UUID: {fff0} Model: 3</li>\n</ol>\n")));
    QVERIFY(text.endsWith(QStringLiteral("</ol>\n")));

    // The reload installs a new record in the catalogue and in the contexts holding the old one;
    // the old record is not changed.
    const ProductInfoPtr cloud = products.at(1);
    QVERIFY(cloud->displayName.isEmpty());
    DeviceContext context;
    const auto ident = std::make_shared<DeviceIdentifier>();
    context.setCatalogueMatch(cloud, ident);
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = &context;
    }
    const ProductInfoPtr reloaded = IDeviceFactory::installReloadedProduct(cloud);
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = nullptr;
    }
    QVERIFY(reloaded != cloud);
    QVERIFY(cloud->displayName.isEmpty());
    QCOMPARE(reloaded->displayName, QStringLiteral("Shown"));
    QCOMPARE(reloaded->identification.size(), 1);
    QCOMPARE(mouse()->products(), (QVector<ProductInfoPtr>{products.at(0), reloaded}));
    QCOMPARE(context.productInfo(), reloaded);
    QCOMPARE(context.deviceIdent(), ident);

    // The plain shape is not re-read.
    const ProductInfoPtr plain = products.at(0);
    QCOMPARE(IDeviceFactory::installReloadedProduct(plain), plain);
    QCOMPARE(mouse()->products().at(0), plain);
}

KELVARIN_TEST_MAIN(TestDeviceFactories)
#include "tst_app_device_factories.moc"
