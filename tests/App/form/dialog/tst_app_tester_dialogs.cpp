#include "FakeHttpServer.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "NginxServer.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/dialog/TesterSentryDialog.h"
#include "form/dialog/TesterSpeedDialog.h"
#include "form/dialog/TesterWebServDialog.h"
#include "util/AppHelper.h"
#include "util/LocalAccessToken.h"
#include "util/SpeedTestHelper.h"
#include "util/WebServerHelper.h"
#include "util/server/RestServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTextBrowser>
#include <QTimer>

using namespace KelvarinTest;

namespace {

template <typename T> T *child(QObject *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

void click(QObject *dialog, const char *button)
{
    child<QPushButton>(dialog, button)->click();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The HTTP status of a GET on 127.0.0.1 with the local access token; 0 when nothing answers.
int localStatus(quint16 port, const QString &path)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setRawHeader("Authorization", "Bearer " + LocalAccessToken::token());
    request.setTransferTimeout(15000);
    QNetworkReply *reply = manager.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        done.wait(20000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

} // namespace

class TestTesterDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Configurations::get()->load(); }

    // Two crash tests: two FATAL lines, and the program and the dialog go on; the test-event
    // button writes nothing.
    void crashTestIsCaughtAndLogged()
    {
        TesterSentryDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("TesterSentryDialog"));
        QCOMPARE(child<QPushButton>(&dialog, "pushButton")->text(), QStringLiteral("测试Event上报"));
        dialog.show();
        LogCapture log;
        click(&dialog, "pushButton");
        QCOMPARE(log.lines(), QStringList());
        click(&dialog, "pushButton_2");
        click(&dialog, "pushButton_2");
        QCOMPARE(log.linesAt(QsLogging::FatalLevel, QStringLiteral("Exception Happen!!")).size(), 2);
        QVERIFY(dialog.isVisible());
    }

    // The real speed-test plug-in against local servers: the list split at ";" only, each answer
    // shown once however often the button was pressed.
    void speedTestThroughThePlugin()
    {
        FakeHttpServer slow;
        FakeHttpServer fast;
        slow.setDefaultReply("/api/", FakeHttpReply::held());
        fast.setDefaultReply("/api/", FakeHttpReply::text("{}", 404));
        Configurations *config = Configurations::get();
        config->appConfig.serverList = QStringLiteral("one.test;two.test");
        config->appConfig.appServer = fast.baseUrl();

        TesterSpeedDialog dialog;
        auto *list = child<QPlainTextEdit>(&dialog, "teServerList");
        auto *best = child<QLineEdit>(&dialog, "leBestServer");
        auto *result = child<QLabel>(&dialog, "lbResult");
        QCOMPARE(list->toPlainText(), QStringLiteral("one.test;two.test"));
        QCOMPARE(child<QLineEdit>(&dialog, "leAppServer")->text(), fast.baseUrl());

        LogCapture log(QsLogging::DebugLevel);
        list->setPlainText(slow.baseUrl() + QStringLiteral(";;") + fast.baseUrl());
        for (int i = 0; i < 3; ++i)
            click(&dialog, "pbChooseServer");
        QVERIFY(fast.waitForRequests(3));
        QTRY_VERIFY_WITH_TIMEOUT(log.linesWith(QStringLiteral("TesterSpeedDialog best server:")).size() >= 3,
                                 20000);
        QTest::qWait(200);
        QCOMPARE(log.linesWith(QStringLiteral("TesterSpeedDialog best server:")).size(), 3);
        QCOMPARE(best->text(), fast.baseUrl());

        click(&dialog, "pbTestServer");
        QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("true"), 20000);
        child<QLineEdit>(&dialog, "leAppServer")
            ->setText(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
        click(&dialog, "pbTestServer");
        QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("false"), 20000);
        QCOMPARE(log.linesWith(QStringLiteral("TesterSpeedDialog server usable:")).size(), 2);

        // Addresses on separate lines are one address with its line feeds: no server is asked.
        const int asked = fast.requestCount();
        best->setText(QStringLiteral("unchanged"));
        list->setPlainText(fast.baseUrl() + QLatin1Char('\n') + fast.baseUrl());
        click(&dialog, "pbChooseServer");
        QTRY_COMPARE_WITH_TIMEOUT(best->text(), QString(), 20000);
        QCOMPARE(fast.requestCount(), asked);
        slow.releaseHeld();
    }

    // The program's server choice runs beside the dialog: the dialog's answers, a best server and
    // a dead address, reach the dialog only; the program's server stays, in memory and in the ini.
    void testerAnswersStayInTheTester()
    {
        FakeHttpServer listed;
        FakeHttpServer tested;
        listed.setDefaultReply("/api/", FakeHttpReply::text("{}", 404));
        tested.setDefaultReply("/api/", FakeHttpReply::text("{}", 404));
        Configurations *config = Configurations::get();
        config->appConfig.serverList = listed.baseUrl();
        config->setAppServer(QStringLiteral("http://app.test"));
        const auto appServerKept = [config]() {
            return config->snapshot().appServer == QStringLiteral("http://app.test") &&
                   QSettings(Configurations::filePath(), QSettings::IniFormat)
                           .value(QStringLiteral("/Setting/AppServer"))
                           .toString() == QStringLiteral("http://app.test");
        };
        QVERIFY(SpeedTestHelper::getInstance());

        TesterSpeedDialog dialog;
        LogCapture log(QsLogging::DebugLevel);
        child<QPlainTextEdit>(&dialog, "teServerList")->setPlainText(tested.baseUrl());
        click(&dialog, "pbChooseServer");
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(&dialog, "leBestServer")->text(), tested.baseUrl(), 20000);
        QVERIFY(appServerKept());

        child<QLineEdit>(&dialog, "leAppServer")
            ->setText(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
        click(&dialog, "pbTestServer");
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(&dialog, "lbResult")->text(), QStringLiteral("false"), 20000);
        QCOMPARE(log.linesWith(QStringLiteral("SpeedTestHelper")), QStringList());
        QCOMPARE(listed.requestCount(), 0);
        QVERIFY(appServerKept());
    }

    // The REST state at construction and 500 ms after each open and close, confirmed by a
    // request on 127.0.0.1.
    void restServerState()
    {
        Server::RestServer::Stop();
        const quint16 port = freePort();
        Configurations::get()->appConfig.restServerPort = port;
        TesterWebServDialog dialog;
        auto *state = child<QTextBrowser>(&dialog, "txbRestServer");
        QTimer *check = child<QTimer>(&dialog, "restCheckTimer");
        QCOMPARE(state->toPlainText(), QStringLiteral("Rest服务已关闭"));

        LogCapture log;
        click(&dialog, "btnOpenRestServer");
        QVERIFY(check->isActive() && check->isSingleShot());
        QCOMPARE(check->interval(), 500);
        QCOMPARE(state->toPlainText(), QStringLiteral("Rest服务已关闭"));
        QTRY_COMPARE_WITH_TIMEOUT(state->toPlainText(), QStringLiteral("Rest服务已开启"), 20000);
        QCOMPARE(localStatus(port, QStringLiteral("/api/no/such/method")), 404);
        QCOMPARE(log.linesWith(QStringLiteral("Restful server is started at")).size(), 1);

        // A new dialog shows the running server at once; opening again starts nothing.
        TesterWebServDialog second;
        QCOMPARE(child<QTextBrowser>(&second, "txbRestServer")->toPlainText(),
                 QStringLiteral("Rest服务已开启"));
        state->clear();
        click(&dialog, "btnOpenRestServer");
        QTRY_COMPARE_WITH_TIMEOUT(state->toPlainText(), QStringLiteral("Rest服务已开启"), 20000);
        QCOMPARE(log.linesWith(QStringLiteral("Restful server is started at")).size(), 1);

        click(&dialog, "btnCloseRestServer");
        QVERIFY(check->isActive());
        QCOMPARE(state->toPlainText(), QStringLiteral("Rest服务已开启"));
        QTRY_COMPARE_WITH_TIMEOUT(state->toPlainText(), QStringLiteral("Rest服务已关闭"), 20000);
        QCOMPARE(localStatus(port, QStringLiteral("/api/no/such/method")), 0);
    }

    // The inner web server started and stopped from the dialog, its html folder opened; the
    // check button changes and writes nothing.
    void webServerAndHtmlFolder()
    {
        TesterWebServDialog dialog;
        UrlRecorder urls;
        click(&dialog, "btnOpenHtmlFolder");
        AppHelper::getInstance();
        QCOMPARE(urls.urls,
                 QList<QUrl>{QUrl::fromLocalFile(AppHelper::getAppDir() + QStringLiteral("/html"))});

        {
            LogCapture log;
            click(&dialog, "btnCheckServer");
            QCOMPARE(log.lines(), QStringList());
            QCOMPARE(child<QTextBrowser>(&dialog, "txbWebServer")->toPlainText(), QString());
        }

        if (!NginxServer::available())
            QSKIP("nginx is not installed");
        const quint16 port = freePort();
        Configurations::get()->appConfig.webServerPort = port;
        click(&dialog, "btnOpenServer");
        QTRY_VERIFY_WITH_TIMEOUT(WebServerHelper::instance()->isNginxRunning(), 20000);
        QVERIFY(localStatus(port, QStringLiteral("/")) > 0);
        click(&dialog, "btnCloseServer");
        QVERIFY(!WebServerHelper::instance()->isNginxRunning());
        QCOMPARE(localStatus(port, QStringLiteral("/")), 0);
    }
};

KELVARIN_TEST_MAIN(TestTesterDialogs)
#include "tst_app_tester_dialogs.moc"
