// The Google speech connectivity tester against the fake speech service (gRPC over TLS on
// 127.0.0.1, its CA the process's root bundle and its digest the installation's override), and
// its SetEnv through a real tinyproxy.

#include "FakeSpeechServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "TinyProxy.h"
#include "config/Configurations.h"
#include "form/dialog/TestWorker.h"
#include "form/dialog/TesterGoogleASRDialog.h"
#include "util/AppHelper.h"

#include "cloud_speech.pb.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <memory>

using namespace KelvarinTest;

namespace {

constexpr int kUnavailable = 14; // grpc::StatusCode::UNAVAILABLE
const char kRootsVariable[] = "GRPC_DEFAULT_SSL_ROOTS_FILE_PATH";

QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

} // namespace

class TestGoogleTester : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeSpeechServer m_server;
    QString m_publicKey;
    std::unique_ptr<TesterGoogleASRDialog> m_dialog;

    QPlainTextEdit *pane() const
    {
        return m_dialog->findChild<QPlainTextEdit *>(QStringLiteral("pteTestResult"));
    }

    // The installation's Google settings: the fake's endpoint, the key file, the CA's digest.
    void writeInstallation()
    {
        QSettings file(AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini"),
                       QSettings::IniFormat);
        file.setValue(QStringLiteral("Engines/GoogleSpeechEndpoint"), m_server.target());
        file.setValue(QStringLiteral("Engines/GoogleServiceAccountKeyFile"),
                      QStringLiteral("google-key.json"));
        file.setValue(QStringLiteral("Engines/GoogleRootsDigest"),
                      QString::fromLatin1(md5Of(FakeSpeechServer::caFile())));
        file.sync();
    }

    // Presses Start Test; the output it adds once `until` shows (at once when empty).
    QString startTest(const QString &until = QString())
    {
        const int before = pane()->toPlainText().size();
        m_dialog->findChild<QPushButton *>(QStringLiteral("pbStartTest"))->click();
        if (!until.isEmpty()) {
            // The caller checks the line; a test that never ends shows as a missing one.
            QTest::qWaitFor([&] { return pane()->toPlainText().mid(before).contains(until); }, 30000);
            QTest::qWaitFor([this] { return m_dialog->runningTests() == 0; }, 30000);
        }
        return pane()->toPlainText().mid(before);
    }

    static QString osLine() { return QStringLiteral("OS info: ") + QSysInfo::prettyProductName(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config")));
        QByteArray keyJson;
        QString email;
        QVERIFY(FakeSpeechServer::makeServiceAccount(m_dir.path(), &keyJson, &m_publicKey, &email));
        QFile key(AppHelper::GetAppDataPath() + QStringLiteral("/config/google-key.json"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write(keyJson);
        key.close();
        writeInstallation();
        Configurations::get()->load();
    }

    void init()
    {
        qputenv(kRootsVariable, FakeSpeechServer::caFile().toLocal8Bit());
        qunsetenv("GRPC_PROXY");
        m_server.setFailure(0, QString());
        m_server.setStalled(false);
        writeInstallation();
        m_dialog = std::make_unique<TesterGoogleASRDialog>();
        m_dialog->show();
    }

    void cleanup()
    {
        if (m_dialog)
            QTRY_COMPARE_WITH_TIMEOUT(m_dialog->runningTests(), 0, 30000);
        m_dialog.reset();
        QTRY_COMPARE_WITH_TIMEOUT(TestWorker::liveCount(), 0, 30000);
    }

    void failedChecks_data()
    {
        QTest::addColumn<QString>("roots"); // "" unset, "missing", "other" a file of another digest
        QTest::addColumn<QString>("last");
        QTest::newRow("unset") << ""
                               << "No environment variable GRPC_DEFAULT_SSL_ROOTS_FILE_PATH, fail!\n";
        QTest::newRow("missing file") << "missing"
                                      << " not exist, fail\n";
        QTest::newRow("another digest") << "other"
                                        << "file verify fail!\n";
    }

    // A failed check ends the test before any thread or connection.
    void failedChecks()
    {
        QFETCH(QString, roots);
        QFETCH(QString, last);
        const QString missing = m_dir.filePath(QStringLiteral("missing/roots.pem"));
        const QString other = m_dir.filePath(QStringLiteral("roots.pem"));
        if (roots.isEmpty()) {
            qunsetenv(kRootsVariable);
        } else if (roots == QLatin1String("missing")) {
            qputenv(kRootsVariable, missing.toLocal8Bit());
        } else {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("-----BEGIN CERTIFICATE-----\nnot the bundle\n-----END CERTIFICATE-----\n");
            file.close();
            qputenv(kRootsVariable, other.toLocal8Bit());
        }
        const int calls = m_server.callCount();
        const QStringList lines = startTest().split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("start Google ASR test ..."));
        QVERIFY2(lines.at(1).startsWith(osLine()), qPrintable(lines.at(1)));
        QVERIFY(QRegularExpression(QStringLiteral(" \\d+\\.\\d+\\.\\d+$")).match(lines.at(1)).hasMatch());
        QVERIFY(pane()->toPlainText().endsWith(last));
        if (roots == QLatin1String("missing")) {
            QCOMPARE(lines.at(2),
                     QStringLiteral("Environment variable GRPC_DEFAULT_SSL_ROOTS_FILE_PATH has value ") +
                         missing + QStringLiteral(", pass!"));
            QCOMPARE(lines.at(3), QStringLiteral("File ") + missing + QStringLiteral(" not exist, fail"));
        }
        QCOMPARE(m_dialog->runningTests(), 0);
        QTest::qWait(100);
        QCOMPARE(m_server.callCount(), calls);
    }

    // Everything in place: one call with the configuration and no audio, half-closed; the
    // service's OK is the success; the thread and the worker are gone afterwards.
    void connects()
    {
        const int calls = m_server.callCount();
        const QString output = startTest(QStringLiteral("Google ASR connect success!\n"));
        const QString ca = FakeSpeechServer::caFile();
        QVERIFY2(output.contains(QStringLiteral("File ") + ca +
                                 QStringLiteral(" exists, pass!\nfile verify pass!\n"
                                                "connecting Google ASR ...\n"
                                                "Google ASR connect success!\n")),
                 qPrintable(output));
        QVERIFY(output.endsWith(QStringLiteral("Google ASR connect success!\n")));
        QCOMPARE(m_server.callCount(), calls + 1);
        const FakeSpeechCall call = m_server.calls().at(calls);
        QCOMPARE(call.method, QString::fromLatin1(FakeSpeechServer::kRecognizeMethod));
        QCOMPARE(call.requests.size(), 1);
        QVERIFY(call.halfClosed);
        google::cloud::speech::v1::StreamingRecognizeRequest request;
        QVERIFY(request.ParseFromArray(call.requests.first().constData(), call.requests.first().size()));
        QVERIFY(request.audio_content().empty());
        const auto &streaming = request.streaming_config();
        QCOMPARE(int(streaming.config().encoding()),
                 int(google::cloud::speech::v1::RecognitionConfig::LINEAR16));
        QCOMPARE(streaming.config().sample_rate_hertz(), 16000);
        QCOMPARE(QString::fromStdString(streaming.config().language_code()), QStringLiteral("en-US"));
        QVERIFY(streaming.config().enable_automatic_punctuation());
        QVERIFY(streaming.interim_results());
        QVERIFY(!streaming.single_utterance());
        const QByteArray authorization = call.header("authorization");
        QVERIFY(authorization.startsWith("Bearer "));
        QVERIFY(FakeSpeechServer::verifyJwt(authorization.mid(7), m_publicKey));
        QTRY_COMPARE_WITH_TIMEOUT(TestWorker::liveCount(), 0, 30000);
    }

    void serviceRefuses()
    {
        m_server.setFailure(kUnavailable, QStringLiteral("x"));
        const QString output = startTest(QStringLiteral("Recognize stream finished with an error: "));
        QVERIFY2(output.endsWith(QStringLiteral("connecting Google ASR ...\n"
                                                "Recognize stream finished with an error: x\n")),
                 qPrintable(output));
    }

    // A service that never answers: the connect time-out ends the test with the error line.
    void stalledServiceEndsAtTheTimeOut()
    {
        Configurations *config = Configurations::get();
        const int limit = config->appConfig.asrConnectTimeoutMs;
        config->appConfig.asrConnectTimeoutMs = 1500;
        m_server.setStalled(true);
        writeInstallation();
        const QString output = startTest(QStringLiteral("Recognize stream finished with an error: "));
        config->appConfig.asrConnectTimeoutMs = limit;
        QVERIFY2(
            output.endsWith(QStringLiteral("Recognize stream finished with an error: Deadline Exceeded\n")),
            qPrintable(output));
    }

    // The window goes while its test runs: the test still ends and frees its worker; its lines
    // are dropped.
    void windowClosedDuringATest()
    {
        Configurations *config = Configurations::get();
        const int limit = config->appConfig.asrConnectTimeoutMs;
        config->appConfig.asrConnectTimeoutMs = 1500;
        m_server.setStalled(true);
        writeInstallation();
        startTest();
        QCOMPARE(m_dialog->runningTests(), 1);
        QCOMPARE(TestWorker::liveCount(), 1);
        m_dialog.reset();
        config->appConfig.asrConnectTimeoutMs = limit;
        QTRY_COMPARE_WITH_TIMEOUT(TestWorker::liveCount(), 0, 30000);
    }

    // Closing only hides the window.
    void closeHides()
    {
        QPointer<TesterGoogleASRDialog> dialog = m_dialog.get();
        m_dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Cancel)
            ->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
    }

    void setEnv_data()
    {
        QTest::addColumn<QString>("setting"); // "tinyproxy" for the real proxy
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("expected");
        QTest::newRow("host and port get http") << "tinyproxy" << QByteArray() << "http://%1";
        QTest::newRow("https stays") << "https://proxy.example:8443" << QByteArray()
                                     << "https://proxy.example:8443";
        QTest::newRow("empty keeps") << "" << QByteArray("http://kept:1") << "http://kept:1";
    }

    // The roots variable becomes the program folder's roots.pem; the proxy setting becomes
    // GRPC_PROXY, which the next test's channel goes through.
    void setEnv()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, before);
        QFETCH(QString, expected);
        TinyProxy proxy;
        if (setting == QLatin1String("tinyproxy")) {
            if (!TinyProxy::available())
                QSKIP("tinyproxy is not installed");
            QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
            setting = proxy.hostPort();
            expected = expected.arg(proxy.hostPort());
        }
        if (!before.isEmpty())
            qputenv("GRPC_PROXY", before);
        Configurations::get()->appConfig.proxyServer = setting;
        LogCapture log;
        m_dialog->findChild<QPushButton *>(QStringLiteral("pbSetEnv"))->click();
        QCOMPARE(pane()->toPlainText(), QStringLiteral("Success to set environment variable.\n"));
        QCOMPARE(qEnvironmentVariable(kRootsVariable), AppHelper::getAppDir() + QStringLiteral("/roots.pem"));
        QCOMPARE(qEnvironmentVariable("GRPC_PROXY"), expected);
        if (!setting.isEmpty())
            QCOMPARE(log.linesWith(QStringLiteral("Set environment variable: GRPC_PROXY - ")).size(), 1);
        if (setting != proxy.hostPort())
            return;
        // The next test goes through the proxy (the fake's CA is the process's bundle).
        qputenv(kRootsVariable, FakeSpeechServer::caFile().toLocal8Bit());
        startTest(QStringLiteral("Google ASR connect success!\n"));
        QTRY_VERIFY_WITH_TIMEOUT(proxy.output().contains(QStringLiteral("CONNECT ") + m_server.target()),
                                 15000);
        Configurations::get()->appConfig.proxyServer.clear();
    }
};

KELVARIN_TEST_MAIN(TestGoogleTester)
#include "tst_app_google_tester_asr_google.moc"
