#include "FakeObjectStorage.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "logic/common/OssCloudHelper.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <clocale>
#include <functional>
#include <future>

using namespace KelvarinTest;

namespace {

const QString keyId = QStringLiteral("LTAI5tQz8Kv3Np2Xy7Wm4Rb9");        // 24 characters
const QString secret = QStringLiteral("Kv3qZp8sT2mW9xLr4nBc6yHd1fGj0a"); // 30 characters
const QString bucket = QStringLiteral("kelvarin-audio");

// Runs the blocking call on a thread of its own while this thread's event loop serves the fake.
QString offThread(std::function<QString()> call)
{
    std::future<QString> result = std::async(std::launch::async, std::move(call));
    // The call ends by itself (every path is bounded by the time-out), so waiting is safe.
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return result.get();
}

// A TLS listener with a self-signed certificate that nobody trusts.
class UntrustedTlsServer : public QTcpServer
{
public:
    QSslCertificate certificate;
    QSslKey key;
    int handshakes = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        ++handshakes;
        socket->startServerEncryption();
    }
};

} // namespace

// The object-storage client against a local service that checks its signatures.
class TestOssCloudHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signatureKnownAnswers_data();
    void signatureKnownAnswers();
    void httpDateIsEnglish();
    void objectUrl_data();
    void objectUrl();
    void endpointProblem_data();
    void endpointProblem();
    void upload_data();
    void upload();
    void emptyDataSendsNothing_data();
    void emptyDataSendsNothing();
    void refusedPutIsReported();
    void deadEndpoint_data();
    void deadEndpoint();
    void lateAnswerIsSentAgain_data();
    void lateAnswerIsSentAgain();
    void plainHttpEndpointIsRefused();
    void untrustedCertificateIsRefused();
    void presignedUrlFetchesObject();
    void expiredPresignedUrlIsRefused();
    void settingsComeFromInstallationFile();
    void errorReply_data();
    void errorReply();

private:
    OssCloudHelper::Settings settings() const;
    // Stores data under key through uploadData, or through uploadFile from a file of it.
    QString uploadEither(bool fromFile, const QString &key, const QByteArray &data,
                         const OssCloudHelper::Settings &s);

    std::unique_ptr<FakeObjectStorage> m_storage;
    QStringList m_events;
};

OssCloudHelper::Settings TestOssCloudHelper::settings() const
{
    OssCloudHelper::Settings s;
    s.endpoint = m_storage->endpoint();
    s.accessKeyId = keyId;
    s.accessKeySecret = secret;
    s.bucket = bucket;
    s.baseUrl = QStringLiteral("https://kelvarin-audio.oss.example");
    s.timeoutMs = 20000;
    return s;
}

QString TestOssCloudHelper::uploadEither(bool fromFile, const QString &key, const QByteArray &data,
                                         const OssCloudHelper::Settings &s)
{
    if (!fromFile)
        return offThread([&]() { return OssCloudHelper::uploadData(key, data, s); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("upload.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QStringLiteral("(cannot write %1)").arg(path);
    file.close();
    return offThread([&]() { return OssCloudHelper::uploadFile(key, path, s); });
}

void TestOssCloudHelper::initTestCase()
{
    LogStat::instance()->setSink([this](const QString &text, QsLogging::Level) { m_events << text; });
}

void TestOssCloudHelper::init()
{
    m_storage.reset(new FakeObjectStorage(keyId, secret, bucket));
    m_events.clear();
}

void TestOssCloudHelper::cleanup()
{
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}

// Known answers of `openssl dgst -sha1 -hmac <secret> -binary | base64`.
void TestOssCloudHelper::signatureKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("stringToSign");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("put with oss headers")
        << QByteArray(
               "PUT\nODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=\ntext/html\nThu, 17 Nov 2005 18:49:58 GMT\n"
               "x-oss-magic:abracadabra\nx-oss-meta-author:foo@example.com\n/oss-example/nelson")
        << QByteArray("maII4oUf6w8djl+5VtSIhvONyec=");
    QTest::newRow("presigned get") << QByteArray("GET\n\n\n1893456000\n/kelvarin-audio/rec/a b#1.wav")
                                   << QByteArray("liOlAKDTwRhC97bl/M+ewrTLTqA=");
}

void TestOssCloudHelper::signatureKnownAnswers()
{
    QFETCH(QByteArray, stringToSign);
    QFETCH(QByteArray, expected);
    QCOMPARE(OssCloudHelper::sign(secret.toUtf8(), stringToSign), expected);
    QCOMPARE(FakeObjectStorage::signature(secret.toUtf8(), stringToSign), expected);
}

void TestOssCloudHelper::httpDateIsEnglish()
{
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime time(QDate(2005, 11, 17), QTime(19, 49, 58), Qt::OffsetFromUTC, 3600);
    QCOMPARE(OssCloudHelper::httpDate(time), QStringLiteral("Thu, 17 Nov 2005 18:49:58 GMT"));
    // And the service takes the dated request.
    const OssCloudHelper::Settings s = settings();
    QCOMPARE(offThread([&]() { return OssCloudHelper::uploadData(QStringLiteral("de.wav"), "abc", s); }),
             s.baseUrl + QStringLiteral("/de.wav"));
}

void TestOssCloudHelper::objectUrl_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("virtual hosted") << "https://oss-cn-hangzhou.aliyuncs.com"
                                    << "rec/1.wav"
                                    << "https://b1.oss-cn-hangzhou.aliyuncs.com/rec/1.wav";
    QTest::newRow("ip, path style") << "http://127.0.0.1:8080"
                                    << "1.wav"
                                    << "http://127.0.0.1:8080/b1/1.wav";
    QTest::newRow("ipv6, path style") << "https://[::1]:9000"
                                      << "1.wav"
                                      << "https://[::1]:9000/b1/1.wav";
    QTest::newRow("segments encoded") << "https://oss.example"
                                      << "a b/c#d?e%f+g.wav"
                                      << "https://b1.oss.example/a%20b/c%23d%3Fe%25f%2Bg.wav";
    QTest::newRow("unicode key") << "https://oss.example" << QStringLiteral("录音.wav")
                                 << "https://b1.oss.example/%E5%BD%95%E9%9F%B3.wav";
    QTest::newRow("not an address") << "://"
                                    << "1.wav"
                                    << "";
}

void TestOssCloudHelper::objectUrl()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(OssCloudHelper::objectUrl(endpoint, QStringLiteral("b1"), key), expected);
}

void TestOssCloudHelper::endpointProblem_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("usable");
    QTest::newRow("https") << "https://oss-cn-hangzhou.aliyuncs.com" << true;
    QTest::newRow("http loopback") << "http://127.0.0.1:1234" << true;
    QTest::newRow("http localhost") << "http://localhost:1234" << true;
    QTest::newRow("http remote") << "http://oss-cn-hangzhou.aliyuncs.com" << false;
    QTest::newRow("http lan") << "http://192.168.1.5" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestOssCloudHelper::endpointProblem()
{
    QFETCH(QString, endpoint);
    QFETCH(bool, usable);
    QCOMPARE(OssCloudHelper::endpointProblem(endpoint).isEmpty(), usable);
}

void TestOssCloudHelper::upload_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("link"); // after the base URL and "/"
    for (const bool fromFile : {false, true}) {
        const char *form = fromFile ? "file" : "bytes";
        QTest::addRow("plain, %s", form) << fromFile << "records/2026/a1.wav"
                                         << "records/2026/a1.wav";
        QTest::addRow("blanks and hash, %s", form) << fromFile << "my rec #2.wav"
                                                   << "my%20rec%20%232.wav";
        QTest::addRow("question mark and percent, %s", form) << fromFile << "q?100%.wav"
                                                             << "q%3F100%25.wav";
        QTest::addRow("unicode, %s", form)
            << fromFile << QStringLiteral("会议/录音.wav") << "%E4%BC%9A%E8%AE%AE/%E5%BD%95%E9%9F%B3.wav";
    }
}

void TestOssCloudHelper::upload()
{
    QFETCH(bool, fromFile);
    QFETCH(QString, key);
    QFETCH(QString, link);
    const OssCloudHelper::Settings s = settings();
    const QByteArray data = QByteArray("RIFF") + QByteArray(5000, '\x7f');
    LogCapture log;
    QCOMPARE(uploadEither(fromFile, key, data, s), s.baseUrl + '/' + link);
    QCOMPARE(m_storage->objects.value(key), data);
    QCOMPARE(m_storage->server().requestCount(), 1);
    const FakeHttpRequest sent = m_storage->server().lastRequest();
    QCOMPARE(sent.method, QByteArray("PUT"));
    QCOMPARE(sent.path, "/kelvarin-audio/" + link.toLatin1());
    QVERIFY(sent.header("Authorization").startsWith("OSS " + keyId.toLatin1() + ':'));
    QVERIFY(log.linesAt(QsLogging::ErrorLevel).isEmpty());
    QVERIFY(log.linesWith(secret).isEmpty());
}

void TestOssCloudHelper::emptyDataSendsNothing_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("bytes") << false;
    QTest::newRow("empty file") << true;
}

void TestOssCloudHelper::emptyDataSendsNothing()
{
    QFETCH(bool, fromFile);
    LogCapture log;
    QCOMPARE(uploadEither(fromFile, QStringLiteral("empty.wav"), QByteArray(), settings()), QString());
    QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("数据为空")).size(), 1);
    QVERIFY(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("empty.wav")).isEmpty());
    QCOMPARE(m_storage->server().requestCount(), 0);
    QVERIFY(m_events.isEmpty());
}

void TestOssCloudHelper::refusedPutIsReported()
{
    OssCloudHelper::Settings s = settings();
    s.accessKeySecret = QStringLiteral("WrongSecretWrongSecretWrongSe0");
    LogCapture log;
    QCOMPARE(offThread([&]() { return OssCloudHelper::uploadData(QStringLiteral("a.wav"), "abc", s); }),
             QString());
    const QStringList errors = log.linesAt(QsLogging::ErrorLevel);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral(
                 "PutObject fail: code: SignatureDoesNotMatch , message: The request signature we calculated "
                 "does not match the signature you provided. ,requestId: 5F0A")),
             qPrintable(errors.first()));
    QCOMPARE(m_events.size(), 1);
    QVERIFY(m_events.first().startsWith(QStringLiteral("PutObject fail: code: SignatureDoesNotMatch ,")));
    QVERIFY(log.linesWith(s.accessKeySecret).isEmpty());
    QVERIFY(m_storage->objects.isEmpty());
}

void TestOssCloudHelper::deadEndpoint_data()
{
    QTest::addColumn<bool>("silent"); // accepts and never answers, or refuses the connection
    QTest::newRow("never answers") << true;
    QTest::newRow("connection refused") << false;
}

void TestOssCloudHelper::deadEndpoint()
{
    QFETCH(bool, silent);
    OssCloudHelper::Settings s = settings();
    s.timeoutMs = 300;
    if (silent) {
        m_storage->server().setHandler([](const FakeHttpRequest &) { return FakeHttpReply::held(); });
    } else {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        s.endpoint = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
    }
    LogCapture log;
    QCOMPARE(offThread([&]() { return OssCloudHelper::uploadData(QStringLiteral("a.wav"), "abc", s); }),
             QString());
    const QStringList errors = log.linesAt(QsLogging::ErrorLevel, QStringLiteral("PutObject fail: code: "));
    QCOMPARE(errors.size(), 1);
    if (silent) {
        QVERIFY2(errors.first().contains(QStringLiteral("RequestTimeout")), qPrintable(errors.first()));
        QCOMPARE(m_storage->server().requestCount(), 2); // sent once more
    }
    QCOMPARE(m_events.size(), 1);
    m_storage->server().releaseHeld();
}

void TestOssCloudHelper::lateAnswerIsSentAgain_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("bytes") << false << QByteArray("RIFF") + QByteArray(5000, '\x7f');
    // Larger than a piece of the file's digest and of the sending: read again from its start.
    QTest::newRow("file") << true << QByteArray("RIFF") + generatedBytes(7, 700 * 1024);
}

void TestOssCloudHelper::lateAnswerIsSentAgain()
{
    // The object lands but its answer is held past the limit: the client gives up, sends it once
    // more under the same key, and returns the link.
    QFETCH(bool, fromFile);
    QFETCH(QByteArray, data);
    OssCloudHelper::Settings s = settings();
    s.timeoutMs = 2000;
    m_storage->holdStoredAnswers = 1;
    LogCapture log;
    const QString link = uploadEither(fromFile, QStringLiteral("late.wav"), data, s);
    QCOMPARE(link, QString(s.baseUrl + QStringLiteral("/late.wav")));
    QCOMPARE(m_storage->server().requestCount(), 2);
    for (const FakeHttpRequest &sent : m_storage->server().requests()) {
        QCOMPARE(sent.method, QByteArray("PUT"));
        QCOMPARE(sent.path, QByteArray("/kelvarin-audio/late.wav"));
        QCOMPARE(sent.body, data);
    }
    QCOMPARE(m_storage->objects.value(QStringLiteral("late.wav")), data);
    QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("sending it again")).size(), 1);
    QVERIFY(log.linesAt(QsLogging::ErrorLevel).isEmpty());
    QVERIFY(m_events.isEmpty());
    m_storage->server().releaseHeld();
}

void TestOssCloudHelper::plainHttpEndpointIsRefused()
{
    OssCloudHelper::Settings s = settings();
    s.endpoint = QStringLiteral("http://oss-cn-hangzhou.aliyuncs.com");
    LogCapture log;
    QCOMPARE(OssCloudHelper::uploadData(QStringLiteral("a.wav"), "abc", s), QString());
    QVERIFY(!log.linesAt(QsLogging::ErrorLevel, QStringLiteral("not https")).isEmpty());
    QCOMPARE(OssCloudHelper::presignedUrl(QStringLiteral("a.wav"), 1893456000, s), QString());
}

void TestOssCloudHelper::untrustedCertificateIsRefused()
{
    QTemporaryDir dir;
    UntrustedTlsServer tls;
    if (!FakeWsServer::makeTestCertificate(dir.path(), &tls.certificate, &tls.key))
        QSKIP("openssl could not make a certificate");
    QVERIFY(tls.listen(QHostAddress::LocalHost));
    OssCloudHelper::Settings s = settings();
    s.endpoint = QStringLiteral("https://127.0.0.1:%1").arg(tls.serverPort());
    LogCapture log;
    QCOMPARE(offThread([&]() { return OssCloudHelper::uploadData(QStringLiteral("a.wav"), "abc", s); }),
             QString());
    QCOMPARE(tls.handshakes, 1);
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("PutObject fail: code: ")).size(), 1);
}

void TestOssCloudHelper::presignedUrlFetchesObject()
{
    const OssCloudHelper::Settings s = settings();
    const QString key = QStringLiteral("rec/a b#1.wav");
    m_storage->objects.insert(key, "audio bytes");
    // The known answer above: a signature holding "+" and "/".
    LogCapture log;
    const QString link = OssCloudHelper::presignedUrl(key, 1893456000, s);
    QCOMPARE(link, m_storage->endpoint() +
                       QStringLiteral("/kelvarin-audio/rec/a%20b%231.wav?OSSAccessKeyId=%1&Expires=1893456000"
                                      "&Signature=liOlAKDTwRhC97bl%2FM%2BewrTLTqA%3D")
                           .arg(keyId));
    QVERIFY(log.linesWith(QStringLiteral("Signature")).isEmpty());
    QCOMPARE(log.linesWith(QStringLiteral("Upload result link #")).size(), 1);

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(link))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 15000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), QByteArray("audio bytes"));
}

void TestOssCloudHelper::expiredPresignedUrlIsRefused()
{
    const OssCloudHelper::Settings s = settings();
    m_storage->objects.insert(QStringLiteral("old.wav"), "audio");
    const QString link =
        OssCloudHelper::presignedUrl(QStringLiteral("old.wav"), QDateTime::currentSecsSinceEpoch() - 60, s);
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(link))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 15000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    OssCloudHelper::Error error;
    QVERIFY(error.parse(reply->readAll()));
    QCOMPARE(error.code, QStringLiteral("AccessDenied"));
}

void TestOssCloudHelper::settingsComeFromInstallationFile()
{
    const OssCloudHelper::Settings s = settings();
    QCOMPARE(OssCloudHelper::Settings::filePath(),
             AppHelper::GetAppDataPath() + "/config/object_storage.ini");
    QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + "/config"));
    {
        QSettings file(OssCloudHelper::Settings::filePath(), QSettings::IniFormat);
        file.beginGroup(QStringLiteral("ObjectStorage"));
        file.setValue(QStringLiteral("Endpoint"), s.endpoint);
        file.setValue(QStringLiteral("AccessKeyId"), s.accessKeyId);
        file.setValue(QStringLiteral("AccessKeySecret"), s.accessKeySecret);
        file.setValue(QStringLiteral("Bucket"), s.bucket);
        file.setValue(QStringLiteral("BaseUrl"), s.baseUrl);
        file.setValue(QStringLiteral("TimeoutMs"), 5000);
    }
    const OssCloudHelper::Settings loaded = OssCloudHelper::Settings::load();
    QCOMPARE(loaded.timeoutMs, 5000);
    QCOMPARE(offThread([]() { return OssCloudHelper::uploadData(QStringLiteral("f.wav"), "abc"); }),
             s.baseUrl + QStringLiteral("/f.wav"));
    QVERIFY(QFile::remove(OssCloudHelper::Settings::filePath()));
    LogCapture log;
    QCOMPARE(OssCloudHelper::uploadData(QStringLiteral("f.wav"), "abc"), QString());
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("上传云端出错!")).size(), 1);
}

void TestOssCloudHelper::errorReply_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("code");
    QTest::newRow("service error") << FakeObjectStorage::errorXml("NoSuchKey", "gone", "RID1") << true
                                   << "NoSuchKey";
    QTest::newRow("other document") << QByteArray("<ListBucketResult><Code>x</Code></ListBucketResult>")
                                    << false << "";
    QTest::newRow("cut off") << QByteArray("<Error><Code>Internal") << false << "";
    QTest::newRow("not xml") << QByteArray("502 Bad Gateway") << false << "";
}

void TestOssCloudHelper::errorReply()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, ok);
    QFETCH(QString, code);
    OssCloudHelper::Error error;
    QCOMPARE(error.parse(xml), ok);
    if (ok)
        QCOMPARE(error.code, code);
}

KELVARIN_TEST_MAIN(TestOssCloudHelper)
#include "tst_app_oss_cloud_helper.moc"
