// The OCR clients against the fake OCR services: one row per client operation, the same cases
// for every row, then each service's own request and reply details.
#include "FakeHttpServer.h"
#include "FakeOcrServices.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "logic/client/AzureOcrClient.h"
#include "logic/client/OcrClient.h"
#include "logic/client/XFOcrClient.h"
#include "orm/http/HttpClient.h"
#include "util/AppHelper.h"
#include "util/ImageEncoding.h"
#include "util/StatUtil.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPainter>
#include <QSettings>

using namespace KelvarinTest;
namespace FO = KelvarinTest::FakeOcr;

namespace {

const QString kBaiduId = QStringLiteral("Q7bZ2kLm9XwR4tYu8PaS3dFg");
const QString kBaiduSecret = QStringLiteral("h5Jk8LmN2bV4cX6zQ9wE1rT3yU7iO0pA");
const QByteArray kBaiduToken = "24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485513807.282335-8574074";
const QByteArray kBaiduTokenPath = "/oauth/2.0/token";
const QByteArray kBaiduOcrPath = "/rest/2.0/ocr/v1/general_basic";

const QString kXfAppId = QStringLiteral("5f9a2b1c");
const QString kXfKey = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
const QString kXfSecret = QStringLiteral("ZmFrZS1zZWNyZXQtZm9yLXRlc3RzLTAx");
const QByteArray kXfPath = "/v1/private/sf8e6aca1";

const QString kAzureKeyA =
    QStringLiteral("Akey0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh");
const QString kAzureKeyB =
    QStringLiteral("Bkey0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh");
const QByteArray kAzureOcrPath = "/vision/v3.2/ocr";
const QByteArray kAzureReadPath = "/vision/v3.2/read/analyze";
const QByteArray kAzureResultPath = "/vision/v3.2/read/analyzeResults/op-1";

const QString kWordA = QStringLiteral("Quillon 第一行");
const QString kWordB = QStringLiteral("Vextrum");

QStringList secrets()
{
    return {kBaiduId,   kBaiduSecret, QString::fromLatin1(kBaiduToken), kXfKey, kXfSecret,
            kAzureKeyA, kAzureKeyB};
}

enum Case
{
    WordsFound,
    NothingFound,
    ServiceError,
    NotJson,
    TransportFailure,
    SilentServer,
    NullImage
};

enum Operation
{
    Baidu,
    Xf,
    AzureDirect,
    AzureHttp,
    AzureRead
};

struct Result
{
    QStringList lines;
    QString message;
    int code = -100;
};

struct Usage
{
    QString interfaceType;
    QString usageType;
    int usage = 0;
    QString unit;
    QString appId;
    QString function;
};

QImage sampleImage()
{
    QImage image(64, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(4, 4, 30, 10, Qt::black);
    return image;
}

} // namespace

class TestOcrClients : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contract_data();
    void contract();

    void baiduTokenOnceThenRecognition();
    void baiduLanguageItems_data();
    void baiduLanguageItems();
    void baiduTokenErrorAsksAgain();
    void baiduServiceErrorKeepsToken();
    void baiduRejectedTokenIsRenewed();
    void baiduTokenReplyNotJson();

    void azureWordsInOrder_data();
    void azureWordsInOrder();
    void azureUnauthorized();
    void azureFailuresStayOutOfTheLog_data();
    void azureFailuresStayOutOfTheLog();
    void azureReadFollowsLocation();
    void azureReadStillRunning();
    void azureSecondForm();
    void azureMissingFile_data();
    void azureMissingFile();

    void xfSignedRequest();
    void xfRequestBody();
    void xfResultWords_data();
    void xfResultWords();

private:
    void run(Operation operation, const QImage &image, const QString &language = QStringLiteral("CHN_ENG"));
    void settle();
    FakeHttpReply recognitionReply(Operation operation, const FakeHttpRequest &request);

    FakeHttpServer m_server;
    Case m_case = WordsFound;
    QList<Result> m_results;
    QList<Usage> m_usage;
    EngineConfig *m_xfEngine = nullptr;
    QString m_fault; // a signature the fake refused
};

void TestOcrClients::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config")));
    {
        QSettings file(AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini"),
                       QSettings::IniFormat);
        file.beginGroup(QStringLiteral("Engines"));
        file.setValue(QStringLiteral("BaiduOcrTokenHost"), m_server.baseUrl());
        file.setValue(QStringLiteral("BaiduOcrHost"), m_server.baseUrl());
        file.setValue(QStringLiteral("XfOcrHost"), m_server.baseUrl());
        file.setValue(QStringLiteral("AzureOcrEndpoint"), QString(m_server.baseUrl() + QStringLiteral("/")));
        file.setValue(QStringLiteral("AzureOcrKeyA"), kAzureKeyA);
        file.setValue(QStringLiteral("AzureOcrKeyB"), kAzureKeyB);
    }
    Engines::get()->addEngine(QStringLiteral("tbo"), QStringLiteral("test baidu ocr"), QStringLiteral("tbo"),
                              kBaiduId, kBaiduSecret, Engines::BAIDU_OCR, Engines::OCR);
    m_xfEngine = Engines::get()->addEngine(QStringLiteral("txo"), QStringLiteral("test xf ocr"), kXfAppId,
                                           kXfKey, kXfSecret, Engines::XF_OCR, Engines::OCR);
    QVERIFY(m_xfEngine);
}

void TestOcrClients::init()
{
    m_server.reset();
    m_case = WordsFound;
    m_results.clear();
    m_usage.clear();
    m_fault.clear();
    OcrClient::instance()->clearAccessToken();
    StatUtil::setObserver([this](const StatUtil::StatEvent &event) {
        if (const auto *usage = dynamic_cast<const StatUtil::UsageEvent *>(&event))
            m_usage.append({usage->interfaceType, usage->usageType, usage->usage, usage->unit,
                            usage->interfaceAppId, usage->function});
    });
    m_server.setHandler([this](const FakeHttpRequest &request) {
        if (request.path == kBaiduTokenPath)
            return FO::baiduToken(kBaiduToken);
        if (request.path == kBaiduOcrPath)
            return recognitionReply(Baidu, request);
        if (request.path == kXfPath) {
            const QString fault = FO::xfSignatureFault(request, kXfKey, kXfSecret);
            if (!fault.isEmpty()) {
                m_fault = fault;
                return FakeHttpReply::text(fault.toUtf8(), 401);
            }
            return recognitionReply(Xf, request);
        }
        if (request.path == kAzureOcrPath)
            return recognitionReply(AzureDirect, request);
        if (request.path == kAzureReadPath)
            return recognitionReply(AzureRead, request);
        if (request.path == kAzureResultPath) {
            if (m_case == NotJson)
                return FakeHttpReply::text("<html>busy</html>");
            if (m_case == NothingFound)
                return FO::azureReadResult("succeeded", {});
            return FO::azureReadResult("succeeded", {kWordA, QString(), kWordB});
        }
        return FakeHttpReply::text("not found", 404);
    });
}

void TestOcrClients::cleanup()
{
    m_server.releaseHeld();
    settle();
    StatUtil::setObserver({});
    Configurations::get()->appConfig.httpTimeoutMs = 0;
}

void TestOcrClients::settle()
{
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

FakeHttpReply TestOcrClients::recognitionReply(Operation operation, const FakeHttpRequest &request)
{
    if (operation == Baidu && FO::baiduImageBytes(request).isEmpty())
        return FO::baiduError(216200, "empty image");
    if (operation == Xf && QJsonDocument::fromJson(request.body)
                               .object()
                               .value(QStringLiteral("payload"))
                               .toObject()
                               .value(QStringLiteral("sf8e6aca1_data_1"))
                               .toObject()
                               .value(QStringLiteral("image"))
                               .toString()
                               .isEmpty())
        return FO::xfWords({}, 10003);
    if (operation == AzureRead) {
        switch (m_case) {
        case ServiceError:
            return FakeHttpReply::json(R"({"error":{"code":"401","message":"Access denied"}})", 401);
        case TransportFailure: {
            FakeHttpReply reply;
            reply.drop = true;
            return reply;
        }
        case SilentServer:
            return FakeHttpReply::held();
        default:
            return FO::azureReadAccepted(m_server.url(QString::fromLatin1(kAzureResultPath)).toLatin1());
        }
    }
    if (operation == AzureDirect) {
        switch (m_case) {
        case WordsFound:
            return FO::azureRegions({{{kWordA, kWordB}}});
        case NothingFound:
            return FO::azureRegions({});
        case ServiceError:
            return FakeHttpReply::json(R"({"error":{"code":"401","message":"Access denied"}})", 401);
        default:
            break;
        }
    }
    switch (m_case) {
    case WordsFound:
        return operation == Xf ? FO::xfWords({kWordA, kWordB}) : FO::baiduWords({kWordA, kWordB});
    case NothingFound:
        return operation == Xf ? FO::xfWords({}) : FO::baiduWords({});
    case ServiceError:
        return operation == Xf ? FO::xfWords({}, 10013) : FO::baiduError(216630, "recognize error");
    case NotJson:
        return FakeHttpReply::text("<html>busy</html>", 200);
    case TransportFailure: {
        FakeHttpReply reply;
        reply.drop = true;
        return reply;
    }
    case SilentServer:
        return FakeHttpReply::held();
    case NullImage:
        break;
    }
    return FO::baiduWords({kWordA});
}

void TestOcrClients::run(Operation operation, const QImage &image, const QString &language)
{
    switch (operation) {
    case Baidu:
        OcrClient::instance()->ocrGeneralBasic(image, language,
                                               [this](QStringList lines, const QString &message, int code) {
                                                   m_results.append({lines, message, code});
                                               });
        break;
    case AzureDirect:
    case AzureHttp:
    case AzureRead: {
        const OcrResultCallback callback = [this](QStringList lines, const QString &message, int code) {
            m_results.append({lines, message, code});
        };
        AzureOcrClient *client = AzureOcrClient::instance();
        if (operation == AzureDirect)
            client->azureOcrGeneralBasic(image, language, callback);
        else if (operation == AzureHttp)
            client->azureOcrGeneralBasic_httpclient(image, language, callback);
        else
            client->azureOcrRead(image, language, callback);
        break;
    }
    case Xf:
        XFOcrClient::instance()->xfOcrGeneralBasic(image, m_xfEngine, [this](QString text) {
            m_results.append({text.isEmpty() ? QStringList() : QStringList{text}, QString(), 0});
        });
        break;
    }
}

// ---- Contract ---------------------------------------------------------------------------------

void TestOcrClients::contract_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("kase");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message"); // null: any text
    QTest::addColumn<int>("code");        // -1000: any non-zero code
    QTest::addColumn<int>("usageEvents");

    const int anyCode = -1000;
    const QStringList none;
    const QString any;
    const int timeout = int(QNetworkReply::TimeoutError);

    QTest::newRow("baidu: words found")
        << int(Baidu) << int(WordsFound) << QStringList{kWordA, kWordB} << QString("") << 0 << 1;
    QTest::newRow("baidu: nothing found") << int(Baidu) << int(NothingFound) << none << QString("") << 0 << 1;
    QTest::newRow("baidu: service error")
        << int(Baidu) << int(ServiceError) << none << QStringLiteral("recognize error") << 216630 << 0;
    QTest::newRow("baidu: not json") << int(Baidu) << int(NotJson) << none
                                     << QStringLiteral("获取的回应不是Json字符串!") << 1 << 0;
    QTest::newRow("baidu: transport failure")
        << int(Baidu) << int(TransportFailure) << none << any << anyCode << 0;
    QTest::newRow("baidu: silent server") << int(Baidu) << int(SilentServer) << none << any << timeout << 0;
    QTest::newRow("baidu: null image")
        << int(Baidu) << int(NullImage) << none << QStringLiteral("empty image") << 216200 << 0;

    const QString initiate = QStringLiteral("Failed to initiate OCR request.");
    const QString result = QStringLiteral("Failed to get OCR result.");
    const int authentication = int(QNetworkReply::AuthenticationRequiredError);
    const QString imageNull = QStringLiteral("Image is null");
    for (const auto &op :
         {std::make_pair("azure", AzureDirect), std::make_pair("azure httpclient", AzureHttp)}) {
        QTest::addRow("%s: words found", op.first)
            << int(op.second) << int(WordsFound) << QStringList{kWordA, kWordB} << QString("") << 0 << 1;
        QTest::addRow("%s: nothing found", op.first)
            << int(op.second) << int(NothingFound) << none << QString("") << 0 << 1;
        QTest::addRow("%s: service error", op.first)
            << int(op.second) << int(ServiceError) << none << any << authentication << 0;
        QTest::addRow("%s: not json", op.first) << int(op.second) << int(NotJson) << none << any << -1 << 0;
        QTest::addRow("%s: transport failure", op.first)
            << int(op.second) << int(TransportFailure) << none << any << anyCode << 0;
        QTest::addRow("%s: silent server", op.first)
            << int(op.second) << int(SilentServer) << none << any << anyCode << 0;
        QTest::addRow("%s: null image", op.first)
            << int(op.second) << int(NullImage) << none << imageNull << -1 << 0;
    }
    QTest::newRow("azure read: words found")
        << int(AzureRead) << int(WordsFound) << QStringList{kWordA, kWordB} << QString("") << 0 << 1;
    QTest::newRow("azure read: nothing found")
        << int(AzureRead) << int(NothingFound) << none << result << -1 << 0;
    QTest::newRow("azure read: service error")
        << int(AzureRead) << int(ServiceError) << none << initiate << -1 << 0;
    QTest::newRow("azure read: not json") << int(AzureRead) << int(NotJson) << none << result << -1 << 0;
    QTest::newRow("azure read: transport failure")
        << int(AzureRead) << int(TransportFailure) << none << initiate << -1 << 0;
    QTest::newRow("azure read: silent server")
        << int(AzureRead) << int(SilentServer) << none << initiate << -1 << 0;
    QTest::newRow("azure read: null image")
        << int(AzureRead) << int(NullImage) << none << imageNull << -1 << 0;

    // The iFlytek callback carries the text only: every failure answers "".
    const QString joined = QString(kWordA + kWordB).remove(QLatin1Char(' '));
    QTest::newRow("xf: words found") << int(Xf) << int(WordsFound) << QStringList{joined} << QString("") << 0
                                     << 0;
    for (const auto &c :
         {std::make_pair("xf: nothing found", NothingFound),
          std::make_pair("xf: service error", ServiceError), std::make_pair("xf: not json", NotJson),
          std::make_pair("xf: transport failure", TransportFailure),
          std::make_pair("xf: silent server", SilentServer), std::make_pair("xf: null image", NullImage)})
        QTest::newRow(c.first) << int(Xf) << int(c.second) << none << QString("") << 0 << 0;
}

void TestOcrClients::contract()
{
    QFETCH(int, operation);
    QFETCH(int, kase);
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(int, usageEvents);
    m_case = Case(kase);
    if (m_case == SilentServer)
        Configurations::get()->appConfig.httpTimeoutMs = 300;

    LogCapture log(QsLogging::TraceLevel);
    run(Operation(operation), m_case == NullImage ? QImage() : sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    m_server.releaseHeld();
    settle();
    QCOMPARE(m_results.size(), 1);

    const Result got = m_results.first();
    QCOMPARE(got.lines, lines);
    if (!message.isNull())
        QCOMPARE(got.message, message);
    else
        QVERIFY(!got.message.isEmpty());
    if (code == -1000)
        QVERIFY(got.code != 0);
    else
        QCOMPARE(got.code, code);
    QCOMPARE(m_usage.size(), usageEvents);
    QVERIFY2(m_fault.isEmpty(), qPrintable(m_fault));
    if (m_case == NullImage && operation >= AzureDirect)
        QCOMPARE(m_server.requestCount(), 0);

    for (const QString &line : log.lines()) {
        QVERIFY2(!line.contains(QLatin1String("Quillon")) && !line.contains(kWordB), qPrintable(line));
        for (const QString &secret : secrets())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

// ---- Baidu ------------------------------------------------------------------------------------

void TestOcrClients::baiduTokenOnceThenRecognition()
{
    const QImage image = sampleImage();
    run(Baidu, image);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QCOMPARE(m_server.requestCount(), 2);
    const FakeHttpRequest token = m_server.requests().at(0);
    QCOMPARE(token.method, QByteArray("POST"));
    QCOMPARE(token.path, kBaiduTokenPath);
    const QList<QPair<QString, QString>> items = token.queryItems().queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("grant_type"), QStringLiteral("client_credentials")},
        {QStringLiteral("client_id"), kBaiduId},
        {QStringLiteral("client_secret"), kBaiduSecret}};
    QCOMPARE(items, expected);
    QCOMPARE(token.bodySize, qint64(0));

    const FakeHttpRequest recognition = m_server.requests().at(1);
    QCOMPARE(recognition.path, kBaiduOcrPath);
    QCOMPARE(recognition.queryItems().queryItemValue(QStringLiteral("access_token")),
             QString::fromLatin1(kBaiduToken));
    QCOMPARE(recognition.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(FO::baiduImageBytes(recognition), QByteArray::fromBase64(imageToBase64(image)));
    QVERIFY(QImage::fromData(FO::baiduImageBytes(recognition), "JPG").size() == image.size());
    QCOMPARE(m_results.first().lines, (QStringList{kWordA, kWordB}));
    QCOMPARE(m_usage.size(), 1);
    const Usage usage = m_usage.first();
    QCOMPARE(usage.interfaceType, QStringLiteral("ocr"));
    QCOMPARE(usage.usageType, QStringLiteral("baidu_ocr"));
    QCOMPARE(usage.usage, 1);
    QCOMPARE(usage.unit, QStringLiteral("number"));
    QCOMPARE(usage.appId, kBaiduId);
    QCOMPARE(usage.function, QStringLiteral("OCR"));

    // The second call only recognises; its token step finds the token.
    QString step;
    OcrClient::instance()->getAccessToken(
        [&step](const QString &message, int code) { step = QStringLiteral("%1/%2").arg(message).arg(code); });
    QCOMPARE(step, QStringLiteral("AccessToken Existed/0"));
    run(Baidu, image);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 2, 20000);
    QCOMPARE(m_server.requestCount(), 3);
    QCOMPARE(m_server.lastRequest().path, kBaiduOcrPath);
}

void TestOcrClients::baiduLanguageItems_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("detect");
    QTest::addColumn<QString>("type");
    QTest::newRow("AUTO") << QStringLiteral("AUTO") << QStringLiteral("true") << QString();
    QTest::newRow("auto") << QStringLiteral("auto") << QStringLiteral("true") << QString();
    QTest::newRow("ENG") << QStringLiteral("ENG") << QString() << QStringLiteral("ENG");
}

void TestOcrClients::baiduLanguageItems()
{
    QFETCH(QString, language);
    QFETCH(QString, detect);
    QFETCH(QString, type);
    run(Baidu, sampleImage(), language);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    const QUrlQuery form(QString::fromLatin1(m_server.lastRequest().body));
    QStringList keys;
    for (const auto &item : form.queryItems())
        keys << item.first;
    QCOMPARE(keys.first(), QStringLiteral("image"));
    QCOMPARE(keys.size(), 2);
    QCOMPARE(form.hasQueryItem(QStringLiteral("detect_language")), !detect.isNull());
    QCOMPARE(form.hasQueryItem(QStringLiteral("language_type")), !type.isNull());
    if (!detect.isNull())
        QCOMPARE(form.queryItemValue(QStringLiteral("detect_language")), detect);
    else
        QCOMPARE(form.queryItemValue(QStringLiteral("language_type")), type);
}

void TestOcrClients::baiduTokenErrorAsksAgain()
{
    m_server.setHandler([](const FakeHttpRequest &request) {
        if (request.path == kBaiduTokenPath)
            return FO::baiduTokenError("invalid_client", "unknown client id");
        return FO::baiduWords({kWordA});
    });
    run(Baidu, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QCOMPARE(m_results.first().lines, QStringList());
    QCOMPARE(m_results.first().message, QStringLiteral("获取百度接口权限失败"));
    QCOMPARE(m_results.first().code, 1);
    QCOMPARE(m_server.requestCount(), 1);
    QVERIFY(OcrClient::instance()->accessToken().isEmpty());
    run(Baidu, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 2, 20000);
    QCOMPARE(m_server.requestCount(), 2);
    QCOMPARE(m_server.lastRequest().path, kBaiduTokenPath);
}

void TestOcrClients::baiduServiceErrorKeepsToken()
{
    m_case = ServiceError;
    run(Baidu, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QCOMPARE(OcrClient::instance()->accessToken(), QString::fromLatin1(kBaiduToken));
    m_case = WordsFound;
    run(Baidu, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 2, 20000);
    QCOMPARE(m_server.requestCount(), 3);
    QCOMPARE(m_results.last().code, 0);
}

void TestOcrClients::baiduRejectedTokenIsRenewed()
{
    int recognitions = 0;
    m_server.setHandler([&recognitions](const FakeHttpRequest &request) {
        if (request.path == kBaiduTokenPath)
            return FO::baiduToken(kBaiduToken);
        if (++recognitions == 1)
            return FO::baiduError(111, "Access token expired");
        return FO::baiduWords({kWordB});
    });
    run(Baidu, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QCOMPARE(m_results.first().code, 111);
    QCOMPARE(m_results.first().message, QStringLiteral("Access token expired"));
    QVERIFY(OcrClient::instance()->accessToken().isEmpty());
    run(Baidu, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 2, 20000);
    QCOMPARE(m_server.requestCount(), 4);
    QCOMPARE(m_server.requests().at(2).path, kBaiduTokenPath);
    QCOMPARE(m_results.last().lines, QStringList{kWordB});
}

void TestOcrClients::baiduTokenReplyNotJson()
{
    m_server.setHandler([](const FakeHttpRequest &) { return FakeHttpReply::text("<html>gateway</html>"); });
    LogCapture log(QsLogging::TraceLevel);
    run(Baidu, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QCOMPARE(m_results.first().message, QStringLiteral("获取百度接口权限失败"));
    QCOMPARE(m_results.first().code, 1);
    QCOMPARE(m_server.requestCount(), 1);
    QVERIFY(!log.linesAt(QsLogging::ErrorLevel, QStringLiteral("获取的回应不是Json字符串!")).isEmpty());
}

// ---- Azure ------------------------------------------------------------------------------------

void TestOcrClients::azureWordsInOrder_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("direct") << int(AzureDirect);
    QTest::newRow("httpclient") << int(AzureHttp);
}

void TestOcrClients::azureWordsInOrder()
{
    QFETCH(int, operation);
    m_server.setHandler([](const FakeHttpRequest &) {
        return FO::azureRegions(
            {{{QStringLiteral("A"), QStringLiteral("B")}}, {{QStringLiteral("C"), QString()}}});
    });
    const QImage image = sampleImage();
    run(Operation(operation), image, QStringLiteral("zh-Hans"));
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QCOMPARE(m_results.first().lines, (QStringList{"A", "B", "C", ""}));
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, kAzureOcrPath);
    QCOMPARE(request.query, QByteArray("language=zh-Hans&detectOrientation=true"));
    QCOMPARE(request.header("Ocp-Apim-Subscription-Key"), kAzureKeyA.toLatin1());
    QCOMPARE(request.body, AzureOcrClient::imageToPngData(image));
    QCOMPARE(m_usage.size(), 1);
    QCOMPARE(m_usage.first().usageType, QStringLiteral("azure_ocr"));
    QCOMPARE(m_usage.first().interfaceType, QStringLiteral("ocr"));
    QCOMPARE(m_usage.first().appId, QString());
    QCOMPARE(m_usage.first().function, QStringLiteral("OCR"));
}

void TestOcrClients::azureUnauthorized()
{
    m_server.setHandler([](const FakeHttpRequest &) {
        return FakeHttpReply::json(R"({"error":{"code":"401","message":"Access denied"}})", 401);
    });
    run(AzureHttp, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QVERIFY(!m_results.first().message.isEmpty());
    QCOMPARE(m_results.first().code, int(QNetworkReply::AuthenticationRequiredError));
    QVERIFY(m_usage.isEmpty());
}

void TestOcrClients::azureFailuresStayOutOfTheLog_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("direct request fails") << int(AzureDirect);
    QTest::newRow("read result fails") << int(AzureRead);
}

// A failed request whose address carries a token and whose reply carries a secret: the failure is
// logged, neither secret.
void TestOcrClients::azureFailuresStayOutOfTheLog()
{
    QFETCH(int, operation);
    m_server.setHandler([this](const FakeHttpRequest &request) {
        if (request.path == kAzureReadPath)
            return FO::azureReadAccepted(m_server
                                             .url(QString::fromLatin1(kAzureResultPath) +
                                                  QStringLiteral("?token=") + LogMarkers::token())
                                             .toLatin1());
        return FakeHttpReply::json(
            QStringLiteral(R"({"error":{"message":"invalid token: %1"}})").arg(LogMarkers::secret()).toUtf8(),
            500);
    });
    LogCapture log(QsLogging::TraceLevel);
    run(Operation(operation), sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QVERIFY(!log.linesWith(QStringLiteral("Error")).isEmpty());
    const QStringList leaked = LogMarkers::leaks(log);
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
}

void TestOcrClients::azureReadFollowsLocation()
{
    const QImage image = sampleImage();
    run(AzureRead, image, QStringLiteral("ja"));
    QCOMPARE(m_results.size(), 1); // answered before the call returned
    QCOMPARE(m_results.first().lines, (QStringList{kWordA, kWordB}));
    QCOMPARE(m_server.requestCount(), 2);
    const FakeHttpRequest submit = m_server.requests().at(0);
    QCOMPARE(submit.path, kAzureReadPath);
    QCOMPARE(submit.queryItems().queryItemValue(QStringLiteral("language")), QStringLiteral("ja"));
    QCOMPARE(submit.header("Ocp-Apim-Subscription-Key"), kAzureKeyA.toLatin1());
    QCOMPARE(submit.body, AzureOcrClient::imageToPngData(image));
    const FakeHttpRequest result = m_server.requests().at(1);
    QCOMPARE(result.method, QByteArray("GET"));
    QCOMPARE(result.path, kAzureResultPath);
    QCOMPARE(result.header("Ocp-Apim-Subscription-Key"), kAzureKeyA.toLatin1());
    QCOMPARE(m_usage.size(), 1);
}

void TestOcrClients::azureReadStillRunning()
{
    m_server.setHandler([this](const FakeHttpRequest &request) {
        if (request.path == kAzureReadPath)
            return FO::azureReadAccepted(m_server.url(QString::fromLatin1(kAzureResultPath)).toLatin1());
        return FO::azureReadResult("running", {});
    });
    run(AzureRead, sampleImage());
    QCOMPARE(m_results.size(), 1);
    QCOMPARE(m_results.first().message, QStringLiteral("Failed to get OCR result."));
    QCOMPARE(m_results.first().code, -1);
    QCOMPARE(m_server.requestCount(), 2);
}

void TestOcrClients::azureSecondForm()
{
    const OcrResultCallback callback = [this](QStringList lines, const QString &message, int code) {
        m_results.append({lines, message, code});
    };
    const QImage image = sampleImage();
    m_server.setHandler([this](const FakeHttpRequest &) {
        return FO::azureReadAccepted(m_server.url(QString::fromLatin1(kAzureResultPath)).toLatin1());
    });
    AzureOcrClient::instance()->azureOcrGeneralBasic_httpclient2(image, QStringLiteral("en"), callback);
    QVERIFY(m_server.waitForRequests(1));
    settle();
    QVERIFY(m_results.isEmpty()); // success is not reported
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.path, kAzureReadPath);
    QCOMPARE(request.query, QByteArray());
    QCOMPARE(request.header("Ocp-Apim-Subscription-Key"), kAzureKeyB.toLatin1());
    QCOMPARE(request.body, AzureOcrClient::imageToPngData(image));

    m_server.setHandler([](const FakeHttpRequest &) { return FakeHttpReply::text("denied", 401); });
    AzureOcrClient::instance()->azureOcrGeneralBasic_httpclient2(image, QStringLiteral("en"), callback);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QCOMPARE(m_results.first().code, int(QNetworkReply::AuthenticationRequiredError));
}

void TestOcrClients::azureMissingFile_data()
{
    azureWordsInOrder_data();
    QTest::newRow("read") << int(AzureRead);
}

void TestOcrClients::azureMissingFile()
{
    QFETCH(int, operation);
    const OcrResultCallback callback = [this](QStringList lines, const QString &message, int code) {
        m_results.append({lines, message, code});
    };
    const QString missing = QDir::temp().filePath(QStringLiteral("no-such-screenshot.png"));
    LogCapture log(QsLogging::TraceLevel);
    AzureOcrClient *client = AzureOcrClient::instance();
    if (operation == AzureDirect)
        client->azureOcrGeneralBasic(missing, QStringLiteral("en"), callback);
    else if (operation == AzureHttp)
        client->azureOcrGeneralBasic_httpclient(missing, QStringLiteral("en"), callback);
    else
        client->azureOcrRead(missing, QStringLiteral("en"), callback);
    QCOMPARE(m_results.size(), 1);
    QCOMPARE(m_results.first().message, QStringLiteral("File doesn't exist"));
    QCOMPARE(m_results.first().code, -1);
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("File doesn't exist")).size(), 1);
    QCOMPARE(m_server.requestCount(), 0);

    // An existing file is read and sent.
    const QString path = QDir(homeDir()).filePath(QStringLiteral("shot.png"));
    QVERIFY(sampleImage().save(path));
    if (operation == AzureDirect)
        client->azureOcrGeneralBasic(path, QStringLiteral("en"), callback);
    else if (operation == AzureHttp)
        client->azureOcrGeneralBasic_httpclient(path, QStringLiteral("en"), callback);
    else
        client->azureOcrRead(path, QStringLiteral("en"), callback);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 2, 20000);
    QCOMPARE(m_results.last().code, 0);
}

// ---- iFlytek ----------------------------------------------------------------------------------

void TestOcrClients::xfSignedRequest()
{
    run(Xf, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    QVERIFY2(m_fault.isEmpty(), qPrintable(m_fault));
    const FakeHttpRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QString origin;
    QCOMPARE(FO::xfSignatureFault(request, kXfKey, kXfSecret, &origin), QString());
    QVERIFY(origin.endsWith(QLatin1String("\nPOST /v1/private/sf8e6aca1 HTTP/1.1")));
    QCOMPARE(origin.count(QLatin1Char('\n')), 2);
    // The date travels percent-encoded: its blanks, comma and colons never appear raw.
    const QByteArray query = request.query;
    const int at = query.indexOf("date=");
    QVERIFY(at >= 0);
    const QByteArray date = query.mid(at + 5, query.indexOf('&', at) - at - 5);
    QVERIFY2(date.contains("%2C%20") && date.contains("%3A") && !date.contains(' ') && !date.contains(':'),
             date.constData());
    QVERIFY(QDateTime::fromString(QUrl::fromPercentEncoding(date), Qt::RFC2822Date).isValid());
    QCOMPARE(request.header("app_id"), kXfAppId.toLatin1());
    QCOMPARE(request.header("host"), QByteArray("127.0.0.1"));
    QVERIFY(request.header("content-type").startsWith("application/json"));
}

void TestOcrClients::xfRequestBody()
{
    const QImage image = sampleImage();
    run(Xf, image);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    const QJsonObject body = QJsonDocument::fromJson(m_server.lastRequest().body).object();
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    QCOMPARE(header.value(QStringLiteral("app_id")).toString(), kXfAppId);
    QCOMPARE(header.value(QStringLiteral("status")).type(), QJsonValue::Double);
    QCOMPARE(header.value(QStringLiteral("status")).toInt(), 3);
    const QJsonObject parameter =
        body.value(QStringLiteral("parameter")).toObject().value(QStringLiteral("sf8e6aca1")).toObject();
    QCOMPARE(parameter.value(QStringLiteral("category")).toString(), QStringLiteral("ch_en_public_cloud"));
    const QJsonObject result = parameter.value(QStringLiteral("result")).toObject();
    QCOMPARE(result.value(QStringLiteral("compress")).toString(), QStringLiteral("raw"));
    QCOMPARE(result.value(QStringLiteral("encoding")).toString(), QStringLiteral("utf8"));
    QCOMPARE(result.value(QStringLiteral("format")).toString(), QStringLiteral("json"));
    const QJsonObject data =
        body.value(QStringLiteral("payload")).toObject().value(QStringLiteral("sf8e6aca1_data_1")).toObject();
    QCOMPARE(data.value(QStringLiteral("encoding")).toString(), QStringLiteral("jpg"));
    QCOMPARE(data.value(QStringLiteral("image")).toString().toLatin1(), imageToBase64(image));
    QCOMPARE(data.value(QStringLiteral("status")).type(), QJsonValue::Double);
    QCOMPARE(data.value(QStringLiteral("status")).toInt(), 3);
}

void TestOcrClients::xfResultWords_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("text");
    QTest::newRow("two words")
        << QByteArray(R"({"pages":[{"lines":[{"words":[{"content":"Hello"},{"content":"World"}]}]}]})")
        << QStringLiteral("HelloWorld");
    QTest::newRow("blank inside a word")
        << QByteArray(R"({"pages":[{"lines":[{"words":[{"content":"A B"}]}]}]})") << QStringLiteral("AB");
    QTest::newRow("line without words, page without lines")
        << QByteArray(R"({"pages":[{"lines":[{"text":"x"},{"words":[{"content":"C"}]}]},{"x":1}]})")
        << QStringLiteral("C");
    QTest::newRow("empty result text") << QByteArray() << QString();
}

void TestOcrClients::xfResultWords()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, text);
    m_server.setHandler([document](const FakeHttpRequest &) { return FO::xfResultText(document); });
    LogCapture log(QsLogging::TraceLevel);
    run(Xf, sampleImage());
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 20000);
    settle();
    QCOMPARE(m_results.size(), 1);
    QCOMPARE(m_results.first().lines, text.isEmpty() ? QStringList() : QStringList{text});
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("未从JSON中找到有效的识别结果")).isEmpty(),
             !text.isEmpty());
}

KELVARIN_TEST_MAIN(TestOcrClients)
#include "tst_app_ocr_clients.moc"
