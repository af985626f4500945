#include "DeviceTestSupport.h"
#include "GameMouseRig.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/cefProxy/Handle_Game.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/GameDevListener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <thread>

using namespace KelvarinTest;

namespace {

const QByteArray kGameMouse =
    "\"device\":\"Game "
    "Mouse\",\"noLightingEffect\":true,\"identification\":[{\"vid\":\"046d\",\"pid\":\"00ba\","
    "\"usagePage\":\"-1\",\"model\":100}]";

using Change = std::function<void(QByteArray &)>;

// The answer's payload as JSON text: the text payload as it is, an object or array compact.
QString dataOf(const RestfulResult &result)
{
    if (!result.data.isEmpty())
        return result.data;
    if (!result.dataObject.isEmpty())
        return QString::fromUtf8(QJsonDocument(result.dataObject).toJson(QJsonDocument::Compact));
    if (!result.dataArray.isEmpty())
        return QString::fromUtf8(QJsonDocument(result.dataArray).toJson(QJsonDocument::Compact));
    return QString();
}

QJsonObject objectOf(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

RestfulResult call(const QString &method, const QVariantMap &items = QVariantMap())
{
    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, method);
    if (!entry)
        return RestfulResult(QStringLiteral("not registered: ") + method);
    return IDistributor::run(*entry, items);
}

// The current device is the rig's mouse, with the settings as its own.
struct Current
{
    Current(GameMouseRig &rig, MouseSetting *setting)
    {
        rig.context->setting = setting;
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = rig.context;
    }
    ~Current()
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = nullptr;
    }
};

} // namespace

Q_DECLARE_METATYPE(Change)

// The gaming-mouse methods of the bridge over a scripted mouse.
class TestHandleGame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DeviceEnums::registerMetaTypes();
        installRecordingLogic();
        QVERIFY(loadMouseProduct(kGameMouse));
    }
    void cleanup() { clearRegistries(); }

    void methods_data();
    void methods();
    void frames_data();
    void frames();
    void beforeTheFirstReport();
    void withoutAGamingMouse();
    void reset();
    void resetWaitsWithoutTheRegistryLock_data();
    void resetWaitsWithoutTheRegistryLock();
    void removalEndsTheResetSettle();
    void registration();
};

void TestHandleGame::methods_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<Change>("state"); // the mouse's state report
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("items");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("data");      // JSON; empty: no payload
    QTest::addColumn<Change>("written");    // the state the configuration write carries; null: nothing sent
    QTest::addColumn<QString>("customKey"); // custom_key afterwards

    const Change same = [](QByteArray &) {};
    const Change none;
    const QString ok = QStringLiteral("操作成功");
    const QString noItems = QStringLiteral("请求没有参数");
    const QString noValid = QStringLiteral("请求中没有带有效参数");
    const QString zeros = QStringLiteral("[0,0,0,0,0,0]");
    const auto byte = [](int index, int value) -> Change {
        return [=](QByteArray &b) { b[index] = char(value); };
    };

    // Report rate, idle time, sleep timer.
    QTest::newRow("rptRateIx index 3") << 3 << byte(6, 0x23) << "device/rptRateIx" << QVariantMap() << 0 << ok
                                       << R"({"rptList":[1000,500,250,125],"rpt":125})" << none << zeros;
    QTest::newRow("setRptRateIx 250") << 3 << same << "device/setRptRateIx" << QVariantMap{{"rpt", "250"}}
                                      << 0 << ok << QString() << byte(6, 0x22) << zeros;
    QTest::newRow("setRptRateIx 300 is 1000")
        << 3 << byte(6, 0x23) << "device/setRptRateIx" << QVariantMap{{"rpt", "300"}} << 0 << ok << QString()
        << byte(6, 0x20) << zeros;
    QTest::newRow("setRptRateIx no items")
        << 3 << same << "device/setRptRateIx" << QVariantMap() << 1 << noItems << QString() << none << zeros;
    QTest::newRow("setRptRateIx other item") << 3 << same << "device/setRptRateIx" << QVariantMap{{"x", "1"}}
                                             << 1 << noValid << QString() << none << zeros;
    QTest::newRow("idleTime") << 3 << byte(7, 0x02) << "device/idleTime" << QVariantMap() << 0 << ok
                              << R"({"idleTimeList":[10,60,120,180],"idleTime":120})" << none << zeros;
    QTest::newRow("setIdleTime 180") << 3 << same << "device/setIdleTime" << QVariantMap{{"idleTime", "180"}}
                                     << 0 << ok << QString() << byte(7, 0x03) << zeros;
    QTest::newRow("setIdleTime other item") << 3 << same << "device/setIdleTime" << QVariantMap{{"x", "1"}}
                                            << 1 << noItems << QString() << none << zeros;
    QTest::newRow("sleepTmr") << 3 << byte(6, 0x20 | (7 << 2)) << "device/sleepTmr" << QVariantMap() << 0
                              << ok << R"({"sleepList":[5,10,15,20,25,30,35,40],"timer":40})" << none
                              << zeros;
    QTest::newRow("selSleepTmr 15") << 3 << same << "device/selSleepTmr" << QVariantMap{{"timer", "15"}} << 0
                                    << ok << QString() << byte(6, 0x28) << zeros;

    // Flags.
    QTest::newRow("sleepEn") << 3 << byte(7, 0x08) << "device/sleepEn" << QVariantMap() << 0 << ok
                             << R"({"isOpen":true})" << none << zeros;
    QTest::newRow("setSleepEn no items")
        << 3 << same << "device/setSleepEn" << QVariantMap() << 1 << noItems << QString() << none << zeros;
    QTest::newRow("setSleepEn other item") << 3 << same << "device/setSleepEn" << QVariantMap{{"x", "1"}} << 1
                                           << noValid << QString() << none << zeros;
    QTest::newRow("setSleepEn true") << 3 << same << "device/setSleepEn" << QVariantMap{{"isOpen", "true"}}
                                     << 0 << ok << QString() << byte(7, 0x08) << zeros;
    QTest::newRow("gameModeEn") << 3 << byte(7, 0x10) << "device/gameModeEn" << QVariantMap() << 0 << ok
                                << R"({"gameModeEn":true})" << none << zeros;
    QTest::newRow("setGameModeEn FALSE")
        << 3 << byte(7, 0x1F) << "device/setGameModeEn" << QVariantMap{{"gameModeEn", "FALSE"}} << 0 << ok
        << QString() << byte(7, 0x0F) << zeros;
    QTest::newRow("lightingOnOff") << 3 << same << "device/lightingOnOff" << QVariantMap() << 0 << ok
                                   << R"({"isOpen":false})" << none << zeros;
    QTest::newRow("setLightingOnOff 1")
        << 3 << same << "device/setLightingOnOff" << QVariantMap{{"isOpen", "1"}} << 0 << ok << QString()
        << byte(7, 0x04) << zeros;
    QTest::newRow("showLightingEffect") << 3 << same << "device/showLightingEffect" << QVariantMap() << 0
                                        << ok << R"({"noLightingEffect":true})" << none << zeros;

    // Lighting.
    const QString lists =
        QStringLiteral(R"("effectList":["静态灯效","呼吸","幻彩","流光","跑马","LOGO呼吸","LOGO幻彩"],)"
                       R"("colorList":["red","green","blue","purple","chroma"])");
    QTest::newRow("lightingEffect static purple")
        << 3 << byte(27, 0x13) << "device/lightingEffect" << QVariantMap() << 0 << ok
        << "{" + lists + R"(,"effect":"静态灯效","color":"purple"})" << none << zeros;
    QTest::newRow("lightingEffect moving 2")
        << 3 << byte(27, 0x02) << "device/lightingEffect" << QVariantMap() << 0 << ok
        << "{" + lists + R"(,"effect":"流光","color":"green"})" << none << zeros;
    QTest::newRow("setLightingEffect breathing on F3")
        << 3 << byte(27, 0xF3) << "device/setLightingEffect" << QVariantMap{{"effect", "呼吸"}} << 0 << ok
        << QString() << byte(27, 0xE0) << zeros;
    QTest::newRow("setLightingEffect blue on 10")
        << 3 << byte(27, 0x10) << "device/setLightingEffect" << QVariantMap{{"color", "blue"}} << 0 << ok
        << QString() << byte(27, 0x12) << zeros;
    QTest::newRow("setLightingEffect purple on 02")
        << 3 << byte(27, 0x02) << "device/setLightingEffect" << QVariantMap{{"color", "purple"}} << 0 << ok
        << QString() << byte(27, 0x03) << zeros;
    QTest::newRow("setLightingEffect static on 05")
        << 3 << byte(27, 0x05) << "device/setLightingEffect" << QVariantMap{{"effect", "静态灯效"}} << 0 << ok
        << QString() << byte(27, 0x10) << zeros;
    QTest::newRow("setLightingEffect other item")
        << 3 << same << "device/setLightingEffect" << QVariantMap{{"x", "1"}} << 1 << noValid << QString()
        << none << zeros;
    QTest::newRow("lightingSppedt") << 3 << same << "device/lightingSppedt" << QVariantMap() << 0 << ok
                                    << R"({"speedList":["低","中","高"],"speed":"高"})" << none << zeros;
    QTest::newRow("lightingSppedt above 2")
        << 3 << byte(32, 0x35) << "device/lightingSppedt" << QVariantMap() << 0 << ok
        << R"({"speedList":["低","中","高"]})" << none << zeros;
    QTest::newRow("setLightingSppedt middle")
        << 3 << same << "device/setLightingSppedt" << QVariantMap{{"spped", "中"}} << 0 << ok << QString()
        << Change([](QByteArray &b) {
               for (int i = 32; i <= 38; ++i)
                   b[i] = 0x15;
           })
        << zeros;
    QTest::newRow("setLightingSppedt no items") << 3 << same << "device/setLightingSppedt" << QVariantMap()
                                                << 1 << noValid << QString() << none << zeros;
    QTest::newRow("resetLightingEffect") << 3 << Change([](QByteArray &b) {
        for (int i = 32; i <= 38; ++i)
            b[i] = 0x31;
    }) << "device/resetLightingEffect" << QVariantMap()
                                         << 0 << ok << QString() << Change([](QByteArray &b) {
                                                for (int i = 32; i <= 38; ++i)
                                                    b[i] = 0x25;
                                            })
                                         << zeros;

    // DPI.
    QTest::newRow("dpiList sensor 1") << 3 << byte(26, 0x05) << "device/dpiList" << QVariantMap() << 0 << ok
                                      << R"({"dpiList":[800,1200,1600,2000,2400,3200,4000,8000],)"
                                         R"("sleectList":[800,1600],"currentDpi":1200,"sensorId":1})"
                                      << none << zeros;
    QTest::newRow("dpiList sensor 9") << 3 << byte(25, 9) << "device/dpiList" << QVariantMap() << 0 << ok
                                      << R"({"dpiList":[],"sleectList":[],"sensorId":9})" << none << zeros;
    QTest::newRow("setDpList 800,1600,99999")
        << 3 << same << "device/setDpList" << QVariantMap{{"sleectList", "800,1600,99999"}} << 0 << ok
        << QString() << byte(26, 0x05) << zeros;
    QTest::newRow("setDpList empty") << 3 << same << "device/setDpList" << QVariantMap{{"sleectList", ""}}
                                     << 0 << ok << QString() << byte(26, 0x00) << zeros;
    QTest::newRow("setDpList sensor 9")
        << 3 << byte(25, 9) << "device/setDpList" << QVariantMap{{"sleectList", "800"}} << 1 << noValid
        << QString() << none << zeros;
    QTest::newRow("setDpList no item")
        << 3 << same << "device/setDpList" << QVariantMap() << 1 << noValid << QString() << none << zeros;
    QTest::newRow("setCurrentDpi 3200 sensor 0")
        << 3 << byte(25, 0) << "device/setCurrentDpi" << QVariantMap{{"currentDpi", "3200"}} << 0 << ok
        << QString() << byte(6, 0xE0) << zeros;
    QTest::newRow("setCurrentDpi 3300 sensor 0")
        << 3 << byte(25, 0) << "device/setCurrentDpi" << QVariantMap{{"currentDpi", "3300"}} << 0 << ok
        << QString() << byte(6, 0x00) << zeros;
    QTest::newRow("setCurrentDpi without item") << 3 << same << "device/setCurrentDpi" << QVariantMap() << 0
                                                << ok << QString() << byte(6, 0x00) << zeros;
    QTest::newRow("setCurrentDpi sensor 9")
        << 3 << byte(25, 9) << "device/setCurrentDpi" << QVariantMap{{"currentDpi", "800"}} << 1 << noValid
        << QString() << none << zeros;
    QTest::newRow("setDpListColor model 802")
        << 802 << same << "device/setDpListColor" << QVariantMap{{"dpiIndex", "3"}, {"dpiColor", "6"}} << 0
        << ok << R"({"dpiIndex":"3","dpiColor":"6"})" << Change([](QByteArray &b) {
               b[27] = 0x01;
               b[28] = 0x4D;
               b[29] = 0x6F;
           })
        << zeros;
    QTest::newRow("setDpListColor other model")
        << 3 << same << "device/setDpListColor" << QVariantMap{{"dpiIndex", "3"}, {"dpiColor", "6"}} << 0
        << ok << R"({"dpiIndex":"3","dpiColor":"6"})" << Change([](QByteArray &b) {
               b[27] = 0x00;
               b[28] = 0x08;
               b[29] = 0x08;
           })
        << zeros;
    QTest::newRow("setDpListColor one item")
        << 3 << same << "device/setDpListColor" << QVariantMap{{"dpiIndex", "3"}} << 1 << noValid << QString()
        << none << zeros;
    QTest::newRow("byte 3 of 0x3F") << 3 << byte(3, 0x3F) << "device/setDpList"
                                    << QVariantMap{{"sleectList", ""}} << 0 << ok << QString()
                                    << byte(26, 0x00) << zeros;

    // Keys.
    const QString keyList = QStringLiteral(
        R"("keyList":["左键","右键","中键","前进","后退","DPI切换","显示/恢复桌面","复制","粘贴",)"
        R"("播放/暂停","灯光切换"])");
    QTest::newRow("keyBoard mask 0") << 3 << byte(8, 0) << "device/keyBoard" << QVariantMap() << 0 << ok
                                     << "{" + keyList +
                                            R"(,"key1":"左键","key2":"右键","key3":"中键","key4":"前进",)"
                                            R"("key5":"后退","key6":"DPI切换"})"
                                     << none << zeros;
    QTest::newRow("keyBoard decoded")
        << 3 << Change([](QByteArray &b) {
               b[8] = 0x3F;
               const char bytes[] = {0x58,       0x07, char(0x90), 0x00, 0x10,       0x20,
                                     char(0xD0), 0x03, 0x51,       0x19, char(0xD0), 0x00};
               for (int i = 0; i < 12; ++i)
                   b[9 + i] = bytes[i];
           })
        << "device/keyBoard" << QVariantMap() << 0 << ok
        << "{" + keyList +
               R"(,"key1":"显示/恢复桌面","key2":"播放/暂停","key3":"左键","key4":"粘贴",)"
               R"("key5":"灯光切换","key6":"DPI切换"})"
        << none << zeros;
    QTest::newRow("setKeyBoard key3 own")
        << 3 << byte(8, 0x05) << "device/setKeyBoard" << QVariantMap{{"key3", "中键"}} << 0 << ok << QString()
        << byte(8, 0x01) << zeros;
    QTest::newRow("setKeyBoard key3 copy")
        << 3 << same << "device/setKeyBoard" << QVariantMap{{"key3", "复制"}} << 0 << ok << QString()
        << Change([](QByteArray &b) {
               b[8] = 0x05;
               b[13] = 0x51;
               b[14] = 0x06;
           })
        << "[0,0,7,0,0,0]";
    QTest::newRow("setKeyBoard key4 paste")
        << 3 << same << "device/setKeyBoard" << QVariantMap{{"key4", "粘贴"}} << 0 << ok << QString()
        << Change([](QByteArray &b) {
               b[8] = 0x11;
               b[17] = 0x51;
               b[18] = 0x19;
           })
        << "[0,0,0,8,0,0]";
    QTest::newRow("setKeyBoard key5 forward")
        << 3 << same << "device/setKeyBoard" << QVariantMap{{"key5", "前进"}} << 0 << ok << QString()
        << Change([](QByteArray &b) {
               b[8] = 0x09;
               b[15] = 0x10;
               b[16] = 0x10;
           })
        << "[0,0,0,0,3,0]";
    QTest::newRow("setKeyBoard KEY1 dPi") << 3 << same << "device/setKeyBoard" << QVariantMap{{"KEY1", "dPi"}}
                                          << 0 << ok << QString() << Change([](QByteArray &b) {
                                                 b[9] = char(0xD0);
                                                 b[10] = 0x00;
                                             })
                                          << "[5,0,0,0,0,0]";
    QTest::newRow("setKeyBoard first key item")
        << 3 << same << "device/setKeyBoard" << QVariantMap{{"a", "复制"}, {"key2", "播放"}} << 0 << ok
        << QString() << Change([](QByteArray &b) {
               b[8] = 0x03;
               b[11] = char(0x90);
               b[12] = char(0xCD);
           })
        << "[0,9,0,0,0,0]";
    QTest::newRow("setKeyBoard light by own name")
        << 3 << same << "device/setKeyBoard" << QVariantMap{{"右键", "灯光切换"}} << 0 << ok << QString()
        << Change([](QByteArray &b) {
               b[8] = 0x03;
               b[11] = char(0xD0);
               b[12] = 0x03;
           })
        << "[0,10,0,0,0,0]";
    QTest::newRow("setKeyBoard desktop on key6")
        << 3 << same << "device/setKeyBoard" << QVariantMap{{"key6", "显示"}} << 0 << ok << QString()
        << Change([](QByteArray &b) {
               b[8] = 0x21;
               b[19] = 0x58;
               b[20] = 0x07;
           })
        << "[0,0,0,0,0,6]";
    QTest::newRow("setKeyBoard no key item")
        << 3 << same << "device/setKeyBoard" << QVariantMap{{"key7", "复制"}} << 1 << noValid << QString()
        << none << zeros;
    QTest::newRow("setKeyBoard no items")
        << 3 << same << "device/setKeyBoard" << QVariantMap() << 1 << noItems << QString() << none << zeros;

    // Battery.
    QTest::newRow("battery 0 is 100") << 3 << byte(5, 0) << "device/battery" << QVariantMap() << 0 << ok
                                      << R"({"battery":100})" << none << zeros;
    QTest::newRow("battery 57") << 3 << byte(5, 57) << "device/battery" << QVariantMap() << 0 << ok
                                << R"({"battery":57})" << none << zeros;
}

void TestHandleGame::methods()
{
    QFETCH(int, sensor);
    QFETCH(Change, state);
    QFETCH(QString, method);
    QFETCH(QVariantMap, items);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, data);
    QFETCH(Change, written);
    QFETCH(QString, customKey);

    const QByteArray report = gameStateReport(state);
    GameMouseRig rig(sensor, report);
    QVERIFY(rig.startAndRecognise());
    MouseSetting setting;
    Current current(rig, &setting);
    rig.device.clearWrites();

    const RestfulResult result = call(method, items);
    QCOMPARE(result.request, method);
    QCOMPARE(result.message, message);
    QCOMPARE(result.code, code);
    if (data.isEmpty())
        QCOMPARE(dataOf(result), QString());
    else
        QCOMPARE(objectOf(dataOf(result)), objectOf(data));
    if (written) {
        QByteArray expected = report;
        written(expected);
        QVERIFY(rig.device.waitForWrites(1));
        QCOMPARE(rig.device.writes().first().toHex(), gameConfigOf(expected).toHex());
    } else {
        QCOMPARE(rig.device.writes(), QList<QByteArray>());
    }
    QCOMPARE(setting.custom_key, customKey);
}

void TestHandleGame::frames_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("expected");

    QTest::newRow("keyAdapt KEY3") << "keyAdapt KEY3"
                                   << "4";
    QTest::newRow("keyAdapt key7") << "keyAdapt key7"
                                   << "0";
    QTest::newRow("keyAdapt own name") << "keyAdapt 后退"
                                       << "8";
    QTest::newRow("decode 58 07") << "decode 58 07"
                                  << "6";
    QTest::newRow("decode 90 any") << "decode 90 42"
                                   << "9";
    QTest::newRow("decode 10 20") << "decode 10 20"
                                  << "0";
    QTest::newRow("decode 5d 19 modifiers ignored") << "decode 5d 19"
                                                    << "8";
    QTest::newRow("decode d0 03") << "decode d0 03"
                                  << "10";
    QTest::newRow("colour 5 gear 2") << "colour 2 5"
                                     << "04 00 04";
    QTest::newRow("colour 0 gear 7 clears") << "colour 7 0"
                                            << "7f 7f 7f";
    QTest::newRow("colour gear 8 changes nothing") << "colour 8 7"
                                                   << "ff ff ff";
    QTest::newRow("custom_key empty array") << "save [] 16 8"
                                            << "[0,0,0,8,0,0]";
    QTest::newRow("custom_key not JSON") << "save {x 32 5"
                                         << "[0,0,0,0,0,5]";
    QTest::newRow("custom_key other mask") << "save [1,2,3,4,5,6] 64 5"
                                           << "[1,2,3,4,5,6]";
    QTest::newRow("custom_key back to own") << "save [1,2,3,4,5,6] 8 0"
                                            << "[1,2,3,4,0,6]";
}

void TestHandleGame::frames()
{
    QFETCH(QString, step);
    QFETCH(QString, expected);
    const QStringList parts = step.split(QLatin1Char(' '));
    QString actual;
    if (parts.at(0) == QLatin1String("keyAdapt")) {
        actual = QString::number(Handle_Game::keyAdapt(parts.at(1)));
    } else if (parts.at(0) == QLatin1String("decode")) {
        GameState state;
        state.keyFunctions[6] = static_cast<unsigned char>(parts.at(1).toInt(nullptr, 16));
        state.keyFunctions[7] = static_cast<unsigned char>(parts.at(2).toInt(nullptr, 16));
        actual = QString::number(Handle_Game::keyFunctionIndex(state, 0x08));
    } else if (parts.at(0) == QLatin1String("colour")) {
        const bool clear = parts.at(1) != QLatin1String("2");
        quint8 planes[3] = {quint8(clear ? 0xFF : 0), quint8(clear ? 0xFF : 0x04), quint8(clear ? 0xFF : 0)};
        Handle_Game::fillDpiColor(planes[0], planes[1], planes[2], quint8(parts.at(1).toInt()),
                                  quint8(parts.at(2).toInt()));
        actual = QByteArray(reinterpret_cast<const char *>(planes), 3).toHex(' ');
    } else {
        MouseSetting setting;
        setting.custom_key = parts.at(1);
        Handle_Game::saveCustomKey(&setting, quint8(parts.at(2).toInt()), parts.at(3).toInt());
        actual = setting.custom_key;
    }
    QCOMPARE(actual, expected);
}

void TestHandleGame::beforeTheFirstReport()
{
    // The mouse answers the state request with a report that is not a state report.
    GameMouseRig rig(3, gameSentinelReport());
    QVERIFY(rig.startAndRecognise());
    MouseSetting setting;
    Current current(rig, &setting);
    rig.device.clearWrites();

    QCOMPARE(objectOf(call("device/battery").data), objectOf(R"({"battery":-1})"));
    QCOMPARE(objectOf(call("device/rptRateIx").data), objectOf(R"({"rptList":[1000,500,250,125]})"));
    QCOMPARE(objectOf(call("device/dpiList").data),
             objectOf(R"({"dpiList":[800,1000,1200,1400,1600,1800,2400,3200],)"
                      R"("sleectList":[800,1000,1200,1400,1600,1800,2400,3200],"sensorId":0})"));
    LogCapture log;
    const RestfulResult set = call("device/setRptRateIx", {{"rpt", "500"}});
    QCOMPARE(set.code, 0);
    QVERIFY(!log.linesWith("no state report").isEmpty());
    QCOMPARE(rig.device.writes(), QList<QByteArray>());
}

void TestHandleGame::withoutAGamingMouse()
{
    // No device at all, then a current device whose listener is not a game listener.
    const QStringList methods = {"device/rptRateIx", "device/setRptRateIx", "device/battery",
                                 "device/reset",     "device/setKeyBoard",  "device/dpiList"};
    for (int round = 0; round < 2; ++round) {
        DeviceContext other;
        ProbeDeviceListener probe(&other);
        other.listener = &probe;
        if (round == 1) {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = &other;
        }
        for (const QString &method : methods) {
            const RestfulResult result = call(method, {{"rpt", "250"}});
            QCOMPARE(result.code, 1);
            QCOMPARE(result.message, QStringLiteral("当前无设备!"));
        }
        const RestfulResult shown = call("device/showLightingEffect");
        QCOMPARE(shown.code, 0);
        QCOMPARE(shown.dataObject, QJsonObject({{"noLightingEffect", false}}));
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        other.listener = nullptr;
    }
}

void TestHandleGame::reset()
{
    GameMouseRig rig;
    QVERIFY(rig.startAndRecognise());
    MouseSetting setting;
    Current current(rig, &setting);
    rig.device.replyTo(QByteArray::fromHex("0055aa04"), {gameStateReport([](QByteArray &b) { b[5] = 50; })},
                       true);
    rig.device.clearWrites();
    const RestfulResult result = call("device/reset");
    QCOMPARE(result.code, 0);
    QCOMPARE(result.message, QStringLiteral("操作成功"));
    QCOMPARE(rig.device.writes(),
             (QList<QByteArray>{QByteArray::fromHex("0055aa04"), QByteArray::fromHex("0055aa03")}));
    QCOMPARE(rig.listener->gameState().battery, 50);
}

void TestHandleGame::resetWaitsWithoutTheRegistryLock_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("removed");
    QTest::newRow("mouse answers") << true << false;
    QTest::newRow("mouse silent") << false << false;
    QTest::newRow("mouse silent, device removed while the reset waits") << false << true;
}

void TestHandleGame::resetWaitsWithoutTheRegistryLock()
{
    QFETCH(bool, answers);
    QFETCH(bool, removed);
    GameMouseRig rig;
    // The product's timing.
    rig.listener->setTiming({100, 50, 500, 3000});
    QVERIFY(rig.startAndRecognise());
    MouseSetting setting;
    Current current(rig, &setting);
    if (answers)
        rig.device.replyTo(QByteArray::fromHex("0055aa04"),
                           {gameStateReport([](QByteArray &b) { b[5] = 50; })}, true);
    rig.device.clearWrites();

    RestfulResult result;
    std::thread worker([&result] { result = call("device/reset"); });
    const bool written = rig.device.waitForWrites(1);
    // The reset frame reached the mouse; the call waits for its answer (or settles after it).
    const bool lockFree = RunEnv::registryMutex.tryLock();
    if (lockFree)
        RunEnv::registryMutex.unlock();
    if (removed) {
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        delete rig.context;
        rig.context = nullptr;
    }
    worker.join();
    QVERIFY(written);
    QCOMPARE(rig.device.writes().first(), QByteArray::fromHex("0055aa04"));
    QVERIFY(lockFree);
    QCOMPARE(result.code, answers ? 0 : 1);
    QCOMPARE(result.message, answers ? QStringLiteral("操作成功") : QStringLiteral("重置失败"));
    if (answers) {
        QCOMPARE(rig.device.writes(),
                 (QList<QByteArray>{QByteArray::fromHex("0055aa04"), QByteArray::fromHex("0055aa03")}));
        QCOMPARE(rig.listener->gameState().battery, 50);
    } else {
        QCOMPARE(rig.device.writes(), QList<QByteArray>{QByteArray::fromHex("0055aa04")});
    }
    QCOMPARE(rig.hid.backend().misuses(), 0);
}

void TestHandleGame::removalEndsTheResetSettle()
{
    GameMouseRig rig;
    // The settle after the answer outlasts any test: only the stop can end it.
    rig.listener->setTiming({100, 50, 600000, 3000});
    QVERIFY(rig.startAndRecognise());
    MouseSetting setting;
    Current current(rig, &setting);
    rig.device.replyTo(QByteArray::fromHex("0055aa04"), {gameStateReport([](QByteArray &b) { b[5] = 50; })},
                       true);
    rig.device.clearWrites();
    LogCapture log;

    RestfulResult result;
    std::thread worker([&result] { result = call("device/reset"); });
    const bool answered =
        QTest::qWaitFor([&log] { return !log.linesWith("reset setting  res: ").isEmpty(); }, 30000);
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = nullptr;
    }
    delete rig.context;
    rig.context = nullptr;
    worker.join();
    QVERIFY(answered);
    QCOMPARE(result.code, 1);
    QCOMPARE(result.message, QStringLiteral("重置失败"));
    // Nothing decoded (the stopped listener is deleted only when events run), no state request.
    QCOMPARE(rig.listener->gameState().battery, 80);
    QCOMPARE(rig.device.writes(), QList<QByteArray>{QByteArray::fromHex("0055aa04")});
    QCOMPARE(rig.hid.backend().misuses(), 0);
}

void TestHandleGame::registration()
{
    const QStringList names = {"device/rptRateIx",
                               "device/setRptRateIx",
                               "device/idleTime",
                               "device/setIdleTime",
                               "device/sleepTmr",
                               "device/selSleepTmr",
                               "device/sleepEn",
                               "device/setSleepEn",
                               "device/gameModeEn",
                               "device/setGameModeEn",
                               "device/lightingOnOff",
                               "device/setLightingOnOff",
                               "device/showLightingEffect",
                               "device/lightingEffect",
                               "device/setLightingEffect",
                               "device/lightingSppedt",
                               "device/setLightingSppedt",
                               "device/resetLightingEffect",
                               "device/dpiList",
                               "device/setDpListColor",
                               "device/setDpList",
                               "device/setCurrentDpi",
                               "device/keyBoard",
                               "device/setKeyBoard",
                               "device/reset",
                               "device/battery"};
    QCOMPARE(names.size(), 26);
    for (const QString &name : names) {
        const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, name);
        QVERIFY2(entry, qPrintable(name));
        QVERIFY(!entry->synchronous);
    }
}

KELVARIN_TEST_MAIN(TestHandleGame)
#include "tst_app_handle_game.moc"
