#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<DeviceContext> makeContext(const QString &key, int action = 0, int flags = 0)
{
    auto context = std::make_unique<DeviceContext>();
    context->device = new DeviceHardwareInfo();
    context->device->key = key;
    context->currentAction = static_cast<KelvarinActionType>(action);
    context->currentFlags = static_cast<KelvarinFunctionFlags>(flags);
    return context;
}

void clearRegistries()
{
    QMutexLocker locker(&RunEnv::registryMutex);
    RunEnv::devices.clear();
    RunEnv::listeners.clear();
    RunEnv::deviceTags.clear();
}

} // namespace

class TestRunEnv : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void startValues();
    void voiceFunctionRunning_data();
    void voiceFunctionRunning();
    void voiceBusyOnOtherDevice_data();
    void voiceBusyOnOtherDevice();
    void findDevice();
    void markDeviceTag();
    void googleProxy_data();
    void googleProxy();
    void regionReadWhileItArrives();
};

void TestRunEnv::cleanup()
{
    clearRegistries();
    RunEnv::currentDevice = nullptr;
    RunEnv::area = 0;
}

void TestRunEnv::startValues()
{
    QCOMPARE(RunEnv::area, 0);
    QVERIFY(RunEnv::edition.isEmpty());
    QVERIFY(!RunEnv::currentDevice);
    QVERIFY(!RunEnv::foundFirmware);
    QVERIFY(!RunEnv::isBlueToothScanning());
    QVERIFY(!RunEnv::isVoiceTestMode());
    QVERIFY(RunEnv::devicesCopy().isEmpty());
}

void TestRunEnv::voiceFunctionRunning_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("running");
    for (int action : {0, 1, 7, 8, 16}) {
        QTest::addRow("action %d started", action) << action << 1 << true;
        QTest::addRow("action %d start with level bits", action) << action << 0x5 << true;
        QTest::addRow("action %d stopped", action) << action << 2 << false;
    }
    for (int action : {2, 5, 9, 15, 22, 39, 10001})
        QTest::addRow("action %d not voice", action) << action << 1 << false;
}

void TestRunEnv::voiceFunctionRunning()
{
    QFETCH(int, action);
    QFETCH(int, flags);
    QTEST(makeContext("k", action, flags)->isVoiceFunctionRunning(), "running");
}

void TestRunEnv::voiceBusyOnOtherDevice_data()
{
    QTest::addColumn<QList<int>>("running"); // per registered device: 1 runs voice typing
    QTest::addColumn<int>("asking");
    QTest::addColumn<bool>("busy");
    QTest::newRow("one device") << QList<int>{1} << 0 << false;
    QTest::newRow("both run, first asks") << QList<int>{1, 1} << 0 << true;
    QTest::newRow("both run, second asks") << QList<int>{1, 1} << 1 << true;
    QTest::newRow("only the other runs") << QList<int>{0, 1} << 0 << false;
    QTest::newRow("only the asker runs") << QList<int>{1, 0} << 0 << false;
    QTest::newRow("three, third runs") << QList<int>{1, 0, 1} << 0 << true;
}

void TestRunEnv::voiceBusyOnOtherDevice()
{
    QFETCH(QList<int>, running);
    QFETCH(int, asking);
    std::vector<std::unique_ptr<DeviceContext>> contexts;
    for (int i = 0; i < running.size(); ++i) {
        contexts.push_back(makeContext(QStringLiteral("key-%1").arg(i), 7, running.at(i)));
        QMutexLocker locker(&RunEnv::registryMutex);
        RunEnv::devices.insert(contexts.back()->device->key, contexts.back().get());
    }
    QTEST(RunEnv::isVoiceBusyOnOtherDevice(contexts.at(asking).get()), "busy");
}

void TestRunEnv::findDevice()
{
    QCOMPARE(RunEnv::findDevice(QString()), nullptr);
    QCOMPARE(RunEnv::findDevice("b"), nullptr);
    auto b = makeContext("b");
    auto a = makeContext("a");
    {
        QMutexLocker locker(&RunEnv::registryMutex);
        RunEnv::devices.insert("b", b.get());
        RunEnv::devices.insert("a", a.get());
    }
    QCOMPARE(RunEnv::findDevice(QString()), a.get());
    QCOMPARE(RunEnv::findDevice("b"), b.get());
    QCOMPARE(RunEnv::findDevice("c"), nullptr);

    // The default look-up passes over a context whose product is marked.
    auto marked = std::make_shared<ProductInfo>();
    marked->marked = true;
    a->setCatalogueMatch(marked, nullptr);
    QCOMPARE(RunEnv::findDevice(QString()), b.get());
    b->setCatalogueMatch(marked, nullptr);
    QCOMPARE(RunEnv::findDevice(QString()), nullptr);
}

void TestRunEnv::markDeviceTag()
{
    auto context = makeContext("k");
    RunEnv::markDeviceTag(context.get(), "设备收到刷新回应", 1, 1);
    QVERIFY(RunEnv::deviceTagsCopy().isEmpty());

    {
        QMutexLocker locker(&RunEnv::registryMutex);
        RunEnv::deviceTags.insert("k", {DeviceTag{1, "初步检测到设备", 0}});
    }
    RunEnv::markDeviceTag(context.get(), "设备收到刷新回应", 1, 1);
    RunEnv::markDeviceTag(context.get(), "设备回应值有效", 1, 2);
    RunEnv::markDeviceTag(nullptr, "x", 1, 3);
    const QList<DeviceTag> tags = RunEnv::deviceTagsCopy().value("k");
    QCOMPARE(tags.size(), 3);
    QCOMPARE(tags.at(1).text, QStringLiteral("设备收到刷新回应"));
    QCOMPARE(tags.at(1).step, 1);
    QCOMPARE(tags.at(2).step, 2);
    QCOMPARE(tags.at(2).status, 1);
}

void TestRunEnv::googleProxy_data()
{
    QTest::addColumn<bool>("hasDevice");
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QByteArray>("expected"); // "<unset>" for a removed variable
    QTest::addColumn<QString>("logged");      // the DEBUG line, or empty for none

    const QByteArray before = "http://before:1";
    QTest::newRow("host and port") << true << 1 << "127.0.0.1:3128" << QByteArray("http://127.0.0.1:3128")
                                   << "Set environment variable: GRPC_PROXY - http://127.0.0.1";
    QTest::newRow("https kept") << true << 1 << "https://proxy.example:8443"
                                << QByteArray("https://proxy.example:8443")
                                << "Set environment variable: GRPC_PROXY - https://proxy.example";
    QTest::newRow("credentials not logged") << true << 1 << "http://user:secret@proxy.example:8080"
                                            << QByteArray("http://user:secret@proxy.example:8080")
                                            << "Set environment variable: GRPC_PROXY - http://proxy.example";
    QTest::newRow("empty setting keeps") << true << 1 << "" << before << "设置google访问代理...";
    QTest::newRow("abroad removes") << true << 2 << "127.0.0.1:3128" << QByteArray("<unset>") << "";
    QTest::newRow("area unknown") << true << 0 << "127.0.0.1:3128" << before << "";
    QTest::newRow("no device") << false << 1 << "127.0.0.1:3128" << before << "";
}

void TestRunEnv::googleProxy()
{
    QFETCH(bool, hasDevice);
    QFETCH(int, area);
    QFETCH(QString, proxy);
    QFETCH(QByteArray, expected);
    QFETCH(QString, logged);

    qputenv("GRPC_PROXY", "http://before:1");
    auto context = makeContext("k");
    RunEnv::currentDevice = hasDevice ? context.get() : nullptr;
    RunEnv::area = area;
    Configurations::get()->appConfig.proxyServer = proxy;

    KelvarinTest::LogCapture log(QsLogging::DebugLevel);
    RunEnv::setGoogleProxy();
    QCOMPARE(qEnvironmentVariableIsSet("GRPC_PROXY") ? qgetenv("GRPC_PROXY") : QByteArray("<unset>"),
             expected);
    if (!logged.isEmpty())
        QCOMPARE(log.linesWith(logged).size(), 1);
    if (!hasDevice || area == 0 || area == 2)
        QVERIFY(log.linesWith("Set environment variable").isEmpty());
    if (!hasDevice)
        QVERIFY(log.lines().isEmpty());
    // No log line carries the proxy's password; ours leaves out the port too.
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains("secret"), qPrintable(line));
    for (const QString &line : log.linesWith("Set environment variable"))
        QVERIFY2(!line.contains(":8080") && !line.contains(":3128") && !line.contains("user"),
                 qPrintable(line));
}

// The region and address arrive on the GUI thread while statistics events read them on others.
void TestRunEnv::regionReadWhileItArrives()
{
    std::atomic_bool done{false};
    std::atomic_int bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                const QString location = RunEnv::location;
                const QString ip = RunEnv::ip;
                if ((!location.isEmpty() && !location.startsWith(QLatin1String("place-"))) ||
                    (!ip.isEmpty() && !ip.startsWith(QLatin1String("10."))))
                    ++bad;
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        RunEnv::location = QStringLiteral("place-") + QString::number(i);
        RunEnv::ip = QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256);
    }
    done = true;
    for (std::thread &reader : readers)
        reader.join();
    QCOMPARE(bad.load(), 0);
    RunEnv::location = QString();
    RunEnv::ip = QString();
}

KELVARIN_TEST_MAIN(TestRunEnv)
#include "tst_app_runenv.moc"
