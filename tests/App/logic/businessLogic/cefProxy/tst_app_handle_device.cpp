#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/cefProxy/Handle_Device.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QImage>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <atomic>

using namespace KelvarinTest;

namespace {

RestfulResult call(const QString &method, const QMap<QString, QVariant> &items = {})
{
    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, method);
    if (!entry)
        return RestfulResult(QStringLiteral("missing ") + method);
    return IDistributor::run(*entry, items);
}

QJsonObject dataOf(const RestfulResult &result)
{
    return QJsonDocument::fromJson(result.data.toUtf8()).object();
}

} // namespace

// The device methods of the bridge.
class TestHandleDevice : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeviceContext> m_device;
    QTemporaryDir m_folder;

    void showDevice(const QString &token)
    {
        auto product = std::make_shared<ProductInfo>();
        product->folder = m_folder.path();
        auto ident = std::make_shared<DeviceIdentifier>();
        ident->vid = 0x46D;
        ident->pid = 0xC52B;
        ident->model = 7;
        m_device = std::make_unique<DeviceContext>();
        m_device->setCatalogueMatch(product, ident);
        m_device->device = new DeviceHardwareInfo;
        m_device->device->serialNumber = QStringLiteral("SN1");
        m_device->device->model = 7;
        m_device->device->product = QStringLiteral("TestPen");
        m_device->deviceToken = token;
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = m_device.get();
    }

private slots:
    void cleanup()
    {
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        m_device.reset();
    }

    void registrationsInOrder()
    {
        const QStringList methods{"device/productInfo/v2",
                                  "device/current",
                                  "device/getImageList",
                                  "device/getIsFirstOpenedStatus",
                                  "device/setPrivateEnableStatus",
                                  "device/getImage",
                                  "device/getBatteryValue",
                                  "device/productInfo",
                                  "device/guideiInfo",
                                  "device/mouse/dpiConfig",
                                  "device/deviceSetting",
                                  "device/setDeviceSetting",
                                  "device/mouse/hardwareSetting",
                                  "device/mouse/setHardwareSetting",
                                  "device/mouse/setFunctions",
                                  "device/serialNum",
                                  "device/MultiCode",
                                  "device/deviceToken"};
        for (const QString &method : methods)
            QVERIFY2(IDistributor::instance()->find(DistributorKind::Query, method), qPrintable(method));
        QVERIFY(IDistributor::instance()
                    ->find(DistributorKind::Query, QStringLiteral("device/setDeviceSetting"))
                    ->synchronous);
    }

    void withoutDevice_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("answer"); // the page's JSON text
        QTest::newRow("current") << "device/current" << 1 << "\"message\":\"当前无设备!\"";
        QTest::newRow("v2") << "device/productInfo/v2" << 0 << "\"data\":\"当前无设备\"";
        QTest::newRow("serial")
            << "device/serialNum" << 0
            << "\"data\":\"{\\\"firmwareVer\\\":0,\\\"model\\\":0,\\\"serialNum\\\":\\\"(0)\\\"}\"";
        QTest::newRow("multi-code") << "device/MultiCode" << 0 << "\"data\":\"{\\\"MultiCode\\\":\\\"\\\"}\"";
        QTest::newRow("token") << "device/deviceToken" << 0 << "\"data\":\"{\\\"deviceToken\\\":\\\"\\\"}\"";
        QTest::newRow("battery") << "device/getBatteryValue" << 0 << "\"message\":\"执行成功\",\"request\"";
        QTest::newRow("image") << "device/getImage" << 0 << "\"message\":\"执行成功\",\"request\"";
    }
    void withoutDevice()
    {
        QFETCH(QString, method);
        QFETCH(int, code);
        QFETCH(QString, answer);
        const RestfulResult result = call(method);
        QCOMPARE(result.code, code);
        QVERIFY2(result.toJsonString(true).contains(answer), qPrintable(result.toJsonString(true)));
    }

    void getImage_data()
    {
        QTest::addColumn<QVariantMap>("items");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no items") << QVariantMap{} << 1 << QStringList{};
        QTest::newRow("other items") << QVariantMap{{"x", "1"}} << 1 << QStringList{};
        QTest::newRow("empty") << QVariantMap{{"imageListName", ""}} << 0 << QStringList{};
        QTest::newRow("separators") << QVariantMap{{"imageListName", ",,"}} << 0 << QStringList{};
        QTest::newRow("one present") << QVariantMap{{"imageListName", "a.png,missing.png"}} << 0
                                     << QStringList{"a.png"};
        QTest::newRow("outside the folder")
            << QVariantMap{{"imageListName", "../a.png,sub/a.png"}} << 0 << QStringList{};
    }
    void getImage()
    {
        QFETCH(QVariantMap, items);
        QFETCH(int, code);
        QFETCH(QStringList, names);
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_folder.filePath(QStringLiteral("a.png"))));
        showDevice(QStringLiteral("t"));
        const RestfulResult result = call(QStringLiteral("device/getImage"), items);
        QCOMPARE(result.code, code);
        if (code != 0)
            return;
        QStringList got;
        for (const QJsonValue &value : dataOf(result).value(QStringLiteral("imageArray")).toArray()) {
            got << value.toObject().value(QStringLiteral("imageName")).toString();
            QVERIFY(!value.toObject().value(QStringLiteral("imageData")).toString().isEmpty());
        }
        QCOMPARE(got, names);
    }

    void multiCode_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("warned");
        QTest::newRow("two bytes") << QByteArray::fromHex("0000040012ab") << "12ab" << false;
        QTest::newRow("length below 2") << QByteArray::fromHex("000001001234") << "" << true;
        QTest::newRow("past the reply") << QByteArray::fromHex("000009001234") << "" << true;
    }
    void multiCode()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, code);
        QFETCH(bool, warned);
        LogCapture log;
        QCOMPARE(Handle_Device::multiCodeText(reply), code);
        QCOMPARE(!log.linesAt(QsLogging::WarnLevel).isEmpty(), warned);
    }

    void deviceToken()
    {
        FakeHttpServer server;
        QVERIFY(server.isListening());
        Configurations::get()->appConfig.apiScheme = QStringLiteral("http");
        Configurations::get()->appConfig.appServer = QStringLiteral("127.0.0.1:%1").arg(server.port());

        // A stored token: no request.
        showDevice(QStringLiteral("stored"));
        QCOMPARE(dataOf(call(QStringLiteral("device/deviceToken"))).isEmpty(), true);
        QCOMPARE(call(QStringLiteral("device/deviceToken"))
                     .dataObject.value(QStringLiteral("deviceToken"))
                     .toString(),
                 QStringLiteral("stored"));
        QVERIFY(server.requests().isEmpty());

        // None stored: the login request, its token answered and not kept.
        showDevice(QString());
        server.enqueue("/api/api-product/device/loginForDevice",
                       FakeHttpReply::json("{\"datas\":{\"deviceToken\":\"fresh\"}}"));
        LogCapture log;
        QCOMPARE(call(QStringLiteral("device/deviceToken"))
                     .dataObject.value(QStringLiteral("deviceToken"))
                     .toString(),
                 QStringLiteral("fresh"));
        QVERIFY(m_device->deviceToken.isEmpty());
        QCOMPARE(server.requests().size(), 1);
        const FakeHttpRequest &request = server.requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("Authorization"));
        QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QVERIFY(body.value(QStringLiteral("sign")).isString());
        body.remove(QStringLiteral("sign"));
        body.remove(QStringLiteral("version"));
        QCOMPARE(QJsonDocument(body).toJson(QJsonDocument::Compact),
                 QByteArray("{\"model\":7,\"pid\":\"0xc52b\",\"platform\":\"Windows\",\"product\":"
                            "\"TestPen\",\"sn\":\"SN1\",\"vid\":\"0x046d\"}"));
        QVERIFY(!request.body.contains(' '));
        QVERIFY(!log.lines().join(QLatin1Char('\n')).contains(QLatin1String("fresh")));

        // Silence: "" after the time-out.
        server.enqueue("/api/api-product/device/loginForDevice", FakeHttpReply::held());
        QCOMPARE(call(QStringLiteral("device/deviceToken"))
                     .dataObject.value(QStringLiteral("deviceToken"))
                     .toString(),
                 QString());
        QCOMPARE(server.requests().size(), 2);
    }
    void removalDuringABlockedLogin()
    {
        FakeHttpServer server;
        Configurations::get()->appConfig.apiScheme = QStringLiteral("http");
        Configurations::get()->appConfig.appServer = QStringLiteral("127.0.0.1:%1").arg(server.port());
        server.enqueue("/api/api-product/device/loginForDevice", FakeHttpReply::held());
        showDevice(QString());
        const DistributorEntryPtr entry =
            IDistributor::instance()->find(DistributorKind::Query, QStringLiteral("device/deviceToken"));
        QVERIFY(entry);
        std::atomic_bool done{false};
        QMutex mutex;
        QString token = QStringLiteral("unset");
        IDistributor::dispatch(entry, {}, [&](const RestfulResult &result) {
            QMutexLocker lock(&mutex);
            token = result.dataObject.value(QStringLiteral("deviceToken")).toString();
            done = true;
        });
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
        // The device leaves while the worker waits for the server.
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = nullptr;
        }
        m_device.reset();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QMutexLocker lock(&mutex);
        QCOMPARE(token, QString());
    }
};

KELVARIN_TEST_MAIN(TestHandleDevice)

#include "tst_app_handle_device.moc"
