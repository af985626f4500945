#include "BlueToothHelperInteface.h"
#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "TipSpy.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/InstallationDefaults.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceTexts.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/common/HidHelper.h"
#include "qui/QUIHelper.h"
#include "systems/WindowsVersion.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace KelvarinTest;

namespace {

const QString Separator = QStringLiteral("------------------------------");

QString dataPath(const QString &relative)
{
    return AppHelper::GetAppDataPath() + relative;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

QString readDump(const QString &relative)
{
    return readText(dataPath(relative));
}

void writeData(const QString &relative, const QByteArray &bytes)
{
    const QString path = dataPath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The Bluetooth scan logs of the logs folder, by name.
QStringList blueToothDumps()
{
    return QDir(dataPath(QStringLiteral("/logs")))
        .entryList({QStringLiteral("当前蓝牙设备-*.log")}, QDir::Files, QDir::Name);
}

void removeBlueToothDumps()
{
    for (const QString &name : blueToothDumps())
        QFile::remove(dataPath(QStringLiteral("/logs/") + name));
}

// A registered-looking context over a hardware record; the caller owns it.
DeviceContext *contextOf(DeviceHardwareInfo *device, int model, const QString &uuid = QString())
{
    auto *context = new DeviceContext();
    context->device = device;
    context->device->model = model;
    context->device->uuid = uuid;
    return context;
}

// The hardware records of the fake HID interfaces, in enumeration order.
std::vector<DeviceHardwareInfo *> hidRecords()
{
    std::vector<DeviceHardwareInfo *> records;
    for (const hid_device_info *entry : HidHelper::instance()->enumerate(0, 0))
        records.push_back(new DeviceHardwareInfo(entry));
    return records;
}

DeviceHardwareInfo *bleRecord(const QString &name, const QString &address)
{
    WinRtBleDevice ble;
    ble.id = QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-") + address;
    ble.name = name;
    auto *device = new DeviceHardwareInfo(ble);
    device->key = BlueToothMonitor::deviceKey(ble);
    return device;
}

void registerDevice(DeviceContext *context)
{
    QMutexLocker locker(&RunEnv::registryMutex);
    RunEnv::devices.insert(context->device->key, context);
}

void registerListener(const QString &key, IDeviceListener *listener)
{
    QMutexLocker locker(&RunEnv::registryMutex);
    RunEnv::listeners.insert(key, listener);
}

QStringList deviceBlock(bool bluetooth, const QString &uuid, int model, const QString &name)
{
    return {QStringLiteral("是否蓝牙: ") + (bluetooth ? QStringLiteral("是") : QStringLiteral("否")),
            QStringLiteral("UUID: ") + uuid, QStringLiteral("型号: ") + QString::number(model),
            QStringLiteral("名称: ") + name};
}

QString joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

BlueToothHelperInteface *plugin()
{
    return blueToothHelperLoader()->instance;
}

const QStringList EngineTypeNames = {"AIUI",         "XF_ASR",        "GOOGLE_ASR",       "MICROSOFT_ASR",
                                     "TELECOM_ASR",  "XFLONG_ASR",    "XFNATIONAL_ASR",   "TELECOMNEW_ASR",
                                     "FUN_ASR",      "AIUI_V2",       "XF_TRANS",         "BAIDU_TRANS",
                                     "BAIDU_OCR",    "AZURE_OCR",     "XF_OCR",           "GOOGLE_TTS",
                                     "GOOGLE_TRANS", "TELECOM_TRANS", "TELECOMNEW_TRANS", "ENGINE_UNKNOWN"};

} // namespace

class TestRunEnvDumps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void deviceConfigDoc_data();
    void deviceConfigDoc();
    void currentDevice_data();
    void currentDevice();
    void listeners_data();
    void listeners();
    void failedWriteIsReported();
    void usbDevices();
    void languageConfig();
    void blueToothScansWriteOwnFiles();
    void blueToothDumpSwitchesUnderTheLock();
    void noSecretInAnyDump();

private:
    int m_finishedScans = 0;
};

void TestRunEnvDumps::initTestCase()
{
    WindowsVersion::overrideBelowWindows10(0);
    BlueToothMonitor::setAdapterCheck([] { return true; });
    BlueToothMonitor *monitor = BlueToothMonitor::getInstance();
    monitor->init();
    QVERIFY(plugin());
    // The finish tip of the scans is not part of these tests.
    monitor->setScheduler([](int, std::function<void()>) {});
    // Scan ends as the GUI thread sees them, after the monitor's own handling.
    connect(plugin(), &BlueToothHelperInteface::onFinish, this, [this] { ++m_finishedScans; });

    // One product in the mouse catalogue of the data folder.
    writeData(QStringLiteral("/config/device/mouse/DumpMouse/device.json"),
              "{\"device\":\"Dump Mouse\",\"identification\":[{\"ignore\":true}]}");
    IDeviceFactory::initAll();
    TUI::initTranslations();
}

void TestRunEnvDumps::cleanup()
{
    RunEnv::currentDevice = nullptr;
    const QMap<QString, DeviceContext *> devices = RunEnv::devicesCopy();
    clearRegistries();
    qDeleteAll(devices);
    removeBlueToothDumps();
}

void TestRunEnvDumps::deviceConfigDoc_data()
{
    QTest::addColumn<QString>("docUrl");       // empty: not set
    QTest::addColumn<QByteArray>("languages"); // the UI-language list file
    QTest::addColumn<QStringList>("languageLines");
    QTest::newRow("configured") << "https://docs.test.example/device"
                                << QByteArray("[{\"languageCode\":\"zh\",\"languageName\":\"中文\"},"
                                              "{\"languageCode\":\"en\",\"languageName\":\"English\"}]")
                                << QStringList{"zh - 中文", "en - English"};
    QTest::newRow("default address, list not an array")
        << QString() << QByteArray("{\"languageCode\":\"zh\"}") << QStringList();
}

void TestRunEnvDumps::deviceConfigDoc()
{
    QFETCH(QString, docUrl);
    QFETCH(QByteArray, languages);
    QFETCH(QStringList, languageLines);
    Configurations::get()->setValue(QStringLiteral("/Setting/DeviceConfigDocUrl"), docUrl);
    writeData(QStringLiteral("/config/language/app_languages.json"), languages);

    RunEnv::writeDeviceConfigDoc();

    const QString url = docUrl.isEmpty() ? InstallationDefaults::deviceConfigDocUrl() : docUrl;
    QStringList head{"# 0. 配置文档",
                     "[>> 配置文档(语雀)](" + url + ")",
                     "",
                     "# 1. 可配置项, 请根据情况选择",
                     "1) 默认开启的, 需要配置在disableFunctions才能关闭功能或者UI",
                     "2) 默认关闭的, 需要配置在enableFunctions才能开启功能或者UI",
                     "3) 如果配置反了不会有效果",
                     "",
                     "## 1.1 鼠标",
                     "> 见文档, 以文档为准 ",
                     Separator,
                     "",
                     "## 1.2 键值定制",
                     "KeyAction {} ",
                     "见文档, 以文档为准",
                     Separator,
                     "",
                     "# 2. 国际化使用的Key",
                     "1) 需要I18N的字符需要在函数TUI::initTranslations里初始化",
                     "2) 在Json中填入key"};
    const QStringList keys = TUI::translations().keys();
    QVERIFY(keys.contains(QStringLiteral("KEY_PRODUCT_MOUSE")));
    for (const QString &key : keys)
        head << "> " + key;
    head << Separator << ""
         << "# 3. UI语言选项" << languageLines << Separator << ""
         << "# 6. 设备创建工厂信息";
    QString factories;
    for (IDeviceFactory *factory : IDeviceFactory::factoryList())
        factories += factory->describe() + '\n';
    QVERIFY(factories.contains(QStringLiteral("Dump Mouse")));

    const QString text = readDump(QStringLiteral("/logs/设备配置.md"));
    const QString expectedHead = joined(head);
    QCOMPARE(text.left(expectedHead.size()).split('\n'), expectedHead.split('\n'));
    QCOMPARE(text.mid(expectedHead.size()), factories + '\n');
}

void TestRunEnvDumps::currentDevice_data()
{
    QTest::addColumn<bool>("withDevices");
    QTest::newRow("no device") << false;
    QTest::newRow("three devices") << true;
}

void TestRunEnvDumps::currentDevice()
{
    QFETCH(bool, withDevices);
    QStringList expected{"# 当前设备信息", Separator};
    if (withDevices) {
        FakeHidScope hid;
        hid.add(makerMouseInterface(0x46d, 0xba, QStringLiteral("Zeta")));
        hid.add(makerMouseInterface(0x46d, 0xbb, QStringLiteral("Alpha")));
        std::vector<DeviceHardwareInfo *> records = hidRecords();
        QCOMPARE(records.size(), size_t(2));
        // Registered out of key order: the Bluetooth record's key sorts last.
        DeviceContext *pen = contextOf(bleRecord(QStringLiteral("Pen"), QStringLiteral("aa:bb:cc:dd:ee:ff")),
                                       67, QStringLiteral("{0000abcd-0000-1000-8000-00805f9b34fb}"));
        registerDevice(pen);
        registerDevice(contextOf(records.at(0), 7));
        registerDevice(contextOf(records.at(1), 8));
        RunEnv::currentDevice = pen;
        const QStringList penBlock = deviceBlock(
            true, QStringLiteral("{0000abcd-0000-1000-8000-00805f9b34fb}"), 67, QStringLiteral("Pen"));
        expected << "当前设备: " << penBlock << "" << Separator << "# 所有设备信息" << Separator;
        expected << "设备 1:" << deviceBlock(false, QString(), 8, QStringLiteral("Alpha")) << "";
        expected << "设备 2:" << deviceBlock(false, QString(), 7, QStringLiteral("Zeta")) << "";
        expected << "设备 3:" << penBlock << "";
    } else {
        expected << "当前没有设备"
                 << "" << Separator << "# 所有设备信息" << Separator << "没有监听的设备";
    }
    expected << "";

    RunEnv::dumpCurrentDevice();

    QCOMPARE(readDump(QStringLiteral("/logs/当前设备信息.log")).split('\n'), joined(expected).split('\n'));
}

void TestRunEnvDumps::listeners_data()
{
    QTest::addColumn<bool>("withListeners");
    QTest::newRow("none") << false;
    QTest::newRow("HID, Bluetooth LE and unbound") << true;
}

// The "logs" folder is missing: the dump makes it.
void TestRunEnvDumps::listeners()
{
    QFETCH(bool, withListeners);
    QVERIFY(QDir(dataPath(QStringLiteral("/logs"))).removeRecursively());
    QStringList expected{"# 当前监听器信息", Separator};
    std::unique_ptr<ProbeDeviceListener> unbound;
    if (withListeners) {
        FakeHidScope hid;
        hid.add(makerMouseInterface(6699, 0xba, QStringLiteral("Hid Mouse")));
        DeviceContext *mouse = contextOf(hidRecords().at(0), 12);
        mouse->listener = new HidDeviceListener(mouse);
        DeviceContext *pen = contextOf(bleRecord(QStringLiteral("Pen"), QStringLiteral("aa:bb:cc:dd:ee:01")),
                                       67, QStringLiteral("{0000abcd-0000-1000-8000-00805f9b34fb}"));
        pen->listener = new WinRtBleListener(pen);
        unbound = std::make_unique<ProbeDeviceListener>(nullptr);
        registerDevice(mouse);
        registerDevice(pen);
        registerListener(pen->device->key, pen->listener);
        registerListener(QStringLiteral("~unbound"), unbound.get());
        registerListener(mouse->device->key, mouse->listener);
        QVERIFY(mouse->device->key < pen->device->key);

        expected << "监听器 1:"
                 << "设备Key: " + mouse->device->key << "设备VID: 0X1A2B"
                 << "设备PID: 0X00BA"
                 << "关联设备: Hid Mouse"
                 << "设备型号: 12"
                 << "设备UUID: "
                 << "是否蓝牙: 否"
                 << "监听器类型: HidDeviceListener"
                 << "";
        expected << "监听器 2:"
                 << "设备Key: " + pen->device->key << "关联设备: Pen"
                 << "设备型号: 67"
                 << "设备UUID: {0000abcd-0000-1000-8000-00805f9b34fb}"
                 << "是否蓝牙: 是"
                 << "监听器类型: WinRtBleListener"
                 << "";
        expected << "监听器 3:"
                 << "未关联设备" << QStringLiteral("监听器类型: ") + unbound->metaObject()->className() << "";
    } else {
        expected << "当前没有设备监听器";
    }
    expected << "";

    LogCapture log(QsLogging::InfoLevel);
    TipSpy tips;
    RunEnv::dumpListeners();

    const QString path = dataPath(QStringLiteral("/logs/当前监听器信息.log"));
    QCOMPARE(readText(path).split('\n'), joined(expected).split('\n'));
    QCOMPARE(log.linesWith(QStringLiteral("已将当前监听器信息保存到: ") + path).size(), 1);
    QCOMPARE(tips.texts(), QStringList{"0|已保存当前监听器信息!|2000"});
}

// A dump that cannot be written reports an error, shows no success and leaves no file.
void TestRunEnvDumps::failedWriteIsReported()
{
    // "logs" is a file: neither the folder nor the dump can be made.
    QVERIFY(QDir(dataPath(QStringLiteral("/logs"))).removeRecursively());
    writeData(QStringLiteral("/logs"), "not a folder");

    LogCapture log;
    TipSpy tips;
    RunEnv::dumpListeners();
    RunEnv::dumpCurrentDevice();

    for (const QString &name : {QStringLiteral("当前监听器信息.log"), QStringLiteral("当前设备信息.log")}) {
        const QString path = dataPath(QStringLiteral("/logs/") + name);
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("Failed to write dump ") + path).size(),
                 1);
    }
    QVERIFY(log.linesWith(QStringLiteral("已将当前监听器信息保存到")).isEmpty());
    QCOMPARE(tips.texts(),
             (QStringList{"1|保存失败: " + dataPath(QStringLiteral("/logs/当前监听器信息.log")) + "|2000",
                          "1|保存失败: " + dataPath(QStringLiteral("/logs/当前设备信息.log")) + "|2000"}));
    QVERIFY(QFile::remove(dataPath(QStringLiteral("/logs"))));
}

void TestRunEnvDumps::usbDevices()
{
    FakeHidScope hid;
    hid.add(makerMouseInterface(6699, 0xba, QStringLiteral("First Mouse")));
    FakeHidInterface keyboard = makerMouseInterface(0x46d, 0xc52b, QStringLiteral("Second Keyboard"));
    keyboard.serialNumber = QStringLiteral("SN-0042");
    hid.add(keyboard);

    RunEnv::dumpUsbDevices();

    QString expected;
    int interfaces = 0;
    for (const hid_device_info *entry : HidHelper::instance()->enumerate(0, 0)) {
        expected += DeviceHardwareInfo(entry).toText() + QStringLiteral("\n\n");
        ++interfaces;
    }
    QCOMPARE(interfaces, 2);
    expected += '\n';
    const QString text = readDump(QStringLiteral("/logs/当前Usb设备.log"));
    QCOMPARE(text, expected);
    QVERIFY(text.contains(QStringLiteral("[Maker - First Mouse] vendorId : 0x1a2b")));
    QVERIFY(text.contains(QStringLiteral("serialNumber : SN-0042")));
}

void TestRunEnvDumps::languageConfig()
{
    Configurations::get()->setValue(QStringLiteral("/Setting/LanguageConfigDocUrl"),
                                    QStringLiteral("https://docs.test.example/language"));
    writeData(QStringLiteral("/config/language/app_languages.json"),
              "[{\"languageCode\":\"ja\",\"languageName\":\"日本語\"}]");
    Engines::get()->addEngine(QStringLiteral("dumpEngine"), QStringLiteral("Dump Engine"),
                              QStringLiteral("dump-app"), QStringLiteral("dump-key"),
                              QStringLiteral("dump-secret"), Engines::XF_ASR, Engines::ASR);
    Languages *languages = Languages::get();
    QStringList xfTexts; // parameter texts of XF_ASR rows
    for (Languages::LanguageParam *param : languages->paramsByParamText()) {
        if (param->engineType == Engines::XF_ASR)
            xfTexts << param->paramText();
    }
    QVERIFY(xfTexts.size() >= 2);
    // Added for area 2 first: the dump still lists area 1 first.
    languages->addLanguageSetting(xfTexts.at(0), QStringLiteral("ASR"), 2,
                                  QStringLiteral("dumpEngine,XF_ASR"));
    languages->addLanguageSetting(xfTexts.at(1), QStringLiteral("ASR"), 1,
                                  QStringLiteral("dumpRelay,XF_ASR,transfer"));

    RunEnv::dumpLanguageConfig();

    QStringList expected{"========语言配置文档======",
                         "https://docs.test.example/language",
                         Separator,
                         "",
                         "===== UI语言选项 ====== ",
                         "ja - 日本語",
                         Separator,
                         "",
                         "===== 引擎分类 EngineCatetory ====== ",
                         "ASR:0",
                         "TRANS:1",
                         "OCR:2",
                         "TTS:3",
                         "CATEGORY_UNKNOWN:4",
                         "",
                         "===== 引擎种类 EngineType ====== "};
    for (int i = 0; i < EngineTypeNames.size(); ++i)
        expected << EngineTypeNames.at(i) + ':' + QString::number(i);
    expected << ""
             << "===== 系统中可用的引擎, 及其对应的AppId ====== ";
    const QStringList lines = readDump(QStringLiteral("/logs/语言配置.txt")).split('\n');
    QCOMPARE(lines.mid(0, expected.size()), expected);

    // The engines, one line each, then a blank line.
    int at = expected.size();
    const int engines = Engines::get()->engines().size();
    const QStringList engineLines = lines.mid(at, engines);
    QVERIFY2(engineLines.contains(QStringLiteral("Dump Engine : key - \"dump-app,XF_ASR\"")),
             qPrintable(engineLines.join('\n')));
    at += engines;
    QCOMPARE(lines.mid(at, 2), (QStringList{"", "===== 引擎参数 ====== "}));
    at += 2;

    // The rows, ordered by engine type and sequence number, then two blank lines.
    QMap<QString, QPair<int, int>> order;
    for (Languages::LanguageParam *param : languages->paramsByParamText())
        order.insert(param->toText(), qMakePair(param->engineType, param->id));
    const QStringList rowLines = lines.mid(at, order.size());
    QCOMPARE(QSet<QString>(rowLines.begin(), rowLines.end()).size(), order.size());
    for (int i = 0; i < rowLines.size(); ++i) {
        QVERIFY2(order.contains(rowLines.at(i)), qPrintable(rowLines.at(i)));
        if (i > 0)
            QVERIFY2(order.value(rowLines.at(i - 1)) < order.value(rowLines.at(i)),
                     qPrintable(rowLines.at(i)));
    }
    at += order.size();
    QCOMPARE(lines.mid(at, 3), (QStringList{"", "", "===== 当前版本的语言配置 1 - 国内, 2 - 国外 ====== "}));
    at += 3;

    // The entries by area, category and number; without credentials.
    auto row = [&](const QString &text) {
        return languages->paramsByParamText().value(Languages::indexKey(Engines::XF_ASR, text))->toText();
    };
    QCOMPARE(lines.mid(at),
             (QStringList{"1 - ASR : param: " + row(xfTexts.at(1)) + ",engine - {transfer , type: XF_ASR}",
                          "2 - ASR : param: " + row(xfTexts.at(0)) +
                              ",engine - {appId: dump-app, desc: Dump Engine}",
                          ""}));
}

// Each press scans; each scan start writes a file of its own, named after its start time.
void TestRunEnvDumps::blueToothScansWriteOwnFiles()
{
    const QString id = QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-e4:5f:01:aa:bb:20");
    // A device of a service no catalogue knows: it is found and listed, never connected.
    QMetaObject::invokeMethod(plugin(), "addPeripheral", Q_ARG(QString, id), Q_ARG(QString, "Scan Pen"),
                              Q_ARG(QString, "{0000eeee-0000-1000-8000-00805f9b34fb}"), Q_ARG(bool, false));
    WinRtBleDevice device;
    device.id = id;
    device.name = QStringLiteral("Scan Pen");
    const QString found =
        QStringLiteral("1-> 发现WinRT蓝牙信息 - key: ") + BlueToothMonitor::deviceKey(device);
    QVERIFY(blueToothDumps().isEmpty());

    TipSpy tips;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    for (int scan = 1; scan <= 2; ++scan) {
        RunEnv::dumpBlueToothDevices();
        QTRY_VERIFY_WITH_TIMEOUT(m_finishedScans >= scan, 20000);
    }
    const QDateTime after = QDateTime::currentDateTime();
    QMetaObject::invokeMethod(plugin(), "removePeripheral", Q_ARG(QString, id));

    QVERIFY(!RunEnv::isBlueToothScanning());
    const QStringList files = blueToothDumps();
    QCOMPARE(files.size(), 2);
    const QRegularExpression name(
        QStringLiteral("^当前蓝牙设备-(\\d{4}-\\d\\d-\\d\\d-\\d{6})(-\\d+)?\\.log$"));
    for (const QString &file : files) {
        const QRegularExpressionMatch match = name.match(file);
        QVERIFY2(match.hasMatch(), qPrintable(file));
        const QDateTime start = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd-hhmmss"));
        QVERIFY2(start >= before && start <= after, qPrintable(file));
        const QString text = readDump(QStringLiteral("/logs/") + file);
        QCOMPARE(text.count(found), 1);
    }
    QCOMPARE(tips.texts().filter(QStringLiteral("蓝牙设备检索完成!")),
             (QStringList{"0|蓝牙设备检索完成!|2000", "0|蓝牙设备检索完成!|2000"}));
}

// Scan threads write while the dump is switched: each line lands in one file or is dropped, and
// a start with a file open closes that file first, without the finish tip.
void TestRunEnvDumps::blueToothDumpSwitchesUnderTheLock()
{
    TipSpy tips;
    RunEnv::openBlueToothDump();
    QVERIFY(BlueToothMonitor::writeDump(QStringLiteral("first scan")));
    RunEnv::openBlueToothDump();
    QVERIFY(BlueToothMonitor::writeDump(QStringLiteral("second scan")));
    RunEnv::closeBlueToothDump();
    QVERIFY(!BlueToothMonitor::writeDump(QStringLiteral("after the scans")));
    const QStringList files = blueToothDumps();
    QCOMPARE(files.size(), 2);
    QStringList texts{readDump(QStringLiteral("/logs/") + files.at(0)),
                      readDump(QStringLiteral("/logs/") + files.at(1))};
    texts.sort();
    QCOMPARE(texts, (QStringList{"first scan\n", "second scan\n"}));
    QCOMPARE(tips.texts(), QStringList{"0|蓝牙设备检索完成!|2000"});
    removeBlueToothDumps();

    std::atomic_bool stop{false};
    std::atomic_int written{0};
    std::thread writer([&] {
        while (!stop)
            written += BlueToothMonitor::writeDump(QStringLiteral("line")) ? 1 : 0;
    });
    for (int i = 0; i < 20; ++i) {
        RunEnv::openBlueToothDump();
        QVERIFY(RunEnv::isBlueToothScanning());
        QThread::yieldCurrentThread();
        RunEnv::closeBlueToothDump();
    }
    stop = true;
    writer.join();
    int lines = 0;
    for (const QString &file : blueToothDumps()) {
        const QString text = readDump(QStringLiteral("/logs/") + file);
        QCOMPARE(text, QStringLiteral("line\n").repeated(text.count('\n')));
        lines += text.count('\n');
    }
    QCOMPARE(lines, written.load());
}

// Secrets planted in every place the dumps read from appear in none of them.
void TestRunEnvDumps::noSecretInAnyDump()
{
    const QStringList markers{"MARKER-APPKEY-7f3a",  "MARKER-APPSECRET-7f3a", "MARKER-DEVICETOKEN-7f3a",
                              "MARKER-ACCOUNT-7f3a", "MARKERUSER7f3a",        "MARKERPASS7f3a",
                              "MARKER-TEXTKEY-7f3a"};
    Engines::get()->addEngine(QStringLiteral("secretEngine"), QStringLiteral("Secret Engine"),
                              QStringLiteral("secret-app"), markers.at(0), markers.at(1), Engines::XF_ASR,
                              Engines::ASR);
    QString xfText;
    for (Languages::LanguageParam *param : Languages::get()->paramsByParamText()) {
        if (param->engineType == Engines::XF_ASR)
            xfText = param->paramText();
    }
    Languages::get()->addLanguageSetting(xfText, QStringLiteral("ASR"), 1,
                                         QStringLiteral("secretEngine,XF_ASR"));
    Configurations::get()->appConfig.accessToken = markers.at(3);
    Configurations::get()->appConfig.refreshToken = markers.at(3);
    QVERIFY(Configurations::get()->setCustomProxyServer(
        QStringLiteral("http://%1:%2@127.0.0.1:3128").arg(markers.at(4), markers.at(5))));
    Configurations::get()->setValue(QStringLiteral("/Setting/TextKey"), markers.at(6));

    FakeHidScope hid;
    FakeHidInterface mouseInterface = makerMouseInterface(0x46d, 0xba, QStringLiteral("Secret Mouse"));
    hid.add(mouseInterface);
    DeviceContext *mouse = contextOf(hidRecords().at(0), 7);
    mouse->deviceToken = markers.at(2);
    mouse->listener = new HidDeviceListener(mouse);
    registerDevice(mouse);
    registerListener(mouse->device->key, mouse->listener);
    RunEnv::currentDevice = mouse;

    RunEnv::writeDeviceConfigDoc();
    RunEnv::dumpCurrentDevice();
    RunEnv::dumpListeners();
    RunEnv::dumpUsbDevices();
    RunEnv::dumpLanguageConfig();
    const int finished = m_finishedScans;
    RunEnv::dumpBlueToothDevices();
    QTRY_VERIFY_WITH_TIMEOUT(m_finishedScans > finished, 20000);

    QStringList files{"/logs/设备配置.md", "/logs/当前设备信息.log", "/logs/当前监听器信息.log",
                      "/logs/当前Usb设备.log", "/logs/语言配置.txt"};
    const QStringList scans = blueToothDumps();
    QCOMPARE(scans.size(), 1);
    files << QStringLiteral("/logs/") + scans.first();
    for (const QString &file : files) {
        const QString text = readDump(file);
        QVERIFY2(!text.startsWith(QStringLiteral("<missing")), qPrintable(file));
        for (const QString &marker : markers)
            QVERIFY2(!text.contains(marker), qPrintable(file + QStringLiteral(": ") + marker));
    }
    QVERIFY(
        readDump(QStringLiteral("/logs/语言配置.txt")).contains(QStringLiteral("Secret Engine : key - ")));
}

KELVARIN_TEST_MAIN(TestRunEnvDumps)
#include "tst_app_runenv_dumps.moc"
