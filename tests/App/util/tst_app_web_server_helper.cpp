#include "LogCapture.h"
#include "NginxServer.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "util/WebServerHelper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>

using namespace KelvarinTest;

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray fetch(const QString &url)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"), url});
    curl.waitForFinished(30000);
    return curl.readAllStandardOutput();
}

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Column names, then rows as the kernel writes them (ports in hex: 6001 = 1771, 60011 = EA6B).
const QByteArray kProcNetTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:EA6B 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
    "   1: 0100007F:1771 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n";

} // namespace

class TestWebServerHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listeningLines_data();
    void listeningLines();
    void startTwiceServesOnePageAndStopLeavesOthers();
    void destructorStopsIt();
    void foldersWithBlanksAndRefusedStarts();
    void folderWithDollarBlankAndQuote();

private:
    QTemporaryDir m_appDir;
};

void TestWebServerHelper::initTestCase()
{
    if (!NginxServer::available() || QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        QSKIP("nginx or curl is not installed");
    Configurations::get()->load();
    QCOMPARE(Configurations::get()->appConfig.webServerPort, 6001);
    QDir app(m_appDir.path());
    QVERIFY(app.mkpath(QStringLiteral("config")) && app.mkpath(QStringLiteral("html")));
    QVERIFY(QFile::copy(sourceDir() + QStringLiteral("/src/App/resource/config/webServer.conf"),
                        app.filePath(QStringLiteral("config/webServer.conf"))));
    QFile page(app.filePath(QStringLiteral("html/index.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<p>inner</p>");
}

void TestWebServerHelper::listeningLines_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("listening");
    QTest::newRow("digits inside another port") << 6001 << false;
    QTest::newRow("exact port") << 60011 << true;
    QTest::newRow("other") << 80 << false;
}

void TestWebServerHelper::listeningLines()
{
    QFETCH(int, port);
    QFETCH(bool, listening);
    QCOMPARE(!WebServerHelper::listeningLines(kProcNetTcp, port).isEmpty(), listening);
}

void TestWebServerHelper::startTwiceServesOnePageAndStopLeavesOthers()
{
    NginxServer other;
    QVERIFY2(other.start(), qPrintable(other.errorString()));
    QVERIFY(other.addFile(QStringLiteral("other.html"), "other"));

    const quint16 port = freePort();
    Configurations::get()->appConfig.webServerPort = port;
    WebServerHelper helper(m_appDir.path());
    LogCapture log;
    helper.startNginx();
    const qint64 pid = helper.processId();
    QVERIFY(pid > 0);
    helper.startNginx();
    QCOMPARE(helper.processId(), pid);
    QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("Nginx started !")).size(), 2, 20000);

    QTRY_VERIFY_WITH_TIMEOUT(helper.isNginxRunning(), 20000);
    QCOMPARE(fetch(QStringLiteral("http://127.0.0.1:%1/").arg(port)), QByteArray("<p>inner</p>"));
    QString output;
    QVERIFY(helper.isNginxRunning(&output));
    QVERIFY(!output.isEmpty());
    QVERIFY(QFile::exists(WebServerHelper::runtimeDir() + QStringLiteral("/nginx.pid")));

    helper.stopNginx();
    QVERIFY(!processAlive(pid));
    QVERIFY(!helper.isNginxRunning(&output));
    QVERIFY(output.isEmpty());
    QCOMPARE(fetch(other.url(QStringLiteral("/other.html"))), QByteArray("other"));
}

void TestWebServerHelper::destructorStopsIt()
{
    Configurations::get()->appConfig.webServerPort = freePort();
    qint64 pid = 0;
    {
        WebServerHelper helper(m_appDir.path());
        helper.startNginx();
        pid = helper.processId();
        QTRY_VERIFY_WITH_TIMEOUT(helper.isNginxRunning(), 20000);
    }
    QVERIFY(pid > 0);
    QVERIFY(!processAlive(pid));
}

// Folders with blanks are quoted in the configuration; a start nginx refuses is reported as
// one that did not happen.
void TestWebServerHelper::foldersWithBlanksAndRefusedStarts()
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("program folder"));
    QVERIFY(QDir().mkpath(app + QStringLiteral("/config")) && QDir().mkpath(app + QStringLiteral("/html")));
    QVERIFY(QFile::copy(m_appDir.filePath(QStringLiteral("config/webServer.conf")),
                        app + QStringLiteral("/config/webServer.conf")));
    QVERIFY(QFile::copy(m_appDir.filePath(QStringLiteral("html/index.html")),
                        app + QStringLiteral("/html/index.html")));
    const QString runtime = dir.filePath(QStringLiteral("run time"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const quint16 port = freePort();
    Configurations::get()->appConfig.webServerPort = port;
    {
        WebServerHelper helper(app);
        LogCapture log;
        helper.startNginx();
        QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("Nginx started !")).size(), 1, 20000);
        QVERIFY(WebServerHelper::runtimeDir().startsWith(runtime));
        QCOMPARE(fetch(QStringLiteral("http://127.0.0.1:%1/").arg(port)), QByteArray("<p>inner</p>"));
        helper.stopNginx();
    }
    {
        QFile config(app + QStringLiteral("/config/webServer.conf"));
        QVERIFY(config.open(QIODevice::Append));
        config.write("not a directive\n");
    }
    {
        WebServerHelper helper(app);
        LogCapture log;
        helper.startNginx();
        QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("Nginx did not start")).size(), 1, 20000);
        QCOMPARE(log.linesWith(QStringLiteral("Nginx started !")).size(), 0);
    }
    if (savedRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

// nginx expands "$" inside quotes: a program folder with one is served all the same, a runtime
// folder with one refuses the start.
void TestWebServerHelper::folderWithDollarBlankAndQuote()
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app$dir \"q\""));
    QVERIFY(QDir().mkpath(app + QStringLiteral("/config")) && QDir().mkpath(app + QStringLiteral("/html")));
    QVERIFY(QFile::copy(m_appDir.filePath(QStringLiteral("config/webServer.conf")),
                        app + QStringLiteral("/config/webServer.conf")));
    QVERIFY(QFile::copy(m_appDir.filePath(QStringLiteral("html/index.html")),
                        app + QStringLiteral("/html/index.html")));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto useRuntime = [&](const QString &name) {
        const QString runtime = dir.filePath(name);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        return runtime;
    };
    const quint16 port = freePort();
    Configurations::get()->appConfig.webServerPort = port;
    {
        useRuntime(QStringLiteral("run"));
        WebServerHelper helper(app);
        LogCapture log;
        helper.startNginx();
        QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("Nginx started !")).size(), 1, 20000);
        QCOMPARE(fetch(QStringLiteral("http://127.0.0.1:%1/").arg(port)), QByteArray("<p>inner</p>"));
        const QString runtime = WebServerHelper::runtimeDir();
        QProcess test;
        test.start(helper.program(), {QStringLiteral("-t"), QStringLiteral("-p"), runtime,
                                      QStringLiteral("-e"), runtime + QStringLiteral("/error.log"),
                                      QStringLiteral("-c"), runtime + QStringLiteral("/webServer.conf")});
        QVERIFY(test.waitForFinished(30000));
        QVERIFY2(test.exitCode() == 0, test.readAllStandardError().constData());
        helper.stopNginx();
    }
    {
        useRuntime(QStringLiteral("run$time"));
        WebServerHelper helper(app);
        LogCapture log;
        helper.startNginx();
        QCOMPARE(log.linesWith(QStringLiteral("Nginx is not started: the runtime folder")).size(), 1);
        QCOMPARE(helper.processId(), 0);
    }
    if (savedRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

KELVARIN_TEST_MAIN(TestWebServerHelper)
#include "tst_app_web_server_helper.moc"
