#include "FakeHttpServer.h"
#include "HidMouseRig.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/cefProxy/Handle_Device.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/login/LoginBLV2.h"

#include <QImage>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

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

// The n-th token written: its prefix repeated, so that a torn or freed copy shows.
QString tokenText(int n)
{
    return QStringLiteral("t%1.").arg(n).repeated(16);
}

bool isWholeToken(const QString &token)
{
    const int unit = token.indexOf(QLatin1Char('.')) + 1;
    return token.startsWith(QLatin1Char('t')) && unit > 1 && token == token.left(unit).repeated(16);
}

// A multi-code report whose payload bytes are all the value.
QByteArray multiCodeReport(int value)
{
    QByteArray report(64, char(value));
    report[0] = char(0x0A);
    report[1] = char(0xFF);
    return report;
}

bool isWholeReport(const QByteArray &code)
{
    return code.size() == 64 && code == multiCodeReport(quint8(code.at(2)));
}

// Runs the reader on four threads until the returned stop is called; counts the bad copies.
class Readers
{
public:
    explicit Readers(std::function<bool()> readIsWhole)
    {
        for (int i = 0; i < 4; ++i) {
            m_threads.emplace_back([this, readIsWhole] {
                while (!m_stop) {
                    ++m_reads;
                    if (!readIsWhole())
                        ++m_bad;
                }
            });
        }
    }
    ~Readers() { stop(); }
    void stop()
    {
        m_stop = true;
        for (std::thread &thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
    }
    int reads() const { return m_reads; }
    int bad() const { return m_bad; }

private:
    std::atomic_bool m_stop{false};
    std::atomic_int m_reads{0};
    std::atomic_int m_bad{0};
    std::vector<std::thread> m_threads;
};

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
        QTest::newRow("image list") << "device/getImageList" << 0 << "\"message\":\"执行成功\",\"request\"";
        QTest::newRow("first opened")
            << "device/getIsFirstOpenedStatus" << 0 << "\"message\":\"执行成功\",\"request\"";
        QTest::newRow("product") << "device/productInfo" << 0 << "\"message\":\"执行成功\",\"request\"";
        QTest::newRow("guide") << "device/guideiInfo" << 0
                               << "\"message\":\"执行成功\",\"request\":\"device/GuideiInfo\"";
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

    void productInfo_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QString>("expectedEmail");
        QTest::addColumn<bool>("buttonsArray");
        QTest::newRow("own address, button array") << "pen@maker.example"
                                                   << R"([{"id":1}])"
                                                   << "pen@maker.example" << true;
        QTest::newRow("default address, buttons no array") << ""
                                                           << R"({"id":1})"
                                                           << "support@kelvarin.example" << false;
    }
    void productInfo()
    {
        QFETCH(QString, email);
        QFETCH(QString, buttons);
        QFETCH(QString, expectedEmail);
        QFETCH(bool, buttonsArray);
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString brand = m_folder.filePath(QStringLiteral("brand.png"));
        QVERIFY(image.save(brand));
        showDevice(QStringLiteral("t"));
        ProductInfo &product = *m_device->productInfo();
        product.name = QStringLiteral("Pen");
        product.displayName = QStringLiteral("Pen Pro");
        product.emailAddress = email;
        product.buttons = buttons;
        product.brandImage = brand;
        product.productImage = m_folder.filePath(QStringLiteral("missing.png"));
        product.productMImage = brand;
        product.productAiImage = m_folder.filePath(QStringLiteral("missing.png"));
        product.ledControl = true;
        product.telephone = QStringLiteral("123");
        LogCapture log;
        const QJsonObject info = dataOf(call(QStringLiteral("device/productInfo")));
        QCOMPARE(info.value(QStringLiteral("displayName")).toString(), QStringLiteral("Pen Pro"));
        QCOMPARE(info.value(QStringLiteral("device")).toString(), QStringLiteral("Pen"));
        QCOMPARE(info.value(QStringLiteral("emailAddress")).toString(), expectedEmail);
        QCOMPARE(info.value(QStringLiteral("brandImage")).toString(), Handle_Device::imageToBase64(brand));
        QVERIFY(!info.value(QStringLiteral("brandImage")).toString().isEmpty());
        QCOMPARE(info.value(QStringLiteral("productImage")).toString(), QString());
        QCOMPARE(info.value(QStringLiteral("aiChatImage")).toString(), QString()); // as the product wrote it
        QCOMPARE(info.value(QStringLiteral("ledControl")).toBool(), true);
        QCOMPARE(info.value(QStringLiteral("telephone")).toString(), QStringLiteral("123"));
        QVERIFY(!info.contains(QStringLiteral("copyRight")));
        QCOMPARE(info.value(QStringLiteral("buttons")).isArray(), buttonsArray);
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("buttons Failed to convert to QJsonArray."))
                     .size(),
                 buttonsArray ? 0 : 1);

        // The guide: only the images the product names, unreadable ones as empty text.
        const RestfulResult guide = call(QStringLiteral("device/guideiInfo"));
        QCOMPARE(guide.request, QStringLiteral("device/GuideiInfo"));
        const QJsonObject images = dataOf(guide);
        QCOMPARE(images.keys(),
                 (QStringList{QStringLiteral("productAiImage"), QStringLiteral("productMImage")}));
        QCOMPARE(images.value(QStringLiteral("productMImage")).toString(),
                 Handle_Device::imageToBase64(brand));
        QCOMPARE(images.value(QStringLiteral("productAiImage")).toString(), QString());
    }

    void currentHidesProxyCredentials()
    {
        const QByteArray previous = qgetenv("GRPC_PROXY");
        qputenv("GRPC_PROXY", "http://user:secret@127.0.0.1:3128");
        showDevice(QStringLiteral("t"));
        const RestfulResult result = call(QStringLiteral("device/current"));
        qputenv("GRPC_PROXY", previous);
        QCOMPARE(result.code, 0);
        const QString text = result.toJsonString(true);
        QVERIFY2(!text.contains(QLatin1String("secret")), qPrintable(text));
        QVERIFY(result.dataObject.value(QStringLiteral("product"))
                    .toObject()
                    .value(QStringLiteral("Connect: 2 Google ASR Connect"))
                    .toString()
                    .contains(QLatin1String("127.0.0.1")));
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
        QVERIFY(m_device->deviceToken.load().isEmpty());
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
    // A failed login is logged without the user-info of the address or the reply's secrets (its
    // reason phrase included).
    void failedLoginStaysOutOfTheLog()
    {
        FakeHttpServer server;
        QVERIFY(server.isListening());
        Configurations::get()->appConfig.apiScheme = QStringLiteral("http");
        Configurations::get()->appConfig.appServer =
            QStringLiteral("u:%1@127.0.0.1:%2").arg(LogMarkers::secret()).arg(server.port());
        showDevice(QString());
        FakeHttpReply failed = FakeHttpReply::json(
            QStringLiteral("{\"datas\":{\"deviceToken\":\"%1\"}}").arg(LogMarkers::token()).toUtf8(), 500);
        failed.reason = ("Rejected token=" + LogMarkers::token()).toUtf8();
        server.enqueue("/api/api-product/device/loginForDevice", failed);
        LogCapture log(QsLogging::TraceLevel);
        QCOMPARE(call(QStringLiteral("device/deviceToken"))
                     .dataObject.value(QStringLiteral("deviceToken"))
                     .toString(),
                 QString());
        QCOMPARE(server.requests().size(), 1);
        const QStringList leaked = LogMarkers::leaks(log);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
        QVERIFY2(!log.linesWith(QStringLiteral("device login failed")).isEmpty(),
                 qPrintable(log.lines().join('\n')));
        Configurations::get()->appConfig.appServer = QStringLiteral("127.0.0.1:%1").arg(server.port());
    }

    // Fields the bridge copies from the current device while they are rewritten: each copy is one
    // written value, whole (under the sanitizers: no freed or doubly freed text).
    void sharedFieldsWhileRewritten_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("token") << "token";
        QTest::newRow("multiCode") << "multiCode";
    }
    void sharedFieldsWhileRewritten()
    {
        QFETCH(QString, field);
        if (field == QLatin1String("multiCode")) {
            HidMouseRig rig;
            QVERIFY(rig.connect(0));
            rig.context->device->multiCode = multiCodeReport(0);
            {
                QMutexLocker lock(&RunEnv::registryMutex);
                RunEnv::currentDevice = rig.context;
            }
            Readers readers([] { return isWholeReport(Handle_Device::currentDevice().multiCode); });
            for (int n = 1; n <= 600; ++n) {
                rig.device->queueReport(multiCodeReport(n % 256));
                if (n % 50 == 0)
                    QVERIFY(rig.device->waitUntilRead());
            }
            readers.stop();
            {
                QMutexLocker lock(&RunEnv::registryMutex);
                RunEnv::currentDevice = nullptr;
            }
            QCoreApplication::processEvents();
            QVERIFY(readers.reads() > 0);
            QCOMPARE(readers.bad(), 0);
            QCOMPARE(rig.context->device->multiCode.load(), multiCodeReport(600 % 256));
            return;
        }

        FakeHttpServer server;
        Configurations::get()->appConfig.apiScheme = QStringLiteral("http");
        Configurations::get()->appConfig.appServer = QStringLiteral("127.0.0.1:%1").arg(server.port());
        showDevice(tokenText(0));
        Readers readers([] {
            const RestfulResult token = call(QStringLiteral("device/deviceToken"));
            const RestfulResult current = call(QStringLiteral("device/current"));
            return current.code == 0 &&
                   isWholeToken(token.dataObject.value(QStringLiteral("deviceToken")).toString());
        });
        const QString debugKey = QStringLiteral("/Debug/DeviceLoginToken");
        int answered = 0;
        const auto done = [&answered](const QString &, int code) {
            if (code == 0)
                ++answered;
        };
        int n = 0;
        // The installation's debug token, written at once.
        for (; n < 500; ++n) {
            Configurations::get()->setValue(debugKey, tokenText(n + 1));
            LoginBLV2::instance()->deviceLogin(m_device.get(), done);
        }
        // The server's answers, written when they arrive.
        QSettings(Configurations::filePath(), QSettings::IniFormat).remove(debugKey);
        for (; n < 530; ++n) {
            server.enqueue(
                "/api/api-product/device/loginForDevice",
                FakeHttpReply::json(
                    QStringLiteral(
                        "{\"resp_code\":\"0\",\"datas\":{\"deviceToken\":\"%1\",\"oauthId\":\"%1\"}}")
                        .arg(tokenText(n + 1))
                        .toUtf8()));
            LoginBLV2::instance()->deviceLogin(m_device.get(), done);
            QVERIFY(QTest::qWaitFor([&answered, n] { return answered == n + 1; }, 10000));
        }
        readers.stop();
        QVERIFY(readers.reads() > 0);
        QCOMPARE(readers.bad(), 0);
        QCOMPARE(answered, 530);
        QCOMPARE(m_device->deviceToken.load(), tokenText(530));
        QCOMPARE(m_device->oauthId.load(), tokenText(530));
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
