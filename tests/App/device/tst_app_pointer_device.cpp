// The presentation pointers: key tables of the generic and the brand pointer, the brand's M-key
// switch and overlay choice, and the battery status.
#include "DeviceTestSupport.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/DeviceConfigHelper.h"
#include "config/MouseSetting.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/pointer/common/PointerDevice.h"
#include "device/pointer/dorvan/DorvanPointerDevice.h"
#include "orm/data/AudioRecordVO.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace KelvarinTest;

namespace {

struct Pointer
{
    explicit Pointer(bool brand)
    {
        context.device = new DeviceHardwareInfo();
        logic = brand ? new DorvanPointerDevice(&context) : new PointerDevice(&context);
        context.logic = logic;
        setting.reset(static_cast<PointerSetting *>(logic->createSetting()));
        context.setting = setting.get();
    }

    std::unique_ptr<PointerSetting> setting;
    DeviceContext context;
    PointerDevice *logic = nullptr;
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

// Key events as (key, click count, interval) triples.
using Presses = QList<int>;

} // namespace

class PointerDeviceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keys_data();
    void keys();
    void mKeyFunction_data();
    void mKeyFunction();
    void settingsOfAnotherKind();
    void factoriesMakeTheirLogic();
    void batteryStatus_data();
    void batteryStatus();
};

void PointerDeviceTest::initTestCase()
{
    DeviceEnums::registerMetaTypes();
    DeiveStatus::registerMetaTypes();
}

void PointerDeviceTest::keys_data()
{
    QTest::addColumn<bool>("brand");
    QTest::addColumn<bool>("subtitleOff");
    QTest::addColumn<int>("mFunction");
    QTest::addColumn<QString>("mList");
    QTest::addColumn<int>("mIndex");
    QTest::addColumn<Presses>("presses");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("indexAfter");
    QTest::addColumn<int>("mFunctionAfter");

    QTest::newRow("0x51 with subtitles") << false << false << -1 << "" << -1 << Presses{0x51, 1, 0}
                                         << QStringList{"1,71,Start Record"} << -1 << -1;
    QTest::newRow("0x51 with the volume window") << false << true << -1 << "" << -1 << Presses{0x51, 1, 0}
                                                 << QStringList{"1,b1,Start Record"} << -1 << -1;
    QTest::newRow("0x7c whatever the settings") << false << true << -1 << "" << -1 << Presses{0x7C, 1, 0}
                                                << QStringList{"1,71,Start Record"} << -1 << -1;
    QTest::newRow("generic M key with the fixed function")
        << false << false << 3 << "" << -1 << Presses{0x72, 1, 0, 0x73, 1, 0}
        << QStringList{"3,1,M Start", "3,2,M Stop"} << -1 << 3;
    QTest::newRow("unknown key") << false << false << -1 << "" << -1 << Presses{0x55, 1, 0} << QStringList{}
                                 << -1 << -1;
    QTest::newRow("brand double press 300 ms apart")
        << true << false << -1 << "3,2,0,1" << 3 << Presses{0x71, 1, 0, 0x71, 2, 300}
        << QStringList{"5,1,M Key clicked"} << 0 << -1;
    QTest::newRow("brand double press 600 ms apart")
        << true << false << -1 << "3,2,0,1" << 3 << Presses{0x71, 1, 0, 0x71, 2, 600} << QStringList{} << 3
        << -1;
    QTest::newRow("brand double press with a fixed function")
        << true << false << 2 << "3,2,0,1" << 3 << Presses{0x71, 1, 0, 0x71, 2, 300}
        << QStringList{"5,1,M Key clicked"} << 3 << -1;
    QTest::newRow("brand double press without a list")
        << true << false << -1 << "" << 0 << Presses{0x71, 1, 0, 0x71, 2, 300}
        << QStringList{"5,10000,没有设置常用功能, 无法切换，请设置后再尝试!"} << 0 << -1;
    QTest::newRow("brand volume key held for three payloads")
        << true << false << -1 << "" << -1 << Presses{0x78, 1, 0, 0x78, 2, 20, 0x78, 3, 20}
        << QStringList{"6,4,Volume Up", "6,4,Volume Up", "6,4,Volume Up"} << -1 << -1;
    QTest::newRow("brand record keys")
        << true << true << -1 << "" << -1 << Presses{0x51, 1, 0, 0x7A, 1, 0, 0x7B, 1, 0, 0x51, 2, 100}
        << QStringList{"0,b1,Start Record", "1,31,Start Record", "1,2,Stop Record"} << -1 << -1;
}

void PointerDeviceTest::keys()
{
    QFETCH(bool, brand);
    QFETCH(bool, subtitleOff);
    QFETCH(int, mFunction);
    QFETCH(QString, mList);
    QFETCH(int, mIndex);
    QFETCH(Presses, presses);
    Pointer pointer(brand);
    pointer.setting->subtitle_ui_disable = subtitleOff;
    pointer.setting->subtitle_ui_identify_disable = false;
    pointer.setting->mKey_function = mFunction;
    pointer.setting->mKey_functions = mList;
    pointer.setting->mKey_functionIndex = mIndex;
    QSignalSpy spy(pointer.logic, &IDeviceLogic::invokeFunction);
    for (int i = 0; i + 2 < presses.size(); i += 3) {
        IDeviceLogic::DeviceKeyEvent event;
        event.key = presses.at(i);
        event.clickCount = presses.at(i + 1);
        event.clickInterval = presses.at(i + 2);
        QVERIFY(!pointer.logic->resolveKey(event));
    }
    QTEST(requests(spy), "expected");
    QTEST(pointer.setting->mKey_functionIndex, "indexAfter");
    QTEST(pointer.setting->mKey_function, "mFunctionAfter");
}

void PointerDeviceTest::mKeyFunction_data()
{
    QTest::addColumn<int>("mFunction");
    QTest::addColumn<QString>("mList");
    QTest::addColumn<int>("mIndex");
    QTest::addColumn<int>("expected");
    QTest::newRow("fixed magnifier") << 1 << "3,2,0,1" << 1 << int(KA_Magnifier);
    QTest::newRow("list entry digital light") << -1 << "3,2,0,1" << 1 << int(KA_DigitalLight);
    QTest::newRow("list entry without an overlay") << -1 << "3,2,0,1" << 0 << -1;
    QTest::newRow("list entry spotlight") << -1 << "3,2,0,1" << 2 << int(KA_Spotlight);
    QTest::newRow("index outside the list") << -1 << "3,2" << 5 << -1;
    QTest::newRow("empty list") << -1 << "" << 0 << -1;
}

void PointerDeviceTest::mKeyFunction()
{
    QFETCH(int, mFunction);
    QFETCH(QString, mList);
    QFETCH(int, mIndex);
    Pointer pointer(true);
    pointer.setting->mKey_function = mFunction;
    pointer.setting->mKey_functions = mList;
    pointer.setting->mKey_functionIndex = mIndex;
    QTEST(pointer.logic->mKeyFunction(), "expected");
}

// A mouse's settings stored under the pointer's key: an error, then the pointer's defaults.
void PointerDeviceTest::settingsOfAnotherKind()
{
    Pointer pointer(false);
    MouseSetting mouse;
    pointer.context.setting = &mouse;
    QSignalSpy spy(pointer.logic, &IDeviceLogic::invokeFunction);
    LogCapture log;
    IDeviceLogic::DeviceKeyEvent event;
    event.key = 0x51;
    event.clickCount = 1;
    pointer.logic->resolveKey(event);
    pointer.logic->resolveKey(event);
    QCOMPARE(requests(spy), QStringList({"1,71,Start Record", "1,71,Start Record"}));
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("device settings of another kind")).size(), 1);
}

void PointerDeviceTest::factoriesMakeTheirLogic()
{
    for (const char *name : {"Pointer Factory", "D Pointer Factory"}) {
        DeviceContext context;
        context.device = new DeviceHardwareInfo();
        context.device->key = QStringLiteral("pointer-key-") + QLatin1String(name);
        context.setCatalogueMatch(std::make_shared<ProductInfo>(),
                                  std::make_shared<const DeviceIdentifier>());
        factoryNamed(QLatin1String(name))->createDevice(&context);
        const bool brand = qstrcmp(name, "D Pointer Factory") == 0;
        QCOMPARE(bool(qobject_cast<DorvanPointerDevice *>(context.logic)), brand);
        QVERIFY(qobject_cast<PointerDevice *>(context.logic));
        QVERIFY(dynamic_cast<PointerSetting *>(context.setting));
        AudioRecordVO record;
        QVERIFY(context.logic->fillRecordProduct(0, &record));
        QCOMPARE(record.productname, brand ? QStringLiteral("Dorvan 翻页笔") : QStringLiteral("翻页笔"));
        QVERIFY(!context.logic->fillRecordProduct(0, nullptr));
    }
}

void PointerDeviceTest::batteryStatus_data()
{
    QTest::addColumn<bool>("bluetooth");
    QTest::newRow("usb") << false;
    QTest::newRow("bluetooth") << true;
}

// A pointer the generic factory made: a payload with the stored battery emits nothing, another
// battery one NT_DeviceStatus with the link values of the connection; a payload without byte 3
// is not read.
void PointerDeviceTest::batteryStatus()
{
    QFETCH(bool, bluetooth);
    DeviceContext context;
    context.device = new DeviceHardwareInfo();
    context.device->key = QStringLiteral("pointer-status-%1").arg(bluetooth);
    DeviceIdentifier ident;
    if (bluetooth)
        ident.uuid = QStringLiteral("{fff0}");
    context.setCatalogueMatch(std::make_shared<ProductInfo>(),
                              std::make_shared<const DeviceIdentifier>(ident));
    factoryNamed(QStringLiteral("Pointer Factory"))->createDevice(&context);
    QVERIFY(context.logic);
    DeiveStatus stored = context.device->currentStatus();
    stored.battery = 70;
    context.device->setStatus(stored);

    QSignalSpy spy(context.logic, &IDeviceLogic::notifyChange);
    unsigned char payload[32] = {};
    payload[3] = 70;
    context.logic->handleData(payload, 32);
    QCOMPARE(spy.count(), 0);
    context.logic->onStatusData(payload, 3);
    QCOMPARE(spy.count(), 0);

    payload[3] = 55;
    context.logic->handleData(payload, 32);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<NotifyType>(), NT_DeviceStatus);
    QCOMPARE(spy.at(0).at(1).value<DeiveStatus>().battery, 70);
    const DeiveStatus now = spy.at(0).at(2).value<DeiveStatus>();
    QCOMPARE(now.battery, 55);
    QCOMPARE(now.blueTooth, bluetooth ? 1 : -1);
    QCOMPARE(now.usb, bluetooth ? -1 : 1);
    QCOMPARE(context.device->currentStatus().battery, 55);
}

KELVARIN_TEST_MAIN(PointerDeviceTest)
#include "tst_app_pointer_device.moc"
